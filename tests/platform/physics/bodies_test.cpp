// Rigid bodies: resting, gravity, forces, kinematic following, settings, compound bodies,
// and their scene data.
#include "physics_fixture.h"

#include "support/scene_fixture.h"

#include <cmath>

namespace bh::test {
namespace {

// The second argument of Body says whether the body is kinematic. From y = 4 the crate falls 3.5,
// which takes about 0.6 s at gravity 18, so the 150 steps (3 s) leave ample time to settle. It
// rests at half its height, 0.5.
TEST_F(PhysicsTest, FallingBoxComesToRestOnTheGround) {
    Ground();
    BoxCollider& box = Box("Crate", Vec3(2, 4, -1), Vec3(1));
    RigidBody& body = Body(box.entity(), false);
    StepFixed(150);
    EXPECT_NEAR(box.transform().position().y, 0.5f, 0.01f);
    EXPECT_NEAR(box.transform().position().x, 2, 0.01f);
    EXPECT_LT(Magnitude(body.velocity()), 0.05f);
    // Another 2 s at rest, on top of the more than 2 s already spent lying still, gets the body
    // past the sleep delay.
    StepFixed(100);
    EXPECT_TRUE(body.IsSleeping()) << "at rest for more than 2 s";
}

TEST_F(PhysicsTest, GravityIsTheProjectOneAndCanBeSwitchedOffPerBody) {
    EXPECT_EQ(Physics::gravity(), Vec3(0, -18, 0));
    // Both start 100 up with no ground in the scene, so nothing but gravity can change their
    // speed.
    SphereCollider& falling = Sphere("Falling", Vec3(0, 100, 0), 0.5f);
    SphereCollider& floating = Sphere("Floating", Vec3(5, 100, 0), 0.5f);
    RigidBody& a = Body(falling.entity(), false);
    RigidBody& b = Body(floating.entity(), false);
    b.SetUseGravity(false);
    StepFixed(50);  // 1 s
    // 50 steps of 0.02 s at -18 per second squared give -18.
    EXPECT_NEAR(a.velocity().y, -18, 0.05f);
    EXPECT_NEAR(b.velocity().y, 0, 1e-5f);
    EXPECT_NEAR(floating.transform().position().y, 100, 1e-4f);
}

// Checks when pushes take effect and how each ForceKind treats mass. The mass of 2 is there to
// tell the kinds apart, since with a mass of 1 several of them would give equal results.
TEST_F(PhysicsTest, ForcesFromFrameCodeAddUpUntilTheNextStep) {
    SphereCollider& s = Sphere("Puck", Vec3(0), 0.5f);
    RigidBody& body = Body(s.entity(), false);
    body.SetUseGravity(false);
    body.SetMass(2);
    StepFixed();
    // Two frames' worth of force before the next step, as frame code would push it.
    body.ApplyForce(Vec3(10, 0, 0));
    body.ApplyForce(Vec3(10, 0, 0));
    EXPECT_EQ(body.velocity(), Vec3(0)) << "nothing moves before the step";
    StepFixed();
    // Both pushes count: 20 / 2 * 0.02 = 0.2. If the second had replaced the first it would be
    // 0.1.
    EXPECT_NEAR(body.velocity().x, 20.0f / 2 * 0.02f, 1e-5f);
    // Impulses and velocity changes are whole at the step; acceleration ignores the mass.
    body.ApplyForce(Vec3(0, 0, 4), ForceKind::Impulse);
    body.ApplyForce(Vec3(0, 1, 0), ForceKind::VelocityChange);
    body.ApplyForce(Vec3(0, 0, 50), ForceKind::Acceleration);
    StepFixed();
    // The impulse is divided by the mass but not scaled by the step, 4 / 2 = 2. The acceleration
    // is scaled by the step but not divided by the mass, 50 * 0.02 = 1. Together they make 3.
    EXPECT_NEAR(body.velocity().z, 4.0f / 2 + 50 * 0.02f, 1e-4f);
    // A velocity change is applied as it is. Divided by the mass it would come to 0.5.
    EXPECT_NEAR(body.velocity().y, 1, 1e-5f);
}

TEST_F(PhysicsTest, ForceAtAPointSpinsTheBody) {
    BoxCollider& b = Box("Plank", Vec3(0), Vec3(2, 0.2f, 0.2f));
    RigidBody& body = Body(b.entity(), false);
    body.SetUseGravity(false);
    // With angular drag left on, the step would take away some of the spin being measured.
    body.SetAngularDrag(0);
    // The push goes along +z at the plank's right end, an arm of 1 along +x. The cross product of
    // arm and impulse is (0, -1, 0), hence a negative spin about y and none about x.
    body.ApplyForceAt(Vec3(0, 0, 1), Vec3(1, 0, 0), ForceKind::Impulse);
    StepFixed();
    EXPECT_NEAR(body.velocity().z, 1, 1e-4f);
    EXPECT_LT(body.angularVelocity().y, -0.1f) << "pushed forward at its right end it turns left";
    EXPECT_NEAR(body.angularVelocity().x, 0, 1e-4f);
}

// A kinematic body gets its velocity from how far its transform moved, and passes the push on to
// the dynamic bodies it meets without being slowed itself.
TEST_F(PhysicsTest, KinematicBodyFollowsItsTransformAndPushesDynamicOnes) {
    Ground();
    BoxCollider& pusher = Box("Pusher", Vec3(-3, 0.5f, 0), Vec3(1));
    RigidBody& k = Body(pusher.entity(), true);
    BoxCollider& crate = Box("Crate", Vec3(0, 0.5f, 0), Vec3(1));
    Body(crate.entity(), false);
    StepFixed(10);
    // The pusher moves 0.05 a step, 2.5 in all. The gap between the two boxes is 2, so contact
    // comes after about 40 steps and the last 10 or so push the crate.
    for (int i = 0; i < 50; ++i) {
        pusher.transform().SetPosition(pusher.transform().position() + Vec3(0.05f, 0, 0));
        StepFixed();
    }
    // 0.05 in a step of 0.02 s is a speed of 2.5.
    EXPECT_NEAR(k.velocity().x, 2.5f, 0.01f) << "the motion it was given";
    EXPECT_NEAR(pusher.transform().position().x, -0.5f, 1e-4f) << "nothing stops a kinematic body";
    // The pusher ends with its front face at x = 0, so a crate of half width 0.5 has to be at
    // about 0.5 or further. 0.45 allows for a slight overlap.
    EXPECT_GT(crate.transform().position().x, 0.45f) << "the crate was pushed ahead";
    k.ApplyForce(Vec3(1000, 0, 0));
    k.SetVelocity(Vec3(5, 0, 0));
    StepFixed();
    EXPECT_NEAR(pusher.transform().position().x, -0.5f, 1e-4f) << "forces and velocity writes are ignored";
}

TEST_F(PhysicsTest, MovePositionPlacesTheBodyAtTheNextStep) {
    SphereCollider& s = Sphere("Lift", Vec3(0), 0.5f);
    RigidBody& body = Body(s.entity(), true);
    StepFixed();
    body.MovePosition(Vec3(0, 3, 0));
    body.MoveRotation(Euler(0, 90, 0));
    // The move is only a request so far: the transform keeps its old pose until the step carries
    // it out.
    ExpectNear(s.transform().position(), Vec3(0));
    StepFixed();
    ExpectNear(s.transform().position(), Vec3(0, 3, 0));
    // The whole distance is covered in one step, so the speed is 3 / 0.02 = 150.
    EXPECT_NEAR(body.velocity().y, 3 / 0.02f, 0.1f);
    EXPECT_NEAR(ToEuler(s.transform().rotation()).y, 90, 0.01f);
}

// Writing the transform of a dynamic body is a jump, not a motion. Taken as motion, the way to x =
// 10 in one step would give a speed of about 500; instead the velocity stays 1.
TEST_F(PhysicsTest, DynamicBodyMovedByItsTransformTeleportsKeepingItsVelocity) {
    SphereCollider& s = Sphere("Ball", Vec3(0), 0.5f);
    RigidBody& body = Body(s.entity(), false);
    body.SetUseGravity(false);
    body.SetVelocity(Vec3(1, 0, 0));
    StepFixed();
    s.transform().SetPosition(Vec3(10, 0, 0));
    StepFixed();
    // The step after the jump still moves the ball by its own velocity, 1 * 0.02, from the new
    // place.
    EXPECT_NEAR(s.transform().position().x, 10.02f, 1e-4f);
    EXPECT_NEAR(body.velocity().x, 1, 1e-5f);
}

TEST_F(PhysicsTest, FrozenAxesAndDragHoldTheBody) {
    SphereCollider& s = Sphere("Ball", Vec3(0, 10, 0), 0.5f);
    RigidBody& body = Body(s.entity(), false);
    // Gravity is left on here, so the height stays at 10 only because the y axis is frozen. The x
    // axis stays free: 2 * 10 * 0.02 = 0.4.
    body.SetFreezePosition({false, true, false});
    body.SetFreezeRotation(AxisFlags::All());
    body.SetVelocity(Vec3(2, 0, 0));
    body.SetAngularVelocity(Vec3(0, 3, 0));
    StepFixed(10);
    EXPECT_NEAR(s.transform().position().y, 10, 1e-5f);
    EXPECT_NEAR(s.transform().position().x, 0.4f, 1e-4f);
    EXPECT_NEAR(body.angularVelocity().y, 0, 1e-5f);

    SphereCollider& d = Sphere("Dragged", Vec3(20, 0, 0), 0.5f);
    RigidBody& dragged = Body(d.entity(), false);
    dragged.SetUseGravity(false);
    dragged.SetDrag(5);
    dragged.SetVelocity(Vec3(1, 0, 0));
    StepFixed();
    // Drag divides the speed by 1 + drag * step, 1 / 1.1 = 0.909. Multiplying by 1 - drag * step
    // would give 0.9, which the tolerance of 1e-4 tells apart.
    EXPECT_NEAR(dragged.velocity().x, 1 / (1 + 5 * 0.02f), 1e-4f);
}

// The two child boxes are of equal size, 1 above and 1 below the body, so the centre worked out
// from them is the origin. A set centre replaces it until ResetCenterOfMass.
TEST_F(PhysicsTest, CentreOfMassIsTheCollidersUntilSet) {
    Entity& e = Make("Hammer", Vec3(0));
    RigidBody& body = Body(e, false);
    body.SetUseGravity(false);
    Box("Head", Vec3(0, 1, 0), Vec3(1), false, &e.transform());
    Box("Handle", Vec3(0, -1, 0), Vec3(1, 1, 1), false, &e.transform());
    ExpectNear(body.centerOfMass(), Vec3(0));
    body.SetCenterOfMass(Vec3(0, 1, 0));
    ExpectNear(body.worldCenterOfMass(), Vec3(0, 1, 0));
    // Pushed sideways through its centre of mass it slides without turning.
    body.ApplyForceAt(Vec3(3, 0, 0), Vec3(0, 1, 0), ForceKind::Impulse);
    // The impulse passes through the centre set at y = 1 and has no arm. About the centre worked
    // out from the colliders it would have an arm of 1 and turn the body.
    StepFixed(5);
    EXPECT_NEAR(body.angularVelocity().z, 0, 1e-4f);
    // Without this the check for no spin would also pass if the push had been lost.
    EXPECT_GT(body.velocity().x, 0.1f);
    body.ResetCenterOfMass();
    // centerOfMass is relative to the body, so it is 0 again although the body has slid away in
    // the meantime.
    ExpectNear(body.centerOfMass(), Vec3(0));
}

// The body has no collider on its own entity and rests on those of its children. The child
// positions are in world space: legs centred at 2.5 under a table at 3 are 0.5 below its origin.
TEST_F(PhysicsTest, CompoundBodyRestsOnItsLowestChild) {
    Ground();
    Entity& e = Make("Table", Vec3(0, 3, 0));
    Body(e, false);
    for (float x : {-1.0f, 1.0f}) Box("Leg", Vec3(x, 2.5f, 0), Vec3(0.2f, 1, 1), false, &e.transform());
    Box("Top", Vec3(0, 3.05f, 0), Vec3(2.2f, 0.1f, 1), false, &e.transform());
    StepFixed(150);
    EXPECT_NEAR(e.transform().position().y, 0.5f + 0.5f, 0.01f);  // legs 1 tall, 0.5 below the origin
    // An uneven landing on the two legs would show as a tilt about z.
    EXPECT_NEAR(ToEuler(e.transform().rotation()).z, 0, 0.5f);
}

// Goes from kinematic to dynamic and back. In the kinematic phases gravity must not act: 20 steps
// of free fall would drop the ball by about 1.4.
TEST_F(PhysicsTest, SwitchingKinematicOnAndOffKeepsTheBodyWorking) {
    Ground();
    SphereCollider& s = Sphere("Ball", Vec3(0, 3, 0), 0.5f);
    RigidBody& body = Body(s.entity(), true);
    StepFixed(20);
    EXPECT_NEAR(s.transform().position().y, 3, 1e-5f);
    body.SetKinematic(false);
    StepFixed(100);
    EXPECT_NEAR(s.transform().position().y, 0.5f, 0.01f);
    body.SetKinematic(true);
    s.transform().SetPosition(Vec3(0, 2, 0));
    StepFixed(20);
    EXPECT_NEAR(s.transform().position().y, 2, 1e-5f);
}

// Bad values are replaced, not refused: a mass below the minimum becomes 1e-7, a negative drag 0
// and a negative radius its absolute value. A force that is not a number is ignored.
TEST_F(PhysicsTest, BadSettingsAreClampedAndLogged) {
    SphereCollider& s = Sphere("Ball", Vec3(0), 0.5f);
    RigidBody& body = Body(s.entity(), false);
    body.SetMass(-3);
    EXPECT_FLOAT_EQ(body.mass(), 1e-7f);
    body.SetDrag(-1);
    EXPECT_EQ(body.drag(), 0);
    s.SetRadius(-2);
    EXPECT_EQ(s.radius(), 2);
    body.ApplyForce(Vec3(NAN, 0, 0));
    // One warning for each of the four bad calls above, so a setter that warned twice or stayed
    // silent would show here.
    EXPECT_EQ(tw.log().Count(LogLevel::Warning), 4);
    StepFixed();
    EXPECT_TRUE(std::isfinite(s.transform().position().y));
}

// The copy is made before the first step and 5 to the side, so the two crates fall from different
// heights without touching.
TEST_F(PhysicsTest, CopiesOfABodySimulateOnTheirOwn) {
    Ground();
    Entity& crate = Make("Crate", Vec3(0, 3, 0));
    Body(crate, false).SetMass(4);
    crate.AddComponent<BoxCollider>().SetSize(Vec3(1));
    Entity* copy = world().Instantiate(crate, Vec3(5, 6, 0), QuatIdentity());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetComponent<RigidBody>()->mass(), 4);
    // The copied collider has to belong to the copy's body. Still tied to the original's, it would
    // move the wrong crate.
    EXPECT_EQ(copy->GetComponent<BoxCollider>()->attachedBody(), copy->GetComponent<RigidBody>());
    StepFixed(150);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.01f);
    EXPECT_NEAR(copy->transform().position().y, 0.5f, 0.01f);
    EXPECT_NEAR(copy->transform().position().x, 5, 0.01f);
}

