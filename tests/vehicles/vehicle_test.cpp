// The wheeled vehicle model: control smoothing, torque, steering and brakes on the
// wheels, spin, ground and up estimate, airborne alignment, roof check, bad settings.
#include "platform/physics/physics_fixture.h"
#include "platform/input/input.h"
#include "vehicles/vehicle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace barnhold {
namespace {

using bh::Entity;
using bh::Quat;
using bh::Vec3;
using bh::WheelCollider;

// The tests follow the controls through the vehicle: raw throttle, steer and brake are smoothed
// into the Final values frame by frame, and these, with the speed, set the torque, steering angle
// and brakes on the wheels. Frames last 1/64 s unless a test changes that, while airborne turning
// is checked in fixed steps of 0.02 s. Most cars float without gravity so that a speed set by hand
// holds. Tests that set controls on a running car turn UseDefaultInputs off, as the player's input
// would otherwise be read in their place.
class VehicleTest : public ::testing::Test, public bh::test::PhysicsScene {
protected:
    // A car in the air (no gravity): its velocity stays what a test sets.
    // Each car apart from the others, so that several in one test never touch.
    CarController& Car(bool gravity = false, const Vec3& at = Vec3(0, 5, 0)) {
        Entity& e = Make("Car", at + Vec3(10.0f * static_cast<float>(cars_++), 0, 0));
        bh::RigidBody& body = Body(e, false);
        body.SetMass(800);
        body.SetUseGravity(gravity);
        e.AddComponent<bh::BoxCollider>().SetSize(Vec3(1.6f, 0.6f, 3));
        CarController& car = e.AddComponent<CarController>();
        // This is a copy: changes to the axles reach the car only through SetWheelAxles().
        std::vector<CarController::WheelAxle> axles = car.WheelAxles();
        for (size_t a = 0; a < axles.size(); ++a) {
            // Axle 0 is the front one, ahead of the origin, and axle 1 the rear.
            const float z = a == 0 ? 1.2f : -1.2f;
            axles[a].LeftWheelCollider = &Wheel(e, Vec3(-0.8f, -0.2f, z));
            axles[a].RightWheelCollider = &Wheel(e, Vec3(0.8f, -0.2f, z));
        }
        car.SetWheelAxles(axles);
        return car;
    }
    WheelCollider& Wheel(Entity& car, const Vec3& local) {
        Entity& w = tw.Create("Wheel", &car.transform());
        w.transform().SetLocalPosition(local);
        WheelCollider& wheel = w.AddComponent<WheelCollider>();
        wheel.SetRadius(0.4f);
        return wheel;
    }
    // A car that is on, held at a speed, with its controls already at full throttle and
    // full right (the raw and the smoothed values).
    CarController& Driven(float speed) {
        CarController& car = Car();
        car.IsOn = true;
        car.UseDefaultInputs = false;
        // Setting the smoothed values as well skips the ramp, so the first frame already shows the
        // full effect.
        car.FinalThrottle = car.FinalSteer = 1;
        car.SetThrottle(1);
        car.SetSteer(1);
        SetSpeed(car, speed);
        return car;
    }
    void SetSpeed(CarController& car, float forward) {
        car.RigidBody->SetVelocity(car.transform().forward() * forward);
    }
    int cars_ = 0;
    // Wheels are numbered axle by axle: 0 and 1 in front, 2 and 3 at the rear.
    WheelCollider& W(CarController& car, int i) { return *car.WheelsData[static_cast<size_t>(i)].WheelCollider; }
};

TEST_F(VehicleTest, ThrottleInsideTheDeadZoneHoldsTheCarWithTheSmallBrake) {
    for (bool on : {false, true}) {
        CarController& car = Car();
        std::vector<CarController::WheelAxle> axles = car.WheelAxles();
        // The influence scales the brake per axle: the small brake of 100 stays 100 in front and
        // becomes 50 at the rear.
        axles[1].BrakeInfluence = 0.5f;
        car.SetWheelAxles(axles);
        car.IsOn = on;
        car.UseDefaultInputs = false;
        car.SetThrottle(0.05f);
        tw.Step(10);
        EXPECT_EQ(car.FinalThrottle, 0) << "on " << on;
        EXPECT_FLOAT_EQ(W(car, 0).brakeTorque(), 100) << "on " << on;
        EXPECT_FLOAT_EQ(W(car, 3).brakeTorque(), 50) << "on " << on;
        EXPECT_EQ(W(car, 0).motorTorque(), 0);
    }
}

TEST_F(VehicleTest, ReleasedThrottleFallsAtTwoPerSecondAndSnapsToZero) {
    CarController& car = Car();
    car.FinalThrottle = 1;
    std::vector<float> seen;
    for (int i = 0; i < 40 && car.FinalThrottle > 0; ++i) {
        const float before = car.FinalThrottle;
        tw.Step();
        // The dead zone is checked against the value a frame starts with. From 0.125 the throttle
        // still falls by the usual 1/32 to 0.09375, and the frame starting there ends at 0.
        if (before <= 0.1f) {
            EXPECT_EQ(car.FinalThrottle, 0) << "a frame starting at " << before << " ends at 0";
        } else {
            EXPECT_NEAR(before - car.FinalThrottle, 2.0f / 64, 1e-6f);
        }
        seen.push_back(car.FinalThrottle);
    }
    EXPECT_EQ(car.FinalThrottle, 0);
    EXPECT_EQ(seen.size(), 30u) << "29 steps of 1/32 bring it to 0.09375, the 30th to 0";
}

TEST_F(VehicleTest, ReleasedSteerAtTenFramesASecondStopsAtZero) {
    tw.SetFrameTime(0.1f);
    CarController& car = Car();
    car.FinalSteer = 1;
    // 4 a second over 0.1 s is 0.4 a frame: 1, 0.6, 0.2, and then 0, where a plain subtraction
    // would swing over to -0.2.
    std::vector<float> expected{0.6f, 0.2f, 0, 0};
    for (float e : expected) {
        tw.Step();
        EXPECT_NEAR(car.FinalSteer, e, 1e-6f);
    }
    car.FinalSteer = -1;
    for (float e : expected) {
        tw.Step();
        EXPECT_NEAR(car.FinalSteer, -e, 1e-6f);
    }
}

TEST_F(VehicleTest, SteeringFromFullRightToFullLeftTakesHalfASecond) {
    CarController& car = Car();
    car.FinalSteer = 1;
    car.SetSteer(-1);
    // The way from 1 to -1 is 2, and each frame covers 4 / 64 = 1/16. After 31 frames the steer is
    // at -0.9375, and the 32nd completes it.
    tw.Step(31);
    EXPECT_GT(car.FinalSteer, -1);
    tw.Step();
    EXPECT_FLOAT_EQ(car.FinalSteer, -1) << "4 a second, the rise rate both ways while held";
}

TEST_F(VehicleTest, TorqueFollowsTheAccelerationCurveOverTheSpeed) {
    struct Case {
        float speed, torque;
    };
    // The torque falls evenly from 600 at rest to 0 at the top speed and stays 0 beyond. That is
    // 30 forwards, so 15 leaves half; backwards it is 20, so -10 leaves half as well.
    for (Case c : {Case{0, 600}, Case{15, 300}, Case{30, 0}, Case{45, 0}, Case{-10, 300}}) {
        CarController& car = Driven(c.speed);
        tw.Step();
        // Read after the step, so it is the throttle the torque of this frame was made from.
        const float throttle = car.FinalThrottle;
        EXPECT_NEAR(W(car, 0).motorTorque(), c.torque * throttle, 1) << "speed " << c.speed;
        EXPECT_NEAR(W(car, 3).motorTorque(), c.torque * throttle, 1) << "speed " << c.speed;
    }
}

TEST_F(VehicleTest, RollingBackUnderFullThrottleBrakesAutomatically) {
    CarController& car = Car();
    car.IsOn = true;
    car.UseDefaultInputs = false;
    car.SetThrottle(1);
    car.FinalThrottle = 1;
    SetSpeed(car, -10);
    // 16 frames are 0.25 s, which at 2 a second brings the brake to 0.5, and 0.5 * 1200 = 600. The
    // car is off the ground, so braking does not change its speed and the case holds for all 48
    // frames.
    tw.Step(16);
    EXPECT_NEAR(car.FinalBrake, 0.5f, 1e-5f) << "2 a second";
    EXPECT_NEAR(W(car, 0).brakeTorque(), 600, 1e-2f);
    // The engine keeps pulling forwards while the automatic brake works.
    EXPECT_NEAR(W(car, 0).motorTorque(), 300, 1) << "fraction 10 / 20 of the rear speed";
    tw.Step(16);
    EXPECT_NEAR(W(car, 0).brakeTorque(), 1200, 1e-2f);
    tw.Step(16);
    EXPECT_NEAR(W(car, 0).brakeTorque(), 1200, 1e-2f) << "and no further";
}

TEST_F(VehicleTest, SteeringShrinksWithSpeedAndTheRearAxleDoesNotSteer) {
    struct Case {
        float speed, factor;
    };
    // The factor is 1 up to speed 10 and falls evenly to 0.3 at 35; 22.5 is halfway, hence 0.65
    // and a wheel angle of 35 * 0.65 = 22.75 degrees. Rolling backwards counts by the size of the
    // speed alone.
    for (Case c : {Case{0, 1}, Case{10, 1}, Case{22.5f, 0.65f}, Case{35, 0.3f}, Case{50, 0.3f}, Case{-22.5f, 0.65f}}) {
        CarController& car = Driven(c.speed);
        tw.Step();
        EXPECT_NEAR(car.CurrentSteerVsSpeed, c.factor, 1e-4f) << "speed " << c.speed;
        EXPECT_NEAR(W(car, 0).steerAngle(), 35 * c.factor, 1e-3f) << "speed " << c.speed;
        EXPECT_EQ(W(car, 2).steerAngle(), 0);
    }
}

TEST_F(VehicleTest, ControlsDisabledOrVehicleOff) {
    CarController& car = Car();
    car.UseDefaultInputs = false;
    car.IsOn = true;
    car.SetThrottle(1);
    car.SetSteer(1);
    car.SetBrake(1);
    tw.Step(20);
    ASSERT_GT(W(car, 0).motorTorque(), 0);
    // Disabled controls clear everything, the brakes too, whereas switching the vehicle off below
    // takes away torque and steering and leaves the brakes on.
    car.ControlsEnabled = false;
    tw.Step();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(W(car, i).motorTorque(), 0);
        EXPECT_EQ(W(car, i).steerAngle(), 0);
        EXPECT_EQ(W(car, i).brakeTorque(), 0);
    }
    car.ControlsEnabled = true;
    car.IsOn = false;
    tw.Step();
    EXPECT_EQ(W(car, 0).motorTorque(), 0) << "off: no torque";
    EXPECT_EQ(W(car, 0).steerAngle(), 0) << "off: no steering";
    EXPECT_NEAR(W(car, 0).brakeTorque(), 1200 * car.FinalBrake, 1e-3f) << "off: the brakes still hold";
    // Keeps the check above from passing trivially with a brake of 0.
    EXPECT_GT(car.FinalBrake, 0.5f);
}

