/*
 * Checks that the settings panel, its stored keys, the audio manager and the muted sources agree
 * with each other. When a scene starts, the panel reads three keys, sets its toggles, writes the
 * values back and passes sound and music on to the manager, which the sources follow. Tests then
 * flip toggles and look at both ends: the in-memory store and the mute flags. The store has to be
 * current before a scene loads and until the world is emptied.
 */
#include "audio/sound_settings.h"

#include "audio/audio_manager.h"
#include "audio/music.h"
#include "platform/audio/audio_source.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace barnhold {
namespace {

using bh::AudioSource;
using bh::SettingsStore;
using bh::UiToggle;

// Handles start at x = 0 and y = 7, so a finished slide shows in x while y proves that the other
// axis is left alone.
const char* kPanelScene = R"({"entities": [
  {"name": "Audio", "components": [{"type": "AudioManager"}]},
  {"name": "Music", "components": [{"type": "BackgroundMusic", "PrepStageMusic": "#/Music/Prep",
     "BattleMusicSource": "#/Music/Battle", "WinMusicSource": "#/Music/Win"}],
   "children": [
    {"name": "Prep", "components": [{"type": "AudioSource", "clip": "@AudioClip/Tune", "loop": true}]},
    {"name": "Battle", "components": [{"type": "AudioSource", "playOnAwake": false}]},
    {"name": "Win", "components": [{"type": "AudioSource", "playOnAwake": false}]}]},
  {"name": "Fx", "components": [{"type": "AudioSource", "playOnAwake": false}, {"type": "ApplySettingsToSourse"}]},
  {"name": "Panel", "components": [{"type": "AudioSettings", "soundsToggle": "#/Panel/Sounds",
     "musicToggle": "#/Panel/Music", "vibroToggle": "#/Panel/Vibro", "barOnSprite": "Bar_On", "barOffSprite": "Bar_Off"}],
   "children": [
    {"name": "Sounds", "components": [{"type": "UiToggle"}, {"type": "UiImage"}],
     "children": [{"name": "Handle", "components": [{"type": "UiRect", "anchoredPosition": [0, 7]}]}]},
    {"name": "Music", "components": [{"type": "UiToggle"}, {"type": "UiImage"}],
     "children": [{"name": "Handle", "components": [{"type": "UiRect", "anchoredPosition": [0, 7]}]}]},
    {"name": "Vibro", "components": [{"type": "UiToggle"}, {"type": "UiImage"}],
     "children": [{"name": "Handle", "components": [{"type": "UiRect", "anchoredPosition": [0, 7]}]}]}]}
]})";

// Both arrays share the index that the helpers below take: 1 is fxMusicState and the Music toggle.
const char* kKeys[] = {"fxSoundState", "fxMusicState", "vibroState"};
const char* kToggles[] = {"Sounds", "Music", "Vibro"};

class SoundSettingsTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    SoundSettingsTest() {
        SettingsStore::SetCurrent(&store);
        EXPECT_TRUE(AddAssets("tune.json", R"({"type": "AudioClip", "name": "Tune", "length": 10})").ok);
    }
    // The scene goes first, while the store is still current and alive; `store` is a member and
    // dies before the base fixture that holds the world.
    ~SoundSettingsTest() override {
        world().DestroyAllNow();
        SettingsStore::SetCurrent(nullptr);
        AudioManager::OnApplySoundSettings.Clear();
        AudioManager::OnApplyMusicSettings.Clear();
    }
    void Load(std::string scene = kPanelScene) {
        ASSERT_NE(LoadSceneJson(scene), nullptr);
        Step();
    }
    // Looks the toggle up by path on each call, so it stays right after a reload, but a panel
    // scene must be loaded first.
    UiToggle& Toggle(int i) { return *world().FindByName(std::string("Panel/") + kToggles[i])->GetComponent<UiToggle>(); }
    std::string Sprite(int i) { return Toggle(i).GetComponent<bh::UiImage>()->sprite; }
    bh::Vec2 Knob(int i) { return Toggle(i).transform().Find("Handle")->entity().GetComponent<bh::UiRect>()->anchoredPosition; }
    AudioSource& Source(const char* path) { return *world().FindByName(path)->GetComponent<AudioSource>(); }

    SettingsStore store;  // in memory
};

