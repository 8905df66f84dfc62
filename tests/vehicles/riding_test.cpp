// Entering, driving and leaving: the speed limits of an Interact press, the entering
// delay and its cancellation, leaving at the exit point and what comes back 0.2 s later,
// the search's timing, choice and obstacles, a start vehicle, a disabled ability, a
// vehicle without a seat, and vehicles that vanish mid-ride.
#include "riding_fixture.h"

#include <gtest/gtest.h>

namespace barnhold::test {
namespace {

// The tests put the character at the origin with a cart in reach, press Interact, and follow the
// ride through its stages: entering for 0.2 s, driving, then leaving for 0.2 s. At each stage they
// compare the flags of DriveVehicles with what it has done to the cart, the character's hands and
// movement, and the contacts between the two. Both delays can be cut short or outlived by events,
// so many tests step past 0.2 s to show that nothing comes late. At least one step has to run
// after the world is built and before the first press.
class Riding : public ::testing::Test, public RidingFixture {};

// The speeds are those at the moment of the press; the name becomes the suffix of the test's name,
// so it has to be unique and free of spaces.
struct SpeedCase {
    const char* name;
    float vehicleSpeed;
    float characterSpeed;
    bool enters;
};

class PressSpeeds : public Riding, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(PressSpeeds, EnterOnlyWhenBothAreSlowEnough) {
    const SpeedCase& c = GetParam();
    DriveVehicles& drive = Hero();
    CarController& cart = Cart(Vec3(0, 0.05f, 1.5f));
    Step();
    // The cart's body has no gravity and slides sideways, so it still has this speed when the
    // press is handled.
    cart.RigidBody->SetVelocity(Vec3(c.vehicleSpeed, 0, 0));
    // Backwards, away from the cart at positive z, so that the character does not run into it.
    hero->body->SetVelocity(Vec3(0, 0, -c.characterSpeed));
    // Only one frame has run, far short of the half-second search, so the press has to look for a
    // vehicle itself.
    Press();
    EXPECT_EQ(drive.IsCharacterEntering, c.enters);
    StepSeconds(0.2);
    EXPECT_EQ(drive.IsDriving, c.enters);
    EXPECT_EQ(cart.IsOn, c.enters);
}

// The two limits differ at their edges: a vehicle at exactly 3 is refused, a character at exactly
// 1 still gets in.
INSTANTIATE_TEST_SUITE_P(Riding, PressSpeeds,
                         ::testing::Values(SpeedCase{"VehicleAt2_9", 2.9f, 0, true}, SpeedCase{"VehicleAt3", 3, 0, false},
                                           SpeedCase{"CharacterAt1", 0, 1, true},
                                           SpeedCase{"CharacterAbove1", 0, 1.01f, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Riding, EnteringIsCancelledByMotionAndRefusesASecondPress) {
    DriveVehicles& drive = Hero();
    Cart(Vec3(0, 0.05f, 1.5f));
    Step();
    Press();
    ASSERT_TRUE(drive.IsCharacterEntering);
    Press();  // a second press while entering is refused
    EXPECT_TRUE(drive.IsCharacterEntering);
    EXPECT_FALSE(drive.IsDriving);

    // Keeps the character's own movement from replacing the speed set on its body in the next
    // line.
    hero->SetControlsVelocity(false);
    hero->body->SetVelocity(Vec3(1.5f, 0, 0));
    Step();
    EXPECT_FALSE(drive.IsCharacterEntering) << "faster than 1 while entering cancels";
    EXPECT_FALSE(drive.CurrentVehicle);
    EXPECT_FALSE(hero->movementLocked);
    // Runs past the 0.2 s at which the cancelled entry would have turned into driving.
    StepSeconds(0.3);
    EXPECT_FALSE(drive.IsDriving) << "the pending end of entering was cancelled";
}

TEST_F(Riding, APressWhileDrivingLeavesAtTheExitPointAndGivesAllBack0_2sLater) {
    DriveVehicles& drive = Hero();
    CarController& cart = Cart(Vec3(0, 0.05f, 1.5f));
    auto& follow = *cart.GetComponent<VehicleCameraController>();
    Step();
    Enter();
    ASSERT_TRUE(drive.IsDriving);
    EXPECT_TRUE(follow.isDriving);
    EXPECT_EQ(hero->inventory->RightHandItem(), nullptr) << "empty hands while driving";
    EXPECT_TRUE(hero->inVehicle);
    Collider& box = *cart.GetComponent<BoxCollider>();
    EXPECT_TRUE(physics().ContactsIgnored(*hero->capsule, box));
    Step();
    // The cart stands at y = 0.05 and its seat target is 1 above that.
    EXPECT_LT(Distance(hero->transform().position(), Vec3(0, 1.05f, 1.5f)), 1e-4f) << "on the seat";

    Press();
    EXPECT_FALSE(drive.IsDriving);
    EXPECT_TRUE(drive.IsCharacterExiting);
    EXPECT_FALSE(cart.IsOn);
    EXPECT_FALSE(follow.isDriving);
    // With a seat the exit lies 1.5 to the left of the cart and on the floor, not at the cart's
    // height of 0.05.
    EXPECT_LT(Distance(hero->transform().position(), Vec3(-1.5f, 0, 1.5f)), 0.05f) << "at the exit point at once";
    // The contacts stay off through the whole exit, and movement stays locked with them; both come
    // back together when it ends.
    EXPECT_TRUE(physics().ContactsIgnored(*hero->capsule, box));
    EXPECT_TRUE(hero->movementLocked);

    StepSeconds(0.2);
    EXPECT_FALSE(drive.IsCharacterExiting);
    EXPECT_FALSE(physics().ContactsIgnored(*hero->capsule, box));
    EXPECT_FALSE(hero->movementLocked);
    ASSERT_NE(hero->inventory->RightHandItem(), nullptr);
    EXPECT_EQ(hero->inventory->RightHandItem()->itemId, 0);
    EXPECT_FALSE(hero->inVehicle) << "the driving check runs when leaving ends";
    // Counts are matched against the logged text, so the spelling has to stay the same on both
    // sides.
    EXPECT_EQ(log().Count("enter venchile"), 1);
    EXPECT_EQ(log().Count("EnableLastUseweapon"), 1);
}

TEST_F(Riding, RagdolledWhileDrivingIsOutThatFrameWithNoSearch) {
    DriveVehicles& drive = Hero();
    auto& ragdoll = hero->entity().AddComponent<KitRagdoll>();
    Cart(Vec3(0, 0.05f, 1.5f));
    Step();
    Enter();
    ASSERT_TRUE(drive.IsDriving);
    EXPECT_FALSE(drive.CanEnterVehicle());
    ragdoll.state = KitRagdoll::Ragdolled;
    // The timer would grow in an ordinary frame; finding it unchanged shows that the update
    // stopped right after putting the rider out.
    const float timer = drive._checkNearVehiclesTimer;
    Step();
    EXPECT_FALSE(drive.IsDriving);
    EXPECT_TRUE(drive.IsCharacterExiting);
    EXPECT_EQ(drive._checkNearVehiclesTimer, timer) << "nothing else that frame";
}

TEST_F(Riding, TheSearchRunsInTheFirstFramePastHalfASecond) {
    DriveVehicles& drive = Hero();
    Cart(Vec3(0, 0.05f, 1.5f));
    // 32 frames of 1/64 s add up to 0.5 without rounding, so this catches a comparison that lets
    // the limit itself through.
    Step(32);  // exactly 0.5 s gathered: not yet
    EXPECT_FALSE(drive.NearestVehicle);
    Step();
    EXPECT_TRUE(drive.NearestVehicle);
    // The timer restarts at 0 and drops the 1/64 s by which it had passed the limit.
    EXPECT_EQ(drive._checkNearVehiclesTimer, 0);
}

TEST_F(Riding, TheNearerTransformWinsAndAWallOffersNone) {
    DriveVehicles& drive = Hero();
    CarController& near = Cart(Vec3(0, 0.05f, 1.6f), true, "Near");
    Cart(Vec3(-1.8f, 0.05f, 0), true, "Far");
    Step();
    // Called directly, so the choice is tested without waiting for the timer. The carts are 1.6
    // and 1.8 away.
    drive.FindNearVehicles();
    EXPECT_EQ(drive.NearestVehicle.Get(), &near);
    EXPECT_EQ(drive.NearestVehicleCharacterIK.Get(), near.GetComponent<VehicleSeat>());

    Entity& wall = Create("Wall");
    // The wall spans x from -1 to 1 in front of the near cart and leaves the way to the far one
    // open. The nearest is chosen first and only then checked for obstacles, so the far one never
    // gets its turn.
    wall.transform().SetPosition(Vec3(0, 0.8f, 0.5f));
    wall.AddComponent<BoxCollider>().SetSize(Vec3(2, 2, 0.05f));
    Step();
    drive.FindNearVehicles();
    EXPECT_FALSE(drive.NearestVehicle) << "blocked, though the farther one is free";
    EXPECT_FALSE(drive.NearestVehicleCharacterIK);
}

TEST_F(Riding, ATaggedColliderWithoutAVehicleKeepsTheSeat) {
    DriveVehicles& drive = Hero();
    CarController& cart = Cart(Vec3(0, 0.05f, 1.5f));
    Step();
    drive.FindNearVehicles();
    ASSERT_TRUE(drive.NearestVehicle);
    cart.entity().SetTag("Untagged");
    Entity& post = Create("Post");
    post.SetTag("VehicleArea");
    post.transform().SetPosition(Vec3(1, 0.5f, 0));
    post.AddComponent<BoxCollider>().SetSize(Vec3(0.2f, 1, 0.2f));
    // No step runs between making the post and searching, so its position has to be passed to the
    // physics by hand.
    physics().SyncTransforms();
    drive.FindNearVehicles();
    EXPECT_FALSE(drive.NearestVehicle);
    // Unlike the blocked search, which clears both handles, this one clears the vehicle and leaves
    // the seat found earlier.
    EXPECT_EQ(drive.NearestVehicleCharacterIK.Get(), cart.GetComponent<VehicleSeat>());
}

TEST_F(Riding, AStartVehicleIsDrivenFromTheFirstFrame) {
    DriveVehicles& drive = Hero();
    CarController& cart = Cart(Vec3(0, 0.05f, 1.5f));
    // Must be set before the first step, which puts the rider straight into driving with no
    // entering delay.
    drive._startVehicle = &cart;
    Step();
    EXPECT_TRUE(drive.IsDriving);
    EXPECT_TRUE(cart.IsOn);
    EXPECT_EQ(drive.CurrentVehicleCharacterIK.Get(), cart.GetComponent<VehicleSeat>());
}

TEST_F(Riding, ADisabledAbilityStillLeavesButCannotEnter) {
    DriveVehicles& drive = Hero();
    CarController& cart = Cart(Vec3(0, 0.05f, 1.5f));
    Step();
    Enter();
    ASSERT_TRUE(drive.IsDriving);
    // Disabled only once the ride is under way: the ability still has to handle the exit press and
    // its delayed end, or the character would stay locked.
    drive.SetEnabled(false);
    Press();
    EXPECT_TRUE(drive.IsCharacterExiting);
    StepSeconds(0.3);
    EXPECT_FALSE(drive.IsCharacterExiting) << "its delayed end runs while disabled";
    Press();
    EXPECT_FALSE(drive.IsCharacterEntering);
    EXPECT_FALSE(cart.IsOn);
}

TEST_F(Riding, WithoutASeatTheRiderSitsAtTheOriginAndGetsOutThreeToTheLeft) {
    DriveVehicles& drive = Hero();
    CarController& cart = Cart(Vec3(0, 0.05f, 1.5f), false);
    Step();
    Enter();
    ASSERT_TRUE(drive.IsDriving);
    Step();
    EXPECT_LT(Distance(hero->transform().position(), cart.transform().position()), 1e-4f);
    Press();
    // Without a seat the exit is twice as far out, and it keeps the cart's height of 0.05 where a
    // seat leads to the floor.
    EXPECT_LT(Distance(hero->transform().position(), Vec3(-3, 0.05f, 1.5f)), 0.02f) << "(one fixed step of falling)";
}

TEST_F(Riding, ACancelledEntrySwitchesTheFootstepsBackOn) {
    auto& steps = [&]() -> FootstepSounds& {
        DriveVehicles& drive = Hero();
        (void)drive;
        // The hero pointer is set inside Hero(), so the sounds can be added only after that call.
        return hero->entity().AddComponent<FootstepSounds>();
    }();
    DriveVehicles& drive = *hero->GetComponent<DriveVehicles>();
    Cart(Vec3(0, 0.05f, 1.5f));
    Step();
    Press();
    ASSERT_TRUE(drive.IsCharacterEntering);
    EXPECT_FALSE(steps.enabled()) << "silent while entering";
    drive.CancelEnterVehicle();
    EXPECT_TRUE(steps.enabled());
}

TEST_F(Riding, AVehicleGoneCancelsTheEntryOrEndsTheRideWhereTheCharacterIs) {
    DriveVehicles& drive = Hero();
    CarController* cart = &Cart(Vec3(0, 0.05f, 1.5f));
    Step();
    Press();
    // Destroyed while the entry is pending; the cart is still there until the frame ends, so the
    // loss shows in the second step.
    world().Destroy(cart->entity());
    Step(2);  // gone at the end of the first
    EXPECT_FALSE(drive.IsCharacterEntering);
    StepSeconds(0.3);
    EXPECT_FALSE(drive.IsDriving);

    cart = &Cart(Vec3(0, 0.05f, 1.5f), true, "Second");
    StepSeconds(0.6);  // a search finds it
    Enter();
    ASSERT_TRUE(drive.IsDriving);
    StepSeconds(0.1);
    // There is no exit point left to use once the vehicle is gone, so the place to compare with is
    // taken beforehand.
    const Vec3 seat = hero->transform().position();
    world().Destroy(cart->entity());
    Step(2);
    EXPECT_FALSE(drive.IsDriving);
    EXPECT_LT(Distance(hero->transform().position(), seat), 0.05f) << "left where it sat";
    StepSeconds(0.2);
    EXPECT_FALSE(drive.IsCharacterExiting);
    EXPECT_FALSE(hero->inVehicle);
    EXPECT_FALSE(hero->movementLocked);
}

}  // namespace
}  // namespace barnhold::test
