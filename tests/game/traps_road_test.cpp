// The second level defended by traps alone, through the runner's hooks: at the level's
// start the test places, through the player's Building (camera aimed, StartBuilding, the
// preview's glide onto the point, EndBuilding), a spike trap on the Front road and a barricade in every gate of
// the yard fence, then Ready is pressed. Zombies in the spikes lose the trap's damage a
// strike; the barn stays whole while the four barricades stand; the first barricade goes
// 0.1 s after one of its parts dies, and the zombies walk through to the barn.
#include "options.h"
#include "runner.h"

#include "building/building.h"
#include "building/traps.h"
#include "combat/health.h"
#include "economy/shop.h"
#include "platform/assets/asset_database.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/navigation/navigation.h"

#include "session/barn.h"
#include "session/game.h"
#include "zombies/enemy.h"

#include "support/headless_options.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace barnhold {
namespace {

struct Placement {
    const char* templateName;
    bh::Vec3 at;
    float yaw;
};

TEST(TrapsRoad, SpikesAndBarricadesHoldTheSecondLevelUntilABarricadeFalls) {
    bh::test::TempFolder folder;
    const std::string script = (folder.Path() / "ready.jsonl").string();
    std::ofstream(script) << "{\"t\": 4.0, \"ui\": \"ReadyButton\"}\n";
    Options o = bh::test::HeadlessOptions(folder.Path());
    o.frameTime = 1.0f / 64;
    o.seconds = 400;
    o.untilOutcome = true;
    o.level = bh::test::ShippedBuildIndex("Level2");
    o.inputScript = script;

    const std::vector<Placement> plan = {{"SpikeTrap", bh::Vec3(0, 0, 15), 0},
                                         {"Barricade", bh::Vec3(0, 0, 7), 0},
                                         {"Barricade", bh::Vec3(0, 0, -7), 0},
                                         {"Barricade", bh::Vec3(7, 0, 0), 90},
                                         {"Barricade", bh::Vec3(-7, 0, 0), 90}};
    size_t next = 0;
    bool startedThis = false;
    double startedAt = 0;
    bool closedChecked = false;
    bh::NavPathStatus closedPath = bh::NavPathStatus::Complete;
    double levelStart = -1;
    int spikeStrikesSeen = 0, oddBlows = 0;
    bool barnHurtWhileAllStood = false;
    double firstPartDeath = -1, firstFall = -1, barnFirstHurt = -1;
    RunHooks hooks;
    hooks.loadingText = [](const std::string&) {};
    hooks.outcomeLine = [](const std::string&) {};
    hooks.afterFrame = [&](bh::World& w) {
        if (!Game::Instance() || w.scenes().activeIndex() != o.level) return true;
        if (levelStart < 0) levelStart = w.time().unscaledTime;
        const double now = w.time().unscaledTime - levelStart;
        Building* building = w.FindFirst<Building>();
        if (!building) return true;
        if (next < plan.size() && now >= 0.5) {
            const Placement& p = plan[next];
            if (!startedThis) {
                w.Service<bh::Input>().AimAt(p.at);
                building->StartBuilding(bh::AssetDatabase::Current().GetTemplate(p.templateName), 0);
                startedThis = true;
                startedAt = now;
            } else if (PlacedObject* preview = building->ActiveObjectForBuilding.Get()) {
                preview->transform().SetRotation(bh::Quat(glm::radians(bh::Vec3(0, p.yaw, 0))));
                // The preview glides onto the aimed grid point before it is confirmed.
                if (bh::Distance(preview->transform().position(), p.at) > 0.01f && now - startedAt < 1) return true;
                building->EndBuilding();
                startedThis = false;
                ++next;
            }
            return true;
        }
        const std::vector<BarricadeTrap*> barricades = w.FindAll<BarricadeTrap>();
        // With the gates closed no road leads to the barn.
        if (!closedChecked && next == plan.size() && barricades.size() == 4) {
            closedChecked = true;
            closedPath = w.Service<bh::Navigation>().PlanPath(bh::Vec3(0, 0, 28), bh::Vec3(-2, 0, 4.5)).status;
        }
        const Barn* barn = w.FindFirst<Barn>();
        const JUHealth* barnHealth = barn ? barn->health.Get() : nullptr;
        if (!barnHealth) return true;
        const bool hurt = barnHealth->Health < barnHealth->MaxHealth;
        if (hurt && barnFirstHurt < 0) barnFirstHurt = now;
        if (next == plan.size() && barricades.size() == 4 && hurt) barnHurtWhileAllStood = true;
        for (const BarricadeTrap* b : barricades)
            for (const auto& part : b->healthParts)
                if (part && part->IsDead && firstPartDeath < 0) firstPartDeath = now;
        if (firstPartDeath >= 0 && firstFall < 0 && barricades.size() < 4) firstFall = now;
        if (const SpikeTrap* spikes = w.FindFirst<SpikeTrap>())
            for (const auto& e : spikes->enemies)
                if (const JUHealth* h = e ? e->health.Get() : nullptr; h && h->Health < h->MaxHealth) {
                    const float lost = h->MaxHealth - h->Health;
                    if (std::fmod(lost, spikes->damage) > 1e-3f) ++oddBlows;
                    else ++spikeStrikesSeen;
                }
        return true;
    };
    ASSERT_EQ(barnhold::Run(o, hooks), 0);

    EXPECT_EQ(next, plan.size());
    EXPECT_TRUE(closedChecked);
    EXPECT_NE(closedPath, bh::NavPathStatus::Complete) << "the four barricades close the yard";
    EXPECT_GT(spikeStrikesSeen, 0) << "zombies in the spikes lose the trap's damage a strike";
    EXPECT_EQ(oddBlows, 0);
    EXPECT_FALSE(barnHurtWhileAllStood) << "the barn stays whole while all four barricades stand";
    ASSERT_GE(firstPartDeath, 0) << "the zombies turn on a barricade";
    ASSERT_GE(firstFall, 0);
    EXPECT_NEAR(firstFall - firstPartDeath, 0.1, 2.0 / 64);
    EXPECT_GT(barnFirstHurt, firstFall) << "then they walk through to the barn";
}

}  // namespace
}  // namespace barnhold
