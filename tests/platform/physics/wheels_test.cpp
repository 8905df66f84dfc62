// Wheel colliders: suspension rest, ground contact on a ramp, drive, steering and pose.
#include "physics_fixture.h"

#include <cmath>

namespace bh::test {
namespace {

// Builds one car per test. Wheels are appended to the shared list, so a second car in the same
// test would add its four after the first car's.
class WheelTest : public PhysicsTest {
protected:
    // A 1500 kg car whose wheel origins sit 0.2 below the chassis origin; at rest the
    // springs hold them 0.15 + 0.3 above the ground, so the chassis rests at 0.65.
    Entity& Car(const Vec3& at, const Quat& rotation = QuatIdentity()) {
        Entity& car = Make("Car", at);
        car.transform().SetRotation(rotation);
        RigidBody& body = Body(car, false);
        body.SetMass(1500);
        car.AddComponent<BoxCollider>().SetSize(Vec3(1.6f, 0.4f, 3));
        // The tests rely on this order: z runs fastest, so wheels[0] is at the back and wheels[1]
        // at the front, both on the -X side.
        for (float x : {-0.8f, 0.8f})
            for (float z : {-1.2f, 1.2f}) {
                Entity& w = tw.Create("Wheel", &car.transform());
                w.transform().SetLocalPosition(Vec3(x, -0.2f, z));
                WheelCollider& wheel = w.AddComponent<WheelCollider>();
                wheel.SetRadius(0.3f);
                // The rest position is half of this travel, which is the 0.15 in the sum 0.2 +
                // 0.15 + 0.3 = 0.65.
                wheel.SetSuspensionDistance(0.3f);
                wheels.push_back(&wheel);
            }
        return car;
    }
    std::vector<WheelCollider*> wheels;
};

TEST_F(WheelTest, CarSettlesOnItsSpringsAtTheTargetPosition) {
    BoxCollider& ground = Ground();
    Entity& car = Car(Vec3(0, 1, 0));
    StepFixed(150);
    EXPECT_NEAR(car.transform().position().y, 0.65f, 0.02f);
    for (WheelCollider* w : wheels) {
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit));
        EXPECT_EQ(hit.collider.Get(), &ground);
        // At rest the four springs share the weight evenly: 1500 * 18 / 4 = 6750 each, with 5
        // percent, or 337.5, allowed either way.
        EXPECT_NEAR(hit.force, 1500 * 18 / 4.0f, 1500 * 18 / 4.0f * 0.05f);
        ExpectNear(hit.normal, Vec3(0, 1, 0));
        Vec3 pos;
        Quat rot;
        w->GetWorldPose(pos, rot);
        EXPECT_NEAR(pos.y, 0.3f, 0.02f) << "the wheel centre one radius above the ground";
    }
    EXPECT_FALSE(car.GetComponent<RigidBody>()->IsSleeping()) << "a chassis on wheels stays awake";
}

TEST_F(WheelTest, WheelsOnARampReportTheRamp) {
    Quat tilt = Euler(-10, 0, 0);  // rising toward +Z
    BoxCollider& ramp = Box("Ramp", Vec3(0, -0.5f, 0), Vec3(20, 1, 20));
    ramp.transform().SetRotation(tilt);
    // The car starts with the ramp's own tilt, so that its wheels meet the slope squarely and do
    // not land one axle first.
    Entity& car = Car(Vec3(0, 1.2f, 0), tilt);
    // The brakes go on before the first step; otherwise the car could start to roll down the slope
    // while it settles.
    for (WheelCollider* w : wheels) w->SetBrakeTorque(5000);
    StepFixed(50);
    // The normal has to be the ramp's own up direction, not the world's.
    Vec3 rampUp = tilt * Vec3(0, 1, 0);
    for (WheelCollider* w : wheels) {
        WheelHit hit;
        ASSERT_TRUE(w->GetGroundHit(hit));
        EXPECT_EQ(hit.collider.Get(), &ramp);
        ExpectNear(hit.normal, rampUp, 1e-3f);
        EXPECT_GT(hit.force, 0);
    }
    EXPECT_LT(Distance(car.transform().position(), Vec3(0, 0.65f, 0)), 0.5f) << "the brakes hold it";
}