TEST_F(SoundSettingsTest, AStoredValueIsOnOnlyWhenMissingOrOne) {
    struct Case {
        const char* what;
        std::optional<int> stored;
        bool on;
    };
    const Case cases[] = {{"missing", std::nullopt, true}, {"1", 1, true}, {"0", 0, false}, {"2", 2, false}, {"-1", -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty world, empty events and an empty store, so nothing from
        // the previous value can leak into the next.
        world().DestroyAllNow();
        AudioManager::OnApplySoundSettings.Clear();
        AudioManager::OnApplyMusicSettings.Clear();
        store.DeleteAll();
        if (c.stored)
            for (const char* key : kKeys) store.SetInt(key, *c.stored);
        Load();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Toggle(i).isOn(), c.on) << kKeys[i];
            // The fallback -7 cannot be mistaken for a stored 0 or 1, so a missing key fails too.
            // A stored 2 is read as off and rewritten as 0.
            EXPECT_EQ(store.GetInt(kKeys[i], -7), c.on ? 1 : 0) << kKeys[i];  // written back
            EXPECT_EQ(Sprite(i), c.on ? "Bar_On" : "Bar_Off");
        }
        AudioManager* audio = AudioManager::Instance();
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->soundsOn, c.on);
        EXPECT_EQ(audio->musicOn, c.on);
        // A stored "off" for music mutes the level music as soon as the panel starts.
        EXPECT_EQ(Source("Music/Prep").mute, !c.on);
        EXPECT_EQ(Source("Music/Battle").mute, !c.on);
        EXPECT_FALSE(Source("Music/Win").mute);
        EXPECT_EQ(Source("Fx").mute, !c.on);
        EXPECT_FALSE(store.IsDirty());  // saved at once
    }
}

TEST_F(SoundSettingsTest, TheKnobSlidesOnRealTime) {
    store.SetInt("fxMusicState", 0);
    Load();
    world().SetTimeScale(0);  // the panel is used while the game is paused
    // Short enough to catch the knob between 0 and its off position at -62; the further 0.2 s
    // bring it to rest.
    StepSeconds(0.125);
    const float halfway = Knob(1).x;
    EXPECT_LT(halfway, 0);
    EXPECT_GT(halfway, -62);
    StepSeconds(0.2);
    EXPECT_EQ(Knob(0), bh::Vec2(43, 7));
    EXPECT_EQ(Knob(1), bh::Vec2(-62, 7));
    Toggle(1).SetIsOn(true);
    StepSeconds(0.3);
    EXPECT_EQ(Knob(1), bh::Vec2(43, 7));
    EXPECT_EQ(Sprite(1), "Bar_On");
}

TEST_F(SoundSettingsTest, EachToggleAppliesAndSavesOnlyItsOwnSwitch) {
    Load();
    AudioManager& audio = *AudioManager::Instance();
    AudioSource& fx = Source("Fx");

    Toggle(0).SetIsOn(false);
    EXPECT_FALSE(audio.soundsOn);
    EXPECT_TRUE(fx.mute);
    EXPECT_EQ(store.GetInt("fxSoundState"), 0);
    EXPECT_TRUE(audio.musicOn);
    // A source that is enabled later follows the switch when enabled.
    bh::Entity& later = Create("Later", nullptr, false);
    later.AddComponent<AudioSource>().playOnAwake = false;
    later.AddComponent<ApplySettingsToSourse>();
    later.SetActive(true);
    // No step has run since SetActive, so the mute was applied during activation.
    EXPECT_TRUE(later.GetComponent<AudioSource>()->mute);

    Toggle(1).SetIsOn(false);
    EXPECT_FALSE(audio.musicOn);
    EXPECT_TRUE(Source("Music/Prep").mute);
    EXPECT_EQ(store.GetInt("fxMusicState"), 0);

    Toggle(2).SetIsOn(false);
    EXPECT_EQ(store.GetInt("vibroState"), 0);
    EXPECT_EQ(Sprite(2), "Bar_Off");
    EXPECT_FALSE(store.IsDirty());
    // Flipping the vibration toggle leaves the other two switches as they were.
    EXPECT_FALSE(audio.soundsOn);
    EXPECT_FALSE(audio.musicOn);

    Toggle(0).SetIsOn(true);
    EXPECT_FALSE(fx.mute);
    EXPECT_FALSE(later.GetComponent<AudioSource>()->mute);

    // Once the panel is gone its handlers are gone with it.
    world().Destroy(*world().FindByName("Panel/Music")->transform().parent()->entity().GetComponent<AudioSettings>());
    // Only the panel's AudioSettings component is destroyed, so the toggle still exists and can
    // change; the key and the switch keep their earlier off.
    Step();
    Toggle(1).SetIsOn(true);
    EXPECT_EQ(store.GetInt("fxMusicState"), 0);
    EXPECT_FALSE(audio.musicOn);
}

TEST_F(SoundSettingsTest, WithoutASoundServiceTheKeysAreStillStored) {
    std::string scene = kPanelScene;
    const std::string audio = R"({"name": "Audio", "components": [{"type": "AudioManager"}]},)";
    scene.erase(scene.find(audio), audio.size());
    Load(scene);
    // With no stored keys the panel falls back to on and writes 1, whether or not there is a
    // manager to tell.
    for (const char* key : kKeys) EXPECT_EQ(store.GetInt(key, -7), 1) << key;
    EXPECT_EQ(log().Count(bh::LogLevel::Warning, "no sound service"), 1);
    Toggle(0).SetIsOn(false);
    EXPECT_EQ(store.GetInt("fxSoundState", -7), 0);
    EXPECT_FALSE(Source("Fx").mute);  // nothing to follow
}

}  // namespace
}  // namespace barnhold
