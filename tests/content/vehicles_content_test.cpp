// The shipped vehicle content: the vehicle layers, the pedal cart template and the levels
// that carry it, and a pedal cart wandering its level for two minutes.
#include "platform/kit/vehicle_seat.h"
#include "platform/physics/layer_table.h"
#include "platform/physics/physics.h"
#include "shipped_content.h"
#include "vehicles/pedals.h"

#include <cmath>
#include <vector>

namespace barnhold::test {
namespace {

using bh::Vec3;

// Fixture for the vehicle tests. It adds a filter over the world's log to what the shipped content
// base gives, so a test can demand that loading or driving raised no vehicle warnings.
class VehiclesContentTest : public ShippedContentTest {
protected:
    // What the level logged about its vehicles.
    std::string VehicleProblems() const {
        // Gathers every entry of Warning level or above whose text holds one of the words, one per
        // line. An empty result means nothing was reported, and a failed comparison prints the
        // offending messages.
        std::string out;
        for (const bh::LogEntry& e : log().Entries()) {
            if (e.level < bh::LogLevel::Warning) continue;
            for (const char* word : {"PedalCart", "CarController", "AutoDriver", "BikePedal", "VehicleAIRandomDestination",
                                     "WheelCollider"})
                if (e.text.find(word) != std::string::npos) {
                    out += e.text + "\n";
                    // One match is enough: an entry naming both PedalCart and CarController is
                    // listed once.
                    break;
                }
        }
        return out;
    }
};

TEST_F(VehiclesContentTest, VehiclesPassThroughZombiesAndTheDamageLayerMeetsOnlyZombies) {
    auto table = bh::PhysicsLayers::Find(assets());
    ASSERT_TRUE(table);
    const int vehicle = table->LayerOf("Vehicle");
    const int damage = table->LayerOf("VehicleDamage");
    const int enemy = table->LayerOf("Enemy");
    const int head = table->LayerOf("EnemyHead");
    ASSERT_EQ(enemy, 22);
    ASSERT_EQ(head, 27);
    ASSERT_GE(vehicle, 0);
    ASSERT_GE(damage, 0);
    bh::PhysicsWorld& physics = world().Service<bh::PhysicsWorld>();
    // The checks below ask the physics world, not the table, so the table has to be applied first.
    table->ApplyTo(physics);
    EXPECT_FALSE(physics.LayersCollide(vehicle, enemy)) << "a zombie would stop a ride like a wall";
    EXPECT_FALSE(physics.LayersCollide(vehicle, head));
    for (const char* other : {"Default", "Ground", "Player", "Props"})
        EXPECT_TRUE(physics.LayersCollide(vehicle, table->LayerOf(other))) << other;
    // Walks all 32 layers, the damage layer itself included. With Enemy at 22, only layer 22 may
    // collide; EnemyHead at 27 must not.
    for (int layer = 0; layer < 32; ++layer)
        EXPECT_EQ(physics.LayersCollide(damage, layer), layer == enemy) << "layer " << layer;
}

TEST_F(VehiclesContentTest, ThePedalCartWandersOnItsOwnAndCannotBeEntered) {
    ASSERT_TRUE(Open("Level2", 1));
    bh::Entity* cart = world().FindByName("PedalCart");
    ASSERT_TRUE(cart);
    EXPECT_EQ(VehicleProblems(), "");
    EXPECT_EQ(cart->layer(), bh::PhysicsLayers::Find(assets())->LayerOf("Vehicle"));
    auto* car = cart->GetComponent<CarController>();
    ASSERT_TRUE(car);
    EXPECT_TRUE(car->IsOn);
    EXPECT_FALSE(car->UseDefaultInputs);
    EXPECT_TRUE(car->RigidBody);
    // Stops the test on a wrong count, since wheel index 2 is read further down.
    ASSERT_EQ(car->WheelsCount(), 4);
    for (const auto& w : car->WheelsData) {
        EXPECT_TRUE(w.WheelCollider);
        EXPECT_TRUE(w.WheelMesh);
        // Each wheel collider's own entity is checked, so a wheel left on another layer fails even
        // when the cart's layer is right.
        EXPECT_EQ(w.WheelCollider->entity().layer(), cart->layer()) << "wheel rays pass zombies too";
    }
    EXPECT_TRUE(cart->GetComponent<bh::AutoDriver>());
    auto* wander = cart->GetComponent<VehicleAIRandomDestination>();
    ASSERT_TRUE(wander);
    EXPECT_EQ(wander->RandomMode, VehicleAIRandomDestination::Modes::WorldPosition);
    EXPECT_EQ(wander->Range, 24);
    // Comparing addresses shows that the reference leads to this cart's own driver, not just to
    // some driver.
    EXPECT_EQ(wander->Vehicle.Get(), cart->GetComponent<bh::AutoDriver>());
    auto* pedal = cart->GetComponentInChildren<BikePedal>();
    ASSERT_TRUE(pedal);
    EXPECT_EQ(pedal->Bike.Get(), car);
    EXPECT_EQ(pedal->BackWheel.Get(), car->WheelsData[2].WheelCollider.Get()) << "the driven rear wheel";
    EXPECT_GT(car->WheelAxles()[1].ThrottleInfluence, 0);
    EXPECT_TRUE(pedal->LeftPedal && pedal->RightPedal && pedal->LeftFootTarget && pedal->RightFootTarget);
    EXPECT_FALSE(cart->GetComponentInChildren<bh::VehicleSeat>()) << "no seat: nobody gets in";
    for (bh::Collider* c : cart->GetComponentsInChildren<bh::Collider>())
        EXPECT_FALSE(c->CompareTag("VehicleArea")) << c->entity().name();
}

TEST_F(VehiclesContentTest, TheLaterLevelsHaveOneCartWhoseDrawsAllLandOnTheGround) {
    for (const char* scene : kLevelScenes) {
        ASSERT_TRUE(Open(scene)) << scene;
        std::vector<VehicleAIRandomDestination*> carts = world().FindAll<VehicleAIRandomDestination>();
        if (std::string(scene) == "Level1") {
            EXPECT_TRUE(carts.empty());
            continue;
        }
        ASSERT_EQ(carts.size(), 1u) << scene;
        bh::Entity* ground = world().FindByName("Level/Ground");
        ASSERT_TRUE(ground) << scene;
        auto* box = ground->GetComponent<bh::BoxCollider>();
        ASSERT_TRUE(box);
        // The shorter side decides, so the limit holds along both axes. A range of 24 needs a half
        // side of at least 26, that is, ground at least 52 wide.
        const float half = std::min(box->size().x, box->size().z) / 2;
        EXPECT_LE(carts[0]->Range, half - 2) << scene << ": a draw at the square's corner is still on the ground";
        EXPECT_EQ(carts[0]->RandomMode, VehicleAIRandomDestination::Modes::WorldPosition);
    }
}

TEST_F(VehiclesContentTest, ACartWandersTheFourthLevelForTwoMinutes) {
    ASSERT_TRUE(Open("Level2"));
    auto* wander = world().FindFirst<VehicleAIRandomDestination>();
    ASSERT_TRUE(wander);
    bh::Entity& cart = wander->entity();
    auto* car = cart.GetComponent<CarController>();
    auto* pedal = cart.GetComponentInChildren<BikePedal>();
    ASSERT_TRUE(car && pedal);

    // The first gap counts from the start of the watch, so a cart that is slow to begin is caught
    // too.
    double lastDraw = Now();
    int draws = wander->draws();
    double longestGap = 0;
    float covered = 0;
    int crankTurns = 0, airborneFrames = 0;
    Vec3 last = cart.transform().position();
    // The crank turns about its own x axis: its angle there, finer than a rotation compare.
    auto crankAngle = [pedal] {
        // Turning the up vector by an angle a about x gives (0, cos a, sin a), and atan2 recovers
        // a: a quarter turn gives (0, 0, 1), so 90. The jump at 180 degrees does no harm, as
        // angles are only compared for equality.
        const Vec3 up = pedal->transform().localRotation() * Vec3(0, 1, 0);
        return std::atan2(up.z, up.y) * bh::Rad2Deg;
    };
    float crank = crankAngle();
    const double end = Now() + 120;
    while (Now() < end) {
        Step();
        if (wander->draws() != draws) {
            longestGap = std::max(longestGap, Now() - lastDraw);
            lastDraw = Now();
            draws = wander->draws();
        }
        const Vec3 at = cart.transform().position();
        // Sums the ground path step by step, leaving height out: 3 along x and 4 along z add 5.
        // Driving back over the same ground still counts.
        covered += std::hypot(at.x - last.x, at.z - last.z);
        last = at;
        ASSERT_LT(std::abs(at.y), 1.0f) << "on the ground at " << Now();
        // The dot product is the cosine of the tilt, so 0.8 allows a lean of about 37 degrees.
        ASSERT_GT(bh::Dot(cart.transform().up(), Vec3(0, 1, 0)), 0.8f) << "upright at " << Now();
        airborneFrames += car->IsGrounded ? 0 : 1;
        const float now = crankAngle();
        // An exact comparison, so even the smallest turn must come with grounded wheels and
        // forward or backward speed.
        if (now != crank) {
            ++crankTurns;
            EXPECT_TRUE(car->IsGrounded) << "the crank turned in the air at " << Now();
            EXPECT_GT(std::abs(car->LocalVelocity.z), 0) << "the crank turned standing still at " << Now();
        }
        crank = now;
    }
    // Closes the last, still open gap. Without it, a cart whose final draw came at 60 s would hide
    // a minute of silence.
    longestGap = std::max(longestGap, Now() - lastDraw);
    // Draws are noticed only after a whole step, so the limit has a little slack over 10 s.
    EXPECT_LE(longestGap, 10.05) << "a draw at least every 10 s";
    EXPECT_GE(wander->draws(), 12);
    EXPECT_GE(covered, 40) << "metres driven";
    EXPECT_GT(crankTurns, 0);
    // Counts frames over the whole run, not in a row: nine brief hops in two minutes still pass.
    EXPECT_LT(airborneFrames, 10) << "it keeps its wheels on the ground";
    EXPECT_EQ(VehicleProblems(), "") << "every draw has a path";
}

}  // namespace
}  // namespace barnhold::test