// Loads one entity that carries a body and four colliders, with values chosen to be told from one
// another when read back.
TEST(PhysicsSceneData, ComponentsLoadTheirFields) {
    SceneFixture f;
    Entity* root = f.LoadSceneJson(R"({"entities": [
      {"name": "Cart", "layer": 12, "components": [
         {"type": "RigidBody", "mass": 3, "drag": 0.5, "angularDrag": 0.2, "useGravity": false,
          "isKinematic": true, "freezePosition": [0, 1, 0], "freezeRotation": [true, false, true],
          "centerOfMass": [0, -0.5, 0], "collisionDetection": "continuousSpeculative"},
         {"type": "BoxCollider", "size": [2, 1, 3], "center": [0, 0.5, 0], "isTrigger": true},
         {"type": "SphereCollider", "radius": 0.25},
         {"type": "CapsuleCollider", "radius": 0.3, "height": 1.5, "direction": "Z"},
         {"type": "WheelCollider", "radius": 0.4, "suspensionDistance": 0.2, "mass": 15,
          "suspensionSpring": {"spring": 20000, "damper": 2000, "targetPosition": 0.3},
          "forwardFriction": 0.8, "sidewaysFriction": 0.9}]}]})");
    ASSERT_NE(root, nullptr);
    // The text after << is evaluated only when the check fails, and then there is at least one
    // entry for front() to return.
    EXPECT_TRUE(f.log().Entries().empty()) << f.log().Entries().front().text;
    auto* rb = root->GetComponent<RigidBody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->mass(), 3);
    EXPECT_EQ(rb->drag(), 0.5f);
    EXPECT_EQ(rb->angularDrag(), 0.2f);
    EXPECT_FALSE(rb->useGravity());
    EXPECT_TRUE(rb->isKinematic());
    // The data gives this one as numbers, 0 and 1, and the rotation as booleans. Both forms are
    // read.
    EXPECT_EQ(rb->freezePosition(), (AxisFlags{false, true, false}));
    EXPECT_EQ(rb->freezeRotation(), (AxisFlags{true, false, true}));
    // Giving centerOfMass in the data is enough to switch off the automatic one.
    EXPECT_FALSE(rb->automaticCenterOfMass());
    ExpectNear(rb->centerOfMass(), Vec3(0, -0.5f, 0));
    EXPECT_EQ(rb->collisionDetection(), CollisionDetection::ContinuousSpeculative);
    auto* box = root->GetComponent<BoxCollider>();
    EXPECT_EQ(box->size(), Vec3(2, 1, 3));
    EXPECT_EQ(box->center(), Vec3(0, 0.5f, 0));
    EXPECT_TRUE(box->isTrigger());
    EXPECT_EQ(root->GetComponent<SphereCollider>()->radius(), 0.25f);
    auto* capsule = root->GetComponent<CapsuleCollider>();
    EXPECT_EQ(capsule->direction(), CapsuleAxis::Z);
    EXPECT_EQ(capsule->height(), 1.5f);
    auto* wheel = root->GetComponent<WheelCollider>();
    EXPECT_EQ(wheel->radius(), 0.4f);
    EXPECT_EQ(wheel->suspensionSpring().spring, 20000);
    EXPECT_EQ(wheel->suspensionSpring().targetPosition, 0.3f);
    EXPECT_EQ(wheel->sidewaysFriction(), 0.9f);
    EXPECT_EQ(box->attachedBody(), rb);
}