TEST_F(VehicleTest, ANegativeBrakeIsAppliedAsNoBrake) {
    CarController& car = Car();
    car.UseDefaultInputs = false;
    car.IsOn = true;
    // Full throttle keeps the small dead-zone brake away; with the throttle at rest the wheels
    // would show 100 instead of 0.
    car.SetThrottle(1);
    car.SetBrake(-1);
    tw.Step(40);
    // The smoothed control does go negative: 40 frames at 2 a second are more than enough for -1.
    // It is held at 0 only on its way to the wheels.
    EXPECT_FLOAT_EQ(car.FinalBrake, -1);
    EXPECT_EQ(W(car, 0).brakeTorque(), 0);
    for (const auto& e : tw.log().Entries()) EXPECT_NE(e.level, bh::LogLevel::Warning) << e.text;
}

TEST_F(VehicleTest, AnAirborneCarTurnsTowardWorldUpEachFixedStep) {
    CarController& car = Car();
    car.RotateToUpInAirSpeed = 2;
    const Quat start = bh::Euler(0, 0, 90);
    car.RigidBody->SetRotation(start);
    StepFixed();
    // One fixed step covers 0.02 * 2 = 0.04 of the way up, about 3.6 of the 90 degrees, so the
    // check for more than 2 proves a real turn.
    const Quat expected = bh::Lerp(start, bh::FromToRotation(bh::Up(start), Vec3(0, 1, 0)) * start, 0.02f * 2);
    EXPECT_FALSE(car.IsGrounded);
    EXPECT_LT(bh::Angle(car.RigidBody->rotation(), expected), 0.05f);
    EXPECT_GT(bh::Angle(car.RigidBody->rotation(), start), 2);
}

