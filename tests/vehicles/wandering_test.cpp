// Pedals and wandering vehicles: the crank and pedals, random destinations, and the
// kit's driver of computer-controlled vehicles on a small navigation mesh.
#include "platform/core/random.h"
#include "platform/navigation/navigation.h"
#include "support/test_world.h"
#include "vehicles/pedals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace barnhold {
namespace {

using bh::Vec3;

// A stand-in vehicle: it moves itself from the controls it was given (5 m/s at full
// throttle, 90 degrees a second at full steer), unless it is held.
class FakeCar : public bh::Component, public bh::DrivenVehicle {
public:
    // SetDriverControls only stores the first three, while speed is worked out in OnFrame, so a
    // test can read what the driver asked for apart from what the car did with it.
    float throttle = 0, steer = 0, brake = 0, speed = 0;
    // A held car still takes its controls but keeps speed at 0, so its driver gives throttle and
    // gets nowhere.
    bool obstacle = false, held = false;
    bh::Vec3 DriverPosition() const override { return transform().position(); }
    bh::Quat DriverRotation() const override { return transform().rotation(); }
    float DriverForwardSpeed() const override { return speed; }
    void SetDriverControls(float t, float s, float b) override {
        throttle = t;
        steer = s;
        brake = b;
    }
    bool DriverObstacleAhead() override { return obstacle; }
    void OnFrame() override {
        const float dt = world().time().deltaTime;
        speed = held ? 0 : throttle * 5;
        // In reverse the same steer turns the car the other way. A held car has speed 0 and still
        // turns on the spot: at full steer 90 / 32, about 2.8 degrees, in a step.
        transform().Rotate(Vec3(0, steer * 90 * dt * (speed < 0 ? -1.0f : 1.0f), 0));
        // The forward direction is read after the turn above. At full throttle a step covers 5 /
        // 32, about 0.16 m.
        transform().SetPosition(transform().position() + transform().forward() * speed * dt);
    }
};

class WanderingTest : public ::testing::Test {
protected:
    // 32 steps make a second, and 1/32 is exact in binary, so step counts become times without
    // rounding: 63 steps are 1.96875 s.
    bh::test::TestWorld tw{1.0f / 32.0f};

    // The box is 1 m thick and centred at -0.5, so its top lies at y = 0. Rebuild runs here, so
    // other geometry a test wants in the mesh must be created before this call. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void Ground(float size = 80) {
        bh::Entity& e = tw.Create("Ground");
        e.transform().SetPosition(Vec3(0, -0.5f, 0));
        auto& g = e.AddComponent<bh::NavGeometry>();
        g.kind = bh::NavGeometryKind::Walkable;
        g.size = Vec3(size, 1, size);
        ASSERT_TRUE(tw.world().Service<bh::Navigation>().Rebuild());
    }
    // Car and driver both belong to the new entity, so the pointer and the returned reference hold
    // only until that entity is destroyed.
    bh::AutoDriver& Driven(FakeCar*& car, const Vec3& at = Vec3(0, 0, 0)) {
        bh::Entity& e = tw.Create("Cart");
        e.transform().SetPosition(at);
        car = &e.AddComponent<FakeCar>();
        return e.AddComponent<bh::AutoDriver>();
    }
};

// ---- AutoDriver ----

TEST_F(WanderingTest, TheDriverSteersTowardTheNextCornerByItsAngle) {
    Ground();
    struct Case {
        Vec3 destination;
        float steer;
    };
    // At 20 m ahead this offset, about 6.31 m, puts the destination 17.5 degrees off the nose.
    // Half steer there fits full steer at 35 degrees, so the last two cases, at 45 and 135
    // degrees, are both expected at the limit of 1.
    const float half = 20 * std::tan(17.5f * bh::Deg2Rad);
    for (Case c : {Case{Vec3(0, 0, 20), 0}, Case{Vec3(half, 0, 20), 0.5f}, Case{Vec3(-half, 0, 20), -0.5f},
                   Case{Vec3(20, 0, 20), 1}, Case{Vec3(20, 0, -20), 1}}) {
        FakeCar* car = nullptr;
        bh::AutoDriver& d = Driven(car);
        car->held = true;
        d.SetDestination(c.destination);
        ASSERT_TRUE(d.RecomputePath());
        // One step only, because even a held car turns: at half steer the next step would start
        // 1.4 degrees round, which at 35 degrees for full steer is 0.04, twice the tolerance
        // below.
        tw.Step();
        EXPECT_NEAR(car->steer, c.steer, 0.02f) << c.destination.x << "," << c.destination.z;
        EXPECT_GT(car->throttle, 0);
        EXPECT_EQ(car->brake, 0);
        EXPECT_EQ(d.mode(), bh::AutoDriver::Mode::Driving);
        tw.world().Destroy(d.entity());
        tw.Step();
    }
}

