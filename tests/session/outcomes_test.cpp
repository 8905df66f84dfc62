/*
 * Plays the ways a level can end or be left: win, defeat, knock-out, restart and return to the
 * menu. Each test calls the game's own methods, steps simulated time and then checks windows,
 * respawns, saved level, music and the recorded SDK calls. Reports and saves happen within the
 * call, while the end windows follow about 1.5 s later, so the tests look on both sides of that
 * moment. The fixture installs the SDK recorder and the store before it starts the level, and the
 * game reaches both through global access.
 */
#include "platform/audio/audio_service.h"
#include "platform/audio/audio_source.h"
#include "platform/core/scene.h"
#include "platform/kit/character.h"
#include "platform/kit/kit_health.h"
#include "platform/sdk/sdk.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/graphics.h"
#include "session/game.h"
#include "session/level_manager.h"
#include "session/windows.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace barnhold::test {
namespace {

using namespace bh;

// The stand-in's health: counts the kit's revivals, one per respawn of the player.
class RevivalCounter : public KitHealth {
public:
    int revivals = 0;
    // Reports a living player throughout, so the respawns counted here do not depend on the player
    // being dead.
    bool KitIsDead() const override { return false; }
    void KitRevive() override { ++revivals; }
    void KitHurt(float, const Vec3&) override {}
};

// A level at build index 3 with the outcome windows, the countdown label, a player
// stand-in and a fade overlay; the menu (2), the loading scene (1) and a plain next level (4)
// so the scene changes have somewhere to go. The SDK calls land in a recorder.
class OutcomesTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    // Sets up in the constructor, where gtest's fatal assertions cannot be used directly because
    // they return from a void function. Hence the EXPECT checks and ADD_FAILURE here, with the
    // fatal one kept inside Add.
    OutcomesTest() : scopedSdks(sdks) {
        SettingsStore::SetCurrent(&store);
        EXPECT_TRUE(AddAssets("music.json", R"({"assets": [
          {"type": "AudioClip", "name": "Music_Prep", "length": 30},
          {"type": "AudioClip", "name": "Music_Battle", "length": 40},
          {"type": "AudioClip", "name": "Music_Win", "length": 8},
          {"type": "AudioClip", "name": "Music_Defeat", "length": 6}]})")
                        .ok);
        // The order of the Add calls fixes the build indices: Boot 0, LoadingScene 1, Menu 2,
        // Level3 3, Level4 4. The tests use these numbers, as do the reported level 3 and the
        // saved level 4, so a new scene belongs at the end.
        Add("Boot", R"([{"name": "Boot"}])");
        Add("LoadingScene", R"([{"name": "Loading"}])");
        Add("Menu", R"([{"name": "MenuRoot"}])");
        // The win source does not play on awake, so a start of its clip can be put down to the
        // win. The battle source has no clip of its own, which lets the defeat test see the theme
        // being placed on it.
        Add("Level3", R"([
          {"name": "Overlay", "components": [{"type": "UiGroup"}, {"type": "SceneLoader", "canvasGroup": "#self"}]},
          {"name": "PlayerStandIn", "tag": "Player", "components": [{"type": "KitCharacter"},
            {"type": "Player", "characterController": "#self"}]},
          {"name": "HUD", "children": [
            {"name": "GameUI", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}]},
            {"name": "Pause", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}]},
            {"name": "KnockOut", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}],
             "children": [{"name": "Timer", "components": [{"type": "UiText"}]}]},
            {"name": "SessionEnd", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}]},
            {"name": "Defeat", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}]}]},
          {"name": "Session", "components": [
            {"type": "Game", "LevelController": "#/Session/LevelController",
             "WindowsManager": "#/Session/WindowsManager", "LevelStatsManager": "#/Session/LevelStatsManager",
             "backgroundMusicManager": "#/Session/BackgroundMusic",
             "gameInterface": "#/HUD/GameUI", "playPauseInterface": "#/HUD/Pause",
             "knockOutInterface": "#/HUD/KnockOut", "sessionEndInterface": "#/HUD/SessionEnd",
             "defeatInterface": "#/HUD/Defeat", "knockOutTimerText": "#/HUD/KnockOut/Timer"},
            {"type": "WindowsManager", "windows": ["#/HUD/GameUI", "#/HUD/Pause", "#/HUD/KnockOut",
              "#/HUD/SessionEnd", "#/HUD/Defeat"]},
            {"type": "LevelController"},
            {"type": "LevelStatsManager"},
            {"type": "BackgroundMusic", "PrepStageMusic": "#/Music/Prep", "BattleMusicSource": "#/Music/Battle",
             "WinMusicSource": "#/Music/Win", "BattleTracks": ["@AudioClip/Music_Battle"],
             "defeatSound": "@AudioClip/Music_Defeat"}]},
          {"name": "Music", "children": [
            {"name": "Prep", "components": [{"type": "AudioSource", "clip": "@AudioClip/Music_Prep", "loop": true}]},
            {"name": "Battle", "components": [{"type": "AudioSource", "loop": true, "playOnAwake": false}]},
            {"name": "Win", "components": [{"type": "AudioSource", "clip": "@AudioClip/Music_Win",
              "playOnAwake": false}]}]}])");
        Add("Level4", R"([{"name": "Level4Root"}])");
        // Build list, source and callback must all be set before Start, which looks up index 3 and
        // loads it through them.
        world().scenes().SetBuildList(names);
        world().scenes().SetSource([this](World& w, const std::string& name) { return LoadScene(w, assets(), name); });
        world().scenes().onSceneLoaded.push_back([this](int index) { loaded.push_back(index); });
        EXPECT_TRUE(world().scenes().Start(3));
        Step();
        game = Game::Instance();
        if (!game) ADD_FAILURE() << "no session";
        if (Entity* standIn = world().FindByName("PlayerStandIn")) {
            // Added from code after loading and then set as the character's health, so that a
            // respawn of the player ends in KitRevive and is counted.
            revivals = &standIn->AddComponent<RevivalCounter>();
            standIn->GetComponent<KitCharacter>()->health = revivals;
        } else {
            ADD_FAILURE() << "no player stand-in";
        }
        // Drops what loading wrote, so the log counts in the tests begin with their own actions.
        log().Clear();
    }
    // Undoes what the constructor installed. The store member is still alive while this body runs
    // and is destroyed afterwards.
    ~OutcomesTest() override { SettingsStore::SetCurrent(nullptr); }

    // Wraps the entity list into a scene asset, for example {"scene": "Boot", "entities":
    // [{"name": "Boot"}]} as Boot.json. A failed load returns before the name is listed, and as a
    // fatal failure during construction it keeps gtest from running the test body.
    void Add(const std::string& name, const std::string& entities) {
        ASSERT_TRUE(AddAssets(name + ".json", R"({"scene": ")" + name + R"(", "entities": )" + entities + "}").ok);
        names.push_back(name);
    }
    // A missing window counts as closed, so this can also be asked after a scene change.
    bool IsOpen(const std::string& window) {
        Entity* e = world().FindByName("HUD/" + window);
        GameWindow* w = e ? e->GetComponent<GameWindow>() : nullptr;
        return w && w->state();
    }
    std::string TimerText() {
        Entity* e = world().FindByName("HUD/KnockOut/Timer");
        return e ? e->GetComponent<UiText>()->text : "<none>";
    }
    // Gives -1 without a counter, which cannot be mistaken for "no respawn yet".
    int Respawns() const { return revivals ? revivals->revivals : -1; }
    // Counts recorded starts of a clip on whichever source, so a clip that has already ended is
    // still seen.
    int Starts(std::string_view clip) {
        return world().Service<AudioService>().recorder().Count(AudioEventKind::Start, clip);
    }
    // Each call as "call name parameters status", for comparing whole sequences.
    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        // Empty fields keep their separators: a send without arguments becomes "send|||", and a
        // progression without parameters has two bars in a row before its status.
        for (const SdkCall& c : sdks.calls) out.push_back(c.call + "|" + c.name + "|" + c.parameters + "|" + c.status);
        return out;
    }
    // Checks after each frame, so a scene that is active for a single frame is still caught. Gives
    // false once the simulated seconds have run out.
    bool RunUntilActive(int index, double seconds = 5) {
        for (double end = Now() + seconds; Now() < end;) {
            Step();
            if (world().scenes().activeIndex() == index) return true;
        }
        return false;
    }

    // Declared before the scope object that refers to it, so it is built first and destroyed last.
    RecordingSdks sdks;
    ScopedSdks scopedSdks;
    SettingsStore store;
    std::vector<std::string> names;
    // Build indices in the order the scenes were loaded. It shows scenes that were passed through,
    // such as the loading scene, which the active index no longer tells.
    std::vector<int> loaded;
    // This and the counter below belong to the first loaded level, so the tests do not use them
    // once another scene has replaced it.
    Game* game = nullptr;
    RevivalCounter* revivals = nullptr;
};

