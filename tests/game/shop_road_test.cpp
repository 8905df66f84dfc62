// A player's first shopping through the runner, steered by a scripted-input file
// (tests/data/input/first_shopping.jsonl) as a person would: the card pack pays its gems
// 1.8 s after the upgrades button and writes the upgrade file and keys; a spike trap and a
// rifle are bought with gold (the trap's placement starts, the rifle is equipped); the
// barricade is unlocked with the pack's gems; after a restart the barricade's card shows
// it unlocked, the rifle's gold button is back and the level starts with the pack's gold.
// The status lines tell the same story, and the files on disk hold what was saved.
#include "options.h"
#include "runner.h"

#include "economy/currency.h"
#include "economy/shop.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/ui/group.h"
#include "session/game.h"

#include "support/headless_options.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace barnhold {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const ShopItem* CardOf(bh::World& w, const std::string& title) {
    for (const ShopItem* card : w.FindAll<ShopItem>(true))
        if (card->config && card->config->title == title) return card;
    return nullptr;
}

TEST(ShopRoad, APackTwoGoldPurchasesAndAGemUnlockHoldAcrossARestart) {
    bh::test::TempFolder folder;
    Options o = bh::test::HeadlessOptions(folder.Path());
    o.frameTime = 1.0f / 32;
    o.seconds = 14;
    o.inputScript = std::string(BARNHOLD_TEST_DATA_DIR) + "/input/first_shopping.jsonl";
    const int level = bh::test::ShippedBuildIndex("Level1");
    o.level = level;  // a fresh data folder starts in the tutorial

    bh::LogCapture log;
    std::vector<std::string> goldSeen, gemsSeen;
    const std::regex pattern(R"(  gold (\S+)  placed \d+  player \S+  gems (\S+)  kills )");
    RunHooks hooks;
    hooks.loadingText = [](const std::string&) {};
    hooks.outcomeLine = [](const std::string&) {};
    hooks.statusLine = [&](const std::string& line) {
        std::smatch m;
        if (!std::regex_search(line, m, pattern)) return;
        if (goldSeen.empty() || goldSeen.back() != m[1]) goldSeen.push_back(m[1]);
        if (gemsSeen.empty() || gemsSeen.back() != m[2]) gemsSeen.push_back(m[2]);
    };
    bh::Handle<Game> first;  // reads null once the restart has replaced it
    bool sawFirst = false;
    int framesSinceRestart = 0;
    bool restarted = false;
    double goldAtRestart = -1;
    bool barricadeUnlocked = false, barricadeGemHidden = false, rifleGoldBack = false, rifleEquipHidden = false;
    hooks.afterFrame = [&](bh::World& w) {
        Game* game = Game::Instance();
        if (!game || w.scenes().activeIndex() != level) return true;
        if (!sawFirst) {
            first = game;
            sawFirst = true;
        }
        if (game == first.Get() || restarted) return true;
        // The restarted level, half a second in: its cards have had their first frames.
        if (++framesSinceRestart < 16) return true;
        restarted = true;
        goldAtRestart = game->StatusBar->Money()->CurrentMoney();
        if (const ShopItem* barricade = CardOf(w, "BARRICADE")) {
            barricadeUnlocked = barricade->config->isGemPurchased;
            barricadeGemHidden = barricade->gemPurchase && !barricade->gemPurchase->interactable;
        }
        if (const auto* rifle = dynamic_cast<const WeaponItem*>(CardOf(w, "RIFLE"))) {
            rifleGoldBack = rifle->coinPurchase && rifle->coinPurchase->interactable;
            rifleEquipHidden = rifle->_equipGroup && !rifle->_equipGroup->interactable;
        }
        return true;
    };
    ASSERT_EQ(barnhold::Run(o, hooks), 0);

    // Pack: gems 0 -> 20; spike trap and rifle with gold: 100 -> 70 -> 10; barricade with gems: 20 -> 5.
    EXPECT_EQ(gemsSeen, (std::vector<std::string>{"0", "20", "5"}));
    ASSERT_GE(goldSeen.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(goldSeen.begin(), goldSeen.begin() + 3), (std::vector<std::string>{"100", "70", "10"}));
    EXPECT_EQ(goldSeen.back(), "110");
    EXPECT_EQ(log.Count("Start building"), 2);
    // The rifle bought with gold is equipped once; the pistol and grenade, unlocked from the
    // start, are equipped by every level's start-up loading.
    EXPECT_EQ(log.Count("PlayerWeapons: equipping Rifle01"), 1);

    EXPECT_TRUE(restarted);
    EXPECT_EQ(goldAtRestart, 110);
    EXPECT_TRUE(barricadeUnlocked);
    EXPECT_TRUE(barricadeGemHidden);
    EXPECT_TRUE(rifleGoldBack);
    EXPECT_TRUE(rifleEquipHidden);

    EXPECT_EQ(ReadText(folder.Path() / "UpgradeData.json"), R"({"keys":["PISTOL"],"values":[10]})");
    const nlohmann::json settings = nlohmann::json::parse(ReadText(folder.Path() / "settings.json"));
    const nlohmann::json& values = settings.at("values");
    EXPECT_EQ(values.value("AdditionalPlayerStartGold", 0), 10);
    EXPECT_EQ(values.value("AdditionalPlayerMaxHealth", 0), 10);
    EXPECT_EQ(values.value("BARRICADE_purchased", 0), 1);
}

}  // namespace
}  // namespace barnhold