TEST_F(WanderingTest, TheDriverReachesItsDestinationAndBrakesThere) {
    Ground();
    FakeCar* car = nullptr;
    bh::AutoDriver& d = Driven(car);
    d.SetDestination(Vec3(15, 0, -10));
    ASSERT_TRUE(d.RecomputePath());
    // The destination is about 18 m away, under 4 s at 5 m/s, so 20 s leaves ample room for the
    // turn; the limit only keeps a driver that never arrives from looping forever.
    for (int i = 0; i < 32 * 20 && d.mode() != bh::AutoDriver::Mode::Braking; ++i) tw.Step();
    EXPECT_EQ(d.mode(), bh::AutoDriver::Mode::Braking);
    // Adding 10 to z measures from the destination's z of -10. The extra 0.5 m covers about three
    // steps of travel at full throttle.
    EXPECT_LT(std::hypot(car->DriverPosition().x - 15, car->DriverPosition().z + 10), d.arriveDistance + 0.5f);
    tw.Step();
    EXPECT_EQ(car->throttle, 0);
    EXPECT_EQ(car->brake, 1);
}

TEST_F(WanderingTest, InnerCornersMoveOutOfTheirTurnsAndTheEndsStay) {
    // The wall must exist before Ground() builds the mesh. It spans x from -5 to 5 across the
    // straight line between the two ends of the path.
    bh::Entity& wall = tw.Create("Wall");
    wall.transform().SetPosition(Vec3(0, 1, 10));
    auto& g = wall.AddComponent<bh::NavGeometry>();
    g.kind = bh::NavGeometryKind::Obstacle;
    g.size = Vec3(10, 2, 1);
    Ground();
    FakeCar* car = nullptr;
    // Starting at x = 2 makes the way round the +x end the shorter one: 3 m to that end against 7
    // m to the other.
    bh::AutoDriver& d = Driven(car, Vec3(2, 0, 0));
    car->held = true;
    d.SetDestination(Vec3(2, 0, 20));
    ASSERT_TRUE(d.RecomputePath());
    // The same two ends planned directly give the corners before the driver moves them, to be
    // compared index by index.
    const bh::NavPath planned = tw.world().Service<bh::Navigation>().PlanPath(Vec3(2, 0, 0), Vec3(2, 0, 20));
    ASSERT_EQ(d.corners().size(), planned.corners.size());
    ASSERT_GE(planned.corners.size(), 3u) << "the path turns round the wall";
    EXPECT_EQ(d.corners().front(), planned.corners.front());
    EXPECT_EQ(d.corners().back(), planned.corners.back());
    // Written as i + 1 < size so that the unsigned count can't wrap; both ends are left out.
    for (size_t i = 1; i + 1 < planned.corners.size(); ++i) {
        const float moved = std::hypot(d.corners()[i].x - planned.corners[i].x, d.corners()[i].z - planned.corners[i].z);
        EXPECT_NEAR(moved, d.cornerClearance, 1e-3f) << i;
        EXPECT_GT(std::abs(d.corners()[i].x), std::abs(planned.corners[i].x)) << "further from the wall's end";
    }
}

TEST_F(WanderingTest, AnObstacleAheadBrakesTheDriver) {
    Ground();
    FakeCar* car = nullptr;
    bh::AutoDriver& d = Driven(car);
    d.SetDestination(Vec3(0, 0, 30));
    ASSERT_TRUE(d.RecomputePath());
    tw.Step(4);
    ASSERT_GT(car->throttle, 0);
    // The flag is flipped both ways with a single step after each, so braking must start at once
    // and must not outlast the obstacle.
    car->obstacle = true;
    tw.Step();
    EXPECT_EQ(car->throttle, 0);
    EXPECT_EQ(car->brake, 1);
    car->obstacle = false;
    tw.Step();
    EXPECT_GT(car->throttle, 0);
}

