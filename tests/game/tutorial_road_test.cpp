// A new player's first run, through the runner from a fresh data folder (no --level: the
// first run lands in the tutorial), steered by tests/data/input/tutorial.jsonl at 1/64 s
// frames: a touch fades the controls panel; walking toward the gates crosses the farmer,
// who answers, and enters the intro's trigger at E. The player is frozen while the
// timeline camera plays the cutscene with its two voice lines; at DirectorEnd the third
// camera turns to the gates, the countdown shows and the wave director starts its full
// first preparation; two seconds after the turn the player has control back. The script
// then buys the spike trap (the arrow shows) and places it on the front road, buys the
// rifle (its tips type and close), steps aside out of the zombies' reach, presses Ready
// and holds Shot through both waves, its aims sweeping the road and the barn's two front
// hit areas where the zombies stand and strike (the tutorial barn cannot fall). The
// guide's texts and the tips print their "text" lines in order, byte for byte; the
// tutorial is won and the next level saved; nothing is warned about.
#include "options.h"
#include "runner.h"

#include "building/building.h"
#include "platform/audio/audio_service.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/kit/character.h"
#include "platform/kit/orbit_camera.h"
#include "platform/physics/colliders.h"
#include "platform/render/camera.h"
#include "platform/ui/graphics.h"
#include "player/player.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "session/waves.h"
#include "session/windows.h"
#include "tutorial/npc_sounds.h"
#include "tutorial/on_trigger_tutorial.h"
#include "tutorial/text_panels.h"
#include "zombies/enemy.h"

