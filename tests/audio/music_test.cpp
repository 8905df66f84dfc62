/*
 * Steps a scene with background music frame by frame and checks source volumes, playback state and
 * recorded starts. The fixture loads clips and a scene from JSON and keeps pointers to the three
 * level sources for the tests to read. Crossfades are compared with closed formulas, so the
 * results depend on the fixed 1/64 s frame and on the frame in which a request was made. The music
 * switch reaches its listeners through the manager's static events, which are cleared after each
 * test.
 */
#include "audio/music.h"

#include "audio/audio_manager.h"
#include "platform/audio/audio_service.h"
#include "platform/audio/audio_source.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace barnhold {
namespace {

using bh::AudioEventKind;
using bh::AudioSource;

// 1/64 is exact in binary floating point, so adding up frames brings in no rounding of its own.
constexpr float kFrame = 1.0f / 64.0f;
constexpr int kFadeFrames = 128;  // 2 s at 1/64 s

const char* kClips = R"({"assets": [
  {"type": "AudioClip", "name": "Prep", "length": 30},
  {"type": "AudioClip", "name": "Battle", "length": 40},
  {"type": "AudioClip", "name": "Win", "length": 8},
  {"type": "AudioClip", "name": "Defeat", "length": 6},
  {"type": "AudioClip", "name": "WaveStart", "length": 1},
  {"type": "AudioClip", "name": "Voice", "length": 1},
  {"type": "AudioClip", "name": "Menu_1", "length": 60}]})";

// Only PrepSource plays on awake. BattleSource has no clip and gets one from BattleTracks, whose
// single entry makes the random choice predictable. The Audio entry is cut out by exact text in a
// later test, so its spelling has to match there.
const char* kMusicScene = R"({"entities": [
  {"name": "Audio", "components": [{"type": "AudioManager"}]},
  {"name": "Music", "components": [{"type": "BackgroundMusic", "PrepStageMusic": "#/Music/PrepSource",
     "BattleMusicSource": "#/Music/BattleSource", "WinMusicSource": "#/Music/WinSource",
     "BattleTracks": ["@AudioClip/Battle"], "WaveStartSound": "@AudioClip/WaveStart", "defeatSound": "@AudioClip/Defeat"}],
   "children": [
    {"name": "PrepSource", "components": [{"type": "AudioSource", "clip": "@AudioClip/Prep", "loop": true}]},
    {"name": "BattleSource", "components": [{"type": "AudioSource", "loop": true, "playOnAwake": false}]},
    {"name": "WinSource", "components": [{"type": "AudioSource", "clip": "@AudioClip/Win", "playOnAwake": false}]}]}
]})";

class MusicTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    MusicTest() {
        EXPECT_TRUE(AddAssets("clips.json", kClips).ok);
    }
    ~MusicTest() override {
        AudioManager::OnApplySoundSettings.Clear();
        AudioManager::OnApplyMusicSettings.Clear();
    }
    // The ASSERT macros require a void function and leave only Load, not the calling test. It must
    // be called again after the world is emptied, because the source pointers belong to the scene
    // just loaded.
    void Load(std::string scene = kMusicScene) {
        ASSERT_NE(LoadSceneJson(scene), nullptr);
        music = world().FindFirst<BackgroundMusic>();
        ASSERT_NE(music, nullptr);
        prep = music->PrepStageMusic.Get();
        battle = music->BattleMusicSource.Get();
        win = music->WinMusicSource.Get();
        ASSERT_TRUE(prep && battle && win);
        Step();
    }
    int Starts(std::string_view clip) { return world().Service<bh::AudioService>().recorder().Count(AudioEventKind::Start, clip); }
    // Volumes of a crossfade `frames` frames after the frame it was asked for in.
    static float Out(int frames) { return 0.8f * (1 - std::min((frames + 1) * kFrame / 2, 1.0f)); }
    // Rises from In(0) = 1/128 through In(63) = 0.5 to In(127) = 1 and stays there.
    static float In(int frames) { return std::min((frames + 1) * kFrame / 2, 1.0f); }

    BackgroundMusic* music = nullptr;
    AudioSource* prep = nullptr;
    AudioSource* battle = nullptr;
    AudioSource* win = nullptr;
};

TEST_F(MusicTest, StartsInPreparationAndFollowsTheSwitch) {
    Load();
    EXPECT_TRUE(prep->isPlaying());
    EXPECT_EQ(prep->volume, 1);
    EXPECT_FALSE(battle->isPlaying());
    EXPECT_EQ(battle->volume, 0);
    EXPECT_FALSE(music->musicOff);

    AudioManager::Instance()->SetMusicState(false);
    // No step is needed: the listeners have been told by the time SetMusicState returns. The win
    // source is left out of the switch.
    EXPECT_TRUE(prep->mute);
    EXPECT_TRUE(battle->mute);
    EXPECT_FALSE(win->mute);
    EXPECT_TRUE(music->musicOff);
    AudioManager::Instance()->SetMusicState(true);
    EXPECT_FALSE(prep->mute || battle->mute || music->musicOff);
}

