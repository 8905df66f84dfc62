// Animal vehicles: the cooldown and its panel, the ride timer that puts the player out,
// the animal's animation flags, the camera follow, the player's late registration, and
// what bad settings and missing parts do.
#include "platform/animation/animator_controller.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "player/player.h"
#include "riding_fixture.h"
#include "session/game.h"
#include "session/level_controller.h"

#include <gtest/gtest.h>

#include <cmath>

namespace barnhold::test {
namespace {

// The tests build a bull out of a cart, an InteractableVehicle and its panel parts, step the world
// frame by frame, and read back the texts, alphas, tag and timers that the ride writes. The
// pointers here are the ones handed to the ride, so a test sees its output directly. A ride looks
// for the player when it starts, so Session() and Rider() come before the first step. A ready
// animal is mounted only after the two frames it needs to get its tag, and leaving it starts the
// cooldown again.
struct Bull {
    CarController* car = nullptr;
    InteractableVehicle* ride = nullptr;
    UiText* cooldownText = nullptr;
    UiText* driveText = nullptr;
    UiImage* fill = nullptr;
    UiGroup* cooldownPanel = nullptr;
    UiGroup* drivePanel = nullptr;
    Entity* trigger = nullptr;
};

class AnimalVehicles : public ::testing::Test, public RidingFixture {
protected:
    // The session's registry knows the player from its first frame.
    void Session() {
        // A ride that finds no player here logs an error, so the late-registration test is the one
        // that leaves this call out.
        Entity& session = Create("Session");
        Game& game = session.AddComponent<Game>();
        game.LevelController = &session.AddComponent<LevelController>();
    }

    DriveVehicles& Rider() {
        // Hero() must run first: it sets the hero pointer, which is null until then and which the
        // Player component is given below.
        DriveVehicles& drive = Hero();
        Player& p = hero->entity().AddComponent<Player>();
        p.characterController = hero;
        return drive;
    }

    // Cart() tags its entity "VehicleArea", yet the tests expect "Untagged" after the first frame:
    // the ride itself takes the tag away until the animal is ready.
    Bull MakeBull(const Vec3& at, bool unlockedAtStart, bool withParts = true) {
        Bull b;
        b.car = &Cart(at, true, "Bull");
        Entity& e = b.car->entity();
        InteractableVehicle& ride = e.AddComponent<InteractableVehicle>();
        ride.vehicle = b.car;
        ride.unlockedAtStart = unlockedAtStart;
        b.ride = &ride;
        // Without parts, the ride's references and the pointers in the returned struct stay null,
        // so only the car and the ride may be used.
        if (!withParts) return b;
        auto part = [&](const char* name) -> Entity& { return Create(name, &e.transform()); };
        b.cooldownText = &part("CooldownText").AddComponent<UiText>();
        b.driveText = &part("DriveText").AddComponent<UiText>();
        b.fill = &part("Fill").AddComponent<UiImage>();
        b.cooldownPanel = &part("CooldownPanel").AddComponent<UiGroup>();
        b.drivePanel = &part("DrivePanel").AddComponent<UiGroup>();
        b.trigger = &part("Horns");
        ride.progressFillText = b.cooldownText;
        ride.drivingFillText = b.driveText;
        ride.progressFill = b.fill;
        // Off and on refer to riding: groupOffTimer is visible during the cooldown, groupOnTimer
        // while somebody rides.
        ride.groupOffTimer = b.cooldownPanel;
        ride.groupOnTimer = b.drivePanel;
        ride.damageTrigger = b.trigger;
        return b;
    }