TEST_F(VehicleTest, WheelMeshesSpinAtSixDegreesPerRpmAndStayInOneTurn) {
    Ground(400);
    CarController& car = Car(true, Vec3(0, 1, 0));
    Entity& mesh = tw.Create("Mesh");
    car.WheelsData[0].WheelMesh = &mesh.transform();
    // Without the automatic brake and the rolling resistance the car coasts, so its wheels keep
    // the speed given below.
    car.Engine.AutoBrakeForce = 0;
    for (int i = 0; i < 4; ++i) W(car, i).SetRollingResistance(0);
    // 1.2 s for the car to drop and settle on its wheels before its speed is set.
    StepFixed(60);
    // 60 rpm on wheels of radius 0.4.
    SetSpeed(car, 2 * 3.14159265f * 0.4f);
    // Gives the wheels a few fixed steps to match the speed of the ground under them.
    StepFixed(5);
    // At 60 rpm a frame turns the wheel 5.625 degrees, so 200 frames make about three turns and
    // the angle wraps several times.
    for (int f = 0; f < 200; ++f) {
        const float before = car.WheelsData[0]._wheelRotationX;
        tw.Step();
        const float rpm = W(car, 0).rpm();
        float advanced = car.WheelsData[0]._wheelRotationX - before;
        // A drop means the angle has wrapped in this frame; adding the full turn back gives the
        // real advance.
        if (advanced < 0) advanced += 360;
        EXPECT_NEAR(advanced, rpm * 6 / 64, 1e-3f);
        EXPECT_NEAR(rpm, 60, 1.5f);
        EXPECT_GE(car.WheelsData[0]._wheelRotationX, 0);
        EXPECT_LE(car.WheelsData[0]._wheelRotationX, 360);
    }
    bh::test::ExpectNear(mesh.transform().position(), car.WheelsData[0].WheelPosition);
    EXPECT_TRUE(car.IsGrounded);
    EXPECT_TRUE(car.WheelHit.collider);
}

