/*
 * Tests the tutorial's helpers on short JSON scenes: each test feeds input, moves a body or calls
 * an operation, steps frames and reads the entities back. The fade tests count frames exactly,
 * which works because a frame is 1/64 s: the 2 s start delay is 128 frames and the 5 s fade is
 * 320. Table-driven cases load a new scene for each row, so no input, timer or destroyed object
 * carries over. An entity that should vanish is watched through a Handle or looked up by name
 * again, since a plain pointer cannot tell that its object has gone.
 */
#include "tutorial/guides.h"

#include "platform/core/registry.h"
#include "platform/input/input.h"
#include "platform/physics/colliders.h"
#include "platform/ui/graphics.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace bh;
using bh::test::SceneFixture;

namespace barnhold::test {
namespace {

// ---- TutorialScript ----

// The controls panel: a tinted backdrop with a label, an icon and a hidden image.
class TutorialScriptTest : public SceneFixture, public ::testing::Test {
protected:
    // The backdrop's alpha of 0.8 is not 1, so the fade test can tell a fade that starts from 1
    // from one that starts at the authored alpha.
    TutorialScriptTest() {
        Entity* root = LoadSceneJson(R"({"entities": [
          {"name": "Guide", "components": [{"type": "TutorialScript", "TutorialInfo": "#/ControlsInfo"}]},
          {"name": "ControlsInfo", "components": [{"type": "UiImage", "color": [0.2, 0.4, 0.6, 0.8]}], "children": [
            {"name": "Label", "components": [{"type": "UiText", "color": [1, 1, 0, 1]}]},
            {"name": "Icon", "components": [{"type": "UiImage"}]},
            {"name": "Hidden", "active": false, "components": [{"type": "UiImage", "color": [1, 0, 0, 1]}]}]}]})");
        EXPECT_NE(root, nullptr);
        guide = root->GetComponent<TutorialScript>();
        panel = world().FindByName("ControlsInfo");
        backdrop = panel->GetComponent<UiImage>();
        label = world().FindByName("ControlsInfo/Label")->GetComponent<UiText>();
        icon = world().FindByName("ControlsInfo/Icon")->GetComponent<UiImage>();
        // Hidden is inactive, so it is reached through its parent's transform instead of by a
        // lookup in the world.
        hidden = panel->transform().Find("Hidden")->entity().GetComponent<UiImage>();
    }
    Input& input() { return world().Service<Input>(); }

    TutorialScript* guide = nullptr;
    // A handle, because the fade destroys the panel and the test then checks that this reads
    // false. The plain pointers below must not be used once their entity is destroyed.
    Handle<Entity> panel;
    UiImage* backdrop = nullptr;
    UiText* label = nullptr;
    UiImage* icon = nullptr;
    UiImage* hidden = nullptr;
};

TEST_F(TutorialScriptTest, AKeyThePrimaryButtonOrAnyTouchIsTheFirstInput) {
    struct Case {
        const char* what;
        std::function<void(Input&)> feed;
        // Whether the input starts the fade, and so also whether the panel is gone at the end.
        bool counts;
    } cases[] = {
        {"a key", [](Input& i) { i.PressKey(Key::W); }, true},
        {"the primary button", [](Input& i) { i.PressPointer(0); }, true},
        {"a touch held from the start", [](Input& i) { i.BeginTouch(1, Vec2(100, 100)); }, true},
        {"the secondary button", [](Input& i) { i.PressPointer(1); }, false},
        {"a pointer move", [](Input& i) { i.SetPointer(Vec2(50, 50)); }, false},
    };
    for (const Case& c : cases) {
        SceneFixture f;
        Entity* root = f.LoadSceneJson(R"({"entities": [{"name": "Guide", "components": [
            {"type": "TutorialScript", "TutorialInfo": "#/Panel"}]}, {"name": "Panel"}]})");
        ASSERT_NE(root, nullptr);
        // Fed before the first step, so the script meets the input on its very first frame, as
        // with a finger already down when the scene starts.
        c.feed(f.world().Service<Input>());
        f.Step();
        EXPECT_EQ(root->GetComponent<TutorialScript>()->hasInputReceived, c.counts) << c.what;
        // The default delay of 2 s and fade of 5 s make 7 s; the extra 0.1 s leaves room for the
        // frame that destroys the panel.
        f.StepSeconds(7.1);
        EXPECT_EQ(f.world().FindByName("Panel") == nullptr, c.counts) << c.what;
    }
}

