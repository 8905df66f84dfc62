// Placement through the runner, steered by a scripted-input file
// (tests/data/input/place_gatling.jsonl) as a player would: the traps window, a gold
// purchase, an aim and E, twice; the aim onto the barn is refused until it moves on. The
// status line counts what stands.
#include "options.h"
#include "runner.h"

#include "building/building.h"
#include "building/towers.h"
#include "economy/currency.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/kit/orbit_camera.h"
#include "platform/render/camera.h"
#include "session/game.h"

#include "support/headless_options.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace barnhold {
namespace {

TEST(PlacementRoad, ScriptedAimsAndEPlaceTwoTowersBoughtWithTheStartGold) {
    bh::test::TempFolder folder;
    Options o = bh::test::HeadlessOptions(folder.Path());
    o.frameTime = 1.0f / 32;
    o.seconds = 12;
    o.level = bh::test::ShippedBuildIndex("Level1");
    o.inputScript = std::string(BARNHOLD_TEST_DATA_DIR) + "/input/place_gatling.jsonl";

    std::vector<std::string> placedSeen;
    const std::regex pattern(R"(  gold (\S+)  placed (\d+)  player )");
    RunHooks hooks;
    hooks.loadingText = [](const std::string&) {};
    hooks.outcomeLine = [](const std::string&) {};
    hooks.statusLine = [&](const std::string& line) {
        std::smatch m;
        if (!std::regex_search(line, m, pattern)) return;
        const std::string seen = std::string(m[2]) + " @" + std::string(m[1]);
        if (placedSeen.empty() || placedSeen.back() != seen) placedSeen.push_back(seen);
    };
    float aimMiss = -1;
    bool blockedOnTheBarn = false;
    std::vector<bh::Vec3> towers;
    int enabledTowers = 0;
    double levelStart = -1;  // the script's clock starts with the level's first frame
    hooks.afterFrame = [&](bh::World& w) {
        if (!Game::Instance() || w.scenes().activeIndex() != o.level) return true;
        if (levelStart < 0) levelStart = w.time().unscaledTime;
        const double t = w.time().unscaledTime - levelStart;
        const Building* building = w.FindFirst<Building>();
        // Just after the first aim: the camera's centre ray passes through the point.
        if (aimMiss < 0 && t >= 2.1) {
            const bh::Camera* camera = bh::Camera::MainOf(w);
            if (!camera) return false;
            const bh::Vec3 p(8, 0, -12);
            const bh::Vec3 origin = camera->position(), dir = camera->forward();
            aimMiss = bh::Distance(origin + dir * bh::Dot(p - origin, dir), p);
        }
        if (t >= 4.7 && t < 4.9 && building && building->ActiveObjectForBuilding)
            blockedOnTheBarn = building->ActiveObjectForBuilding->Blocked();
        towers.clear();
        enabledTowers = 0;
        for (const Tower* tower : w.FindAll<Tower>()) {
            if (!tower->placedObject || !tower->placedObject->isPlaced) continue;
            towers.push_back(tower->transform().position());
            enabledTowers += tower->enabled();
        }
        return true;
    };
    ASSERT_EQ(barnhold::Run(o, hooks), 0);

    EXPECT_GE(aimMiss, 0);
    EXPECT_LT(aimMiss, 0.1f);
    EXPECT_TRUE(blockedOnTheBarn);
    ASSERT_EQ(towers.size(), 2u);
    EXPECT_EQ(enabledTowers, 2);
    EXPECT_LT(bh::Distance(towers[0], bh::Vec3(8, 0, -12)), 1.01f);
    EXPECT_LT(bh::Distance(towers[1], bh::Vec3(-8, 0, -12)), 1.01f);
    // Start gold 100: two gatlings at 40 each.
    EXPECT_EQ(placedSeen, (std::vector<std::string>{"0 @100", "0 @60", "1 @60", "1 @20", "2 @20"}));
}

}  // namespace
}  // namespace barnhold
