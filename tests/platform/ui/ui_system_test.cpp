/*
 * Drives UI hit testing and presses through a small tree of rects, then checks the play and stop
 * cycle of UI particles. A screen point goes through HitTest to the topmost rect that catches it,
 * and PressAt passes that hit up to a button; PressByName and the queued input clicks start from a
 * name instead. The fixture's okClicks counter shows whether a press really arrived. Pointer and
 * queued clicks act only when the world is stepped, while direct UiSystem calls act at once.
 */
#include "platform/input/input.h"
#include "platform/render/screen.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "platform/ui/rect.h"
#include "platform/ui/ui_particles.h"
#include "platform/ui/ui_system.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

using test::TestWorld;

// A full-screen canvas with a background, a 400 x 300 panel in the middle holding a
// 100 x 50 button at its centre and a decoration over it that catches no hits, and a
// later popup root that lets input through.
class UiSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::Reset();
        canvas = &Rect("Canvas", nullptr, Vec2(0, 0));
        // Anchors at opposite corners stretch the canvas over the screen, so its own size of zero
        // adds nothing.
        canvas->anchorMin = Vec2(0, 0);
        canvas->anchorMax = Vec2(1, 1);
        background = &Rect("Background", &canvas->transform(), Vec2(1920, 1080));
        background->entity().AddComponent<UiImage>();
        panel = &Rect("Panel", &canvas->transform(), Vec2(400, 300));
        panelGroup = &panel->entity().AddComponent<UiGroup>();
        panel->entity().AddComponent<UiImage>();
        UiRect& b = Rect("Ok", &panel->transform(), Vec2(100, 50));
        b.entity().AddComponent<UiImage>();
        ok = &b.entity().AddComponent<UiButton>();
        ok->onClick.AddListener([this] { ++okClicks; });
        UiRect& label = Rect("Label", &b.transform(), Vec2(80, 30));
        label.entity().AddComponent<UiText>().text = "OK";
        UiRect& shine = Rect("Shine", &panel->transform(), Vec2(400, 300));
        shine.entity().AddComponent<UiImage>().hitTarget = false;
        // With no parent this is a second root, created after the canvas and so above it in hit
        // order.
        popup = &Rect("Popup", nullptr, Vec2(1920, 1080));
        popup->entity().AddComponent<UiImage>();
        popup->entity().AddComponent<UiGroup>().blocksInput = false;
    }
    // The returned reference belongs to a component in the test world, so the fixture's pointers
    // are good for as long as `tw` holds those entities.
    UiRect& Rect(const char* name, Transform* parent, Vec2 size) {
        auto& r = tw.Create(name, parent).AddComponent<UiRect>();
        r.size = size;
        return r;
    }
    UiSystem& ui() { return tw.world().Service<UiSystem>(); }

    TestWorld tw;
    UiRect* canvas = nullptr;
    UiRect* background = nullptr;
    UiRect* panel = nullptr;
    UiGroup* panelGroup = nullptr;
    UiButton* ok = nullptr;
    UiRect* popup = nullptr;
    int okClicks = 0;
};

TEST_F(UiSystemTest, HitTestFindsTheTopmostElementThatCatchesHits) {
    const Vec2 centre(960, 540);
    EXPECT_EQ(ui().HitTest(centre), tw.world().FindByName("Canvas/Panel/Ok/Label")->GetComponent<UiRect>())
        << "a child over its parent; the decoration and the popup let the hit through";
    // The panel spans x 760 to 1160 and the button 910 to 1010, so x = 1110 is on the panel but
    // beside the button.
    EXPECT_EQ(ui().HitTest(Vec2(960 + 150, 540)), panel);
    EXPECT_EQ(ui().HitTest(Vec2(10, 10)), background);

    EXPECT_TRUE(ui().PressAt(centre)) << "the label's hit reaches the button above it";
    EXPECT_EQ(okClicks, 1);

    // The group's flag covers its whole subtree: panel, button and label all let the point through
    // to the background, which has no button above it to press.
    panelGroup->blocksInput = false;
    EXPECT_EQ(ui().HitTest(centre), background);
    EXPECT_FALSE(ui().PressAt(centre));
    panelGroup->blocksInput = true;
    panel->culled = true;
    EXPECT_EQ(ui().HitTest(centre), background) << "culled rects and their children are not hit";
    panel->culled = false;
    popup->entity().GetComponent<UiGroup>()->blocksInput = true;
    EXPECT_EQ(ui().HitTest(centre), popup) << "a later root draws over an earlier one";
    EXPECT_FALSE(ui().PressAt(centre));
    // Still the one click from the first PressAt; the two refused presses added nothing.
    EXPECT_EQ(okClicks, 1);
}

