// The orbit camera: smoothing that does not depend on the frame rate, look input and
// the pitch limits, following the player, walls pulling it in, the screen-centre query.
#include "kit_fixture.h"

#include <cmath>
#include <optional>

namespace bh::test {
namespace {

// Gives each test the kit's world and helpers as its own members. Tests that need another frame
// time or a loaded scene build their fixture themselves.
class CameraTest : public ::testing::Test, public KitFixture {};

TEST(OrbitCameraSmoothing, FollowsItsTargetsExponentiallyAtAnyFrameRate) {
    // The same quarter second is covered in 16 frames and then in 4, each time with a new fixture,
    // and must end at the same angles.
    for (float frame : {1.0f / 64, 1.0f / 16}) {
        SCOPED_TRACE(frame);
        KitFixture f;
        f.SetFrameTime(frame);
        OrbitCamera& rig = f.Rig();
        // The arguments are pitch, yaw and whether to smooth; false puts the angles in place at
        // once.
        rig.SetAngles(0, 0, false);
        rig.yawTarget = 350;  // the short way: 10 degrees down through 0
        rig.pitchTarget = 30;
        f.StepSeconds(0.25);
        // The share of the way still left after 0.25 s. Each frame multiplies it by exp(-smoothing
        // * frame), and the product over all frames depends only on the total time.
        float left = std::exp(-rig.smoothing * 0.25f);
        // From 0 to 350 the short way is -10 degrees, and yaw is left negative instead of being
        // wrapped into 0 to 360.
        EXPECT_NEAR(rig.yaw, -10 * (1 - left), 1e-3f);
        EXPECT_NEAR(rig.pitch, 30 * (1 - left), 1e-3f);
    }
}

TEST_F(CameraTest, LookInputMovesTheTargetsWithinThePitchLimits) {
    OrbitCamera& rig = Rig();
    rig.SetAngles(0, 0, false);
    input().SetActionValue("LookX", 0.5f);
    input().SetActionValue("LookY", 1);  // stick up: look up, toward minPitch
    StepSeconds(0.25);  // the values apply from the next frame start on
    // A full deflection turns by sensitivity degrees per second, so half a stick over 0.25 s gives
    // an eighth of it.
    EXPECT_NEAR(rig.yawTarget, 0.5f * rig.sensitivity * 0.25f, 1e-3f);
    EXPECT_NEAR(rig.pitchTarget, -rig.sensitivity * 0.25f, 1e-3f);
    // Two more seconds of full stick run into the limit. The target must stop exactly there, and
    // the smoothed pitch may approach it but not pass it.
    StepSeconds(2);
    EXPECT_EQ(rig.pitchTarget, rig.minPitch);
    EXPECT_GE(rig.pitch, rig.minPitch);
    // Angles set directly are clamped as well: 200 ends at maxPitch.
    rig.SetAngles(200, 0, false);
    EXPECT_EQ(rig.pitch, rig.maxPitch);
}

TEST_F(CameraTest, SitsBehindThePlayerAndWallsPullItIn) {
    Floor();
    KitCharacter& hero = Character(Vec3(3, 0, 5));
    OrbitCamera& rig = Rig();
    rig.SetAngles(0, 90, false);  // looking along +X
    Step();
    Transform* pivot = rig.pivot();
    ASSERT_NE(pivot, nullptr);
    // The point the rig circles: the character's position plus targetOffset.
    Vec3 centre = hero.transform().position() + rig.targetOffset;
    EXPECT_LT(Distance(pivot->position(), centre), 1e-3f);
    Vec3 cam = rig.camera->transform().position();
    EXPECT_LT(Distance(cam, centre - Vec3(rig.distance, 0, 0)), 1e-3f);
    EXPECT_GT(Dot(rig.camera->transform().forward(), Vec3(1, 0, 0)), 0.999f);
    rig.SetAngles(30, 90, false);  // looking down at the character from above
    // At a pitch of 30 degrees the forward vector's y is -sin 30 = -0.5. There is no step before
    // these reads, so SetAngles must move the camera itself.
    EXPECT_LT(rig.camera->transform().forward().y, -0.49f);
    EXPECT_GT(rig.camera->transform().position().y, centre.y + 1.9f);
    rig.SetAngles(0, 90, false);

    struct WallCase {
        bool trigger;
        float expected;
    };
    // The wall's centre is 1.5 behind the pivot and half its thickness is 0.25, so its near face
    // is at 1.25. The camera stops wallRadius before that. A trigger leaves the full distance.
    for (WallCase c : {WallCase{true, rig.distance}, WallCase{false, 1.5f - 0.25f - rig.wallRadius}}) {
        SCOPED_TRACE(c.trigger ? "trigger" : "solid");
        Entity& wall = Create("Wall");
        wall.transform().SetPosition(centre - Vec3(1.5f, 0, 0));
        BoxCollider& box = wall.AddComponent<BoxCollider>();
        box.SetSize(Vec3(0.5f, 4, 4));
        box.SetTrigger(c.trigger);
        // The fixed step comes first so that physics knows the new wall, then a frame in which the
        // rig measures its distance.
        StepFixed();
        Step();
        EXPECT_NEAR(rig.currentDistance(), c.expected, 0.02f);
        // Removes this wall before the next case puts another in the same place.
        world().Destroy(wall);
        Step();
    }
}

// One query against the same three boxes; only the mask and the distance differ between cases.
struct QueryCase {
    const char* name;
    uint32_t mask;
    float distance;
    const char* expected;  // nullptr: no hit
};

class ScreenCentre : public CameraTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(ScreenCentre, SkipsTriggersAndHonoursMaskAndDistance) {
    const QueryCase& c = GetParam();
    OrbitCamera& rig = Rig();
    rig.SetAngles(0, 0, false);
    Step();
    // The boxes are placed from the camera's real position, so the distances below hold whatever
    // the rig's own distance is.
    Vec3 eye = rig.camera->transform().position();
    auto place = [&](const char* name, float ahead, int layer, bool trigger) {
        Entity& e = Create(name);
        e.SetLayer(layer);
        e.transform().SetPosition(eye + Vec3(0, 0, ahead));
        BoxCollider& b = e.AddComponent<BoxCollider>();
        b.SetTrigger(trigger);
    };
    place("Mist", 3, 5, true);
    place("Crate", 6, 5, false);
    // Ahead of the camera lie a trigger at 3, a solid box at 6 on the same layer, and a solid one
    // at 10 on layer 22. With a reach of 5 only the trigger is in range, since the crate's face is
    // at 5.5.
    place("Zombie", 10, 22, false);
    StepFixed();
    std::optional<ScreenCentreHit> hit = rig.ScreenCentreQuery(c.distance, c.mask);
    if (!c.expected) {
        EXPECT_FALSE(hit.has_value());
        return;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object->name(), c.expected);
    EXPECT_EQ(&hit->collider->entity(), hit->object);
    // The boxes are 1 deep, so the hit lies half a unit before the centre. The normal points back
    // at the camera.
    EXPECT_NEAR(hit->point.z, hit->object->transform().position().z - 0.5f, 1e-3f);
    EXPECT_NEAR(hit->normal.z, -1, 1e-3f);
}

// The last argument names each test after its case; gtest allows only letters, digits and
// underscores in such names, so the strings must keep to that.
INSTANTIATE_TEST_SUITE_P(Kit, ScreenCentre,
                         ::testing::Values(QueryCase{"NearestSolid", kAllLayers, 50, "Crate"},
                                           QueryCase{"MaskPassesOverTheCrate", LayerBit(22), 50, "Zombie"},
                                           QueryCase{"TooShort", kAllLayers, 5, nullptr},
                                           QueryCase{"NothingOnTheMask", LayerBit(7), 50, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CameraTest, TheCrosshairNeverPicksThePlayerItFollows) {
    Floor();
    KitCharacter& hero = Character();
    OrbitCamera& rig = Rig();
    rig.SetAngles(0, 0, false);
    rig.targetOffset = Vec3(0, 0.9f, 0);  // the ray passes straight through the body
    // The part is kinematic with a rigid body of its own, so comparing the hit body with the
    // hero's is not enough to skip it; being under the hero has to count.
    Entity& part = Create("Chest", &hero.transform());  // a ragdoll part with its own body
    part.transform().SetLocalPosition(Vec3(0, 0.9f, 0.3f));
    part.AddComponent<RigidBody>().SetKinematic(true);
    part.AddComponent<SphereCollider>().SetRadius(0.3f);
    Entity& far = Create("Far");
    // Lies behind the hero on the same line, so it is hit only if both the capsule and the part
    // are passed over.
    far.transform().SetPosition(hero.transform().position() + Vec3(0, 0.9f, 8));
    far.AddComponent<BoxCollider>();
    StepFixed();
    Step();
    auto hit = rig.ScreenCentreQuery(50, kAllLayers);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object, &far);
}

TEST(OrbitCameraScene, LoadsFromSceneDataAndFindsItsCamera) {
    SceneFixture f;
    Entity* rig = f.LoadSceneJson(R"({"entities": [
      {"name": "Camera Rig", "components": [{"type": "OrbitCamera", "distance": 6, "crosshairMask": 4194304,
                                              "yaw": 45, "yawTarget": 45}],
       "children": [{"name": "Camera Pivot", "children": [
         {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]}]}]}]})");
    ASSERT_NE(rig, nullptr);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(f.log().Entries().empty()) << f.log().Entries().front().text;
    auto* orbit = rig->GetComponent<OrbitCamera>();
    EXPECT_EQ(orbit->distance, 6);
    // 4194304 is 2 to the 22nd, the bit of layer 22.
    EXPECT_EQ(orbit->crosshairMask, LayerBit(22));
    // The scene data names no camera for the rig; it has to find the one below it.
    ASSERT_TRUE(orbit->camera);
    EXPECT_EQ(orbit->camera->entity().name(), "Main Camera");
    EXPECT_EQ(&orbit->pivot()->entity(), f.world().FindByName("Camera Rig/Camera Pivot"));
}

