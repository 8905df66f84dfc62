// The vehicle seat's exit point, and the inverse-kinematics helpers' spine incline record.
#include "platform/kit/vehicle_seat.h"
#include "platform/physics/physics_fixture.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace bh::test {
namespace {

class VehicleSeatTest : public ::testing::Test {
protected:
    TestWorld tw;
    // Makes a box without a rigid body; the layer lets a case's mask include or exclude it.
    BoxCollider& Box(const char* name, const Vec3& at, const Vec3& size, int layer = 0, Transform* parent = nullptr) {
        Entity& e = tw.Create(name, parent);
        e.SetLayer(layer);
        e.transform().SetPosition(at);
        BoxCollider& b = e.AddComponent<BoxCollider>();
        b.SetSize(size);
        return b;
    }
    // At the height of 0.5 used by the cases, the vehicle's own collider spans y = 0 to 1. The
    // drop has to ignore it, or the exit point would land at y = 1 on the vehicle itself.
    VehicleSeat& Seat(const Vec3& at, float yaw) {
        Entity& v = tw.Create("Vehicle");
        v.transform().SetPositionAndRotation(at, Euler(0, yaw, 0));
        v.AddComponent<BoxCollider>().SetSize(Vec3(6, 1, 6));  // wide enough to lie under the exit point
        return v.AddComponent<VehicleSeat>();
    }
};

TEST_F(VehicleSeatTest, TheExitPointIsDroppedOntoTheGroundBesideTheVehicle) {
    Box("Ground", Vec3(0, -0.5f, 0), Vec3(40, 1, 40));
    Box("Step", Vec3(0, 0.25f, 10), Vec3(4, 0.5f, 4), 5);
    struct Case {
        Vec3 at;
        float yaw;
        uint32_t mask;
        Vec3 expected;
    };
    // The exit lies 1.5 to the vehicle's left. From x = 1.5 that is x = 0, above the step, whose
    // top is at 0.5; with a mask of layer 0 the step on layer 5 is passed over and the ground at 0
    // is found. The last mask matches nothing here, so the point keeps the vehicle's height.
    for (Case c : {Case{Vec3(0, 0.5f, 0), 0, kAllLayers, Vec3(-1.5f, 0, 0)},
                   Case{Vec3(0, 0.5f, 0), 90, kAllLayers, Vec3(0, 0, 1.5f)},  // its left is world +Z
                   Case{Vec3(1.5f, 0.5f, 10), 0, kAllLayers, Vec3(0, 0.5f, 10)},
                   Case{Vec3(1.5f, 0.5f, 10), 0, LayerBit(0), Vec3(0, 0, 10)},
                   Case{Vec3(0, 0.5f, -10), 0, LayerBit(7), Vec3(-1.5f, 0.5f, -10)}}) {
        VehicleSeat& seat = Seat(c.at, c.yaw);
        tw.Step();
        ExpectNear(seat.ExitPoint(c.mask), c.expected);
        tw.world().Destroy(seat.entity());
        // Gives the world a frame to drop this vehicle before the next case, which may stand in
        // the same place.
        tw.Step();
    }
}

TEST_F(VehicleSeatTest, SpineInclinesAreRecordedInOrderInThePass) {
    SceneFixture fx;
    ASSERT_TRUE(fx.AddAssets("Pose.json", R"({"type": "AnimatorController", "name": "Pose",
        "layers": [{"name": "Base", "ikPass": true, "states": [{"name": "Sit"}]}]})").ok);
    // Receives the animator's IK pass on the same entity, which is why the controller's layer sets
    // ikPass.
    struct Leaner : public Component, public IKPassReceiver {
        void OnIKPass(int) override {
            Animator& a = *GetComponent<Animator>();
            // The recorded angle is ten times the amount times the weight: 2 * 0.5 gives 10
            // degrees, and -3 with its weight cut to 1 gives -30.
            kit::InclineSpine(a, Vec3(1, 0, 0), 2, 0.5f);
            kit::InclineSpine(a, Vec3(0, 0, 1), -3, 2);  // weight clamped to 1
            // A NaN amount still takes its slot in the record, but with 0 degrees.
            kit::InclineSpine(a, Vec3(0, 1, 0), std::nanf(""), 1);
            // Brings the pass to six calls, which must leave the record exactly full.
            for (int i = 0; i < 3; ++i) kit::InclineSpine(a, Vec3(0, 1, 0), 1, 1);
        }
    };
    Entity& e = fx.Create("Rider");
    Animator& a = e.AddComponent<Animator>();
    a.SetController(fx.assets().Get<AnimatorController>("AnimatorController", "Pose"));
    e.AddComponent<Leaner>();
    fx.Step();
    const IKPose& pose = a.ikPose(0);
    ASSERT_EQ(pose.spineInclineCount, IKPose::kMaxSpineInclines);
    EXPECT_FLOAT_EQ(pose.spineInclines[0].degrees, 10);
    EXPECT_FLOAT_EQ(pose.spineInclines[1].degrees, -30);
    EXPECT_EQ(pose.spineInclines[2].degrees, 0) << "no NaN reaches the pose";
    ExpectNear(pose.spineInclines[1].axis, Vec3(0, 0, 1));
    fx.Step();
    EXPECT_EQ(a.ikPose(0).spineInclineCount, IKPose::kMaxSpineInclines) << "each pass starts afresh";
}

}  // namespace
}  // namespace bh::test