    // From on foot beside a ready bull to riding it.
    void Mount(DriveVehicles& drive) {
        // The search runs once its timer has passed 0.5 s, so 0.6 s covers a whole interval even
        // if one ended just before the tag came.
        StepSeconds(0.6);  // a search sees its tag
        Enter();
        // A failed ASSERT returns from this helper only; the calling test goes on.
        ASSERT_TRUE(drive.IsDriving);
    }
};

TEST_F(AnimalVehicles, TheCooldownCountsDownThenReadsReadyAndTagsTheAnimal) {
    Session();
    Rider();
    Bull b = MakeBull(Vec3(0, 0.05f, 1.6f), false);
    Step();
    EXPECT_EQ(b.cooldownText->text, "00:30");
    EXPECT_EQ(b.car->entity().tag(), "Untagged");
    EXPECT_FLOAT_EQ(b.cooldownPanel->alpha(), 1);
    EXPECT_FLOAT_EQ(b.drivePanel->alpha(), 0);
    // About 0.48 s remain after this, and the text still reads 00:01 because the remaining time is
    // rounded up to whole seconds.
    StepSeconds(29.5);
    EXPECT_EQ(b.cooldownText->text, "00:01");
    // The tolerance of 0.001 is 0.03 s of the 30, just under two frames of 1/64 s.
    EXPECT_NEAR(b.fill->fillAmount(), 29.5f / 30, 0.001f);
    while (b.cooldownText->text != Interactable::kReadyText) Step();
    EXPECT_GE(b.ride->timer, 30);
    // The ready text comes before the tag, so for a moment the panel says ready while a search by
    // tag still passes the animal over.
    EXPECT_EQ(b.car->entity().tag(), "Untagged");
    Step(2);
    EXPECT_EQ(b.car->entity().tag(), "VehicleArea");
    EXPECT_TRUE(b.ride->active);
    EXPECT_EQ(b.cooldownText->text, Interactable::kReadyText) << "kept while ready";
}

TEST_F(AnimalVehicles, UnlockedAtStartReadsReadyInTheFirstFrameAndIsTaggedInTheSecond) {
    Session();
    Rider();
    Bull b = MakeBull(Vec3(0, 0.05f, 1.6f), true);
    Step();
    EXPECT_EQ(b.cooldownText->text, Interactable::kReadyText);
    EXPECT_GE(b.fill->fillAmount(), 1);
    // The tag is a frame late even here, which is why the tests that mount begin with Step(2).
    EXPECT_EQ(b.car->entity().tag(), "Untagged");
    Step();
    EXPECT_EQ(b.car->entity().tag(), "VehicleArea");
}

TEST_F(AnimalVehicles, TimesPastTheIntRangeReadAsItsEndOnThePanels) {
    Session();
    DriveVehicles& drive = Rider();
    // Forty units away, this bull is out of the running when the rider looks for something to
    // mount.
    Bull waiting = MakeBull(Vec3(0, 0.05f, 40), false);
    // The value is huge but finite and positive, so it is kept, unlike the 0 and -2 of the bad
    // settings test.
    waiting.ride->unlockTime = 1e38f;
    Bull ready = MakeBull(Vec3(0, 0.05f, 1.6f), true);
    ready.ride->useTime = 1e38f;
    Step();
    // The seconds stop at 2147483520, the largest float below 2^31, and 2147483520 / 60 is exactly
    // 35791392 minutes with 0 seconds left.
    EXPECT_EQ(waiting.cooldownText->text, "35791392:00");
    Mount(drive);
    Step();
    EXPECT_EQ(ready.driveText->text, "35791392:00");
}

TEST_F(AnimalVehicles, AFullRidePutsThePlayerOutAndTheCooldownStartsAgain) {
    Session();
    DriveVehicles& drive = Rider();
    Bull b = MakeBull(Vec3(0, 0.05f, 1.6f), true);
    Step(2);
    Mount(drive);
    Step();
    EXPECT_EQ(b.driveText->text, "00:30");
    EXPECT_TRUE(b.trigger->activeSelf());
    EXPECT_FLOAT_EQ(b.drivePanel->alpha(), 1);
    EXPECT_FLOAT_EQ(b.cooldownPanel->alpha(), 0);

    std::string lastSecond;
    float before = b.ride->useTimer;
    while (drive.IsDriving) {
        // Timer and text are both read before the step, so they belong to the same frame; after
        // the loop, before holds the timer of the last frame that was still ridden.
        before = b.ride->useTimer;
        if (before > 0 && before <= 1) lastSecond = b.driveText->text;
        Step();
        // The ride ends at about 31 s of world time, so 40 leaves room and still stops a loop that
        // would never finish.
        ASSERT_LT(world().time().time, 40) << "never put out";
    }
    EXPECT_GT(before, 0);
    EXPECT_LE(b.ride->useTimer, 0) << "out in the first frame at or below 0";
    EXPECT_EQ(lastSecond, "00:01");
    EXPECT_TRUE(b.trigger->activeSelf()) << "switched off in the next frame";
    Step();
    EXPECT_FALSE(b.trigger->activeSelf());
    EXPECT_EQ(b.car->entity().tag(), "Untagged");
    EXPECT_EQ(b.driveText->text, "");
    EXPECT_FLOAT_EQ(b.cooldownPanel->alpha(), 1);
    Step();
    // The cooldown restarts from 0 even though this animal was unlocked at the start: that setting
    // spares it the first wait only.
    EXPECT_EQ(b.cooldownText->text, "00:30") << "the cooldown runs again from 0";

    // 30.1 s is just past the 30 s cooldown, and the 0.2 s after the press is the entering delay.
    StepSeconds(30.1);
    Press();
    StepSeconds(0.2);
    EXPECT_TRUE(drive.IsDriving) << "entered again once cooled down";
}

TEST_F(AnimalVehicles, LeavingEarlyClearsTheDriveTextAndAPress0_25sLaterEntersNothing) {
    Session();
    DriveVehicles& drive = Rider();
    Bull b = MakeBull(Vec3(0, 0.05f, 1.6f), true);
    Step(2);
    Mount(drive);
    StepSeconds(10);
    EXPECT_EQ(b.driveText->text, "00:20");
    Press();
    ASSERT_TRUE(drive.IsCharacterExiting);
    Step();
    EXPECT_EQ(b.driveText->text, "");
    EXPECT_EQ(b.cooldownText->text, "00:30");
    EXPECT_LT(b.ride->timer, 0.05f);
    // The exit press and the step after it took two frames; 14 more make 16, so the next press
    // comes 0.25 s after the first. Leaving takes 0.2 s and is over by then, so the refusal comes
    // from the cooldown.
    StepSeconds(0.25 - 2.0 / 64);
    Press();
    EXPECT_FALSE(drive.IsCharacterEntering) << "a cooling animal is not offered";
    EXPECT_FALSE(drive.NearestVehicle);
    // Longer than the entering delay, so an entry begun by that press would show as driving here.
    StepSeconds(0.3);
    EXPECT_FALSE(drive.IsDriving);
}

TEST_F(AnimalVehicles, TheFlagsFollowTheRawThrottleAndStayAfterLeavingWithTheStickForward) {
    ASSERT_TRUE(AddAssets("bull.json", R"({"type": "AnimatorController", "name": "TestBull",
      "parameters": [{"name": "movesForward", "type": "bool"}, {"name": "movesBackward", "type": "bool"}],
      "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle"}]}]})").ok);
    Session();
    DriveVehicles& drive = Rider();
    Bull b = MakeBull(Vec3(0, 0.05f, 1.6f), true);
    Animator& anim = b.car->entity().AddComponent<Animator>();
    anim.SetController(assets().Get<AnimatorController>("AnimatorController", "TestBull"));
    b.car->entity().AddComponent<AnimalVehicleAnimController>();
    Step(2);
    Mount(drive);
    input().SetActionValue("MoveY", -1);
    Step(2);
    EXPECT_TRUE(anim.GetBool("movesBackward"));
    EXPECT_FALSE(anim.GetBool("movesForward"));
    input().SetActionValue("MoveY", 1);
    Step(2);
    EXPECT_TRUE(anim.GetBool("movesForward"));
    // The stick is still forward in the frame of the press. After it the vehicle is off and no
    // longer reads its controls, so the release on the next line never reaches the throttle.
    Press();
    input().SetActionValue("MoveY", 0);
    StepSeconds(1);
    EXPECT_TRUE(anim.GetBool("movesForward")) << "the raw throttle keeps its last value";
    EXPECT_FALSE(anim.GetBool("movesBackward"));
}