TEST_F(WheelTest, MotorDrivesSteeringTurnsAndTheWheelSpins) {
    Ground(200);
    // Starting at 0.7, just above the resting height of 0.65, keeps the drop small before the
    // motor comes on.
    Entity& car = Car(Vec3(0, 0.7f, 0));
    StepFixed(50);
    for (WheelCollider* w : wheels) w->SetMotorTorque(800);
    StepFixed(100);
    RigidBody& body = *car.GetComponent<RigidBody>();
    EXPECT_GT(body.velocity().z, 2) << "driven forward";
    EXPECT_NEAR(body.velocity().x, 0, 0.01f * body.velocity().z) << "straight ahead";
    EXPECT_GT(wheels[0]->rpm(), 0);
    // A wheel that rolls without slip turns at speed / radius: at 3 units per second that is 10
    // radians per second, or about 95 rpm.
    EXPECT_NEAR(wheels[0]->rpm(), body.velocity().z / 0.3f * 60 / (2 * 3.14159265f), 5);
    float before = ToEuler(car.transform().rotation()).y;
    // Only the wheels with positive z are steered, which are the two front ones.
    for (WheelCollider* w : wheels)
        if (w->transform().localPosition().z > 0) w->SetSteerAngle(20);
    StepFixed(50);
    // The difference is taken as an angle, so a heading that wraps around does not spoil the
    // comparison.
    float turned = DeltaAngle(before, ToEuler(car.transform().rotation()).y);
    EXPECT_GT(turned, 5) << "steering right turns the car right";
    Vec3 pos;
    Quat rot;
    wheels[1]->GetWorldPose(pos, rot);  // a front wheel
    Vec3 rolling = rot * Vec3(1, 0, 0);  // the axle is unaffected by the spin
    // Steering turns the axle about the car's up axis by 20 degrees, on top of the car's own
    // heading.
    Vec3 expectedAxle = car.transform().rotation() * Euler(0, 20, 0) * Vec3(1, 0, 0);
    ExpectNear(rolling, expectedAxle, 1e-3f);
}

TEST_F(WheelTest, WheelRaysIgnoreTriggersAndHangFreeInTheAir) {
    Ground();
    // The zone fills y from 0 to 0.4 above the ground, so a wheel ray that counted triggers would
    // report it before the ground.
    Box("Zone", Vec3(0, 0.2f, 0), Vec3(10, 0.4f, 10), true);
    Entity& car = Car(Vec3(0, 1, 0));
    StepFixed(100);
    WheelHit hit;
    ASSERT_TRUE(wheels[0]->GetGroundHit(hit));
    EXPECT_EQ(hit.collider->entity().name(), "Ground");
    car.transform().SetPosition(Vec3(0, 20, 0));
    // One step is needed for the wheels to look for the ground again at the new height.
    StepFixed();
    EXPECT_FALSE(wheels[0]->isGrounded());
    Vec3 pos;
    Quat rot;
    wheels[0]->GetWorldPose(pos, rot);
    // With nothing below, the wheel hangs at the full travel of 0.3 under its origin, along the
    // car's own down direction; at rest it was half of that.
    ExpectNear(pos, wheels[0]->transform().position() - car.transform().up() * 0.3f, 1e-3f);
}

TEST_F(WheelTest, RollingResistanceBringsAFreeRollingCarToRest) {
    Ground(400);
    Entity& car = Car(Vec3(0, 0.7f, 0));
    // The test depends on this default, since it sets no resistance of its own before the car
    // rolls.
    EXPECT_FLOAT_EQ(wheels[0]->rollingResistance(), 0.015f);
    StepFixed(50);
    RigidBody& body = *car.GetComponent<RigidBody>();
    body.SetVelocity(Vec3(0, 0, 8));
    StepFixed(100);
    const float rolling = body.velocity().z;
    EXPECT_GT(rolling, 0.5f) << "it rolls on a while";
    EXPECT_LT(rolling, 8);
    StepFixed(2000);
    EXPECT_NEAR(body.velocity().z, 0, 0.05f) << "no torque and no brake: it still stops";

    // Without it the car would roll on for ever: the resistance is all that slowed it.
    for (WheelCollider* w : wheels) w->SetRollingResistance(0);
    body.SetVelocity(Vec3(0, 0, 8));
    StepFixed(100);
    // With the resistance at zero, less than 0.05 of the speed of 8 may be lost over the same 100
    // steps.
    EXPECT_GT(body.velocity().z, 7.95f);
}

TEST_F(WheelTest, AGroundQueryInTheAirEmptiesTheHit) {
    Ground();
    Entity& car = Car(Vec3(0, 1, 0));
    StepFixed(100);
    WheelHit hit;
    // The same hit is filled here and passed again in the air, so the later checks show that a
    // failed query clears old contents.
    ASSERT_TRUE(wheels[0]->GetGroundHit(hit));
    car.transform().SetPosition(Vec3(0, 20, 0));
    StepFixed();
    EXPECT_FALSE(wheels[0]->GetGroundHit(hit));
    EXPECT_FALSE(hit.collider);
    EXPECT_EQ(hit.force, 0);
    ExpectNear(hit.normal, Vec3(0, 0, 0));
}

}  // namespace
}  // namespace bh::test