TEST_F(VehicleTest, DefaultAxlesWithoutCollidersAreFourSkippedWheels) {
    Entity& e = Make("Bare", Vec3(0, 3, 0));
    Body(e, false).SetUseGravity(false);
    CarController& car = e.AddComponent<CarController>();
    EXPECT_EQ(car.WheelsCount(), 4);
    car.IsOn = true;
    car.SetThrottle(1);
    tw.Step(30);
    EXPECT_FALSE(car.IsGrounded);
    bh::test::ExpectNear(car.WheelsUpDirection, Vec3(0, 1, 0));
    // The wheels without colliders are skipped in all 30 frames, but the axle is reported in the
    // first alone.
    EXPECT_EQ(tw.log().Count(bh::LogLevel::Warning, "WheelAxles[0]"), 1) << "told once, naming the axle";
}

TEST_F(VehicleTest, GetWheelWithABadIndexLogsAndGivesNothing) {
    CarController& car = Car();
    // The pointer leads into WheelsData itself, not to a copy.
    EXPECT_EQ(car.GetWheel(3), &car.WheelsData[3]);
    EXPECT_EQ(car.GetWheel(4), nullptr);
    EXPECT_EQ(car.GetWheel(-1), nullptr);
    EXPECT_EQ(tw.log().Count(bh::LogLevel::Error, "Invalid wheel index: 4"), 1);
    EXPECT_EQ(tw.log().Count(bh::LogLevel::Error, "Invalid wheel index: -1"), 1);
}

TEST_F(VehicleTest, UpEstimateFromWheelPairs) {
    struct Case {
        const char* what;
        std::vector<Vec3> wheels;
        float tiltDegrees;
    };
    // Wheels are taken two by two in list order, so a wheel without a partner adds nothing, and
    // two at the same place give no direction across. In the last case the left wheel is 1.6 *
    // tan(30) = 0.92 higher over a width of 1.6, and half of that 30-degree roll reaches the
    // estimate.
    const std::vector<Case> cases{
        {"one wheel alone", {Vec3(-0.8f, 0, 0)}, 0},
        {"an odd last wheel is left out", {Vec3(-0.8f, 0, 0), Vec3(0.8f, 0, 0), Vec3(0, 1, 1)}, 0},
        {"coincident wheels", {Vec3(0.5f, 0, 0), Vec3(0.5f, 0, 0)}, 0},
        {"an axle rolled 30 degrees", {Vec3(-0.8f, 1.6f * std::tan(0.5235988f), 0), Vec3(0.8f, 0, 0)}, 15},
    };
    for (const Case& c : cases) {
        Entity& e = Make(c.what, Vec3(0, 10, 0));
        Body(e, false).SetUseGravity(false);
        Vehicle& v = e.AddComponent<Vehicle>();
        // Filled directly, without axles, so that lists of any length can be tried.
        for (const Vec3& p : c.wheels) v.WheelsData.emplace_back(&Wheel(e, p), nullptr, false, 1, 1, 0);
        tw.Step();
        EXPECT_NEAR(bh::Angle(v.WheelsUpDirection, Vec3(0, 1, 0)), c.tiltDegrees, 0.1f) << c.what;
        EXPECT_NEAR(bh::Magnitude(v.WheelsUpDirection), 1, 1e-5f) << c.what;
    }
}