TEST_F(UiSystemTest, PressByNamePicksAControlThatCanBePressed) {
    // A second "Ok" in a closed window, made later: the open one is found either way.
    Entity& closed = tw.Create("Closed");
    closed.AddComponent<UiGroup>().interactable = false;
    auto& other = tw.Create("Ok", &closed.transform()).AddComponent<UiButton>();
    int otherClicks = 0;
    other.onClick.AddListener([&] { ++otherClicks; });

    EXPECT_EQ(ui().FindButton("Ok"), ok);
    EXPECT_TRUE(ui().PressByName("Ok"));
    EXPECT_EQ(okClicks, 1);
    // A path narrows the search to one parent, so it reaches the closed button that the bare name
    // passed over. Finding it does not make it pressable.
    EXPECT_EQ(ui().FindButton("Closed/Ok"), &other);
    EXPECT_FALSE(ui().PressByName("Closed/Ok"));
    EXPECT_TRUE(tw.log().Contains(LogLevel::Warning, "not interactable"));

    panelGroup->interactable = false;
    EXPECT_FALSE(ui().PressByName("Ok"));
    EXPECT_EQ(okClicks + otherClicks, 1);
    panelGroup->interactable = true;
    // With the first button inactive, the bare name falls back to the other one, although its
    // group is not interactable.
    ok->entity().SetActive(false);
    EXPECT_EQ(ui().FindButton("Ok"), &other) << "an inactive button is not found";
    EXPECT_FALSE(ui().PressByName("Nope"));
    EXPECT_TRUE(tw.log().Contains(LogLevel::Warning, "Nope"));

    // Names also reach toggles. This one starts on, so a single press leaves it off.
    auto& sound = Rect("Sound", &panel->transform(), Vec2(10, 10)).entity().AddComponent<UiToggle>();
    EXPECT_TRUE(ui().PressByName("Panel/Sound"));
    EXPECT_FALSE(sound.isOn());
}

TEST_F(UiSystemTest, PointerClicksAndScriptedClicksPressButtons) {
    Input& input = tw.world().Service<Input>();
    input.SetPointer(Vec2(960, 540));
    // One PressPointer call spans two steps: down in the first, up in the second.
    input.PressPointer();
    tw.Step();
    EXPECT_EQ(okClicks, 0) << "a click lands when the pointer comes up";
    tw.Step();
    EXPECT_EQ(okClicks, 1);

    // Unlike PressPointer, this keeps the pointer down until ReleasePointer, which leaves room to
    // move it in between.
    input.HoldPointer();
    tw.Step();
    input.SetPointer(Vec2(10, 10));
    input.ReleasePointer();
    tw.Step();
    EXPECT_EQ(okClicks, 1) << "dragged off the button before letting go";

    // Both clicks wait for the next step. The missing name gets a warning and does not cost the
    // other click.
    input.ClickUi("Ok");
    input.ClickUi("Missing");
    tw.Step();
    EXPECT_EQ(okClicks, 2);
    EXPECT_TRUE(tw.log().Contains(LogLevel::Warning, "Missing"));
}

TEST(UiParticleImages, PlayStopAndReportTheirStop) {
    TestWorld tw;
    auto& fx = tw.CreateWith<UiParticles>("Warning");
    fx.looping = false;
    fx.duration = 0.5f;
    fx.startLifetime = 0.25f;
    int stops = 0;
    fx.stopped.Subscribe([&] { ++stops; });
    EXPECT_FALSE(fx.isPlaying()) << "waits for its moment";
    fx.Play();
    // Emission ends at 0.5 s, but a particle born just before that lives 0.25 s more, so the
    // effect is alive now and over at 0.75 s.
    tw.StepSeconds(0.5);
    EXPECT_TRUE(fx.IsAlive());
    tw.StepSeconds(0.25);
    EXPECT_FALSE(fx.IsAlive());
    EXPECT_EQ(stops, 1);
    fx.Play();
    // No step runs between this call and the check, so the stop is reported from inside Stop
    // itself.
    fx.Stop(true);
    EXPECT_EQ(stops, 2);
}

}  // namespace
}  // namespace bh
