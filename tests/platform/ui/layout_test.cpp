/*
 * Checks where rectangles end up on a 1920 x 1080 screen whose y axis points up. The tests build a
 * small hierarchy, set anchors, layout fields or a world point, and compare the resulting screen
 * boxes or positions with worked numbers. Layouts are run either by an explicit rebuild or by
 * stepping a frame, and placement either by a direct call or by a component that follows its
 * target. The fixtures build on each other, so a derived setup must call the base one first.
 */
#include "platform/render/camera.h"
#include "platform/render/screen.h"
#include "platform/ui/layout.h"
#include "platform/ui/placement.h"
#include "platform/ui/rect.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

using test::TestWorld;

// Compares all four edges with a small tolerance, since the positions come from float arithmetic;
// the note is added to the output of any failure.
void ExpectBox(const UiBox& b, Vec2 min, Vec2 max, const char* note = "") {
    SCOPED_TRACE(note);
    EXPECT_NEAR(b.min.x, min.x, 1e-3f);
    EXPECT_NEAR(b.min.y, min.y, 1e-3f);
    EXPECT_NEAR(b.max.x, max.x, 1e-3f);
    EXPECT_NEAR(b.max.y, max.y, 1e-3f);
}

class UiTest : public ::testing::Test {
protected:
    // The screen is static state shared between tests, so it is reset before each one.
    void SetUp() override { Screen::Reset(); }
    UiRect& Rect(const char* name, Vec2 size, Transform* parent = nullptr) {
        auto& r = tw.Create(name, parent).AddComponent<UiRect>();
        r.size = size;
        return r;
    }
    TestWorld tw;
};

TEST_F(UiTest, RectsFollowAnchorsPivotsAndScales) {
    UiRect& canvas = Rect("Canvas", Vec2(0, 0));
    canvas.anchorMin = Vec2(0, 0);
    canvas.anchorMax = Vec2(1, 1);
    ExpectBox(canvas.ScreenBox(), Vec2(0, 0), Vec2(1920, 1080));

    UiRect& corner = Rect("Corner", Vec2(100, 50), &canvas.transform());
    corner.anchorMin = corner.anchorMax = corner.pivot = Vec2(1, 1);
    corner.anchoredPosition = Vec2(-10, -10);
    // The pivot sits 10 in from the parent's top right corner, at (1910, 1070). With pivot (1, 1)
    // the box extends left and down from there by 100 x 50.
    ExpectBox(corner.ScreenBox(), Vec2(1810, 1020), Vec2(1910, 1070));

    UiRect& bar = Rect("Bar", Vec2(-40, 20), &canvas.transform());  // stretched across, 20 in from each side
    bar.anchorMin = Vec2(0, 0);
    bar.anchorMax = Vec2(1, 0);
    bar.pivot = Vec2(0.5f, 0);
    // With stretched anchors the size is added to the anchored span: 1920 - 40 = 1880.
    EXPECT_EQ(bar.rectSize(), Vec2(1880, 20));
    ExpectBox(bar.ScreenBox(), Vec2(20, 0), Vec2(1900, 20));

    // Scales apply about the pivot, here the screen's centre.
    canvas.transform().SetLocalScale(Vec3(0.5f, 0.5f, 1));
    ExpectBox(canvas.ScreenBox(), Vec2(480, 270), Vec2(1440, 810));
    EXPECT_EQ(corner.ScreenScale(), Vec2(0.5f, 0.5f));
    // The corner's pivot lies (950, 530) from the centre. Halved, that is (475, 265), which puts
    // it at (1435, 805), and the box shrinks to 50 x 25.
    ExpectBox(corner.ScreenBox(), Vec2(1385, 780), Vec2(1435, 805));

    // Setting a screen position must undo the parent's scale of one half, also for points outside
    // the screen.
    for (Vec2 p : {Vec2(0, 0), Vec2(333, 777), Vec2(-50, 2000)}) {
        corner.SetScreenPosition(p);
        EXPECT_NEAR(corner.ScreenPosition().x, p.x, 1e-3f);
        EXPECT_NEAR(corner.ScreenPosition().y, p.y, 1e-3f);
    }
}

class LayoutTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // A 300 x 400 panel in the middle of the screen: top-left corner at (810, 740).
        list = &Rect("List", Vec2(300, 400));
        layout = &list->entity().AddComponent<UiLayout>();
        layout->paddingLeft = 10;
        layout->paddingTop = 20;
        layout->spacing = Vec2(8, 5);
        a = &Rect("A", Vec2(100, 50), &list->transform());
        // The hidden child sits between A and B, and a child without a rectangle comes last.
        // Neither may take up room or spacing.
        Rect("Hidden", Vec2(999, 999), &list->transform()).entity().SetActive(false);
        b = &Rect("B", Vec2(80, 30), &list->transform());
        b->pivot = Vec2(0, 0);
        b->anchorMin = Vec2(0, 0);
        b->anchorMax = Vec2(1, 0);  // stretched: it keeps the size it had
        // The anchors already span the panel's 300, so this negative width gives a real width of
        // 80.
        b->size = Vec2(80 - 300, 30);
        tw.Create("NoRect", &list->transform());
    }
    UiRect* list = nullptr;
    UiLayout* layout = nullptr;
    UiRect* a = nullptr;
    UiRect* b = nullptr;
};

TEST_F(LayoutTest, VerticalStacksFromTheTopLeftInsideThePadding) {
    layout->kind = LayoutKind::Vertical;
    layout->ForceRebuild();
    // A's top left corner is (810 + 10, 740 - 20) = (820, 720). B starts 5 below A's bottom edge,
    // at 665.
    ExpectBox(a->ScreenBox(), Vec2(820, 670), Vec2(920, 720));
    ExpectBox(b->ScreenBox(), Vec2(820, 635), Vec2(900, 665));

    layout->fitContent = true;
    layout->paddingBottom = 7;
    layout->ForceRebuild();
    // Fitting changes only the stacking direction: the height becomes 112 and the width stays 300.
    EXPECT_EQ(list->rectSize(), Vec2(300, 20 + 50 + 5 + 30 + 7));
}

TEST_F(LayoutTest, HorizontalAndGridLayouts) {
    layout->kind = LayoutKind::Horizontal;
    layout->ForceRebuild();
    ExpectBox(a->ScreenBox(), Vec2(820, 670), Vec2(920, 720));
    // B starts at 920 + 8 = 928, and both children hang from the same top edge.
    ExpectBox(b->ScreenBox(), Vec2(928, 690), Vec2(1008, 720));

    layout->kind = LayoutKind::Grid;
    // In a grid the cell size replaces each child's own size, so even the 1 x 1 child C comes out
    // as 130 x 60.
    layout->cellSize = Vec2(130, 60);
    layout->paddingLeft = 0;
    layout->paddingTop = 0;
    UiRect& c = Rect("C", Vec2(1, 1), &list->transform());
    layout->ForceRebuild();  // (300 + 8) / 138: two columns
    ExpectBox(a->ScreenBox(), Vec2(810, 680), Vec2(940, 740));
    ExpectBox(b->ScreenBox(), Vec2(948, 680), Vec2(1078, 740));
    ExpectBox(c.ScreenBox(), Vec2(810, 615), Vec2(940, 675));
    // An explicit column count wins over what fits. C moves up to the first row at 810 + 2 * 138 =
    // 1086 and reaches past the panel's right edge at 1110.
    layout->columns = 3;
    layout->ForceRebuild();
    ExpectBox(c.ScreenBox(), Vec2(1086, 680), Vec2(1216, 740));
}

TEST_F(LayoutTest, EnabledLayoutsRebuildEveryFrame) {
    layout->kind = LayoutKind::Vertical;
    tw.Step();
    ExpectBox(a->ScreenBox(), Vec2(820, 670), Vec2(920, 720));
    // An inactive child gives up its place at the next frame's rebuild, with no explicit call.
    a->entity().SetActive(false);
    tw.Step();
    ExpectBox(b->ScreenBox(), Vec2(820, 690), Vec2(900, 720), "B moved up into A's place");
    layout->SetEnabled(false);
    a->entity().SetActive(true);
    tw.Step();
    ExpectBox(b->ScreenBox(), Vec2(820, 690), Vec2(900, 720), "a disabled layout leaves its children");
}