#include "support/headless_options.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace barnhold {
namespace {

using Stage = OnTriggerTutorial::Stage;

// The first start of each clip on a source of the given entity name, in game seconds of
// the run (-1 when it never started), and how often it started.
struct ClipStarts {
    double first = -1;
    int count = 0;
};
ClipStarts StartsOf(bh::World& w, const std::string& clip, const std::string& source) {
    ClipStarts out;
    for (const bh::AudioEvent& e : w.Service<bh::AudioService>().recorder().Events(bh::AudioEventKind::Start, clip)) {
        if (e.source != source) continue;
        if (out.first < 0) out.first = e.time;
        ++out.count;
    }
    return out;
}

bool AnyWindowOpen(const Game& game) {
    for (const auto& w : {game.gameInterface, game.trapsInterface, game.gunsInterface, game.shopInterface,
                          game.settingsInterface, game.playPauseInterface, game.upgradeInterface, game.sellInterface,
                          game.knockOutInterface, game.sessionEndInterface, game.defeatInterface})
        if (w && w->state()) return true;
    return false;
}

class TutorialRoad : public ::testing::TestWithParam<int> {};

TEST_P(TutorialRoad, AFreshRunPlaysTheIntroGuidesThePlayerAndWinsTheTutorial) {
    bh::test::TempFolder folder;
    Options o = bh::test::HeadlessOptions(folder.Path());
    o.frameTime = 1.0f / 64;
    o.seconds = 600;  // a stop for a road that would never end
    o.untilOutcome = true;
    o.seed = static_cast<uint64_t>(GetParam());
    o.inputScript = std::string(BARNHOLD_TEST_DATA_DIR) + "/input/tutorial.jsonl";
    const int tutorial = bh::test::ShippedBuildIndex("Tutorial");
    ASSERT_EQ(tutorial, 3);

    bh::LogCapture log;
    std::string outcome;
    std::vector<std::string> statuses, texts;
    RunHooks hooks;
    hooks.loadingText = [](const std::string&) {};
    hooks.outcomeLine = [&](const std::string& line) { outcome = line; };
    hooks.statusLine = [&](const std::string& line) { statuses.push_back(line); };
    hooks.textLine = [&](const std::string& line) { texts.push_back(line); };

    double levelStart = -1;  // real time of the level's first frame: the script's clock
    Stage lastStage = Stage::Idle;
    double enteredAt = -1, endedAt = -1, doneAt = -1;
    bh::Vec3 frozenAt{0};
    float frozenDrift = 0;
    bool frozenControls = false, closedWindows = false, timelineMain = false;
    bool triggerOff = false, thirdMain = false, panelsShown = false, directorOn = false;
    float countdownAtStart = -1, countdownAfter5 = -1;
    bool sawArrow = false;
    bool controlBack = false, moveMovesPlayer = false;
    bh::Vec3 handBackAt{0};
    bool infoThereAt7 = false, infoGoneAt76 = false;
    bool arrowHiddenAtFirst = false, arrowShown = false, tipsShown = false, tipsClosed = false;
    std::string farmerSaid;
    double farmerClipAt = -1;
    ClipStarts introLine1, introLine2, laterLine;
    std::set<const Enemy*> firstWave;
    bool waveTwoBegan = false;

    hooks.afterFrame = [&](bh::World& w) {
        Game* game = Game::Instance();
        if (!game || w.scenes().activeIndex() != tutorial) return true;
        const double now = w.time().time;
        if (levelStart < 0) levelStart = w.time().unscaledTime;
        const double script = w.time().unscaledTime - levelStart;
        auto* intro = w.FindFirst<OnTriggerTutorial>();
        LevelController* registry = game->LevelController.Get();
        Player* player = registry ? registry->Player.Get() : nullptr;
        if (!intro || !player) return true;
        bh::Entity& body = player->entity();
        auto* character = body.GetComponent<bh::KitCharacter>();
        auto* rig = w.FindFirst<bh::OrbitCamera>(true);
        const bh::Camera* main = bh::Camera::MainOf(w);
        WaveManager* director = w.FindFirst<WaveManager>(true);

        // Controls panel: the touch at 0.5 s starts its fade; gone 2 + 5 s later.
        if (script >= 6.9 && script < 7.0) infoThereAt7 = w.FindByName("HUD/ControlsInfo") != nullptr;
        if (script >= 7.6 && script < 7.7) infoGoneAt76 = w.FindByName("HUD/ControlsInfo") == nullptr;

        if (intro->Arrow && !sawArrow) arrowHiddenAtFirst = !intro->Arrow->activeSelf();
        sawArrow = sawArrow || intro->Arrow;
        if (intro->Arrow && intro->Arrow->activeSelf()) arrowShown = true;
        if (const TextManager* tips = w.FindFirst<TextManager>(true)) {
            if (tips->entity().activeSelf()) tipsShown = true;
            else if (tipsShown) tipsClosed = true;
        }
        if (auto* farmer = w.FindFirst<TiggerNPCSounds>(); farmer && farmer->textBubble &&
                                                             farmer->textBubble->activeSelf() && farmer->textMesh)
            farmerSaid = farmer->textMesh->text;

        introLine1 = StartsOf(w, "VO_Tutorial_Intro_1", "Prep");
        introLine2 = StartsOf(w, "VO_Tutorial_Intro_2", "Prep");
        laterLine = StartsOf(w, "VO_Tutorial_Later_1", "Prep");
        if (farmerClipAt < 0)
            for (const char* clip : {"SND_Farmer_Hey_1", "SND_Farmer_Hey_2", "SND_Farmer_Hey_3"})
                if (const ClipStarts c = StartsOf(w, clip, "Farmer"); c.count > 0) farmerClipAt = c.first;
        const Stage stage = intro->stage();
        if (stage != lastStage) {
            if (stage == Stage::Cutscene) {
                enteredAt = now;
                frozenAt = body.transform().position();
                frozenControls = character && !character->enabled() && rig && !rig->enabled();
                closedWindows = !AnyWindowOpen(*game);
                timelineMain = main && main == intro->TimelineCamera.Get();
            } else if (stage == Stage::Camera) {
                endedAt = now;
                const auto* box = intro->GetComponent<bh::BoxCollider>();
                triggerOff = box && !box->enabled();
                thirdMain = main && main == intro->thirdCamera.Get();
                panelsShown = intro->Timer->activeSelf() && intro->Preparation->activeSelf();
                directorOn = director && director->enabled();
            } else if (stage == Stage::Done) {
                doneAt = now;
                handBackAt = body.transform().position();
                controlBack = character && character->enabled() && rig && rig->enabled() && main == game->MainCamera.Get() &&
                              w.timeScale() == 1 && game->gameInterface && game->gameInterface->state();
            }
            lastStage = stage;
        }
        // The director's own start begins the first preparation after the intro's Ready
        // press: its whole 60 s still run.
        if (director && endedAt > 0 && director->isTimerActive && countdownAtStart < 0) countdownAtStart = director->timer;
        if (director && endedAt > 0 && now - endedAt >= 5 && now - endedAt < 5 + 1.0 / 64)
            countdownAfter5 = director->isTimerActive ? director->timer : -1;
        if (stage == Stage::Cutscene)
            frozenDrift = std::max(frozenDrift, glm::length(body.transform().position() - frozenAt));
        if (stage == Stage::Done && now - doneAt > 2.5 && glm::length(body.transform().position() - handBackAt) > 1)
            moveMovesPlayer = true;

        // The zombies of the first wave: every one listed from Ready to the next preparation.
        if (director && registry) {
            if (director->wavesBegan && director->isTimerActive) waveTwoBegan = true;
            if (director->wavesBegan && !waveTwoBegan)
                for (const bh::Handle<Enemy>& h : registry->enemiesInScene())
                    if (h) firstWave.insert(h.Get());
        }
        return true;
    };
    ASSERT_EQ(barnhold::Run(o, hooks), 0);

    // The start: the intro waits, the director has not begun.
    ASSERT_FALSE(statuses.empty());
    EXPECT_NE(statuses.front().find("] wave 0/2  "), std::string::npos) << statuses.front();
    EXPECT_NE(statuses.front().find("  intro idle"), std::string::npos) << statuses.front();
    std::vector<std::string> stages;
    for (const std::string& line : statuses) {
        const std::string stage = line.substr(line.rfind("  intro ") + 8);
        if (stages.empty() || stages.back() != stage) stages.push_back(stage);
    }
    EXPECT_EQ(stages, (std::vector<std::string>{"idle", "cutscene", "camera", "done"}));
    EXPECT_TRUE(infoThereAt7);
    EXPECT_TRUE(infoGoneAt76);

    // The walk crossed the farmer before it entered the trigger: a clip of his, one of his texts.
    ASSERT_GT(enteredAt, 0);
    EXPECT_GE(farmerClipAt, 0);
    EXPECT_LT(farmerClipAt, enteredAt);
    EXPECT_TRUE(farmerSaid == "Howdy, neighbour!" || farmerSaid == "Mind the pigs!" || farmerSaid == "They come at dusk.")
        << farmerSaid;

    // The cutscene: the player frozen, the windows closed, the timeline camera on screen,
    // the two cutscene lines on the preparation music's source at E + 0.5 and E + 3.5.
    EXPECT_TRUE(frozenControls);
    EXPECT_TRUE(closedWindows);
    EXPECT_TRUE(timelineMain);
    EXPECT_LT(frozenDrift, 0.05f);
    EXPECT_NEAR(introLine1.first - enteredAt, 0.5, 0.03);
    EXPECT_NEAR(introLine2.first - enteredAt, 3.5, 0.03);
    EXPECT_EQ(introLine1.count, 1);
    EXPECT_EQ(introLine2.count, 1);

    // DirectorEnd at E + 7.5 (the jump skips 6 to 8 of the 9.5 s): the trigger is spent,
    // the third camera shows, the countdown starts its whole 60 s.
    EXPECT_NEAR(endedAt - enteredAt, 7.5, 0.03);
    EXPECT_TRUE(triggerOff);
    EXPECT_TRUE(thirdMain);
    EXPECT_TRUE(panelsShown);
    EXPECT_TRUE(directorOn);
    EXPECT_NEAR(countdownAtStart, 60, 0.05);
    EXPECT_NEAR(countdownAfter5, 55, 0.1);
    // The turn to the gates and its 2 s rest, then control is back and moves the player.
    EXPECT_GT(doneAt - endedAt, 2.5);
    EXPECT_LT(doneAt - endedAt, 5);
    EXPECT_TRUE(controlBack);
    EXPECT_TRUE(moveMovesPlayer);
    // The delayed voice line once, 5 to 10 real seconds after DirectorEnd.
    EXPECT_EQ(laterLine.count, 1);
    EXPECT_GE(laterLine.first - endedAt, 5 - 0.03);
    EXPECT_LE(laterLine.first - endedAt, 10 + 0.03);

    // The spike trap's purchase shows the arrow; the rifle's opens the tips, which close.
    EXPECT_TRUE(arrowHiddenAtFirst);
    EXPECT_TRUE(arrowShown);
    EXPECT_TRUE(tipsShown);
    EXPECT_TRUE(tipsClosed);
    EXPECT_EQ(firstWave.size(), 3u);
    EXPECT_TRUE(waveTwoBegan);

    EXPECT_EQ(texts, (std::vector<std::string>{"text GuideText: Walk to the gate!",
                                               "text GuideText: Tap Traps and buy a spike trap — the arrow shows where.",
                                               "text WeaponTips: A new gun!", "text WeaponTips: Hold Shot to fire.",
                                               "text GuideText: Well done! One more wave."}));
    std::string warnings;
    for (const bh::LogEntry& e : log.Entries())
        if (e.level >= bh::LogLevel::Warning && e.text.find("no API key") == std::string::npos) warnings += e.text + "\n";
    EXPECT_EQ(warnings, "");

    // The trap stood on the road through both waves; the tutorial is won, the first zombie
    // level saved as the next.
    std::vector<std::string> placed;
    for (const std::string& line : statuses) {
        const size_t at = line.find("  placed ");
        const std::string n = line.substr(at + 9, line.find(' ', at + 9) - at - 9);
        if (placed.empty() || placed.back() != n) placed.push_back(n);
    }
    EXPECT_EQ(placed, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(outcome, "Outcome: victory (level 3)");
    std::ifstream settingsFile(folder.Path() / "settings.json");
    ASSERT_TRUE(settingsFile.good());
    EXPECT_EQ(nlohmann::json::parse(settingsFile).at("values").value("SavedLevel", 0), 4);
}

// Seeds that vary the zombies' spawn points, the farmer's clip and text and the delayed line.
INSTANTIATE_TEST_SUITE_P(Seeds, TutorialRoad, ::testing::Values(5, 6, 7));

}  // namespace
}  // namespace barnhold
