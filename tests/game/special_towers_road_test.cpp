// The special towers through the runner, steered by a scripted-input file
// (tests/data/input/place_special.jsonl) as a player with gems would: each gem unlock starts
// a placement, an aim and E confirm it, and the catapult, hammer and saw win the first level
// with no other input; the unlocks cost gems only.
#include "options.h"
#include "runner.h"

#include "building/building.h"
#include "building/special_towers.h"

#include "support/headless_options.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>

namespace barnhold {
namespace {

TEST(SpecialTowersRoad, GemUnlockedCatapultHammerAndSawPlacedByScriptWinTheFirstLevel) {
    bh::test::TempFolder folder;
    std::ofstream(folder.Path() / "settings.json") << R"({"format": 1, "values": {"gems": "200"}})";
    Options o = bh::test::HeadlessOptions(folder.Path());
    o.frameTime = 1.0f / 32;
    o.seconds = 600;
    o.untilOutcome = true;
    o.level = bh::test::ShippedBuildIndex("Level1");
    o.inputScript = std::string(BARNHOLD_TEST_DATA_DIR) + "/input/place_special.jsonl";

    std::string outcome, lastStatus;
    RunHooks hooks;
    hooks.loadingText = [](const std::string&) {};
    hooks.outcomeLine = [&](const std::string& line) { outcome = line; };
    hooks.statusLine = [&](const std::string& line) { lastStatus = line; };
    int placedKinds = 0;
    hooks.afterFrame = [&](bh::World& w) {
        int kinds = 0;
        for (const PlacedObject* placed : w.FindAll<PlacedObject>())
            if (placed->isPlaced && (placed->GetComponent<CatapultTower>() || placed->GetComponent<HammerTower>() ||
                                     placed->GetComponent<SawTower>()))
                ++kinds;
        placedKinds = std::max(placedKinds, kinds);
        return true;
    };
    ASSERT_EQ(barnhold::Run(o, hooks), 0);

    EXPECT_EQ(placedKinds, 3);
    EXPECT_NE(outcome.find("Outcome: victory"), std::string::npos) << outcome;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lastStatus, m, std::regex(R"(  gems (\d+)  )"))) << lastStatus;
    EXPECT_EQ(m[1], "90") << "50 + 35 + 25 gems spent";
}

}  // namespace
}  // namespace barnhold
