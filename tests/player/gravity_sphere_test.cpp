// The gravity sphere: its push (both static forms and the component), what it skips,
// the centre, turning bodies outside the stop distance, and turning kit characters.
#include "player/gravity_sphere.h"

#include "platform/kit/character.h"
#include "platform/physics/physics.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace barnhold {
namespace {

using namespace bh;

// Bodies here have gravity off, so any velocity comes from the field. A force shows in the
// velocity only after a fixed step, so the push tests call Change and then StepFixed before
// reading it.
class GravitySphereTest : public ::testing::Test, public test::SceneFixture {
protected:
    GravitySphereTest() { Step(); }  // a frame has run: the frame time reads 1/64

    RigidBody& Ball(const Vec3& at, float mass = 1) {
        Entity& e = Create("Ball");
        e.transform().SetPosition(at);
        e.AddComponent<SphereCollider>().SetRadius(0.25f);
        RigidBody& b = e.AddComponent<RigidBody>();
        b.SetUseGravity(false);
        b.SetMass(mass);
        return b;
    }
    // Frames until the next fixed step has run: forces added so far act over it.
    void StepFixed() {
        // A frame lasts 1/64 s and a fixed step 0.02 s, so some frames run no fixed step and one
        // Step() may not be enough. The 1e-9 keeps rounding in the summed times from costing an
        // extra step.
        double target = world().time().fixedTime + world().time().fixedDeltaTime - 1e-9;
        while (world().time().fixedTime < target) Step();
    }
    // The velocity a force acting over one fixed step gives.
    static Vec3 FromForce(const Vec3& force, float mass) { return force * (0.02f / mass); }
};

struct PushCase {
    const char* name;
    float mass;
    Vec3 at;
    float force;
    bool listForm;
    // Works out as 1 / (distance x 10) x 100 x force x mass: for mass 4 at distance 8, 1/80 x 980
    // x 4 = 49.
    Vec3 expectedForce;  // per unit of frame time
};

class GravityPush : public GravitySphereTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(GravityPush, PushesAlongTheLineThroughTheCentre) {
    const PushCase& c = GetParam();
    RigidBody& ball = Ball(c.at, c.mass);
    StepFixed();
    const float dt = world().time().deltaTime;
    if (c.listForm) {
        std::vector<Collider*> found;
        GravitySphere::Change(Vec3(0), found, 10, c.force, false, 5, 35);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0], ball.GetComponent<Collider>());
    } else {
        GravitySphere::Change(Vec3(0), 10, c.force, false, 5, 35);
    }
    StepFixed();
    // The force grows with the mass and FromForce divides by it again, so the velocity depends
    // only on distance and force.
    Vec3 v = ball.velocity(), want = FromForce(c.expectedForce * dt, c.mass);
    EXPECT_NEAR(v.x, want.x, 1e-5f);
    EXPECT_NEAR(v.y, want.y, 1e-5f);
    EXPECT_NEAR(v.z, want.z, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Player, GravityPush,
    ::testing::Values(PushCase{"MassOneAtTwo", 1, {2, 0, 0}, 9.8f, false, {49, 0, 0}},
                      PushCase{"TheListFormAlike", 1, {2, 0, 0}, 9.8f, true, {49, 0, 0}},
                      PushCase{"HeavierAndFartherDown", 4, {0, -8, 0}, 9.8f, false, {0, -49, 0}},
                      PushCase{"NegativeForcePullsIn", 1, {0, 0, 5}, -9.8f, false, {0, 0, -19.6f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GravitySphereTest, SkipsWhatIsOutsideOrHasNoBodyOfItsOwn) {
    RigidBody& outside = Ball(Vec3(10.5f, 0, 0));
    Entity& wall = Create("Wall");
    wall.transform().SetPosition(Vec3(1, 0, 0));
    wall.AddComponent<BoxCollider>();
    RigidBody& cart = Ball(Vec3(0, 3, 0));
    Entity& wheel = Create("Wheel", &cart.transform());  // moves with the cart's body, not its own
    wheel.transform().SetLocalPosition(Vec3(0, 0, 1));
    wheel.AddComponent<SphereCollider>();
    StepFixed();
    std::vector<Collider*> found;
    GravitySphere::Change(Vec3(0), found, 10, 9.8f, false, 5, 35);
    EXPECT_EQ(found.size(), 3u) << "the wall, the cart and its wheel are found";
    StepFixed();
    EXPECT_EQ(outside.velocity(), Vec3(0));
    // The cart is pushed once, for its own collider only.
    float k = 1 / (3.0f * 10);
    // A push through the wheel's collider as well would make this larger. At distance 3, 980 / 30
    // = 32.7, which comes to about 0.0102 after one fixed step.
    EXPECT_NEAR(cart.velocity().y, k * 980 * (1.0f / 64) * 0.02f, 1e-5f);
}

// At the centre the distance is 0 and the direction has no length, so dividing by either would
// spread infinity or NaN into the body. The stop distance of -1 lets distance 0 through the
// aligning check, so the turn has to cope with it as well as the push.
TEST_F(GravitySphereTest, ABodyAtTheCentreGetsNoForceNoTurnAndNoNaN) {
    RigidBody& ball = Ball(Vec3(0));
    Quat tilted = Euler(20, 0, 0);
    ball.SetRotation(tilted);
    StepFixed();
    GravitySphere::Change(Vec3(0), 10, 9.8f, true, -1, 35);  // aligning even at distance 0
    StepFixed();
    EXPECT_EQ(ball.velocity(), Vec3(0));
    EXPECT_TRUE(Equal(ball.rotation(), tilted));
    Vec3 p = ball.position();
    EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z));
}

// Change turns the body within the call, so the angle is read on both sides of it with no step
// between. Distance 5 equals the stop distance and must not turn: the limit is exclusive.
TEST_F(GravitySphereTest, TurnsBodiesOnlyBeyondTheStopDistance) {
    struct TurnCase {
        float distance;
        bool turns;
    };
    for (TurnCase c : {TurnCase{3, false}, TurnCase{5, false}, TurnCase{8, true}}) {
        SCOPED_TRACE(c.distance);
        RigidBody& ball = Ball(Vec3(c.distance, 0, 0));
        ball.SetFreezePosition(AxisFlags::All());
        StepFixed();
        float before = Angle(Up(ball.rotation()), Vec3(1, 0, 0));
        GravitySphere::Change(Vec3(0), 10, 9.8f, true, 5, 35);
        float after = Angle(Up(ball.rotation()), Vec3(1, 0, 0));
        if (c.turns) {
            // A normalised blend by k x AlignForce x dt toward a quarter turn (half angle 45).
            float t = 1 / (c.distance * 10) * 35 / 64, h = 0.70710678f;
            // For distance 8, t = 1/80 x 35/64 = 0.0068. Blending no turn (1, 0) with a quarter
            // turn (h, h) gives a half angle whose tangent is t x h over (1 - t) + t x h, so one
            // call turns the body by about 0.555 degrees.
            float blended = glm::degrees(2 * std::atan(t * h / ((1 - t) + t * h)));
            EXPECT_NEAR(before - after, blended, 1e-3f);
        } else {
            EXPECT_EQ(before, after);
        }
        world().Destroy(ball.entity());
        Step();
    }
}

// Runs the static step for another centre each frame, as the component does for its own.
class ManualField : public Component {
public:
    Vec3 centre{0, 0, 0};
    // The force has to match that of a GravitySphere with untouched fields, since the test below
    // compares the two velocities.
    void OnFrame() override { GravitySphere::Change(centre, 10, 9.8f, false, 5, 35); }
};

// Both balls sit at offset (3, 0, 0) from their centres, and the centres lie 100 apart, so that
// neither ball feels the other field.
TEST_F(GravitySphereTest, TheComponentRunsTheStepEveryFrameAndTurnsKitCharacters) {
    Entity& field = Create("Field");
    field.transform().SetPosition(Vec3(0, 50, 0));
    GravitySphere& sphere = field.AddComponent<GravitySphere>();
    RigidBody& a = Ball(Vec3(3, 50, 0));
    Create("Manual").AddComponent<ManualField>().centre = Vec3(100, 50, 0);
    RigidBody& b = Ball(Vec3(103, 50, 0));
    Entity& hero = Create("Hero");
    hero.transform().SetPosition(Vec3(0, 50, -8));
    hero.AddComponent<RigidBody>().SetUseGravity(false);
    hero.AddComponent<CapsuleCollider>();
    KitCharacter& character = hero.AddComponent<KitCharacter>();
    StepSeconds(0.25);
    EXPECT_GT(a.velocity().x, 0);
    EXPECT_NEAR(a.velocity().x, b.velocity().x, 1e-6f);
    // Starting upright, the hero has a quarter turn to make within 0.25 s, from +Y to -Z; 0.999
    // leaves about 2.6 degrees of error.
    EXPECT_GT(Dot(character.up(), Vec3(0, 0, -1)), 0.999f) << "up points away from the centre";
    sphere.SetEnabled(false);
}

TEST(GravitySphereScene, LoadsItsFields) {
    test::SceneFixture f;
    // The keys repeat the field names letter for letter, "Radious" included.
    Entity* e = f.LoadSceneJson(R"({"entities": [{"name": "Planet", "components": [
        {"type": "GravitySphere", "Radious": 20, "Force": -5, "AlignRigidbodies": true, "AlignForce": 10,
         "DistanceToStopAligning": 2}]}]})");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(f.log().Entries().empty());
    auto* s = e->GetComponent<GravitySphere>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Radious, 20);
    EXPECT_EQ(s->Force, -5);
    EXPECT_TRUE(s->AlignRigidbodies);
    EXPECT_EQ(s->AlignForce, 10);
    EXPECT_EQ(s->DistanceToStopAligning, 2);
}

}  // namespace
}  // namespace barnhold