TEST_F(OutcomesTest, AWinReportsSavesTheNextLevelAndShowsTheEndWindowLater) {
    ASSERT_EQ(Starts("Music_Win"), 0);
    game->EndSession();
    EXPECT_EQ(Starts("Music_Win"), 1);  // at once, before the window
    EXPECT_TRUE(world().FindByName("Music/Win")->GetComponent<AudioSource>()->isPlaying());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"event|level_complete|{\"level\":3}|", "send|||",
                                                 "progression|level_ 3||complete"}));
    // Level 3 was won, so 3 + 1 is saved, and nothing is left unsaved when the call returns.
    EXPECT_EQ(store.GetInt("SavedLevel"), 4);
    EXPECT_FALSE(store.IsDirty());
    EXPECT_FALSE(game->gameOver);
    // Looks at 1.45 s and again at 1.55 s, which pins the wait to about 1.5 s with some room for
    // whole frames.
    StepSeconds(1.45);
    EXPECT_FALSE(IsOpen("SessionEnd"));
    StepSeconds(0.1);
    EXPECT_TRUE(IsOpen("SessionEnd"));
    EXPECT_EQ(log().Count("TryShowZombieStats"), 1);

    // The play button of the end window goes on to the saved level, through the loading scene.
    sdks.calls.clear();
    game->PlayGame();
    ASSERT_TRUE(RunUntilActive(4));
    // The target alone would not show the way there; index 1 among the loads proves the detour
    // through the loading scene.
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), 1), loaded.end());
    EXPECT_TRUE(sdks.calls.empty());
}

