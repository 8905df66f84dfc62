// The first level's bull ridden through the first wave, through the runner, steered by a
// scripted-input file (tests/data/input/bull_ride.jsonl) as a person would: walk round the
// barn to the bull's flank, wait for "READY!", Ready, Interact as the zombies come down the
// front road, stick forward for 6 s, Interact to get off, and Interact again 0.25 s later.
//
// The status line reads "ride near Bull", then "ride Bull mm:ss" counting down, then
// "ride -"; "enter venchile" and "EnableLastUseweapon" are logged once each; the horns are
// on only while the bull is ridden (and the frame it is left); at least three zombies of
// wave 1 die on them before reaching the barn, one blow each, in the registry's count, and
// their coins pay into the wallet; the rider lands at the seat's exit point; the last press
// enters nothing and the bull's cooldown starts again from "00:30".
#include "options.h"
#include "runner.h"

#include "combat/damage_zone.h"
#include "combat/health.h"
#include "economy/currency.h"
#include "platform/animation/animator.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/kit/character.h"
#include "platform/kit/vehicle_seat.h"
#include "platform/ui/graphics.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "vehicles/animal_vehicles.h"
#include "vehicles/drive_vehicles.h"
#include "vehicles/vehicle.h"

#include "support/headless_options.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace barnhold {
namespace {

TEST(RideRoad, TheBullTramplesTheFirstWaveOnTheFrontRoadAndCoolsDownAfterwards) {
    bh::test::TempFolder folder;
    Options o = bh::test::HeadlessOptions(folder.Path());
    o.frameTime = 1.0f / 32;
    o.seconds = 56;
    o.inputScript = std::string(BARNHOLD_TEST_DATA_DIR) + "/input/bull_ride.jsonl";
    const int level = bh::test::ShippedBuildIndex("Level1");
    o.level = level;  // a fresh data folder starts in the tutorial
    ASSERT_GE(level, 0);

    bh::LogCapture log;
    std::vector<std::string> rides;  // the ride field of each status line
    long goldBefore = -1, goldAtEnd = -1;
    int blows = 0, killsAtLeave = -1, killsAtEnd = -1;
    bool subscribed = false, triggerOffDrive = false, everDrove = false, enteredAfterLastPress = false;
    bool barnWholeAtLeave = false;
    float exitMiss = -1;
    bh::Vec3 expectedExit{0};
    float tolerance = 0;
    double leftAt = -1;
    std::string cooldownAfterLeave;
    bool wasOn = false, wasExiting = false;
    int posedFrames = 0;
    bool posedOnFoot = false;

    RunHooks hooks;
    hooks.loadingText = [](const std::string&) {};
    hooks.outcomeLine = [](const std::string&) {};
    hooks.statusLine = [&](const std::string& line) {
        const size_t at = line.find("  ride ");
        const size_t end = line.find("  alarm ", at);
        rides.push_back(at == std::string::npos ? "" : line.substr(at + 7, end == std::string::npos ? end : end - at - 7));
    };
    hooks.afterFrame = [&](bh::World& w) {
        Game* game = Game::Instance();
        if (!game || w.scenes().activeIndex() != level) return true;
        LevelController* registry = game->LevelController.Get();
        DriveVehicles* drive = w.FindFirst<DriveVehicles>();
        bh::Entity* bullEntity = w.FindByName("Level/Bull");
        if (!registry || !drive || !bullEntity) return true;
        auto* bull = bullEntity->GetComponent<CarController>();
        auto* ride = bullEntity->GetComponent<InteractableVehicle>();
        bh::Entity* horns = ride ? ride->damageTrigger.Get() : nullptr;
        if (!bull || !ride || !horns) return true;
        if (!subscribed) {
            horns->GetComponent<DamageZone>()->onTriggerDamage.Subscribe([&] { ++blows; });
            subscribed = true;
        }
        const double now = w.time().time;
        const long gold = static_cast<long>(game->StatusBar->Money()->CurrentMoney());
        if (goldBefore < 0) goldBefore = gold;
        int kills = 0;
        for (const ZombieKillStats& s : registry->zombieStatsTracker.GetZombieKillStats()) kills += s.killCount;

        if (horns->activeSelf() && !bull->IsOn && !wasOn) triggerOffDrive = true;
        everDrove |= drive->IsDriving;
        // The rider's pose: hands on the bull while riding, nothing on foot.
        if (const bh::Animator* anim = drive->character()->animator.Get()) {
            const bh::IKPose& pose = anim->ikPose(0);
            const bool handsOn = pose.goal(bh::IKGoal::LeftHand).positionWeight == 1 &&
                                 pose.goal(bh::IKGoal::RightHand).positionWeight == 1;
            if (drive->IsDriving && pose.frame == w.time().frameCount) posedFrames += handsOn ? 1 : 0;
            if (!drive->IsDriving && !drive->IsCharacterExiting && handsOn && pose.frame == w.time().frameCount)
                posedOnFoot = true;
        }

        // The frame the rider gets off: where it stands against the exit point of the frame
        // before (the bull may still roll a little within the frame).
        if (drive->IsCharacterExiting && !wasExiting && leftAt < 0) {
            leftAt = now;
            exitMiss = bh::Distance(drive->character()->transform().position(), expectedExit);
            killsAtLeave = kills;
            barnWholeAtLeave = registry->DestroyTarget->Health == registry->DestroyTarget->MaxHealth;
        }
        if (const bh::VehicleSeat* seat = bull->GetComponent<bh::VehicleSeat>(); seat && drive->IsDriving) {
            expectedExit = seat->ExitPoint(drive->GroundLayer);
            tolerance = bh::Magnitude(bull->Velocity) * o.frameTime + 0.15f;
        }
        if (leftAt >= 0 && now > leftAt + 0.3 && (drive->IsCharacterEntering || drive->IsDriving))
            enteredAfterLastPress = true;
        if (leftAt >= 0 && cooldownAfterLeave.empty() && now > leftAt + 0.5)
            cooldownAfterLeave = ride->progressFillText->text;
        wasOn = bull->IsOn;
        wasExiting = drive->IsCharacterExiting;
        goldAtEnd = gold;
        killsAtEnd = kills;
        return true;
    };
    ASSERT_EQ(barnhold::Run(o, hooks), 0);

    // The status line's ride field in order: near, riding (counting down), then none.
    size_t near = rides.size(), firstRide = rides.size(), lastRide = rides.size();
    for (size_t i = 0; i < rides.size(); ++i) {
        if (rides[i] == "near Bull" && near == rides.size()) near = i;
        if (rides[i].rfind("Bull 00:", 0) == 0) {
            if (firstRide == rides.size()) firstRide = i;
            lastRide = i;
        }
    }
    ASSERT_LT(near, rides.size()) << "the prompt never offered the bull";
    ASSERT_LT(firstRide, rides.size()) << "never rode";
    EXPECT_LT(near, firstRide);
    EXPECT_EQ(rides[firstRide], "Bull 00:30");
    for (size_t i = firstRide + 1; i <= lastRide; ++i) EXPECT_LT(rides[i], rides[i - 1]) << "counts down";
    ASSERT_LT(lastRide + 1, rides.size());
    for (size_t i = lastRide + 1; i < rides.size(); ++i) EXPECT_EQ(rides[i], "-");

    EXPECT_EQ(log.Count(bh::LogLevel::Info, "enter venchile"), 1);
    EXPECT_EQ(log.Count(bh::LogLevel::Info, "EnableLastUseweapon"), 1);
    EXPECT_TRUE(everDrove);
    EXPECT_FALSE(triggerOffDrive) << "the horns were on while nobody rode";
    EXPECT_GT(posedFrames, 32 * 5) << "the driving pose holds the reins";
    EXPECT_FALSE(posedOnFoot);

    ASSERT_GE(leftAt, 0) << "never got off";
    EXPECT_GE(killsAtLeave, 3) << "the bull trampled too few";
    EXPECT_EQ(blows, killsAtEnd) << "one blow per zombie, each one killing";
    EXPECT_TRUE(barnWholeAtLeave) << "they died before the barn";
    EXPECT_EQ(goldAtEnd - goldBefore, 10L * killsAtEnd) << "their coins paid in";
    EXPECT_LE(exitMiss, tolerance) << "set down at the exit point";
    EXPECT_FALSE(enteredAfterLastPress) << "the cooling bull was entered again";
    EXPECT_EQ(cooldownAfterLeave, "00:30");
}

}  // namespace
}  // namespace barnhold
