/*
 * Resizes the screen through a table of sizes and match values, steps the world once per row, then
 * checks the scaler's factor and the boxes of the root and a corner child. One world serves every
 * row, so each layout has to replace the one before.
 */
#include "platform/render/screen.h"
#include "platform/ui/rect.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

// A root laid out for 1280x720 covers any screen, its children keep their anchors, and the
// scale follows the height (or the width, or a blend) as asked.
TEST(UiScalerTest, ARootLaidOutForTheReferenceCoversEveryScreen) {
    test::TestWorld tw;
    Entity& root = tw.Create("HUD");
    auto& rect = root.AddComponent<UiRect>();
    auto& scaler = root.AddComponent<UiScaler>();
    Entity& corner = tw.Create("Pause", &root.transform());
    auto& pause = corner.AddComponent<UiRect>();
    pause.anchorMin = pause.anchorMax = pause.pivot = Vec2(1, 1);
    pause.anchoredPosition = Vec2(-24, -24);
    pause.size = Vec2(96, 96);
    // The ratios are w / 1280 and h / 720: 800x450 at match 1 gives 450 / 720 = 0.625, and
    // 1440x720 at match 0.5 takes the geometric mean, sqrt(1.125 * 1).
    struct Case {
        int w, h;
        float match, scale;
    } cases[] = {{1280, 720, 1, 1}, {640, 360, 1, 0.5f}, {800, 450, 1, 0.625f}, {1440, 720, 0, 1.125f},
                 {1440, 720, 0.5f, std::sqrt(1.125f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " match " + std::to_string(c.match));
        Screen::SetSize(c.w, c.h);
        scaler.match = c.match;
        tw.Step();
        EXPECT_FLOAT_EQ(scaler.scale(), c.scale);
        const UiBox screen = rect.ScreenBox();
        EXPECT_NEAR(screen.min.x, 0, 1e-3);
        EXPECT_NEAR(screen.min.y, 0, 1e-3);
        EXPECT_NEAR(screen.max.x, c.w, 1e-2);
        EXPECT_NEAR(screen.max.y, c.h, 1e-2);
        const UiBox b = pause.ScreenBox();
        EXPECT_NEAR(b.max.x, c.w - 24 * c.scale, 1e-2);
        EXPECT_NEAR(b.max.y, c.h - 24 * c.scale, 1e-2);
        EXPECT_NEAR(b.size().x, 96 * c.scale, 1e-2);
    }
    // The screen size is static, so it would otherwise carry over into later tests.
    Screen::Reset();
}

}  // namespace
}  // namespace bh
