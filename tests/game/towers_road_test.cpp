// The first level won by towers alone, through the runner, with a placement script
// (tests/data/input/first_level_towers.jsonl) as a person would play it: at the level's
// start the traps window, two towers bought with the start gold, each aimed at its spot
// beside the barn and confirmed with E, then Ready and nothing else. The towers win: the
// victory is reported and saved, and their cuts in the navigation mesh leave every gate's
// spawn points a complete path to each of the barn's hit areas.
#include "options.h"
#include "runner.h"

#include "building/building.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/navigation/navigation.h"
#include "session/game.h"
#include "session/waves.h"
#include "session/barn.h"

#include "support/headless_options.h"
#include "support/outbox.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <regex>
#include <fstream>
#include <string>
#include <vector>

namespace barnhold {
namespace {


// The distinct values of the status line's "placed" field, in the order they showed.
std::function<void(const std::string&)> CollectPlaced(std::vector<std::string>& seen) {
    return [&seen](const std::string& line) {
        static const std::regex pattern(R"(  placed (\S+)  )");
        std::smatch m;
        if (std::regex_search(line, m, pattern) && (seen.empty() || seen.back() != m[1])) seen.push_back(m[1]);
    };
}

// Whether every gate's spawn point still has a complete path to each of the barn's hit
// areas; the number of paths tried.
int CompletePathsFromEveryGate(bh::World& w, int& tried) {
    const bh::Navigation& nav = w.Service<bh::Navigation>();
    bh::Entity* gates = w.FindByName("Level/Entrances");
    int complete = 0;
    tried = 0;
    if (!gates) return 0;
    for (bh::Entity* gate : gates->transform().children())
        if (bh::Transform* points = gate->transform().Find("Points"))
            for (bh::Entity* point : points->children())
                for (const BarnHitArea* area : w.FindAll<BarnHitArea>()) {
                    ++tried;
                    const bh::NavPath path = nav.PlanPath(point->transform().position(), area->transform().position());
                    complete += path.status == bh::NavPathStatus::Complete ? 1 : 0;
                }
    return complete;
}

TEST(TowersRoad, TwoTowersBoughtAtTheStartWinTheFirstLevelAlone) {
    bh::test::TempFolder folder;
    Options o = bh::test::HeadlessOptions(folder.Path());
    o.frameTime = 1.0f / 32;
    o.seconds = 900;  // a stop for a road that would never end
    o.untilOutcome = true;
    o.level = bh::test::ShippedBuildIndex("Level1");
    o.inputScript = std::string(BARNHOLD_TEST_DATA_DIR) + "/input/first_level_towers.jsonl";

    std::string outcome;
    std::vector<std::string> placedSeen;
    int pathsTried = 0, pathsComplete = -1;
    RunHooks hooks;
    hooks.loadingText = [](const std::string&) {};
    hooks.outcomeLine = [&](const std::string& line) { outcome = line; };
    hooks.statusLine = CollectPlaced(placedSeen);
    hooks.afterFrame = [&](bh::World& w) {
        if (!Game::Instance() || w.scenes().activeIndex() != o.level) return true;
        // Once the waves have started, the two towers stand: their cuts leave every gate a way in.
        const WaveManager* director = w.FindFirst<WaveManager>();
        if (pathsComplete < 0 && director && director->wavesBegan)
            pathsComplete = CompletePathsFromEveryGate(w, pathsTried);
        return true;
    };
    ASSERT_EQ(barnhold::Run(o, hooks), 0);

    const std::string level = std::to_string(o.level);
    EXPECT_EQ(outcome, "Outcome: victory (level " + level + ")");
    EXPECT_EQ(placedSeen, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_GT(pathsTried, 0);
    EXPECT_EQ(pathsComplete, pathsTried);

    std::ifstream settingsFile(folder.Path() / "settings.json");
    const nlohmann::json settings = nlohmann::json::parse(settingsFile);
    EXPECT_EQ(settings.at("values").value("SavedLevel", 0), o.level + 1);
    const std::vector<std::string> events = bh::test::OutboxCalls(folder.Path(), "event-analytics.jsonl");
    EXPECT_NE(std::find(events.begin(), events.end(), "event level_complete {\"level\":" + level + "}"), events.end());
    const std::vector<std::string> progression = bh::test::OutboxCalls(folder.Path(), "progression-analytics.jsonl");
    EXPECT_NE(std::find(progression.begin(), progression.end(), "progression complete level_ " + level), progression.end());
}

// The later levels, each won by a fixed plan bought with the gold at hand: the second by
// tests/data/input/towers_plan.jsonl (the same two towers at the start, the player
// standing by the ballista, and at the second preparation a gatling for the barn's
// front-left corner), the last by tests/data/input/last_level_towers.jsonl (that plan,
// then three more towers at the fourth and fifth preparations for the barn's back and west
// side, where the bosses and the ability zombies press). Nothing else is pressed.
TEST(TowersRoad, AFixedTowerPlanBoughtWithTheGoldAtHandWinsTheLaterLevels) {
    struct Plan {
        const char* scene;
        const char* script;
        int towers;
    };
    for (const Plan& plan : {Plan{"Level2", "towers_plan.jsonl", 3}, Plan{"Level3", "last_level_towers.jsonl", 6}}) {
        SCOPED_TRACE(plan.scene);
        bh::test::TempFolder folder;
        Options o = bh::test::HeadlessOptions(folder.Path());
        o.frameTime = 1.0f / 32;
        o.seconds = 900;
        o.untilOutcome = true;
        o.level = bh::test::ShippedBuildIndex(plan.scene);
        o.inputScript = std::string(BARNHOLD_TEST_DATA_DIR) + "/input/" + plan.script;
        std::string outcome;
        std::vector<std::string> placedSeen;
        RunHooks hooks;
        hooks.loadingText = [](const std::string&) {};
        hooks.outcomeLine = [&](const std::string& line) { outcome = line; };
        hooks.statusLine = CollectPlaced(placedSeen);
        ASSERT_EQ(barnhold::Run(o, hooks), 0);
        EXPECT_EQ(outcome, "Outcome: victory (level " + std::to_string(o.level) + ")");
        std::vector<std::string> counts;
        for (int n = 0; n <= plan.towers; ++n) counts.push_back(std::to_string(n));
        EXPECT_EQ(placedSeen, counts);
        std::ifstream settingsFile(folder.Path() / "settings.json");
        EXPECT_EQ(nlohmann::json::parse(settingsFile).at("values").value("SavedLevel", 0), o.level + 1);
    }
}

}  // namespace
}  // namespace barnhold