TEST_F(VehicleTest, SomethingOnTheRoofCountsAsOverturnedWhileOn) {
    CarController& car = Car();
    car.UseDefaultInputs = false;
    // Hangs 1.5 above the middle of the car without touching it, so the check has to look upwards
    // and cannot rely on contact.
    Box("Roof", Vec3(0, 6.5f, 0), Vec3(1, 0.2f, 1));
    tw.Step();
    EXPECT_FALSE(car.OverturnCheck.IsOverturned) << "refreshed only while on";
    car.IsOn = true;
    tw.Step();
    EXPECT_TRUE(car.OverturnCheck.IsOverturned);
    const Quat before = car.transform().rotation();
    tw.Step(10);
    EXPECT_LT(bh::Angle(before, car.transform().rotation()), 1e-3f) << "no ground normal: it keeps its rotation";
}

TEST_F(VehicleTest, BadMaxSpeedsAreToldOnceAndTheDefaultsDrive) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN fails any ordinary comparison, and infinity counts as positive, so a plain test for
    // values above 0 would not be enough for this list.
    for (float bad : {0.0f, -5.0f, nan, inf}) {
        // A new capture for each value, so that the warnings of one car are not counted for the
        // next.
        bh::LogCapture log;
        CarController& car = Driven(15);
        car.Engine.MaxForwardSpeed = bad;
        car.Engine.MaxRearSpeed = bad;
        tw.Step(5);
        // The default of 30 takes over, and 15 of 30 leaves half of 600; backwards the default is
        // 20, so 10 gives 300 again.
        EXPECT_NEAR(W(car, 0).motorTorque(), 300, 1) << "as at 15 of 30, for " << bad;
        SetSpeed(car, -10);
        tw.Step();
        EXPECT_TRUE(std::isfinite(W(car, 0).motorTorque()));
        EXPECT_NEAR(W(car, 0).motorTorque(), 300, 1) << "as at 10 of 20, for " << bad;
        EXPECT_EQ(log.Count(bh::LogLevel::Warning, "Engine.MaxForwardSpeed"), 1) << bad;
        EXPECT_EQ(log.Count(bh::LogLevel::Warning, "Engine.MaxRearSpeed"), 1) << bad;
        EXPECT_EQ(log.Count(bh::LogLevel::Warning, "CarController on \"Car\""), 2) << "the entity is named";
    }
}

TEST_F(VehicleTest, WithoutARigidBodyTheVehicleOnlyTurnsUpright) {
    Entity& e = Make("Bodyless", Vec3(0, 3, 0));
    e.transform().SetRotation(bh::Euler(0, 0, 60));
    CarController& car = e.AddComponent<CarController>();
    car.IsOn = true;
    car.SetThrottle(1);
    tw.Step(64);
    EXPECT_EQ(car.FinalThrottle, 0) << "the frame update does nothing";
    EXPECT_FALSE(car.IsGrounded);
    // A full second must take more than 1 percent off the 60-degree tilt; how fast it rights
    // itself is left open.
    EXPECT_LT(bh::Angle(bh::Up(e.transform().rotation()), Vec3(0, 1, 0)), 60 * 0.99f);
    EXPECT_EQ(tw.log().Count(bh::LogLevel::Warning, "has no RigidBody"), 1);
}

TEST_F(VehicleTest, PlayerControlsAreReadOnlyWhileOn) {
    bh::Input& in = world().Service<bh::Input>();
    // The test world has no player actions of its own, so they are added before values are set for
    // them.
    in.AddAction("MoveX", bh::ActionKind::Axis);
    in.AddAction("MoveY", bh::ActionKind::Axis);
    in.AddAction("Jump", bh::ActionKind::Button);
    CarController& car = Car();
    in.SetActionValue("MoveX", 0.5f);
    // Beyond the range on purpose; the throttle must arrive as 1.
    in.SetActionValue("MoveY", 2);
    in.HoldAction("Jump");
    tw.Step(2);
    EXPECT_EQ(car.Throttle(), 0) << "off: the stick is not read";
    car.IsOn = true;
    tw.Step(2);
    EXPECT_FLOAT_EQ(car.Steer(), 0.5f);
    EXPECT_FLOAT_EQ(car.Throttle(), 1) << "clamped";
    EXPECT_FLOAT_EQ(car.Brake(), 1);
    car.IsOn = false;
    in.ReleaseAll();
    tw.Step(2);
    // Releasing the stick after switching off changes nothing, because the input is no longer
    // read; whoever reads the raw throttle of a parked vehicle gets the last value driven.
    EXPECT_FLOAT_EQ(car.Throttle(), 1) << "the raw controls keep the last values";
}

}  // namespace
}  // namespace barnhold