TEST_F(MusicTest, ABattleThemeCrossfadesLinearlyOverTwoSeconds) {
    Load();
    music->PlayRandomBattleTheme();
    EXPECT_EQ(battle->clip->name, "Battle");
    EXPECT_EQ(Starts("Battle"), 1);
    EXPECT_EQ(Starts("WaveStart"), 1);
    // Frame by frame against the formula.
    for (int k = 0; k < kFadeFrames; ++k) {
        // Checked before the step, so k = 0 already sees the first fade step. At k = 127 the
        // volumes are 0 and 1, and after the loop's last step the outgoing source must have
        // stopped.
        ASSERT_NEAR(prep->volume, Out(k), 1e-5) << k;
        ASSERT_NEAR(battle->volume, In(k), 1e-5) << k;
        Step();
    }
    EXPECT_FALSE(prep->isPlaying());
    EXPECT_TRUE(battle->isPlaying());
    EXPECT_EQ(battle->volume, 1);
}

TEST_F(MusicTest, ANewRequestCancelsTheRunningCrossfade) {
    Load();
    music->PlayRandomBattleTheme();
    Step(kFadeFrames + 1);
    music->PlayPrepMusic();  // back to preparation
    Step(10);
    EXPECT_NEAR(battle->volume, Out(10), 1e-5);
    music->PlayRandomBattleTheme();
    // A fresh crossfade from the preparation source, which jumps to 0.8.
    EXPECT_NEAR(prep->volume, Out(0), 1e-5);
    // The battle volume drops from Out(10), about 0.73, to 1/128: the new fade starts over instead
    // of going on from where the volume was.
    EXPECT_NEAR(battle->volume, In(0), 1e-5);
    Step(kFadeFrames + 1);
    // The cancelled one would have stopped the battle source.
    EXPECT_TRUE(battle->isPlaying());
    EXPECT_EQ(battle->volume, 1);
    EXPECT_FALSE(prep->isPlaying());
}

TEST_F(MusicTest, AWinLetsARunningFadeFinishWhenPreparationIsSilent) {
    Load();
    music->PlayRandomBattleTheme();
    Step(20);
    prep->Stop();  // the preparation is silent, its fade still runs
    music->PlayWinMusic();
    EXPECT_EQ(Starts("Win"), 1);
    Step(10);
    // 20 + 10 frames since the first request give Out(30) = 0.8 * (1 - 31/128), about 0.606.
    EXPECT_NEAR(prep->volume, Out(30), 1e-5);  // the first crossfade goes on
    Step(kFadeFrames);
    EXPECT_EQ(win->volume, 1);
    EXPECT_FALSE(battle->isPlaying());

    // With the preparation playing, the win replaces its fades.
    world().DestroyAllNow();
    Load();
    music->PlayRandomBattleTheme();
    Step(20);
    music->PlayPrepMusic();
    Step(5);
    music->PlayWinMusic();
    EXPECT_NEAR(prep->volume, Out(0), 1e-5);
    // Caught in the middle of its fade, at a value that is neither 0 nor 1, so a fade still
    // running would show within the three steps.
    const float battleVolume = battle->volume;
    Step(3);
    EXPECT_EQ(battle->volume, battleVolume);  // nobody fades it any more
}

TEST_F(MusicTest, AVolumeFadeIsLinearAndStopsAtZero) {
    Load();
    prep->volume = 0.5f;
    music->ToggleVolume(false);  // only the playing preparation source fades
    for (int k = 0; k < kFadeFrames; ++k) {
        // Scales from the volume the source has when asked, not from the crossfade's 0.8: half
        // way, at k = 63, it is 0.5 - 0.5 * 0.5 = 0.25.
        ASSERT_NEAR(prep->volume, 0.5f - 0.5f * In(k), 1e-5) << k;
        Step();
    }
    EXPECT_EQ(prep->volume, 0);
    EXPECT_FALSE(prep->isPlaying());
    EXPECT_EQ(battle->volume, 0);

    battle->clip = prep->clip;
    music->PlayBattleTheme();
    music->ToggleVolume(true);  // alongside the crossfade, which it does not stop
    Step(kFadeFrames + 1);
    EXPECT_TRUE(battle->isPlaying());
    EXPECT_EQ(battle->volume, 1);
}