// A scripted aim turns the rig at once, unsmoothed, and the camera's centre ray passes
// through the point, near or far, above or below the pivot, wall or no wall.
TEST_F(CameraTest, AScriptedAimTurnsTheRigAtOnceOntoThePoint) {
    Floor();
    Character(Vec3(0, 0, 0));
    OrbitCamera& rig = Rig();
    Step();
    Entity& wall = Create("Wall");
    // Stands 3 from the hero on the +Z side. When a point lies toward -Z, the camera sits on the
    // wall's side of the hero and is pulled in.
    wall.transform().SetPosition(Vec3(0, 2, 3));
    wall.AddComponent<BoxCollider>().SetSize(Vec3(20, 4, 0.2f));
    // Distance from a point to the camera's centre ray: the offset is projected onto the view
    // direction, and the gap to that foot is measured. With the camera at 0 looking along +Z, the
    // point (0.05, 0, 4) projects to (0, 0, 4) and is 0.05 off.
    auto offRay = [&](const Vec3& p) {
        const Vec3 origin = rig.camera->transform().position();
        const Vec3 dir = rig.camera->transform().forward();
        const Vec3 along = origin + dir * Dot(p - origin, dir);
        return Distance(along, p);
    };
    // Chosen to cover far and near, above the pivot and at the feet, in front and behind.
    const Vec3 points[] = {{5, 0, 5}, {-12, 1, -30}, {0.5f, 0, 0.5f}, {3, 5, -4}, {0, 0, -20}};
    for (const Vec3& p : points) {
        SCOPED_TRACE(testing::Message() << p.x << " " << p.y << " " << p.z);
        // Doubled braces are literal ones for fmt. Time 0 makes the aim apply in the very next
        // frame.
        input().PlayScript(InputScript::Parse(fmt::format(R"({{"t": 0, "aim": [{}, {}, {}]}})", p.x, p.y, p.z)));
        Step();
        // Exact equality with the targets: any smoothing would leave a difference after a single
        // frame.
        EXPECT_EQ(rig.pitch, rig.pitchTarget);
        EXPECT_EQ(rig.yaw, rig.yawTarget);
        EXPECT_LT(offRay(p), 0.1f);
    }
}

}  // namespace
}  // namespace bh::test
