// A new player's first level through the runner, steered by a scripted-input file as a
// person would steer it (tests/data/input/first_level_player.jsonl): the walk ahead opens
// the chest, whose coins pay exactly 25; the first wave is shot down as it comes (here by
// the hook) and its coins fly home and pay exactly their values, none left out of the pool;
// the second wave knocks the player out, the countdown runs from 5 to 1, the player comes
// back at full health with its bar and walks again; the barn still falls. The status lines
// carry the gold and the player's health the whole way.
#include "options.h"
#include "runner.h"

#include "combat/health.h"
#include "economy/collectables.h"
#include "economy/currency.h"
#include "feedback/health_bar.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/kit/character.h"
#include "platform/pool/pool.h"
#include "platform/render/renderers.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/graphics.h"
#include "player/player.h"
#include "player/skins.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "session/waves.h"
#include "zombies/enemy.h"
#include "zombies/enemy_config.h"

#include "support/headless_options.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace barnhold {
namespace {

namespace fs = std::filesystem;

struct StatusReading {
    int second = -1;
    long gold = -1;
    std::string player;  // "H/M", "KO" or "-"
};

// "[t=  12s] wave 1/3  prep 48s  zombies 4  barn 480/500  gold 50  placed 0  player 100/100  gems 20"
StatusReading ReadStatus(const std::string& line) {
    static const std::regex pattern(R"(^\[t=\s*(\d+)s\].*  gold (-|\d+)  placed \d+  player (\S+)  gems \S+  kills .*$)");
    StatusReading r;
    std::smatch m;
    if (!std::regex_match(line, m, pattern)) return r;
    r.second = std::stoi(m[1]);
    r.gold = m[2] == "-" ? -1 : std::stol(m[2]);
    r.player = m[3];
    return r;
}

TEST(PlayerRoad, ANewPlayerOpensTheChestCashesTheFirstWaveAndComesBackFromAKnockOut) {
    bh::test::TempFolder folder;
    Options o = bh::test::HeadlessOptions(folder.Path());
    o.frameTime = 1.0f / 32;
    o.seconds = 900;  // a stop for a road that would never end
    o.untilOutcome = true;
    o.inputScript = std::string(BARNHOLD_TEST_DATA_DIR) + "/input/first_level_player.jsonl";
    o.level = bh::test::ShippedBuildIndex("Level1");  // a fresh data folder starts in the tutorial

    enum class Step { Chest, FirstWave, SecondWave, KnockedOut, WalkAgain, Done };
    Step step = Step::Chest;
    int levelIndex = -1;
    long goldAtStart = -1, goldAfterChest = -1, goldBeforeWave = -1, goldAfterWave = -1;
    long waveCoins = 0;
    int killed = 0;
    int coinsOutAfterWave = -1;
    std::set<const Enemy*> counted;
    std::vector<std::string> countdown;
    bool revivedFull = false, barShownAgain = false, walkedAgain = false;
    bh::Vec3 walkFrom{0};
    double walkStartedAt = -1;

    std::vector<StatusReading> status;
    std::string outcome;
    RunHooks hooks;
    hooks.loadingText = [](const std::string&) {};
    hooks.outcomeLine = [&](const std::string& line) { outcome = line; };
    hooks.statusLine = [&](const std::string& line) { status.push_back(ReadStatus(line)); };
    hooks.afterFrame = [&](bh::World& w) {
        levelIndex = bh::test::ShippedBuildIndex("Level1");
        Game* game = Game::Instance();
        if (!game || w.scenes().activeIndex() != levelIndex) return true;
        LevelController* registry = game->LevelController.Get();
        Player* player = registry ? registry->Player.Get() : nullptr;
        if (!player) return true;
        JUHealth* health = player->health.Get();
        const long gold = static_cast<long>(game->StatusBar->Money()->CurrentMoney());
        const WaveManager* director = w.FindFirst<WaveManager>();
        bh::ObjectPool* coins = w.Service<bh::PoolRegistry>().Find("Coins");
        if (goldAtStart < 0) goldAtStart = gold;

        switch (step) {
            case Step::Chest: {
                // Open, paid and gone: its five coins are all home again.
                const Chest* chest = w.FindFirst<Chest>(true);
                if (chest || coins->ActiveCount() > 0) break;
                goldAfterChest = gold;
                step = Step::FirstWave;
                break;
            }
            case Step::FirstWave: {
                if (goldBeforeWave < 0) goldBeforeWave = gold;
                for (const bh::Handle<Enemy>& h : registry->enemiesInScene()) {
                    Enemy* e = h.Get();
                    if (!e || e->health->IsDead || counted.count(e)) continue;
                    counted.insert(e);
                    waveCoins += e->config ? e->config->coinValue : 0;
                    ++killed;
                    e->health->DoDamage(1e6f, bh::Vec3(0));
                }
                // The wave is over once the director has moved on to the second one.
                if (director->currentWave < 2 || coins->ActiveCount() > 0) break;
                goldAfterWave = gold;
                coinsOutAfterWave = coins->ActiveCount();
                step = Step::SecondWave;
                break;
            }
            case Step::SecondWave:
                if (health->IsDead) step = Step::KnockedOut;
                break;
            case Step::KnockedOut: {
                const std::string text = game->knockOutTimerText ? game->knockOutTimerText->text : "";
                if (!text.empty() && (countdown.empty() || countdown.back() != text)) countdown.push_back(text);
                if (health->IsDead) break;
                revivedFull = health->Health == health->MaxHealth;
                walkFrom = player->transform().position();
                walkStartedAt = w.time().time;
                w.Service<bh::Input>().SetJoystick("Move", bh::Vec2(0, 1), 1);
                step = Step::WalkAgain;
                break;
            }
            case Step::WalkAgain:
                if (w.time().time - walkStartedAt < 1) break;
                if (const UIHealhBar* bar = w.FindFirst<UIHealhBar>()) barShownAgain = bar->display;
                walkedAgain = glm::distance(player->transform().position(), walkFrom) > 1;
                step = Step::Done;
                break;
            case Step::Done:
                break;
        }
        return true;
    };
    ASSERT_EQ(barnhold::Run(o, hooks), 0);

    ASSERT_GE(levelIndex, 3);
    EXPECT_EQ(goldAfterChest - goldAtStart, 25);
    EXPECT_GT(killed, 0);
    EXPECT_EQ(goldAfterWave - goldBeforeWave, waveCoins);
    EXPECT_EQ(coinsOutAfterWave, 0);
    ASSERT_TRUE(step == Step::WalkAgain || step == Step::Done) << static_cast<int>(step);
    EXPECT_EQ(countdown, (std::vector<std::string>{"5 sec to recover", "4 sec to recover", "3 sec to recover",
                                                   "2 sec to recover", "1 sec to recover"}));
    EXPECT_TRUE(revivedFull);
    EXPECT_TRUE(barShownAgain);
    EXPECT_TRUE(walkedAgain);
    EXPECT_EQ(outcome, "Outcome: defeat (level " + std::to_string(levelIndex) + ")");

    // The status lines tell the same story: the chest's 25, the player's health, the knock-out.
    ASSERT_FALSE(status.empty());
    bool sawFull = false, sawKnockOut = false;
    for (const StatusReading& r : status) {
        EXPECT_GE(r.second, 0);
        sawFull |= r.player == "100/100";
        sawKnockOut |= r.player == "KO";
    }
    EXPECT_TRUE(sawFull);
    EXPECT_TRUE(sawKnockOut);
    EXPECT_EQ(status.front().gold, goldAtStart);
}

// The skin picked in the menu's carousel (two presses of "next": the third skin) is the
// player of every level, which walks to its chest by script and is paid its 25.
TEST(PlayerRoad, TheSkinPickedInTheMenuPlaysEveryLevel) {
    bh::test::TempFolder folder;
    {
        Options menu = bh::test::HeadlessOptions(folder.Path());
        menu.frameTime = 1.0f / 32;
        menu.seconds = 30;
        menu.level = bh::test::ShippedBuildIndex("Menu");
        int presses = 0;
        RunHooks hooks;
        hooks.loadingText = [](const std::string&) {};
        hooks.afterFrame = [&](bh::World& w) {
            const SkinManager* carousel = w.FindFirst<SkinManager>();
            if (!carousel || carousel->isTransitioning || !carousel->currentSkinInstance) return true;
            if (presses == 2) return false;
            ++presses;
            w.Service<bh::Input>().ClickUi("SkinNext");
            return true;
        };
        ASSERT_EQ(barnhold::Run(menu, hooks), 0);
        ASSERT_EQ(presses, 2);
    }
    for (const char* scene : {"Level1", "Level2", "Level3"}) {
        SCOPED_TRACE(scene);
        Options o = bh::test::HeadlessOptions(folder.Path());
        o.frameTime = 1.0f / 32;
        o.seconds = 8;
        o.level = bh::test::ShippedBuildIndex(scene);
        o.inputScript = std::string(BARNHOLD_TEST_DATA_DIR) + "/input/walk_to_chest.jsonl";
        std::string mesh;
        long goldAtStart = -1, gold = -1;
        bool chestGone = false;
        RunHooks hooks;
        hooks.loadingText = [](const std::string&) {};
        hooks.statusLine = [](const std::string&) {};
        hooks.outcomeLine = [](const std::string&) {};
        hooks.afterFrame = [&](bh::World& w) {
            Game* game = Game::Instance();
            if (!game || w.scenes().activeIndex() != o.level) return true;
            if (bh::Entity* renderer = w.FindWithTag("PlayerRenderer"))
                if (const auto* r = renderer->GetComponent<bh::SkinnedMeshRenderer>()) mesh = r->mesh;
            gold = static_cast<long>(game->StatusBar->Money()->CurrentMoney());
            if (goldAtStart < 0) goldAtStart = gold;
            chestGone = !w.FindFirst<Chest>(true);
            return true;
        };
        ASSERT_EQ(barnhold::Run(o, hooks), 0);
        EXPECT_EQ(mesh, "Punk");
        EXPECT_TRUE(chestGone);
        EXPECT_EQ(gold - goldAtStart, 25);
    }
}

}  // namespace
}  // namespace barnhold
