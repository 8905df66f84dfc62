// The rider's driving pose: knee hints, leans and look-at from the vehicle's state, foot
// placement on the ground, and the cases that pose nothing.
#include "platform/physics/physics_fixture.h"
#include "support/scene_fixture.h"
#include "vehicles/driving_pose.h"

#include <gtest/gtest.h>

namespace barnhold {
namespace {

using bh::IKGoal;
using bh::IKHint;
using bh::Vec3;
using bh::test::ExpectNear;

// The tests write a vehicle's speed, steering and throttle by hand, step one frame, and check the
// IK goals, hints, spine leans and look-at left on the animator's layer 0. The fake rider stands
// in for the driving ability: the pose component sits on the same entity and learns from it
// whether to pose, and for which vehicle and seat. SetUp wires all of this up for a rider who is
// driving, so a test changes only the condition it is about. The values given to Drive() stay on
// the vehicle until the next call.
class FakeRider : public bh::Component, public VehicleRider {
public:
    bool driving = true, hidden = false, ragdolled = false;
    bh::Handle<Vehicle> vehicle;
    bh::Handle<bh::VehicleSeat> seat;
    bool RiderIsDriving() const override { return driving; }
    bool RiderHidden() const override { return hidden; }
    bool RiderRagdolled() const override { return ragdolled; }
    Vehicle* RiderVehicle() const override { return vehicle.Get(); }
    bh::VehicleSeat* RiderSeat() const override { return seat.Get(); }
};

class DrivingPoseTest : public ::testing::Test {
protected:
    bh::test::SceneFixture fx;
    bh::Animator* animator = nullptr;
    FakeRider* rider = nullptr;
    ProceduralDrivingAnimation* pose = nullptr;
    Vehicle* vehicle = nullptr;
    bh::VehicleSeat* seat = nullptr;
    // Serves as both the weight of the knee hints and their width: at rest the knees point 3 * 0.5
    // = 1.5 to each side.
    const float h = 0.5f;