TEST_F(OutcomesTest, ADefeatReportsWithoutASendRespawnsAndShowsTheDefeatWindowLater) {
    game->Defeat();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"event|level_fail|{\"level\":3}|", "progression|level_ 3||fail"}));
    EXPECT_TRUE(game->gameOver);
    // The player is brought back within the call, well before the window appears.
    EXPECT_EQ(Respawns(), 1);
    EXPECT_FALSE(store.HasKey("SavedLevel"));
    StepSeconds(1.45);
    EXPECT_FALSE(IsOpen("Defeat"));
    EXPECT_EQ(Starts("Music_Defeat"), 0);
    StepSeconds(0.1);
    EXPECT_TRUE(IsOpen("Defeat"));
    // The defeat theme comes with the window, on the battle source.
    EXPECT_EQ(Starts("Music_Defeat"), 1);
    EXPECT_EQ(world().FindByName("Music/Battle")->GetComponent<AudioSource>()->clip.get(),
              assets().Get<AudioClip>("AudioClip", "Music_Defeat").get());
    EXPECT_EQ(Starts("Music_Win"), 0);

    // A lost level can no longer be won, and a death starts no countdown.
    sdks.calls.clear();
    game->EndSession();
    game->KnockOut();
    // Six seconds outlast both the 1.5 s wait of a win and a full five-second countdown, so either
    // would have shown by now.
    StepSeconds(6);
    EXPECT_TRUE(sdks.calls.empty());
    EXPECT_FALSE(store.HasKey("SavedLevel"));
    EXPECT_TRUE(IsOpen("Defeat"));
    EXPECT_EQ(Respawns(), 1);
    EXPECT_FALSE(game->knockOutRunning());
}

TEST_F(OutcomesTest, ADefeatWithinTheWinsWaitKeepsTheSaveButShowsNoEndWindow) {
    game->EndSession();
    // The end window would be due at 1.5 s, but the defeat comes at 1 s and its own window at
    // about 2.5 s. The checks at 3 s are past both.
    StepSeconds(1);
    game->Defeat();
    StepSeconds(2);
    EXPECT_EQ(store.GetInt("SavedLevel"), 4);
    EXPECT_FALSE(IsOpen("SessionEnd"));
    EXPECT_TRUE(IsOpen("Defeat"));
    EXPECT_EQ(log().Count("TryShowZombieStats"), 0);
}