// Bad scene data must not stop the load. Text that can't be read, such as direction "W" or
// freezePosition "yes", leaves the default in place, while numbers out of range are corrected as
// the setters do: radius -1 becomes 1 and mass 0 the minimum.
TEST(PhysicsSceneData, BadValuesWarnAndKeepDefaults) {
    SceneFixture f;
    Entity* root = f.LoadSceneJson(R"({"entities": [{"name": "Odd", "components": [
         {"type": "CapsuleCollider", "direction": "W", "radius": -1},
         {"type": "RigidBody", "freezePosition": "yes", "collisionDetection": "sometimes", "mass": 0}]}]})");
    ASSERT_NE(root, nullptr);
    auto* c = root->GetComponent<CapsuleCollider>();
    EXPECT_EQ(c->direction(), CapsuleAxis::Y);
    EXPECT_EQ(c->radius(), 1);
    auto* rb = root->GetComponent<RigidBody>();
    EXPECT_EQ(rb->freezePosition(), AxisFlags{});
    EXPECT_EQ(rb->collisionDetection(), CollisionDetection::Discrete);
    EXPECT_GE(rb->mass(), 1e-7f);
    // Five values in the data are bad, two on the capsule and three on the body, and each should
    // leave a warning.
    EXPECT_GE(f.log().Count(LogLevel::Warning), 5);
}

}  // namespace
}  // namespace bh::test
