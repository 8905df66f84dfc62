// The kit character: camera-relative locomotion, jumping, the locomotion lock, handing
// velocity to physics and taking it back, death and revival, items and aim stance.
#include "kit_fixture.h"

#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"

#include <cmath>

namespace bh::test {
namespace {

// All tests of this fixture start with a floor, so a character has ground to settle on and a jump
// somewhere to land.
class CharacterTest : public ::testing::Test, public KitFixture {
protected:
    CharacterTest() { Floor(); }
};

// Where the stick's directions come from: the orbit rig, any camera with the main tag, or the
// world axes if there is neither.
enum class View { Rig, MainCameraOnly, None };

// One walk: the stick and the view go in, and a world direction comes out. Speed is not listed, as
// it follows from the character's own fields and the run flag.
struct WalkCase {
    const char* name;
    Vec2 stick;
    float cameraYaw;
    View view;
    bool run;
    Vec3 direction;  // expected world direction of travel
};

class CharacterWalk : public CharacterTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(CharacterWalk, CoversItsSpeedTimesTimeAlongTheCameraRelativeStick) {
    const WalkCase& c = GetParam();
    if (c.view == View::Rig) {
        // The view is tilted down by 10 degrees here and by 20 below, so a walk that used the
        // camera's forward vector unflattened would be slower or off the ground.
        Rig().SetAngles(10, c.cameraYaw, false);
    } else if (c.view == View::MainCameraOnly) {
        Entity& cam = Create("Main Camera");
        cam.SetTag("MainCamera");
        cam.AddComponent<Camera>();
        cam.transform().SetRotation(Euler(20, c.cameraYaw, 0));
    }
    KitCharacter& hero = Character();
    // The character must stand before it is measured; otherwise part of the time would be spent
    // falling.
    Settle();
    ASSERT_TRUE(hero.IsGrounded());
    input().SetActionValue("MoveX", c.stick.x);
    input().SetActionValue("MoveY", c.stick.y);
    if (c.run) input().HoldAction("Run");
    // The first quarter second is left out of the measurement, so getting up to speed does not
    // shorten the distance.
    StepSeconds(0.25);  // under way
    Vec3 start = hero.transform().position();
    StepSeconds(2);
    Vec3 travelled = Horizontal(hero.transform().position() - start);
    float speed = hero.moveSpeed * (c.run ? hero.runMultiplier : 1.0f);
    // Two seconds at a speed of 3 are 6 units, and 2 percent of that allows 0.12 either way.
    EXPECT_NEAR(Magnitude(travelled), speed * 2, speed * 2 * 0.02f);
    EXPECT_GT(Dot(Normalize(travelled), c.direction), 0.999f);
    EXPECT_GT(Dot(hero.transform().forward(), c.direction), 0.99f) << "faces the way it walks";
    EXPECT_NEAR(hero.transform().position().y, 0, 0.05f);
}

// Directions are worked out by turning the stick with the camera's yaw: at 180 forward is -Z, so
// pulling back walks along +Z. The diagonal stick has length 1.41 and must still give plain
// running speed, not 1.41 times as much.
INSTANTIATE_TEST_SUITE_P(
    Kit, CharacterWalk,
    ::testing::Values(WalkCase{"ForwardWithTheRig", {0, 1}, 0, View::Rig, false, {0, 0, 1}},
                      WalkCase{"RightWithTheRig", {1, 0}, 0, View::Rig, false, {1, 0, 0}},
                      WalkCase{"ForwardWithTheRigTurnedRight", {0, 1}, 90, View::Rig, false, {1, 0, 0}},
                      WalkCase{"BackWithTheRigTurnedRound", {0, -1}, 180, View::Rig, false, {0, 0, 1}},
                      WalkCase{"DiagonalRunning", {1, 1}, 0, View::Rig, true, {0.70710678f, 0, 0.70710678f}},
                      WalkCase{"ForwardWithTheMainCameraTurnedLeft", {0, 1}, -90, View::MainCameraOnly, false,
                               {-1, 0, 0}},
                      WalkCase{"WorldAxesWithoutACamera", {-1, 0}, 0, View::None, false, {-1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CharacterTest, TheCharacterBodyIsUprightAndItsCapsuleFrictionless) {
    KitCharacter& hero = Character();
    // All three rotation axes are frozen, so physics cannot tip the character over; it is turned
    // by code alone.
    EXPECT_TRUE(hero.body->freezeRotation().all());
    // With any friction the capsule would drag on walls and floor and bend the velocity the
    // character writes.
    EXPECT_EQ(hero.capsule->friction(), 0);
    EXPECT_NE(hero.health.Get(), nullptr);
}

TEST_F(CharacterTest, JumpsOnlyFromTheGround) {
    KitCharacter& hero = Character();
    Settle();
    input().TriggerAction("Jump");
    StepSeconds(0.2);
    EXPECT_GT(hero.transform().position().y, 0.5f);
    EXPECT_FALSE(hero.IsGrounded());
    // In the air neither the action nor the call adds another jump.
    float vy = hero.body->velocity().y;
    EXPECT_FALSE(hero.Jump());
    EXPECT_EQ(hero.body->velocity().y, vy);
    input().TriggerAction("Jump");
    StepFixed(3);
    // A second impulse would have raised the speed; instead it has to fall below the value saved
    // above.
    EXPECT_LT(hero.body->velocity().y, vy) << "only gravity acts";
    // Long enough to come down again, after which the same call that was refused in the air
    // succeeds.
    StepSeconds(1.5);
    EXPECT_TRUE(hero.IsGrounded());
    EXPECT_NEAR(hero.transform().position().y, 0, 0.05f);
    EXPECT_TRUE(hero.Jump());
}

TEST_F(CharacterTest, TheGroundProbeLooksPastTheCharactersOwnPieces) {
    KitCharacter& hero = Character(Vec3(0, 3, 0));
    // Without gravity the character hangs at height 3, so whether it is grounded depends only on
    // what the probe finds below it.
    hero.body->SetUseGravity(false);
    // A ragdoll foot with a body of its own, hanging just below the capsule.
    Entity& foot = Create("Foot", &hero.transform());
    // Centred at 2.8 with a radius of 0.15, the foot reaches from 2.65 to 2.95, just under the
    // capsule's end at 3.
    foot.transform().SetLocalPosition(Vec3(0, -0.2f, 0));
    foot.AddComponent<RigidBody>().SetKinematic(true);
    foot.AddComponent<SphereCollider>().SetRadius(0.15f);
    Entity& mist = Create("Mist");
    mist.transform().SetPosition(Vec3(0, 2.9f, 0));
    // The trigger reaches across the probe's path as well and must be passed over like the foot.
    mist.AddComponent<BoxCollider>().SetTrigger(true);
    StepSeconds(0.25);
    EXPECT_FALSE(hero.IsGrounded()) << "neither its own foot nor a trigger is ground";
    Entity& ledge = Create("Ledge");
    ledge.transform().SetPosition(Vec3(0, 2.5f, 0));
    // Height 1 around 2.5 puts the top at 3.0. The foot and the mist are still in between, so the
    // probe has to look past them to find it.
    ledge.AddComponent<BoxCollider>().SetSize(Vec3(2, 1, 2));  // top at 3.0, the capsule's foot
    StepSeconds(0.1);
    EXPECT_TRUE(hero.IsGrounded());
}

TEST_F(CharacterTest, StopLocomotionHoldsUntilAllowMovement) {
    KitCharacter& hero = Character();
    Settle();
    input().SetActionValue("MoveY", 1);
    StepSeconds(0.5);
    // The stick stays forward from here to the end of the test, so the standstill is due to the
    // lock alone.
    hero.StopLocomotion();
    StepFixed();
    Vec3 held = hero.transform().position();
    StepSeconds(5);  // nothing times the lock out
    EXPECT_TRUE(hero.movementLocked);
    // The lock is a flag of its own. The speed is not set to zero, so nothing has to be remembered
    // and put back later.
    EXPECT_EQ(hero.moveSpeed, 3);
    EXPECT_LT(Magnitude(Horizontal(hero.transform().position() - held)), 1e-3f);
    input().TriggerAction("Jump");
    StepSeconds(0.2);
    EXPECT_NEAR(hero.transform().position().y, 0, 0.05f) << "no jumping while locked";
    hero.AllowMovement();
    StepSeconds(1);
    // No new input is given: the stick that was held all along moves it again. One second at speed
    // 3 makes nearly 3 units, and 2.5 leaves room for the start.
    EXPECT_GT(Magnitude(Horizontal(hero.transform().position() - held)), 2.5f);
}

TEST_F(CharacterTest, WithoutVelocityControlAPushCarriesItAndLandingGivesControlBack) {
    KitCharacter& hero = Character();
    Settle();
    hero.SetControlsVelocity(false);
    // A velocity change acts regardless of mass: 6 sideways and 7 up are the speeds it gets.
    hero.body->ApplyForce(Vec3(6, 7, 0), ForceKind::VelocityChange);  // a jump pad's throw
    // At an upward speed of 7 the peak comes after about 0.7 s, so at 0.3 s it is still rising.
    StepSeconds(0.3);
    EXPECT_FALSE(hero.controlsVelocity) << "still in the air";
    // The stick is neutral, so a character in control would have written 0 here.
    EXPECT_NEAR(hero.body->velocity().x, 6, 0.05f) << "the kit leaves the velocity alone";
    while (!hero.IsGrounded() && world().time().time < 5) StepFixed();
    // The loop above gives up at 5 s of world time, so a character that never lands fails here
    // instead of hanging the test.
    ASSERT_TRUE(hero.IsGrounded());
    EXPECT_TRUE(hero.controlsVelocity) << "back at the first grounded step";
    // Control came back in the step just done; the one after it is the first sure to write the
    // stick's velocity.
    StepFixed();
    EXPECT_LT(Magnitude(Horizontal(hero.body->velocity())), 1e-3f) << "the neutral stick stops it";
}

TEST_F(CharacterTest, VelocityControlReturnsNoSoonerThanItsDelayOnTheGround) {
    // Control can be given up by the method or by writing the field. Both must start the same
    // delay, so it cannot depend on something only the method sets.
    for (bool throughTheField : {false, true}) {
        SCOPED_TRACE(throughTheField ? "field" : "operation");
        KitCharacter& hero = Character(Vec3(throughTheField ? 10 : 0, 0, 0));
        Settle();
        double off = world().time().time;
        if (throughTheField) hero.controlsVelocity = false;
        else hero.SetControlsVelocity(false);
        while (hero.controlsVelocity == false && world().time().time < off + 1) StepFixed();
        double back = world().time().time;
        // The small term allows for rounding in the summed step times.
        EXPECT_GE(back - off, KitCharacter::kVelocityControlDelay - 1e-6);
        // Control can only return in a fixed step, so it may come back a little after the delay
        // has run out.
        EXPECT_LE(back - off, KitCharacter::kVelocityControlDelay + 0.0401);
        // The first hero is removed so that the second one, set 10 units aside, is alone in the
        // world.
        world().Destroy(hero.entity());
        Step();
    }
}

TEST_F(CharacterTest, ADeadCharacterStaysStillUntilRevived) {
    KitCharacter& hero = Character();
    auto& health = *hero.entity().GetComponent<TestHealth>();
    auto& hand = Create("Hand", &hero.transform());
    auto& item = hand.AddComponent<CountingItem>();
    item.itemId = 1;
    auto& inv = hero.entity().AddComponent<KitInventory>();
    hero.inventory = &inv;
    inv.items.emplace_back(&item);
    // The hand holds the item whose id matches this number, so the counting item is the one that
    // would get the input.
    inv.rightHandItemId = 1;
    Settle();
    // Death is read from the health component; the character is not told of it by a call.
    health.dead = true;
    input().SetActionValue("MoveY", 1);
    input().HoldAction("Shot");
    Step();
    // Read one frame after the death, so from this point the count must not move at all.
    int usesAlive = item.uses;
    StepSeconds(1);
    EXPECT_TRUE(hero.IsDead());
    EXPECT_LT(Magnitude(Horizontal(hero.transform().position())), 1e-3f);
    EXPECT_EQ(item.uses, usesAlive) << "no input reaches the items";
    EXPECT_EQ(item.shotsHeld, 0);
    // Revives through the health component, which counts the call, and takes effect before the
    // next step.
    hero.Revive();
    EXPECT_EQ(health.revivals, 1);
    EXPECT_FALSE(hero.IsDead());
    // The stick and Shot have been held throughout, so walking and shooting resume by themselves
    // once it is alive.
    StepSeconds(1);
    EXPECT_GT(hero.transform().position().z, 2.5f);
    EXPECT_GT(item.shotsHeld, 0);
}

TEST_F(CharacterTest, ItemsGetShotReloadAndAimAndAimFacesTheLookTarget) {
    KitCharacter& hero = Character();
    auto& inv = hero.entity().AddComponent<KitInventory>();
    hero.inventory = &inv;
    auto& gun = Create("Gun", &hero.transform()).AddComponent<CountingItem>();
    gun.itemId = 0;
    auto& shield = Create("Shield", &hero.transform()).AddComponent<CountingItem>();
    shield.itemId = 1;
    // Makes this item refuse the aim stance while it is held; the gun leaves it free.
    shield.blocksAimStance = true;
    inv.items = {&gun, &shield};
    inv.HoldItem(0);
    Settle();

    input().TriggerAction("Shot");
    input().TriggerAction("Reload");
    StepSeconds(0.1);
    // The gun is handed the inputs in many frames, but a trigger is a press in only one of them,
    // so one shot and one reload are counted.
    EXPECT_EQ(gun.shotsPressed, 1);
    EXPECT_EQ(gun.reloads, 1);
    EXPECT_GT(gun.uses, 1) << "handed the inputs every frame";

    // Lies to the left, off the way the character faces, so a turn toward it can be told from
    // standing still.
    hero.lookTarget = Vec3(-10, 1, 0);
    input().HoldAction("Aim");
    StepSeconds(1);
    EXPECT_TRUE(hero.aimStance);
    // The timer counts from the last request. Holding Aim asks again each frame and so keeps it
    // near 0.
    EXPECT_LT(hero.aimStanceTimer, 0.02f);
    EXPECT_GT(Dot(hero.transform().forward(), Vec3(-1, 0, 0)), 0.99f);
    input().ReleaseAction("Aim");
    // After the release nothing resets the timer, and the stance ends once aimStanceHold has
    // passed.
    StepSeconds(hero.aimStanceHold + 0.1);
    EXPECT_FALSE(hero.aimStance) << "no one asked for it any more";

    inv.HoldItem(1);
    hero.RequestAimStance();
    // A blocked request is refused in the call itself; no step is needed to see it.
    EXPECT_FALSE(hero.aimStance) << "the held item blocks it";
}

TEST(KitCharacterInput, WithoutAnInputServiceItIsToldOnceAndLeavesTheBodyToPhysics) {
    // A plain world and not the kit's fixture, because the case needs a world in which no Input
    // service exists yet.
    TestWorld bare;
    Entity& e = bare.Create("Hero");
    RigidBody& body = e.AddComponent<RigidBody>();
    // There is no floor here, and a fall would only get in the way of the sideways measurement.
    body.SetUseGravity(false);
    e.AddComponent<CapsuleCollider>();
    KitCharacter& hero = e.AddComponent<KitCharacter>();
    body.SetVelocity(Vec3(1, 0, 0));
    bare.StepSeconds(0.5);
    // The character looks for the service again and again over half a second but reports its
    // absence once, and as information, not as a warning.
    EXPECT_EQ(bare.log().Count(LogLevel::Info, "no input service"), 1);
    EXPECT_EQ(bare.log().Count(LogLevel::Warning) + bare.log().Count(LogLevel::Error), 0);
    // 0.5 s at speed 1 is 0.5 units. Had the character written its own velocity with no stick to
    // read, the body would have stopped.
    EXPECT_NEAR(hero.transform().position().x, 0.5f, 0.03f) << "its velocity was not written";
    // Asking for the service brings it into the world, and the character picks it up without being
    // set up again.
    bare.world().Service<Input>().SetActionValue("MoveX", 1);
    bare.StepSeconds(0.5);
    EXPECT_NEAR(body.velocity().x, hero.moveSpeed, 1e-4f) << "control starts once there is input";
}

TEST_F(CharacterTest, FeedsItsAnimator) {
    // The parameter names are those the character writes. The five layers are numbered in order,
    // from Base as 0 to Reload as 4, which the weight checks below rely on.
    ASSERT_TRUE(AddAssets("hero.json", R"({"type": "AnimatorController", "name": "Hero",
      "parameters": [{"name": "Speed", "type": "float"}, {"name": "Grounded", "type": "bool"},
                     {"name": "Running", "type": "bool"}, {"name": "Aiming", "type": "bool"},
                     {"name": "Dead", "type": "bool"}, {"name": "Jump", "type": "trigger"}],
      "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle"}]},
                 {"name": "Arms", "weight": 1, "states": [{"name": "Empty"}]},
                 {"name": "Legs", "weight": 1, "states": [{"name": "Empty"}]},
                 {"name": "Aim", "weight": 1, "states": [{"name": "Empty"}]},
                 {"name": "Reload", "weight": 1, "states": [{"name": "Empty"}]}]})").ok);
    KitCharacter& hero = Character();
    Animator& anim = hero.entity().AddComponent<Animator>();
    anim.SetController(assets().Get<AnimatorController>("AnimatorController", "Hero"));
    hero.animator = &anim;
    Settle();
    EXPECT_TRUE(anim.GetBool("Grounded"));
    input().SetActionValue("MoveY", 1);
    input().HoldAction("Run");
    StepSeconds(0.5);
    // Speed gets the real running speed in units per second, not a share between 0 and 1.
    EXPECT_NEAR(anim.GetFloat("Speed"), hero.moveSpeed * hero.runMultiplier, 0.01f);
    EXPECT_TRUE(anim.GetBool("Running"));
    hero.RequestAimStance();
    // The stance reaches the animator in the character's next frame, unlike the jump trigger
    // below.
    Step();
    EXPECT_TRUE(anim.GetBool("Aiming"));
    hero.Jump();
    // Read straight after the call and before any step, since Jump sets the trigger itself.
    EXPECT_TRUE(anim.IsTriggerSet("Jump"));
    hero.entity().GetComponent<TestHealth>()->dead = true;
    Step();
    EXPECT_TRUE(anim.GetBool("Dead"));
    hero.Revive();
    // Revive clears the flag at once, so the animator does not show a dead pose for another frame.
    EXPECT_FALSE(anim.GetBool("Dead"));
    hero.ResetLayerWeights();  // what a vehicle asks when the character sits down
    // Only layers 1 to 3 are silenced. Base at 0 and Reload at 4 keep their weight of 1.
    for (int layer = 0; layer < 5; ++layer) EXPECT_EQ(anim.LayerWeight(layer), layer >= 1 && layer <= 3 ? 0 : 1);
    hero.RestoreLayerWeights();  // and when it gets off
    for (int layer = 0; layer < 5; ++layer) EXPECT_EQ(anim.LayerWeight(layer), 1);
}

// A vehicle ability of the tests' own, as the game's would tell the brain.
class TestDriving : public Component, public VehicleDriving {
public:
    bool driving = false;
    Handle<Entity> ride;
    bool DrivingNow() const override { return driving; }
    // Gives the bare entity, or null when no ride is set.
    Entity* DrivenEntity() const override { return ride.Get(); }
};

TEST_F(CharacterTest, TheDrivingCheckCopiesTheAbilityAndARiderNeitherWalksNorReportsMoving) {
    KitCharacter& hero = Character();
    Settle();
    input().SetActionValue("MoveY", 1);
    StepFixed(2);
    EXPECT_TRUE(hero.isMoving);
    // The check looks for an ability on its own entity; finding none, it reports no vehicle
    // instead of failing.
    hero.DrivingCheck();
    EXPECT_FALSE(hero.inVehicle) << "no ability: never in a vehicle";

    Entity& cart = Create("Cart");
    // Added long after the character was set up, so the ability has to be looked up at the time of
    // the check.
    TestDriving& ability = hero.entity().AddComponent<TestDriving>();
    ability.driving = true;
    ability.ride = &cart;
    // The character copies the ability's state only in this call; changing the ability alone does
    // not alter inVehicle.
    hero.DrivingCheck();
    EXPECT_TRUE(hero.inVehicle);
    EXPECT_EQ(hero.vehicle.Get(), &cart);
    const Vec3 at = hero.transform().position();
    StepFixed(3);
    // The stick is still fully forward, yet a rider does not count as moving.
    EXPECT_FALSE(hero.isMoving);
    EXPECT_FALSE(hero.Jump());
    // A rider no longer writes its velocity, so what is left from walking would carry it on.
    // Clearing it shows that the stick adds nothing new.
    hero.body->SetVelocity(Vec3(0));
    StepFixed(3);
    // The 0.2 covers the drift of the three steps before the velocity was cleared.
    EXPECT_LT(Distance(Horizontal(hero.transform().position()), Horizontal(at)), 0.2f) << "the stick moves it no more";

    ability.driving = false;
    hero.DrivingCheck();
    EXPECT_FALSE(hero.inVehicle);
    // Getting off also clears the handle, so no caller can reach the old vehicle through it.
    EXPECT_FALSE(hero.vehicle);
    EXPECT_FALSE(hero.isRolling);
}

TEST_F(CharacterTest, IgnoresCollisionsWithEverythingUnderAnother) {
    KitCharacter& hero = Character();
    Entity& cart = Create("Cart");
    auto& a = Create("Side", &cart.transform()).AddComponent<BoxCollider>();
    auto& b = Create("Seat", &cart.transform()).AddComponent<SphereCollider>();
    // Called with the cart's root, which has no collider of its own; those of its children,
    // whatever their shape, must be found below it.
    hero.IgnoreCollisionsWith(cart, true);
    EXPECT_TRUE(physics().ContactsIgnored(*hero.capsule, a));
    EXPECT_TRUE(physics().ContactsIgnored(*hero.capsule, b));
    // The same call with false undoes it, so contacts count again once the character is off.
    hero.IgnoreCollisionsWith(cart, false);
    EXPECT_FALSE(physics().ContactsIgnored(*hero.capsule, a));
}

}  // namespace
}  // namespace bh::test