TEST_F(WanderingTest, AStuckDriverBacksUpForASecondAfterTwo) {
    Ground();
    FakeCar* car = nullptr;
    bh::AutoDriver& d = Driven(car);
    car->held = true;
    // About 18 degrees to the right, so the forward steer is positive and turning it over gives a
    // negative one; straight ahead would give 0 either way.
    d.SetDestination(Vec3(10, 0, 30));
    ASSERT_TRUE(d.RecomputePath());
    tw.Step(63);
    EXPECT_EQ(d.mode(), bh::AutoDriver::Mode::Driving) << "not yet two seconds";
    // 65 steps are 2.03 s, so reversing began on step 64 or 65. The 30 steps that follow stay
    // inside its one second, and 3 more go past it.
    tw.Step(2);
    EXPECT_EQ(d.mode(), bh::AutoDriver::Mode::Reversing);
    EXPECT_LT(car->throttle, 0);
    EXPECT_LT(car->steer, 0) << "the steering turned over";
    tw.Step(30);
    EXPECT_EQ(d.mode(), bh::AutoDriver::Mode::Reversing);
    tw.Step(3);
    EXPECT_EQ(d.mode(), bh::AutoDriver::Mode::Driving) << "after a second it tries again";
}

TEST_F(WanderingTest, WithoutAPathTheDriverBrakesAndWaitsToldOnce) {
    FakeCar* car = nullptr;
    bh::AutoDriver& d = Driven(car);
    tw.Step();
    EXPECT_EQ(car->brake, 1) << "no destination: it holds";
    d.SetDestination(Vec3(5, 0, 5));
    EXPECT_FALSE(d.RecomputePath()) << "no navigation mesh";
    // The second failure, and the ten frames after it, must add no further warning to the one
    // counted at the end.
    EXPECT_FALSE(d.RecomputePath());
    tw.Step(10);
    EXPECT_EQ(car->throttle, 0);
    EXPECT_EQ(car->brake, 1);
    EXPECT_EQ(d.mode(), bh::AutoDriver::Mode::Braking);
    EXPECT_EQ(tw.log().Count(bh::LogLevel::Warning, "AutoDriver on \"Cart\": no path"), 1);
}

// ---- BikePedal ----

class PedalTest : public ::testing::Test {
protected:
    bh::test::TestWorld tw;
    Vehicle* bike = nullptr;
    bh::WheelCollider* wheel = nullptr;
    BikePedal* pedal = nullptr;
    bh::Transform* left = nullptr;
    bh::Transform* right = nullptr;

    void SetUp() override {
        // No body: the bike's state stays what a test writes.
        bh::Entity& b = tw.Create("Bike");
        bike = &b.AddComponent<Vehicle>();
        bike->IsGrounded = true;
        wheel = &tw.Create("BackWheel", &b.transform()).AddComponent<bh::WheelCollider>();
        wheel->SetMotorTorque(120);
        bh::Entity& crank = tw.Create("Crank", &b.transform());
        // Bike and FootUpOrientator are not set here; the first test checks that the pedal finds
        // them for itself.
        pedal = &crank.AddComponent<BikePedal>();
        pedal->BackWheel = wheel;
        left = &tw.Create("LeftPedal", &crank.transform()).transform();
        right = &tw.Create("RightPedal", &crank.transform()).transform();
        pedal->LeftPedal = left;
        pedal->RightPedal = right;
        pedal->LeftFootTarget = &tw.Create("LeftFoot", &b.transform()).transform();
        pedal->RightFootTarget = &tw.Create("RightFoot", &b.transform()).transform();
    }
    // The angle to the identity has no sign, so it tells how far the crank turned but not which
    // way.
    float CrankDegrees() { return bh::Angle(pedal->transform().localRotation(), bh::QuatIdentity()); }
};

TEST_F(PedalTest, TheCrankTurnsWithTorqueAndSpeedAndThePedalsStayLevel) {
    bike->LocalVelocity = Vec3(0, 0, 10);
    tw.Step(32);
    // Half a second at 120 * 0.2 * 10 / 30 = 8 degrees a second makes 4 degrees.
    EXPECT_NEAR(CrankDegrees(), 32 * (1.0f / 64) * 120 * 0.2f * 10 / 30, 1e-3f);
    EXPECT_EQ(pedal->Bike.Get(), bike) << "found above the crank";
    EXPECT_EQ(pedal->FootUpOrientator.Get(), &bike->transform());
    EXPECT_LT(bh::Angle(left->up(), Vec3(0, 1, 0)), 0.01f) << "the pedals keep level while the crank turns";
    EXPECT_LT(bh::Angle(right->up(), Vec3(0, 1, 0)), 0.01f);
}

