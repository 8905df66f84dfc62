/*
 * Plays sounds through an AudioManager in a small test scene and reads the start events back from
 * a recording backend: which clip started, on which source and how loud. Refused plays are checked
 * through the log and an unchanged start count. The manager is a single instance, so tests that
 * need another table or a scene switch first destroy the whole world and then build a new one.
 */
#include "audio/audio_manager.h"

#include "platform/audio/audio_service.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace barnhold {
namespace {

using bh::AudioClip;
using bh::AudioEventKind;
using bh::AudioSource;
using Clips = std::vector<std::shared_ptr<AudioClip>>;
using Names = std::vector<std::string>;

std::shared_ptr<AudioConfig> Table(std::vector<AudioData> sounds) {
    auto config = std::make_shared<AudioConfig>();
    config->Sounds = std::move(sounds);
    return config;
}

class AudioManagerTest : public ::testing::Test {
protected:
    AudioManagerTest() {
        // The three volumes differ, so the volume of a start event tells which entry it came from.
        config = Table({{click, 0.5f}, {grunt, 0.8f}, {thud, 1}});
        manager = &MakeManager("Audio", config);
        manager->playerAudioSourse = &player;
    }
    // These two notifications are static and outlive the manager. A test's handlers capture its
    // local variables by reference, so one left subscribed would write to a dead variable when a
    // later test raises the event.
    ~AudioManagerTest() override {
        AudioManager::OnApplySoundSettings.Clear();
        AudioManager::OnApplyMusicSettings.Clear();
    }

    // The entity is created inactive so that the table is in place before activation, when the
    // manager starts up. Adding the component to an active entity would start it without one.
    AudioManager& MakeManager(const std::string& name, std::shared_ptr<AudioConfig> table) {
        bh::Entity& e = f.Create(name, nullptr, false);
        AudioManager& m = e.AddComponent<AudioManager>();
        m.audioConfig = std::move(table);
        e.SetActive(true);
        return m;
    }
    bh::RecordingAudioBackend& rec() { return f.world().Service<bh::AudioService>().recorder(); }
    int Starts(std::string_view clip = {}) { return rec().Count(AudioEventKind::Start, clip); }
    // Needs at least one recorded start, since back() on an empty list is undefined.
    bh::AudioEvent LastStart() { return rec().Events(AudioEventKind::Start).back(); }