namespace bh::test {
namespace {

TEST(KitScene, ACharacterLoadsFromSceneDataWithItsParts) {
    KitFixture f;
    // The gun starts inactive and the bomb active, the reverse of what right-hand id 3 asks for,
    // so the first frame has something to put right.
    Entity* hero = f.LoadSceneJson(R"({"entities": [
      {"name": "Hero", "tag": "Player", "layer": 9, "components": [
         {"type": "RigidBody"}, {"type": "CapsuleCollider", "height": 1.8, "center": [0, 0.9, 0]},
         {"type": "KitCharacter", "moveSpeed": 5, "runMultiplier": 2, "jumpForce": 6, "groundMask": 2048,
          "aimPivot": "#self/Pivot", "spineBone": "#self/Pivot"},
         {"type": "KitInventory", "rightHandItemId": 3}],
       "children": [{"name": "Pivot"},
                    {"name": "Gun", "active": false, "components": [{"type": "HeldItem", "itemId": 3}]},
                    {"name": "Bomb", "components": [{"type": "HandThrown", "itemId": 4, "blocksAimStance": true}]}]}]})");
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(f.log().Entries().empty()) << f.log().Entries().front().text;
    auto* c = hero->GetComponent<KitCharacter>();
    EXPECT_EQ(c->moveSpeed, 5);
    EXPECT_EQ(c->runMultiplier, 2);
    EXPECT_EQ(c->jumpForce, 6);
    // 2048 is 2 to the 11th, the bit of layer 11.
    EXPECT_EQ(c->groundMask, LayerBit(11));
    // The path begins at the entity that carries the component, so "#self/Pivot" is the hero's own
    // child.
    EXPECT_EQ(c->aimPivot.Get(), &f.world().FindByName("Hero/Pivot")->transform());
    // The data names neither body nor inventory; the character finds both among the components of
    // its entity.
    EXPECT_EQ(c->body.Get(), hero->GetComponent<RigidBody>());
    EXPECT_EQ(c->inventory.Get(), hero->GetComponent<KitInventory>());
    // Loading alone does not settle which item shows; the inventory does that in its first frame.
    f.Step();
    EXPECT_TRUE(c->inventory->ItemById(3)->entity().activeSelf()) << "the hand starts as its id says";
    EXPECT_FALSE(c->inventory->ItemById(4)->entity().activeSelf());
    EXPECT_TRUE(c->inventory->ItemById(4)->blocksAimStance);
    // The inventory hands out its items by their common base, and a thrown item found by id keeps
    // its own type.
    EXPECT_TRUE(dynamic_cast<HandThrown*>(c->inventory->ItemById(4)));
}

}  // namespace
}  // namespace bh::test