TEST_F(AnimalVehicles, TheCameraYawFollowsTheHeadingTurnedWhileBackingWithItsPitchKept) {
    Session();
    OrbitCamera& rig = Rig();
    DriveVehicles& drive = Rider();
    Bull b = MakeBull(Vec3(0, 0.05f, 1.6f), true);
    b.car->transform().SetRotation(Euler(0, 90, 0));
    Step(2);
    Mount(drive);
    // Pitch comes first, then yaw: 25 must survive the follow while 10 is replaced by the heading
    // of 90.
    rig.SetAngles(25, 10, false);
    Step();
    EXPECT_NEAR(rig.yaw, 90, 0.01f);
    EXPECT_NEAR(rig.pitch, 25, 0.01f);
    input().SetActionValue("MoveY", -1);
    Step(2);
    // Backing adds half a turn, 90 + 180 = 270, and fmod allows for a yaw counted past a full
    // turn. The cart has no wheel colliders to drive it, so the stick alone causes the turn.
    EXPECT_NEAR(std::fmod(rig.yaw, 360.f), 270, 0.01f);
    EXPECT_NEAR(rig.yawTarget, rig.yaw, 1e-4f) << "not smoothed";
    input().SetActionValue("MoveY", 0);
    Step(2);
    EXPECT_NEAR(rig.yaw, 90, 0.01f);
    EXPECT_NEAR(rig.pitch, 25, 0.01f);
    Press();
    // With the follow still running, the next frame would pull this yaw back to 90.
    rig.SetAngles(25, 10, false);
    Step();
    EXPECT_NEAR(rig.yaw, 10, 0.01f) << "no follow once the rider left";
}