    // Must stay ahead of caller and player, whose initialisers create their entities through it.
    bh::test::SceneFixture f;
    std::shared_ptr<AudioClip> click = AudioClip::Make("SND_Button_1", 0.2f);
    std::shared_ptr<AudioClip> grunt = AudioClip::Make("SND_Pigs_1", 0.5f);
    std::shared_ptr<AudioClip> thud = AudioClip::Make("SND_Thud", 0.3f);
    std::shared_ptr<AudioConfig> config;
    AudioSource& caller = f.CreateWith<AudioSource>("Caller");
    AudioSource& player = f.CreateWith<AudioSource>("Player");
    // Tests that call DestroyAllNow no longer use this pointer, caller or player; they work with a
    // newly made manager.
    AudioManager* manager = nullptr;
};

TEST_F(AudioManagerTest, OnlyTheNamedSoundPlaysWithEffectsOff) {
    struct Case {
        const char* what;
        std::function<void(AudioManager&)> play;
        bool playsWhenOff;
    };
    // The three flags of PlaySoundExternal are random pitch, random clip and loop, in that order.
    const Case cases[] = {
        {"PlaySound(name)", [](AudioManager& m) { m.PlaySound("SND_Button_1"); }, true},
        {"PlaySound(clip)", [&](AudioManager& m) { m.PlaySound(click); }, true},
        {"external clips", [&](AudioManager& m) { m.PlaySoundExternal(&caller, true, true, false, Clips{thud}); }, false},
        {"external names", [&](AudioManager& m) { m.PlaySoundExternal(&caller, false, false, false, Names{"SND_Pigs_1"}); }, false},
        {"player names", [](AudioManager& m) { m.PlayClipAtPlayerSourse(Names{"SND_Thud"}); }, false},
        {"player clips", [&](AudioManager& m) { m.PlayClipAtPlayerSourse(Clips{grunt}); }, false},
        {"at a point", [&](AudioManager& m) { m.PlaySoundAtPoint(thud, bh::Vec3(1, 2, 3)); }, false},
    };
    for (bool on : {true, false}) {
        manager->soundsOn = on;
        for (const Case& c : cases) {
            int before = Starts();
            c.play(*manager);
            // The condition reads as (on || playsWhenOff) ? 1 : 0. With effects on each case adds
            // one start; with them off the two PlaySound forms still add one and the other five
            // add none.
            EXPECT_EQ(Starts() - before, on || c.playsWhenOff ? 1 : 0) << c.what << (on ? " on" : " off");
        }
    }
    EXPECT_FALSE(f.log().Contains(bh::LogLevel::Error, ""));
}

TEST_F(AudioManagerTest, EachPlayUsesItsSourceVolumeLoopAndPitch) {
    // 1.5 lies outside the random range of 0.92 to 1.1, so an unwanted draw would show.
    caller.pitch = 1.5f;
    manager->PlaySoundExternal(&caller, false, false, true, Names{"SND_Pigs_1"});
    EXPECT_EQ(LastStart().source, "Caller");
    EXPECT_TRUE(LastStart().oneShot);
    EXPECT_FLOAT_EQ(LastStart().volume, 0.8f);  // the entry's volume
    EXPECT_FLOAT_EQ(caller.pitch, 1.5f);        // untouched without random pitch
    EXPECT_TRUE(caller.loop);
    EXPECT_EQ(caller.clip, nullptr);             // the source's own clip is left alone

    // A clip passed directly skips the table: grunt has an entry at 0.8 but starts at 1. The false
    // loop flag must also undo the true that the call before left on the source.
    manager->PlaySoundExternal(&caller, false, false, false, Clips{grunt});
    EXPECT_FLOAT_EQ(LastStart().volume, 1.0f);  // clips play at volume 1
    EXPECT_FALSE(caller.loop);

    // A sound played by name uses the manager's own source, not the caller's or the player's.
    manager->PlaySound("SND_Button_1");
    EXPECT_EQ(LastStart().sourceId, manager->soundSource->sourceId());
    EXPECT_FLOAT_EQ(LastStart().volume, 0.5f);

    // Both values must be overwritten: the player path takes no flags, draws a pitch every time
    // and switches looping off.
    player.pitch = 5;
    player.loop = true;
    manager->PlayClipAtPlayerSourse(Names{"SND_Thud", "SND_Pigs_1"});
    EXPECT_EQ(LastStart().clip, "SND_Thud");  // names: always the first
    EXPECT_EQ(LastStart().source, "Player");
    EXPECT_GE(player.pitch, 0.92f);
    EXPECT_LE(player.pitch, 1.1f);
    EXPECT_FALSE(player.loop);

    // A point sound gets its own source at the given position, fully spatial, so neither caller
    // nor player is involved.
    manager->PlaySoundAtPoint(thud, bh::Vec3(1, 2, 3));
    EXPECT_EQ(LastStart().source, "One shot audio");
    EXPECT_EQ(LastStart().position, bh::Vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(LastStart().spatialBlend, 1.0f);
}

TEST_F(AudioManagerTest, ClipChoiceFollowsTheRandomFlagAndTheListLength) {
    bh::Random::Seed(7);
    std::set<std::string> random;
    // Without the random flag the first clip plays each time, and a list of one leaves no choice
    // even with it. If the three clips are equally likely, 40 draws miss one of them about 3 times
    // in ten million, so the set is expected to hold all three.
    for (int i = 0; i < 40; ++i) {
        manager->PlaySoundExternal(&caller, false, false, false, Clips{grunt, thud, click});
        EXPECT_EQ(LastStart().clip, "SND_Pigs_1");
        manager->PlaySoundExternal(&caller, false, true, false, Names{"SND_Thud"});
        EXPECT_EQ(LastStart().clip, "SND_Thud");
        manager->PlaySoundExternal(&caller, false, true, false, Clips{grunt, thud, click});
        random.insert(LastStart().clip);
    }
    EXPECT_EQ(random.size(), 3u);
}

TEST_F(AudioManagerTest, RandomPitchesAndClipsLeaveTheGamesRandomStreamAlone) {
    // Whether a sound plays depends on what played before; if its choices drew from the
    // game's stream, a level would play differently after another level.
    bh::Random::Seed(7);
    std::vector<int> game;
    for (int i = 0; i < 5; ++i) game.push_back(bh::Random::Range(0, 1000));
    // Seeding again rewinds the stream to where the first five numbers came from. The 20 plays
    // each choose a pitch and a clip, and a single draw taken from this stream would shift the
    // five numbers read afterwards.
    bh::Random::Seed(7);
    std::set<float> pitches;
    for (int i = 0; i < 20; ++i) {
        manager->PlaySoundExternal(&caller, true, true, false, Clips{grunt, thud, click});
        pitches.insert(caller.pitch);
    }
    std::vector<int> after;
    for (int i = 0; i < 5; ++i) after.push_back(bh::Random::Range(0, 1000));
    EXPECT_EQ(after, game);
    EXPECT_GT(pitches.size(), 1u) << "the pitch is still drawn";
}

TEST_F(AudioManagerTest, MissingNamesLogTheirErrorAndPlayNothing) {
    // Fixes the order of steps for a list of names: pitch first, then the lookup, then the loop
    // flag. The failed lookup returns in between, so the pitch moves away from 5 but the requested
    // looping is never set.
    caller.pitch = 5;
    manager->PlaySoundExternal(&caller, true, false, true, Names{"SND_Nope"});
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Error, "Sound without in config, clip name: SND_Nope"));
    EXPECT_GE(caller.pitch, 0.92f);  // the pitch was already changed
    EXPECT_LE(caller.pitch, 1.1f);
    EXPECT_FALSE(caller.loop);       // the loop flag was not reached