// ---- World-to-screen placement ----

class PlacementTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        cam = &tw.CreateWith<Camera>("Camera");
        // The direct placement calls are handed this camera, but the world label is not given one
        // by its test, so the tag matters there.
        cam->entity().SetTag(Camera::kMainCameraTag);
        label = &Rect("Label", Vec2(80, 20));
    }
    Camera* cam = nullptr;
    UiRect* label = nullptr;
};

TEST_F(PlacementTest, MarginClampAndBehindTheCamera) {
    // A point behind the camera projects mirrored: it lies to the right in the world but lands
    // left of the centre. Flipping turns the x back to 1920 - sx.
    float sx = cam->WorldToScreen(Vec3(5, 0, -10)).x;  // mirrored to the left of the centre
    ASSERT_LT(sx, 960);
    // The order of the rows matters, because they share one label. A hidden result leaves the
    // label where it was, so the hidden row expects (960, 20) from the row before it. In the first
    // row the offset lifts the point to the camera's axis. A margin of 5000 leaves no room on
    // either side, so the label falls back to the centre.
    struct Case {
        const char* what;
        Vec3 point;
        PlacementOptions options;
        bool visible;
        Vec2 at;  // where the label is afterwards
        bool clamped;
    } cases[] = {
        {"centre", {0, -1, 10}, {{0, 1, 0}}, true, {960, 540}, false},
        {"off the right edge, unclamped", {100, 0, 10}, {}, true, {cam->WorldToScreen(Vec3(100, 0, 10)).x, 540}, false},
        {"off the right edge, clamped", {100, 0, 10}, {{}, true}, true, {1900, 540}, true},
        {"inside the margin, clamped", {0, -5.7f, 10}, {{}, true, 20}, true, {960, 20}, true},
        {"behind, hidden", {5, 0, -10}, {}, false, {960, 20}, false},
        {"behind, flipped", {5, 0, -10}, {{}, false, 20, BehindCamera::Flip}, true, {1920 - sx, 540}, false},
        {"behind, flipped and clamped", {5, 0, -10}, {{}, true, 20, BehindCamera::Flip}, true, {1900, 540}, true},
        {"huge margin", {100, 100, 10}, {{}, true, 5000}, true, {960, 540}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlacementResult r = PlaceAtWorldPoint(*label, cam, c.point, c.options);
        EXPECT_EQ(r.visible, c.visible);
        EXPECT_EQ(label->culled, !c.visible);
        EXPECT_EQ(r.clamped, c.clamped);
        EXPECT_NEAR(label->ScreenPosition().x, c.at.x, 0.01f);
        EXPECT_NEAR(label->ScreenPosition().y, c.at.y, 0.01f);
    }
    // With no camera there is nothing to project through, and the result is simply not visible.
    EXPECT_FALSE(PlaceAtWorldPoint(*label, nullptr, Vec3(0, 0, 10)).visible);
}

TEST_F(PlacementTest, WorldLabelsFollowTheirTargetEveryFrame) {
    Entity& head = tw.Create("Head");
    head.transform().SetPosition(Vec3(0, 0, 10));
    auto& follow = label->entity().AddComponent<WorldLabel>();
    follow.target = &head.transform();
    tw.Step();
    EXPECT_NEAR(label->ScreenPosition().x, 960, 0.01f);
    head.transform().SetPosition(Vec3(0, 0, -10));
    tw.Step();
    EXPECT_TRUE(label->culled);
    EXPECT_FALSE(follow.lastPlacement().visible);
    tw.world().Destroy(head);
    // Destruction happens at the end of a frame, so this step lets the target go before the
    // label's own point is set and tested.
    tw.Step();
    follow.worldPosition = Vec3(0, 0, 5);
    tw.Step();
    EXPECT_FALSE(label->culled) << "without a target it follows its own point";
}

}  // namespace
}  // namespace bh