    void SetUp() override {
        // Layer 0 has to be the one with ikPass, since Pose() reads that layer.
        ASSERT_TRUE(fx.AddAssets("Rider.json", R"({"type": "AnimatorController", "name": "Rider",
            "layers": [{"name": "Base", "ikPass": true, "states": [{"name": "Driving"}]}]})").ok);
        // The vehicle has no body: its state stays what a test writes.
        bh::Entity& cart = fx.Create("Cart");
        vehicle = &cart.AddComponent<Vehicle>();
        seat = &cart.AddComponent<bh::VehicleSeat>();
        seat->kneeHint = h;
        // Cart and rider both stay at the origin unrotated, so these local positions are also
        // world positions and can be compared directly.
        seat->leftHandTarget = &Target(cart, "LeftHand", Vec3(-0.3f, 1, 0.6f));
        seat->rightHandTarget = &Target(cart, "RightHand", Vec3(0.3f, 1, 0.6f));
        seat->leftFootTarget = &Target(cart, "LeftPedal", Vec3(-0.3f, 0.3f, 0.5f));
        seat->rightFootTarget = &Target(cart, "RightPedal", Vec3(0.3f, 0.3f, 0.5f));

        bh::Entity& body = fx.Create("Rider");
        animator = &body.AddComponent<bh::Animator>();
        animator->SetController(fx.assets().Get<bh::AnimatorController>("AnimatorController", "Rider"));
        rider = &body.AddComponent<FakeRider>();
        rider->vehicle = vehicle;
        rider->seat = seat;
        pose = &body.AddComponent<ProceduralDrivingAnimation>();
    }
    bh::Transform& Target(bh::Entity& parent, const char* name, const Vec3& at) {
        bh::Entity& e = fx.Create(name, &parent.transform());
        e.transform().SetLocalPosition(at);
        return e.transform();
    }
    const bh::IKPose& Pose() { return animator->ikPose(0); }
    // Writes the smoothed controls directly, so no ramp has to run out and one frame is enough to
    // see the full effect.
    void Drive(float speed, float steer, float throttle) {
        vehicle->LocalVelocity = Vec3(0, 0, speed);
        vehicle->FinalSteer = steer;
        vehicle->FinalThrottle = throttle;
        fx.Step();
    }
};

TEST_F(DrivingPoseTest, AtRestTheKneesPointAheadAndNothingLeans) {
    Drive(0, 0, 0);
    ExpectNear(Pose().hint(IKHint::LeftKnee).position, Vec3(-3 * h, 0, 10));
    ExpectNear(Pose().hint(IKHint::RightKnee).position, Vec3(3 * h, 0, 10));
    EXPECT_FLOAT_EQ(Pose().hint(IKHint::LeftKnee).weight, h);
    ExpectNear(Pose().goal(IKGoal::LeftHand).position, seat->leftHandTarget->position());
    ExpectNear(Pose().goal(IKGoal::RightFoot).position, seat->rightFootTarget->position());
    EXPECT_FLOAT_EQ(Pose().goal(IKGoal::RightFoot).positionWeight, 1);
    // Both leans are entered even at rest, with 0 degrees, so their order is fixed: index 0 is the
    // forward lean, index 1 the side lean.
    ASSERT_EQ(Pose().spineInclineCount, 2);
    EXPECT_EQ(Pose().spineInclines[0].degrees, 0);
    EXPECT_EQ(Pose().spineInclines[1].degrees, 0);
    ExpectNear(Pose().lookAt.position, Vec3(0, 0.6f, 10));
}

TEST_F(DrivingPoseTest, SpeedAndSteeringBendTheKneesLeanAndTurnTheHead) {
    struct Case {
        float speed, steer, throttle;
        float leftKnee, rightKnee, forwardLean, sideLean, lookRight;
    };
    // Steering moves only the knee on the inner side, by 0.3 per unit of speed: 15 * 0.3 = 4.5 at
    // the cap, 10 * 0.3 = 3. The side lean is 0.2 per unit against the steering, so 15 gives -3
    // and 10 gives 2. The look-at shifts by 8 at full steer, whatever the speed.
    for (Case c : {Case{20, 1, 0, -3 * h, 3 * h + 4.5f, 0, -3, 8},  // capped at 15
                   Case{10, -1, 0, -(3 * h + 3), 3 * h, 0, 2, -8},
                   Case{-10, 0, -1, -3 * h, 3 * h, -2.5f, 0, 0}}) {
        Drive(c.speed, c.steer, c.throttle);
        EXPECT_NEAR(Pose().hint(IKHint::LeftKnee).position.x, c.leftKnee, 1e-4f) << c.speed;
        EXPECT_NEAR(Pose().hint(IKHint::RightKnee).position.x, c.rightKnee, 1e-4f) << c.speed;
        ASSERT_EQ(Pose().spineInclineCount, 2);
        EXPECT_NEAR(Pose().spineInclines[0].intensity, c.forwardLean, 1e-5f) << c.speed;
        ExpectNear(Pose().spineInclines[0].axis, Vec3(1, 0, 0));
        EXPECT_NEAR(Pose().spineInclines[1].intensity, c.sideLean, 1e-5f) << c.speed;
        // The intensity is scaled by the seat's sideLean and by 10, so the first case leans by -30
        // times the seat's setting.
        EXPECT_NEAR(Pose().spineInclines[1].degrees, c.sideLean * seat->sideLean * 10, 1e-4f);
        // Mostly up with a little forward, so the lean twists the spine as well as tilting it. The
        // axis is passed on unnormalised; its length is about 0.82.
        ExpectNear(Pose().spineInclines[1].axis, Vec3(0, 0.8f, 0.2f));
        ExpectNear(Pose().lookAt.position, Vec3(c.lookRight, 0.6f, 10));
    }
}

TEST_F(DrivingPoseTest, FootPlacementStandsOnTheGroundAtLowSpeed) {
    bh::Entity& ground = fx.Create("Ground");
    // The box is 1 high, so its top lies at y = 0.
    ground.transform().SetPosition(Vec3(0, -0.5f, 0));
    ground.AddComponent<bh::BoxCollider>().SetSize(Vec3(20, 1, 20));
    // The component and the seat each have a switch for foot placement, and this test turns on
    // both.
    pose->FootPlacer = true;
    pose->GroundLayer = 1;
    seat->footPlacement = true;
    fx.Step();

    Drive(2.5f, 0, 0);
    const Vec3 pedal = seat->leftFootTarget->position();
    // With the pedal at (-0.3, 0.3, 0.5), the foot on the ground goes to (-0.5, 0.15, 1). Speed
    // 2.5 is half of the 5 at which the pedals take over, so the goal lies midway, at (-0.4,
    // 0.225, 0.75).
    const Vec3 placed(pedal.x - 0.2f, 0.15f, pedal.z + 0.5f);
    const Vec3 halfway = placed + (pedal - placed) * 0.5f;
    ExpectNear(Pose().goal(IKGoal::LeftFoot).position, halfway);
    ExpectNear(pose->LeftFootTargetPosition->position(), halfway);
    EXPECT_EQ(pose->LeftFootTargetPosition->parent(), &pose->transform());

    Drive(5, 0, 0);
    ExpectNear(Pose().goal(IKGoal::RightFoot).position, seat->rightFootTarget->position());

    // Nothing below: the foot keeps to its pedal.
    fx.world().Destroy(ground);
    // Destroy takes effect at the end of a frame, so the second step is the first without the
    // ground.
    fx.Step(2);
    // At speed 0 the ground would have its full weight, so a foot on the pedal here can only mean
    // that no ground was found.
    Drive(0, 0, 0);
    ExpectNear(Pose().goal(IKGoal::LeftFoot).position, pedal);
}

TEST_F(DrivingPoseTest, NoPoseWhileRagdolledHiddenOrNotDriving) {
    // Each pass breaks one condition and restores the others; high speed, full steer and full
    // throttle would make any pose that slipped through show.
    for (int which = 0; which < 4; ++which) {
        rider->ragdolled = which == 0;
        rider->hidden = which == 1;
        rider->driving = which != 2;
        pose->Enabled = which != 3;
        Drive(20, 1, 1);
        EXPECT_EQ(Pose().goal(IKGoal::LeftHand).positionWeight, 0) << which;
        EXPECT_EQ(Pose().hint(IKHint::RightKnee).weight, 0) << which;
        EXPECT_EQ(Pose().lookAt.weight, 0) << which;
        EXPECT_EQ(Pose().spineInclineCount, 0) << which;
    }
    rider->ragdolled = rider->hidden = false;
    rider->driving = pose->Enabled = true;
    // Only the left hand loses its target, yet the right must let go too, while the feet are
    // judged apart from the hands.
    seat->leftHandTarget = nullptr;
    Drive(0, 0, 0);
    EXPECT_EQ(Pose().goal(IKGoal::RightHand).positionWeight, 0) << "a hand pair needs both hands";
    EXPECT_EQ(Pose().goal(IKGoal::RightFoot).positionWeight, 1) << "the feet still go on";
}

}  // namespace
}  // namespace barnhold