TEST_F(AnimalVehicles, APlayerMissingAtTheStartIsLookedForOnceMoreThenReported) {
    Bull b = MakeBull(Vec3(0, 0.05f, 1.6f), false);
    Step();
    // Brings the time to about 0.47 s, just before the second look at half a second; the 0.1 s
    // below goes past it.
    StepSeconds(0.45);
    EXPECT_EQ(log().Count(LogLevel::Error, "Игрок не найден!"), 0);
    StepSeconds(0.1);
    EXPECT_EQ(log().Count(LogLevel::Error, "Игрок не найден! Убедитесь, что LevelController инициализирован."), 1);
    b.ride->ExitVehicle();  // only stops the drive timer
    EXPECT_FALSE(b.ride->isUsingVehicle);
    StepSeconds(1);
    // The shorter text matches the longer message too, so a count of 1 rules out a repeat in
    // either wording.
    EXPECT_EQ(log().Count(LogLevel::Error, "Игрок не найден!"), 1);
}

TEST_F(AnimalVehicles, BadTimesAndMissingPartsAreToldOnceAndSkipped) {
    Session();
    DriveVehicles& drive = Rider();
    Bull b = MakeBull(Vec3(0, 0.05f, 1.6f), true, false);
    b.ride->unlockTime = 0;
    // Zero and negative times both fall back to kDefaultTime, which the ride writes into the
    // fields themselves.
    b.ride->useTime = -2;
    b.car->entity().AddComponent<AnimalVehicleAnimController>();
    Step(2);
    EXPECT_EQ(b.ride->unlockTime, Interactable::kDefaultTime);
    EXPECT_EQ(b.ride->useTime, Interactable::kDefaultTime);
    Mount(drive);
    StepSeconds(2);
    Press();
    // Longer than the default cooldown of 30 s, so the cooldown parts are missed in about 2000
    // frames and each is still reported once.
    StepSeconds(31);
    EXPECT_EQ(log().Count(LogLevel::Warning, "unlockTime"), 1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "useTime"), 1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "no damageTrigger"), 1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "no progressFillText"), 1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "no drivingFillText"), 1);
    // The semicolon keeps this from also matching the warning about progressFillText, which begins
    // with the same words.
    EXPECT_EQ(log().Count(LogLevel::Warning, "no progressFill;"), 1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "no groupOffTimer"), 1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "no animator"), 1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "no mCameraController"), 1);
    EXPECT_TRUE(std::isfinite(b.ride->timer));
    EXPECT_TRUE(b.ride->active) << "the cooldown still ran out";
}

}  // namespace
}  // namespace barnhold::test