TEST_F(TutorialScriptTest, FadesActiveGraphicsFromOneKeepingTheirColoursThenDestroysThePanel) {
    input().BeginTouch(1, Vec2(10, 10));
    Step();  // the input; the two-second start delay begins
    // With the input frame this makes 128 frames, exactly 2 s, so the next step is the first to
    // change a colour.
    Step(127);
    EXPECT_EQ(backdrop->color, Color(0.2f, 0.4f, 0.6f, 0.8f)) << "untouched during the start delay";
    input().EndTouch(1);
    input().PressKey(Key::Space);  // later inputs change nothing
    Step();  // fade frame 1
    EXPECT_FLOAT_EQ(backdrop->color.a, 1 - (1 / 64.0f) / 5) << "from 1, whatever the authored alpha";
    // 160 frames are 2.5 s, half of the fade, so alpha is 1 - 2.5 / 5 = 0.5 for each active
    // graphic, while red, green and blue stay as authored.
    Step(159);  // fade frame 160: 2.5 s of 5
    EXPECT_EQ(backdrop->color, Color(0.2f, 0.4f, 0.6f, 0.5f));
    EXPECT_EQ(label->color, Color(1, 1, 0, 0.5f));
    EXPECT_EQ(icon->color.a, 0.5f);
    EXPECT_EQ(hidden->color, Color(1, 0, 0, 1)) << "an inactive image is not faded";

    // One graphic goes in the middle of the fade; the rest must still reach 0 without a warning.
    // `icon` is not read after this.
    world().Destroy(icon->entity());
    Step(160);  // fade frame 320: elapsed 5 s
    EXPECT_EQ(backdrop->color.a, 0);
    ASSERT_TRUE(panel);
    Step();
    EXPECT_FALSE(panel) << "destroyed a frame after the last fade frame";
    EXPECT_EQ(log().Count(LogLevel::Warning), 0);
}

TEST_F(TutorialScriptTest, APanelDestroyedBeforeOrDuringTheFadeEndsItQuietly) {
    input().PressKey(Key::A);
    Step();
    // Destroyed in the start delay, before any fade frame. The script finds the panel missing when
    // the delay ends and logs a warning.
    world().Destroy(*panel);
    StepSeconds(3);
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "information panel is gone"));

    SceneFixture f;
    Entity* root = f.LoadSceneJson(R"({"entities": [{"name": "Guide", "components": [
        {"type": "TutorialScript", "TutorialInfo": "#/Panel", "startDelay": 0.5, "fadeDuration": 1}]},
        {"name": "Panel", "components": [{"type": "UiImage"}]}]})");
    ASSERT_NE(root, nullptr);
    f.world().Service<Input>().PressPointer(0);
    // With a delay of 0.5 s and a fade of 1 s, the fade is about half done here. A panel lost at
    // this point ends the fade without a warning.
    f.StepSeconds(1);
    f.world().Destroy(*f.world().FindByName("Panel"));
    f.StepSeconds(2);
    EXPECT_EQ(f.log().Count(LogLevel::Warning), 0);
}

// ---- TutorialArrow ----

// An arrow's trigger on the way and a walker with a kinematic body, moved through it.
TEST(TutorialArrowTest, OnlyTheNamedObjectRemovesTheArrow) {
    struct Case {
        const char* walker;
        bool removes;
    } cases[] = {{"Player", true}, {"Zombie", false}, {"Player (1)", false}, {"player", false}};
    for (const Case& c : cases) {
        SceneFixture f;
        Entity* root = f.LoadSceneJson(R"({"entities": [
          {"name": "GuideArrow", "position": [0, 0, 5], "components": [
            {"type": "BoxCollider", "isTrigger": true, "size": [3, 3, 1]}, {"type": "TutorialArrow", "ObjectName": "Player"}]},
          {"name": ")" + std::string(c.walker) + R"(", "tag": "Player", "components": [
            {"type": "RigidBody", "isKinematic": true, "useGravity": false}, {"type": "SphereCollider", "radius": 0.4}]}]})");
        ASSERT_NE(root, nullptr);
        Handle<Entity> arrow = root;
        Entity* walker = f.world().FindByName(c.walker);
        // 64 frames of 10/64 carry the walker 10 units, right through the trigger at z 5. Every
        // walker has the tag "Player", so only the name can decide; "Player (1)" and "player" show
        // that the match is exact and minds case. The loop stops as soon as the arrow is gone.
        for (int i = 0; i < 64 && arrow; ++i) {
            walker->transform().Translate(Vec3(0, 0, 10 / 64.0f), Space::World);
            f.Step();
        }
        EXPECT_EQ(!arrow, c.removes) << c.walker;
    }
}

// ---- TutorialRemoveOnButton ----

TEST(TutorialRemoveOnButtonTest, HidesItsObjectAndWarnsWithoutOne) {
    SceneFixture f;
    Entity* root = f.LoadSceneJson(R"({"entities": [
        {"name": "CloseTip", "components": [{"type": "TutorialRemoveOnButton", "gameObj": "#/TrapsTip"}]},
        {"name": "TrapsTip"}, {"name": "Unset", "components": [{"type": "TutorialRemoveOnButton"}]}]})");
    ASSERT_NE(root, nullptr);
    Entity* tip = f.world().FindByName("TrapsTip");
    // Called by name through the registry with no argument, so the test also fails if the
    // operation is not registered under that name. The tip is hidden, not destroyed, so its
    // pointer stays good for the next check.
    EXPECT_TRUE(TypeRegistry::CallOperation(*root->GetComponent<TutorialRemoveOnButton>(), "RemoveOnButtonPress",
                                            std::nullopt));
    EXPECT_FALSE(tip->activeSelf());
    f.world().FindByName("Unset")->GetComponent<TutorialRemoveOnButton>()->RemoveOnButtonPress();
    EXPECT_TRUE(f.log().Contains(LogLevel::Warning, "nothing to hide"));
}

}  // namespace
}  // namespace barnhold::test