TEST_F(OutcomesTest, TheKnockOutCountsDownASecondApartThenBringsTheHudAndThePlayerBack) {
    game->KnockOut();
    EXPECT_TRUE(IsOpen("KnockOut"));
    // Sampled half-way through each second; the level goes on meanwhile.
    std::vector<std::string> shown;
    // Half a second of offset puts the samples at 0.5, 1.5, 2.5, 3.5 and 4.5 s, away from the
    // moments when the text changes.
    StepSeconds(0.5);
    for (int i = 0; i < 5; ++i) {
        shown.push_back(TimerText());
        EXPECT_EQ(world().timeScale(), 1);
        if (i < 4) StepSeconds(1.0);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"5 sec to recover", "4 sec to recover", "3 sec to recover",
                                               "2 sec to recover", "1 sec to recover"}));
    EXPECT_EQ(Respawns(), 0);
    EXPECT_FALSE(IsOpen("GameUI"));
    // The last sample is not followed by a step, so this goes from 4.5 to 5.05 s, just past the
    // end of the countdown.
    StepSeconds(0.55);
    EXPECT_EQ(Respawns(), 1);
    EXPECT_TRUE(IsOpen("GameUI"));
    EXPECT_FALSE(game->knockOutRunning());
    EXPECT_TRUE(sdks.calls.empty());
}

TEST_F(OutcomesTest, ASecondKnockOutDuringTheCountdownIsIgnored) {
    game->KnockOut();
    StepSeconds(2);
    game->KnockOut();
    // Two seconds in, the label is at 3; a restarted countdown would show 5 again.
    EXPECT_EQ(TimerText(), "3 sec to recover");
    StepSeconds(3.1);
    EXPECT_EQ(Respawns(), 1);
    // Reaches 8.1 s. A second countdown begun at 2 s would have ended at 7 s and respawned the
    // player again.
    StepSeconds(3);
    EXPECT_EQ(Respawns(), 1);
}

TEST_F(OutcomesTest, ADefeatDuringAKnockOutStopsItAndRespawnsOnlyOnce) {
    game->KnockOut();
    StepSeconds(2);
    game->Defeat();
    EXPECT_FALSE(game->knockOutRunning());
    EXPECT_EQ(Respawns(), 1);
    EXPECT_TRUE(IsOpen("KnockOut"));  // until the defeat window replaces it
    StepSeconds(1.55);
    EXPECT_TRUE(IsOpen("Defeat"));
    EXPECT_FALSE(IsOpen("KnockOut"));
    // The interrupted countdown would have ended 5 s after the knock-out; by now more than 8 s
    // have passed, so a leftover respawn or a return to the HUD would show.
    StepSeconds(5);
    EXPECT_EQ(Respawns(), 1);
    EXPECT_TRUE(IsOpen("Defeat"));
}

TEST_F(OutcomesTest, NoKnockOutSecondsBringsTheHudAndThePlayerBackAtOnce) {
    for (int seconds : {0, -3}) {
        log().Clear();
        revivals->revivals = 0;
        // Pausing first stops time, so the time scale of 1 expected below shows that the immediate
        // recovery also lifts the pause. The count is reset above because both rounds share one
        // level.
        game->OpenPlayPause();
        game->knockOutSeconds = seconds;
        game->KnockOut();
        EXPECT_EQ(Respawns(), 1) << seconds;
        EXPECT_TRUE(IsOpen("GameUI")) << seconds;
        EXPECT_EQ(world().timeScale(), 1) << seconds;
        EXPECT_FALSE(game->knockOutRunning());
    }
}

TEST_F(OutcomesTest, RestartFromPauseReportsTheStartAtOnceAndReloadsThroughTheFade) {
    game->OpenPlayPause();
    ASSERT_EQ(world().timeScale(), 0);
    // Emptied so that the 3 expected below can come only from the reload, not from the fixture's
    // own start of the level.
    loaded.clear();
    const double asked = Now();
    game->Restart();
    EXPECT_EQ(world().timeScale(), 1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"event|level_start|{\"level\":3}|", "send|||",
                                                 "progression|level_ 3||start"}));
    EXPECT_TRUE(loaded.empty());  // the fade comes first
    // Stops at the first load, or after 64 frames if none comes, so the time measured next is that
    // of the load itself.
    for (int i = 0; i < 64 && loaded.empty(); ++i) Step();
    EXPECT_EQ(loaded, (std::vector<int>{3}));
    EXPECT_GE(Now() - asked, 0.5 - 1e-9);  // the fade's length
    EXPECT_EQ(sdks.calls.size(), 3u);  // entering the level again reports nothing
}

TEST_F(OutcomesTest, MenuFromPauseLoadsTheMenuAndReportsNothing) {
    game->OpenPlayPause();
    game->Menu();
    EXPECT_EQ(world().timeScale(), 1);
    // The limit of 0.1 s is shorter than the half-second fade of a restart, so this also shows
    // that leaving for the menu does not wait for one.
    ASSERT_TRUE(RunUntilActive(2, 0.1));
    EXPECT_TRUE(sdks.calls.empty());
}

}  // namespace
}  // namespace barnhold::test
