// Taps on world objects (WorldTap) and scripted aims without a camera rig.
#include "platform/input/input.h"
#include "platform/input/world_tap.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/screen.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

using test::TestWorld;

// A world with one main camera at the origin, looking along +Z. Things placed on the Z axis are
// thus under the centre of the screen.
class WorldTapTest : public ::testing::Test {
protected:
    WorldTapTest() {
        // Screen is reached through static calls, so its state is shared by all tests and must be
        // reset before each one.
        Screen::Reset();
        Entity& cam = tw.Create("MainCamera");
        cam.SetTag("MainCamera");
        camera = &cam.AddComponent<Camera>();
    }
    Input& input() { return tw.world().Service<Input>(); }

    // A box standing at (x, 0, z) with a tap counting into `taps`.
    Entity& Tappable(const std::string& name, float z, int& taps, bool trigger = false) {
        Entity& e = tw.Create(name);
        e.transform().SetPosition(Vec3(0, 0, z));
        e.AddComponent<BoxCollider>().SetTrigger(trigger);
        // The listener keeps a reference to the caller's counter, which must outlive the last step
        // that can raise a tap.
        e.AddComponent<WorldTap>().onTap.AddListener([&taps] { ++taps; });
        return e;
    }
    // The position is set before the press so that the press lands on it. Two frames let the tap
    // go down and up again, which leaves the pointer free for the next click.
    void ClickAt(const Vec2& p) {
        input().SetPointer(p);
        input().PressPointer(0);
        tw.Step(2);
    }
    Vec2 Centre() const { return Screen::size() * 0.5f; }

    TestWorld tw;
    // Points at a component owned by the world, so it is valid as long as the camera entity is.
    Camera* camera = nullptr;
};

TEST_F(WorldTapTest, AClickOnAnObjectRaisesItsTapOnce) {
    int taps = 0;
    Tappable("Box", 10, taps);
    tw.Step();
    ClickAt(Centre());
    EXPECT_EQ(taps, 1);
    ClickAt(Vec2(10, 10));  // the corner of the screen sees nothing
    EXPECT_EQ(taps, 1);
    // A touch taps just as a pointer does. It is never ended here, and still counts once over two
    // frames.
    input().BeginTouch(3, Centre());
    tw.Step(2);
    EXPECT_EQ(taps, 2);
}

TEST_F(WorldTapTest, TheNearestSolidHitDecidesTriggersAreSeenThrough) {
    int near = 0, far = 0, veil = 0;
    Tappable("Veil", 5, veil, /*trigger=*/true);
    Tappable("Far", 20, far);
    tw.Step();
    // The ray meets Veil at 5 first, but a trigger neither takes the tap nor blocks it, so it goes
    // on to Far at 20.
    ClickAt(Centre());
    EXPECT_EQ(veil, 0);
    EXPECT_EQ(far, 1);
    // A solid box at 10 now stands before the one at 20 and takes the tap alone.
    Tappable("Near", 10, near);
    tw.Step();
    ClickAt(Centre());
    EXPECT_EQ(near, 1);
    EXPECT_EQ(far, 1);
}

TEST_F(WorldTapTest, AChildsColliderReachesItsParentsTapAndAnOffTapTakesNothing) {
    int taps = 0;
    Entity& tower = tw.Create("Tower");
    WorldTap& tap = tower.AddComponent<WorldTap>();
    tap.onTap.AddListener([&] { ++taps; });
    // Only the child has a collider and only the parent has a tap, so the hit must be passed up
    // the hierarchy.
    Entity& base = tw.Create("Base", &tower.transform());
    base.transform().SetPosition(Vec3(0, 0, 8));
    base.AddComponent<BoxCollider>();
    tw.Step();
    ClickAt(Centre());
    EXPECT_EQ(taps, 1);
    // The collider is still hit, but a disabled tap does not raise its event.
    tap.SetEnabled(false);
    ClickAt(Centre());
    EXPECT_EQ(taps, 1);
}

TEST_F(WorldTapTest, APressTheUiTakesNeverReachesTheWorld) {
    int taps = 0;
    Tappable("Box", 10, taps);
    Entity& panel = tw.Create("Panel");
    // 400 by 400 around the middle of the screen covers the point that is clicked.
    panel.AddComponent<UiRect>().size = Vec2(400, 400);  // centred on the screen
    panel.AddComponent<UiImage>();
    tw.Step();
    ClickAt(Centre());
    EXPECT_EQ(taps, 0);
    // An inactive panel no longer takes presses, so the same click now reaches the box.
    panel.SetActive(false);
    ClickAt(Centre());
    EXPECT_EQ(taps, 1);
}

TEST_F(WorldTapTest, AScriptedAimWithoutARigTurnsTheMainCamera) {
    const Vec3 point(4, -2, 9);
    // Three lines: one proper aim, one with two numbers instead of three, and one with a string.
    // The last two are refused, each with its own error.
    InputScript script = InputScript::Parse(R"({"t": 0, "aim": [4, -2, 9]}
{"t": 0, "aim": [1, 2]}
{"t": 0, "aim": "there"})",
                                            "aim.jsonl");
    ASSERT_EQ(script.errors.size(), 2u);
    EXPECT_EQ(script.errors[0], "aim.jsonl:2: \"aim\" must be [x, y, z]");
    ASSERT_EQ(script.events.size(), 1u);
    input().PlayScript(std::move(script));
    tw.Step();
    const Vec3 toPoint = Normalize(point - camera->position());
    // A cosine above 0.99999 allows about a quarter of a degree between the view direction and the
    // point.
    EXPECT_GT(Dot(camera->forward(), toPoint), 0.99999f);
}

}  // namespace
}  // namespace bh