TEST_F(MusicTest, WithMusicOffTheWinIsSilentAndTheDefeatPlaysMuted) {
    Load();
    AudioManager::Instance()->SetMusicState(false);
    music->PlayWinMusic();
    EXPECT_EQ(Starts("Win"), 0);
    EXPECT_FALSE(win->isPlaying());

    music->PlayRandomBattleTheme();
    music->PlayDefeatTheme();
    EXPECT_EQ(Starts("Defeat"), 1);
    const bh::AudioEvent* defeat = world().Service<bh::AudioService>().recorder().LastStart("Defeat");
    ASSERT_NE(defeat, nullptr);
    EXPECT_TRUE(defeat->oneShot);
    EXPECT_TRUE(defeat->mute);
    EXPECT_EQ(defeat->source, "BattleSource");
    EXPECT_EQ(battle->clip->name, "Defeat");
    // The clip is Defeat but the main voice is empty, since the sound runs as a one-shot on the
    // battle source; its start is recorded even though it is muted.
    EXPECT_FALSE(battle->mainVoice().has_value());
}

TEST_F(MusicTest, OneShotsGoToTheFirstPlayingSource) {
    Load();
    const std::shared_ptr<bh::AudioClip> clip = bh::AudioClip::Make("Voice", 1);
    struct Case {
        bool prepPlays, battlePlays, winPlays;
        const char* source;  // null: nothing heard
    };
    const Case cases[] = {
        {true, true, true, "PrepSource"},
        {false, true, true, "BattleSource"},
        {false, false, true, "WinSource"},
        {false, false, false, nullptr},
    };
    for (const Case& c : cases) {
        for (auto [source, plays] : {std::pair{prep, c.prepPlays}, {battle, c.battlePlays}, {win, c.winPlays}}) {
            if (!source->clip) source->clip = clip;
            if (plays)
                source->Play();
            else
                source->Stop();
        }
        // Counted after the sources are set up, because the battle source has been lent the Voice
        // clip and its own Play can also record a Voice start.
        const int before = Starts("Voice");
        music->PlayOneShot(clip);
        const bh::AudioEvent* last = world().Service<bh::AudioService>().recorder().LastStart("Voice");
        if (c.source) {
            ASSERT_EQ(Starts("Voice"), before + 1) << c.source;
            ASSERT_NE(last, nullptr);
            EXPECT_TRUE(last->oneShot);
            EXPECT_EQ(last->source, c.source);
        } else {
            EXPECT_EQ(Starts("Voice"), before);
        }
    }
}

TEST_F(MusicTest, WithoutASoundServiceTheSwitchIsIgnored) {
    std::string scene = kMusicScene;
    // The erased text includes the trailing comma, which keeps the rest valid JSON. Were the start
    // not found, erase would throw instead of leaving the manager in.
    scene.erase(scene.find(R"({"name": "Audio")"), std::string(R"({"name": "Audio", "components": [{"type": "AudioManager"}]},)").size());
    Load(scene);
    EXPECT_EQ(log().Count("trouble here"), 1);
    EXPECT_TRUE(prep->isPlaying());
    music->PlayRandomBattleTheme();
    Step(kFadeFrames + 1);
    EXPECT_EQ(battle->volume, 1);
}

TEST_F(MusicTest, MenuMusicStartsUnmutedUntilTheSwitchIsSet) {
    ASSERT_NE(LoadSceneJson(R"({"entities": [
      {"name": "Audio", "components": [{"type": "AudioManager"}]},
      {"name": "Menu", "components": [{"type": "AudioSource", "playOnAwake": false},
        {"type": "MainMenuMusic", "mainMenuMusicClips": ["@AudioClip/Menu_1"]}]},
      {"name": "Empty", "components": [{"type": "AudioSource", "playOnAwake": false}, {"type": "MainMenuMusic"}]}]})"),
              nullptr);
    AudioManager::Instance()->musicOn = false;  // a stored "off", not yet announced
    Step();
    AudioSource* menu = world().FindByName("Menu")->GetComponent<AudioSource>();
    EXPECT_EQ(menu->clip->name, "Menu_1");
    EXPECT_TRUE(menu->isPlaying());
    EXPECT_FALSE(menu->mute);
    EXPECT_EQ(world().FindByName("Empty")->GetComponent<AudioSource>()->clip, nullptr);

    AudioManager::Instance()->SetMusicState(false);
    EXPECT_TRUE(menu->mute);
    AudioManager::Instance()->SetMusicState(true);
    EXPECT_FALSE(menu->mute);

    world().Destroy(*world().FindByName("Menu"));
    Step();
    AudioManager::Instance()->SetMusicState(false);  // its listener left with it
    // The one remaining listener belongs to the Empty object, which subscribed even without clips.
    EXPECT_EQ(AudioManager::OnApplyMusicSettings.Count(), 1u);
}

}  // namespace
}  // namespace barnhold
