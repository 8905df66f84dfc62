// The shipped game through the runner, driven only by scripted clicks on its windows'
// buttons by name: a lost first level is restarted from its defeat window and plays again;
// pause and resume hold and release its countdown; the second loss leads to the menu,
// whose music plays; the sound switch turned off there is still off in the next process,
// where it mutes the level's sources. Scenes are found by name through the build list.
#include "options.h"
#include "runner.h"

#include "audio/audio_manager.h"
#include "audio/music.h"
#include "audio/sound_settings.h"
#include "platform/audio/audio_service.h"
#include "platform/audio/audio_source.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/controls.h"
#include "player/player.h"
#include "session/barn.h"
#include "session/game.h"
#include "session/menu.h"
#include "session/waves.h"
#include "session/windows.h"
#include "zombies/enemy.h"

#include "support/headless_options.h"
#include "support/outbox.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace barnhold {
namespace {

namespace fs = std::filesystem;

// The analytics parameter text of a level: {"level":N}, N its build index.
std::string LevelText(int buildIndex) { return "{\"level\":" + std::to_string(buildIndex) + "}"; }

class OutcomeRoad : public ::testing::Test {
protected:
    Options Base() {
        Options o = bh::test::HeadlessOptions(dir);
        o.frameTime = 1.0f / 32;
        o.level = bh::test::ShippedBuildIndex("Level1");  // a fresh data folder starts in the tutorial
        return o;
    }
    static RunHooks Quiet() {
        RunHooks hooks;
        hooks.loadingText = [](const std::string&) {};
        hooks.statusLine = [](const std::string&) {};
        hooks.outcomeLine = [](const std::string&) {};
        return hooks;
    }
    std::vector<std::string> Outbox(const std::string& file) { return bh::test::OutboxCalls(dir, file); }
    bh::test::TempFolder folder;
    const fs::path dir = folder.Path();
};

// A level scene's sound-effect sources: those carrying the muting component.
std::vector<const bh::AudioSource*> EffectSources(bh::World& w) {
    std::vector<const bh::AudioSource*> out;
    for (const ApplySettingsToSourse* m : w.FindAll<ApplySettingsToSourse>(true))
        if (const bh::AudioSource* s = m->selfSourse.Get()) out.push_back(s);
    return out;
}

TEST_F(OutcomeRoad, ALostLevelRestartsFromItsWindowAndTheSoundSwitchSetInTheMenuHoldsInTheNextRun) {
    enum class Step { FirstLoss, Restarted, Paused, SecondLoss, InMenu, SettingsOpen, Done };
    Step step = Step::FirstLoss;
    bh::Handle<Game> firstSession;
    bh::Handle<Game> secondSession;
    double countdownSeenAt = -1;
    float countdownAtStart = 0;
    bool countedDown = false;
    float countdownAtPause = 0;
    int pausedFrames = 0;
    bool pauseHeldTime = false;
    bool resumed = false;
    bool restartReportedBeforeReload = false;
    bool firstSessionGone = false;
    double menuLoadedAt = -1;
    bool menuMusicHeard = false;
    bool soundStoredOff = false;
    int levelIndex = -1;
    int menuIndex = -1;

    RunHooks hooks = Quiet();
    hooks.afterFrame = [&](bh::World& w) {
        levelIndex = bh::test::ShippedBuildIndex("Level1");
        menuIndex = bh::test::ShippedBuildIndex("Menu");
        bh::Input& input = w.Service<bh::Input>();
        Game* game = Game::Instance();
        const bool inLevel = game && w.scenes().activeIndex() == levelIndex;
        const bool defeatShows = inLevel && game->gameOver && game->defeatInterface && game->defeatInterface->state();
        switch (step) {
            case Step::FirstLoss:
                if (!defeatShows) break;
                firstSession = game;
                input.ClickUi("Defeat/Pivot/RestartButton");
                step = Step::Restarted;
                break;
            case Step::Restarted: {
                if (!inLevel || game == firstSession.Get()) {
                    // The start is reported when the button is pressed, while the lost level fades out.
                    for (const std::string& line : Outbox("event-analytics.jsonl"))
                        restartReportedBeforeReload =
                            restartReportedBeforeReload || line == "event level_start " + LevelText(levelIndex);
                    break;
                }
                secondSession = game;
                firstSessionGone = !firstSession;
                const WaveManager* director = w.FindFirst<WaveManager>();
                if (!director || !director->isTimerActive) break;
                const double now = w.time().time;
                if (countdownSeenAt < 0) {
                    countdownSeenAt = now;
                    countdownAtStart = director->timer;
                } else if (now - countdownSeenAt >= 2) {
                    countedDown = director->timer <= countdownAtStart - 1.9f;
                    input.ClickUi("GameUI/Pivot/PauseButton");
                    step = Step::Paused;
                }
                break;
            }
            case Step::Paused: {
                const WaveManager* director = w.FindFirst<WaveManager>();
                if (!game || !director || w.timeScale() != 0) break;
                if (pausedFrames++ == 0) countdownAtPause = director->timer;
                if (pausedFrames < 64) break;
                pauseHeldTime = game->playPauseInterface->state() && director->timer == countdownAtPause;
                input.ClickUi("Pause/Pivot/ResumeButton");
                step = Step::SecondLoss;
                break;
            }
            case Step::SecondLoss:
                resumed = resumed || (w.timeScale() == 1 && game && game->gameInterface->state());
                if (!defeatShows || game != secondSession.Get()) break;
                input.ClickUi("Defeat/Pivot/MenuButton");
                step = Step::InMenu;
                break;
            case Step::InMenu:
                if (w.scenes().activeIndex() != menuIndex || !Menu::Instance()) break;
                if (menuLoadedAt < 0) {
                    menuLoadedAt = w.time().unscaledTime;
                    break;
                }
                for (const bh::AudioEvent& e : w.Service<bh::AudioService>().recorder().Events(bh::AudioEventKind::Start))
                    if (e.time >= menuLoadedAt && e.source == "MenuMusic" && e.clip.rfind("Music_Menu", 0) == 0)
                        menuMusicHeard = menuMusicHeard || !e.mute;
                input.ClickUi("MenuWindow/Pivot/SettingsButton");
                step = Step::SettingsOpen;
                break;
            case Step::SettingsOpen:
                if (!Menu::Instance()->settingsInterface->state()) break;
                input.ClickUi("SettingsWindow/Pivot/SoundsToggle");
                step = Step::Done;
                break;
            case Step::Done:
                soundStoredOff = bh::SettingsStore::Current().GetInt(AudioSettings::soundFxStateString, 1) == 0;
                return !soundStoredOff;
        }
        return true;
    };
    Options first = Base();
    first.seconds = 900;  // a stop for a road that would never end
    ASSERT_EQ(barnhold::Run(first, hooks), 0);

    ASSERT_GE(levelIndex, 3);
    const std::string level = LevelText(levelIndex);
    const std::string progressionName = "level_ " + std::to_string(levelIndex);
    const char* const names[] = {"the first loss", "the restarted level", "the pause", "the second loss", "the menu",
                                 "the menu's settings", "done"};
    ASSERT_EQ(step, Step::Done) << "stopped waiting for " << names[static_cast<int>(step)];
    EXPECT_TRUE(restartReportedBeforeReload);
    EXPECT_TRUE(firstSessionGone);  // the restart made a new session
    EXPECT_TRUE(countedDown);
    EXPECT_TRUE(pauseHeldTime);
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(menuMusicHeard);
    EXPECT_TRUE(soundStoredOff);
    // The restart reports the start and sends at once; the menu reports nothing.
    std::vector<std::string> events = Outbox("event-analytics.jsonl");
    events.erase(std::remove(events.begin(), events.end(), "activate"), events.end());
    EXPECT_EQ(events,
              (std::vector<std::string>{"event level_fail " + level, "event level_start " + level, "send",
                                        "event level_fail " + level}));
    std::vector<std::string> progression = Outbox("progression-analytics.jsonl");
    progression.erase(std::remove(progression.begin(), progression.end(), "initialize"), progression.end());
    EXPECT_EQ(progression, (std::vector<std::string>{"progression fail " + progressionName,
                                                      "progression start " + progressionName,
                                                      "progression fail " + progressionName}));

    // The next process: the saved switch is read when the level's settings panel starts.
    int levelFrames = 0;
    bool checked = false;
    bool switchOff = false;
    bool toggleShowsOff = false;
    bool musicAudible = false;
    int effectSources = 0;
    int unmutedEffects = 0;
    bool zombieChecked = false;
    bool zombieMuted = false;
    int audibleEffects = 0;
    hooks.afterFrame = [&](bh::World& w) {
        Game* game = Game::Instance();
        if (!game || w.scenes().activeIndex() != bh::test::ShippedBuildIndex("Level1")) return true;
        // The session is made at the end of the loading frame; its panel starts a frame later.
        if (++levelFrames < 2) return true;
        if (!checked) {
            checked = true;
            const AudioManager* audio = AudioManager::Instance();
            switchOff = audio && !audio->soundsOn;
            const AudioSettings* panel = game->settingsInterface->GetComponent<AudioSettings>();
            toggleShowsOff = panel && panel->soundsToggle && !panel->soundsToggle->isOn();
            const bh::AudioSource* prep = game->backgroundMusicManager->PrepStageMusic.Get();
            musicAudible = prep && prep->isPlaying() && !prep->mute;
        }
        for (const Enemy* zombie : w.FindAll<Enemy>()) {
            const bh::AudioSource* s = zombie->GetComponent<bh::AudioSource>();
            zombieChecked = true;
            zombieMuted = s && s->mute;
        }
        if (!zombieChecked) return true;
        // Every sound-effect source is muted, the pooled zombies' too, and nothing they
        // started was audible.
        std::vector<const bh::AudioSource*> effects = EffectSources(w);
        for (const bh::AudioSource* s : effects) unmutedEffects += s->mute ? 0 : 1;
        effectSources = static_cast<int>(effects.size());
        for (const bh::AudioEvent& e : w.Service<bh::AudioService>().recorder().Events(bh::AudioEventKind::Start))
            for (const bh::AudioSource* s : effects)
                if (e.sourceId == s->sourceId() && !e.mute) ++audibleEffects;
        return false;
    };
    Options second = Base();
    second.seconds = 300;
    ASSERT_EQ(barnhold::Run(second, hooks), 0);

    ASSERT_TRUE(checked);
    EXPECT_TRUE(switchOff);
    EXPECT_TRUE(toggleShowsOff);
    EXPECT_TRUE(musicAudible);  // the music switch stayed on
    EXPECT_GE(effectSources, 3);  // the player, the barn and the pooled zombies
    EXPECT_EQ(unmutedEffects, 0);
    ASSERT_TRUE(zombieChecked);
    EXPECT_TRUE(zombieMuted);
    EXPECT_EQ(audibleEffects, 0);
}

}  // namespace
}  // namespace barnhold