TEST_F(PedalTest, NothingMovesStillAirborneOrUnwired) {
    struct Case {
        const char* what;
        float speed;
        bool grounded;
        bool wired;
    };
    // Each case breaks one condition and keeps the other two.
    for (Case c : {Case{"still", 0, true, true}, Case{"airborne", 10, false, true}, Case{"no rear wheel", 10, true, false}}) {
        pedal->transform().SetLocalRotation(bh::QuatIdentity());
        // The tilt would be lost if the pedals were levelled, so finding it unchanged shows that
        // nothing touched them. Only the airborne and unwired cases are held to that.
        left->SetLocalRotation(bh::Euler(30, 0, 0));
        bike->LocalVelocity = Vec3(0, 0, c.speed);
        bike->IsGrounded = c.grounded;
        pedal->BackWheel = c.wired ? wheel : nullptr;
        tw.Step(8);
        EXPECT_EQ(CrankDegrees(), 0) << c.what;
        if (!c.grounded || !c.wired) EXPECT_NEAR(bh::Angle(left->localRotation(), bh::Euler(30, 0, 0)), 0, 1e-3f) << c.what;
    }
}

// ---- VehicleAIRandomDestination ----

TEST_F(WanderingTest, DestinationsAreDrawnOnTheFirstFrameAndThenEveryRefresh) {
    bh::Random::Seed(7);
    FakeCar* car = nullptr;
    // At x = 100 the vehicle is at least 76 m from any point within 24 of the world's origin, so
    // the two modes can't be mistaken for each other.
    bh::AutoDriver& d = Driven(car, Vec3(100, 0, 0));
    car->held = true;
    auto& r = d.entity().AddComponent<VehicleAIRandomDestination>();
    r.RandomMode = VehicleAIRandomDestination::Modes::WorldPosition;
    r.Range = 24;
    // With a distance of 0 nothing is replaced for being near, which leaves time as the only
    // reason for a new draw.
    r.RefreshByDistance = 0;
    EXPECT_EQ(r.RandomDestination, Vec3(0, 0, 0));
    tw.Step();
    ASSERT_EQ(r.draws(), 1);
    EXPECT_EQ(d.destination(), r.RandomDestination);
    EXPECT_LE(std::abs(r.RandomDestination.x), 24);
    EXPECT_LE(std::abs(r.RandomDestination.z), 24);
    EXPECT_EQ(r.RandomDestination.y, 0);
    // The first draw came in the step above, so this ends just short of ten seconds after it and
    // the next 0.2 s crosses them.
    tw.StepSeconds(9.9);
    EXPECT_EQ(r.draws(), 1);
    tw.StepSeconds(0.2);
    EXPECT_EQ(r.draws(), 2);
    tw.StepSeconds(10);
    EXPECT_EQ(r.draws(), 3);

    // Around the vehicle in the other mode.
    r.RandomMode = VehicleAIRandomDestination::Modes::RelativePosition;
    // Refresh draws at once, with no step needed before the result is read.
    r.Refresh();
    EXPECT_LE(std::abs(r.RandomDestination.x - 100), 24);
}

TEST_F(WanderingTest, ADrawTooNearTheVehicleIsReplacedTheNextFrame) {
    FakeCar* car = nullptr;
    bh::AutoDriver& d = Driven(car);
    car->held = true;
    auto& r = d.entity().AddComponent<VehicleAIRandomDestination>();
    // A draw lands at most about 1.4 m from the vehicle at the origin, and the test relies on the
    // default RefreshByDistance being more than that, so no seed is needed.
    r.Range = 1;
    tw.Step();
    EXPECT_EQ(r.draws(), 1) << "not judged in the frame it was drawn";
    tw.Step();
    EXPECT_EQ(r.draws(), 2);
    tw.Step(3);
    EXPECT_EQ(r.draws(), 5);
}

TEST_F(WanderingTest, ABadRefreshRateIsToldAndTenSecondsServe) {
    // NaN compares false with everything, so a plain check for zero or less would let it through.
    for (float bad : {0.0f, -3.0f, std::nanf("")}) {
        // A capture for each case keeps the count of one warning from adding up over the loop.
        bh::LogCapture log;
        FakeCar* car = nullptr;
        bh::AutoDriver& d = Driven(car, Vec3(500, 0, 0));
        auto& r = d.entity().AddComponent<VehicleAIRandomDestination>();
        r.RefreshRate = bad;
        r.RandomMode = VehicleAIRandomDestination::Modes::WorldPosition;
        r.RefreshByDistance = 0;
        tw.Step();
        EXPECT_EQ(r.RefreshRate, 10);
        EXPECT_EQ(log.Count(bh::LogLevel::Warning, "VehicleAIRandomDestination on \"Cart\": RefreshRate"), 1);
        // Five seconds is half the replacement rate; a rate of 0 taken as it stands would have
        // drawn again long before.
        tw.StepSeconds(5);
        EXPECT_EQ(r.draws(), 1) << bad;
        tw.world().Destroy(d.entity());
        tw.Step();
    }
}

}  // namespace
}  // namespace barnhold