    manager->PlaySound("snd_button_1");  // names are case-sensitive
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Error, "There is no sound with name snd_button_1"));
    EXPECT_EQ(Starts(), 0);

    // Silent returns: an empty name, a null clip, missing sources and empty lists.
    f.log().Clear();
    manager->PlaySound("");
    manager->PlaySound(std::shared_ptr<AudioClip>());
    manager->PlaySoundExternal(nullptr, true, true, false, Names{"SND_Thud"});
    manager->PlaySoundExternal(&caller, true, true, false, Names{});
    manager->PlaySoundExternal(&caller, true, true, false, Clips{});
    // This empties only the manager's reference; the Player entity itself is still alive.
    manager->playerAudioSourse.Reset();
    manager->PlayClipAtPlayerSourse(Names{"SND_Thud"});
    EXPECT_EQ(Starts(), 0);
    EXPECT_TRUE(f.log().Entries().empty());
}

TEST_F(AudioManagerTest, GoneSourcesAreMissingSources) {
    // The manager's reference is not reset by hand here. It has to notice by itself that its
    // source was destroyed, once the step has let the destruction go through.
    f.world().Destroy(player.entity());
    f.Step();
    manager->PlayClipAtPlayerSourse(Names{"SND_Thud"});
    manager->PlayClipAtPlayerSourse(Clips{thud});
    EXPECT_EQ(Starts(), 0);
}

TEST_F(AudioManagerTest, ALaterEntryOfTheSameNameWins) {
    // Same name as click but another clip and volume. The sounds are keyed by clip name, so the
    // second entry replaces the first.
    auto louder = AudioClip::Make("SND_Button_1", 0.9f);
    // With the first manager still alive, a second one would not take over and its table would go
    // unused.
    f.world().DestroyAllNow();  // a fresh service for this table
    ASSERT_EQ(AudioManager::Instance(), nullptr);
    AudioManager& m = MakeManager("Audio2", Table({{click, 0.5f}, {louder, 0.25f}}));
    m.PlaySound("SND_Button_1");
    ASSERT_EQ(Starts(), 1);
    EXPECT_FLOAT_EQ(LastStart().volume, 0.25f);
    EXPECT_EQ(m.m_sounds.at("SND_Button_1").Clip(), louder);
}

TEST_F(AudioManagerTest, SwitchesRaiseTheirNotificationsInOrder) {
    std::vector<std::string> heard;
    manager->OnSoundEffectsStateChanged.Subscribe([&](bool s) { heard.push_back(s ? "fx on" : "fx off"); });
    manager->OnMusicStateChanged.Subscribe([&](bool s) { heard.push_back(s ? "music on" : "music off"); });
    AudioManager::OnApplySoundSettings.Subscribe([&] { heard.push_back("apply fx"); });
    AudioManager::OnApplyMusicSettings.Subscribe([&] { heard.push_back("apply music"); });

    // Each setter raises the manager's own event first and the static apply event after it.
    // ForceSetMusicState repeats the current music state without an apply event, so it gives
    // "music off" again, and "music on" once the field has been written directly.
    manager->SetSoundEffectsState(false);
    manager->SetMusicState(false);
    manager->ForceSetMusicState();
    manager->musicOn = true;  // the plain setter raises nothing
    manager->ForceSetMusicState();
    EXPECT_EQ(heard, (std::vector<std::string>{"fx off", "apply fx", "music off", "apply music", "music off",
                                               "music on"}));
    EXPECT_FALSE(manager->soundsOn);
}

TEST_F(AudioManagerTest, ALaterSceneKeepsTheFirstServiceAndItsTable) {
    bh::SceneManager& scenes = f.world().scenes();
    f.world().DestroyAllNow();
    scenes.SetBuildList({"First", "Second"});
    // Both scenes bring their own manager, but with different tables, so the sounds that can be
    // played later show whose table survived.
    scenes.SetSource([this](bh::World&, const std::string& scene) {
        if (scene == "First") MakeManager("Audio", config);
        else MakeManager("Audio", Table({{AudioClip::Make("SND_Other", 1), 1}}));
        return true;
    });
    ASSERT_TRUE(scenes.Start(0));
    AudioManager* first = AudioManager::Instance();
    ASSERT_NE(first, nullptr);
    // Effects off marks this instance: the flag must still be off after the second scene has
    // loaded.
    first->SetSoundEffectsState(false);
    ASSERT_TRUE(scenes.Load(1));
    f.Step(2);

    EXPECT_EQ(AudioManager::Instance(), first);
    EXPECT_EQ(f.world().FindAll<AudioManager>().size(), 1u);  // the second one is gone
    EXPECT_FALSE(first->soundsOn);
    // A sound played by name starts even with effects off, so this one is heard. SND_Other is only
    // in the second scene's table, and its error shows that the tables were not merged.
    first->PlaySound("SND_Button_1");
    first->PlaySound("SND_Other");
    EXPECT_EQ(Starts("SND_Button_1"), 1);
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Error, "There is no sound with name SND_Other"));

    // Destroying the surviving manager must also clear Instance(), or callers would be left with a
    // dangling pointer.
    f.world().Destroy(first->entity());
    f.Step();
    EXPECT_EQ(AudioManager::Instance(), nullptr);
}

TEST_F(AudioManagerTest, TheTableLoadsFromContent) {
    f.world().DestroyAllNow();
    // The second entry leaves out its volume and gets 1. The third has no clip, so it is skipped
    // with a warning that counts from zero, which leaves two sounds.
    auto r = f.AddAssets("Sounds.json", R"({"assets": [
        {"type": "AudioClip", "name": "SND_Chest_Open_1", "length": 0.4},
        {"type": "AudioClip", "name": "SND_Kills_Count_1", "length": 0.1},
        {"type": "AudioConfig", "name": "Table", "Sounds": [
            {"clip": "@AudioClip/SND_Chest_Open_1", "volume": 0.6},
            {"clip": "@AudioClip/SND_Kills_Count_1"},
            {"volume": 0.3}]}]})");
    ASSERT_TRUE(r.ok);
    ASSERT_NE(f.LoadSceneJson(R"({"entities": [{"name": "Audio",
        "components": [{"type": "AudioManager", "audioConfig": "@AudioConfig/Table"}]}]})"), nullptr);
    AudioManager* m = AudioManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_sounds.size(), 2u);
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Warning, "sound entry 2 has no clip"));
    m->PlayClipAtPlayerSourse(Names{"SND_Kills_Count_1"});  // no player source yet: silent
    m->PlaySound("SND_Chest_Open_1");
    EXPECT_FLOAT_EQ(LastStart().volume, 0.6f);
    EXPECT_FLOAT_EQ(m->m_sounds.at("SND_Kills_Count_1").Volume(), 1.0f);
    // The scene lists no AudioSource, so both were added by the manager to its own entity.
    EXPECT_EQ(m->GetComponents<AudioSource>().size(), 2u);
}

}  // namespace
}  // namespace barnhold
