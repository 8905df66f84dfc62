/*
 * Checks playback through the events that a recording backend keeps, so no sound has to be heard.
 * Tests start clips on sources in a fixture world, step it in frames of 1/64 s, and compare the
 * state of the source with the recorded starts, stops, pauses and resumes. The 0.5 s clip lasts 32
 * frames at normal pitch, and many checks step 31 frames and then one more to pin down the exact
 * frame on which it ends. GoogleTest builds a new fixture for each test, so events do not carry
 * over.
 */
#include "platform/audio/audio_service.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace bh {
namespace {

using Kind = AudioEventKind;

class AudioTest : public ::testing::Test {
protected:
    test::SceneFixture fx;
    std::shared_ptr<AudioClip> shot = AudioClip::Make("SND_Shot", 0.5f);
    std::shared_ptr<AudioClip> music = AudioClip::Make("Music", 4.0f);

    AudioService& audio() { return fx.world().Service<AudioService>(); }
    RecordingAudioBackend& rec() { return audio().recorder(); }
    // Makes a new entity on each call, even when the name repeats, and leaves the clip unset.
    AudioSource& Source(const std::string& name = "Speaker") {
        auto& s = fx.Create(name).AddComponent<AudioSource>();
        return s;
    }
};

// The frame count is 0.5 s divided by the size of the pitch, times 64: pitch 2 gives 0.25 s or 16
// frames, pitch 0.5 gives 1 s or 64 frames. The sign makes no difference to the length.
struct PitchCase {
    float pitch;
    int framesToEnd;  // at 1/64 s, for a 0.5 s clip
};

TEST_F(AudioTest, PlayLastsClipLengthOverPitchOnRealTimeEvenAtTimeScaleZero) {
    // Scaled time stands still from here on, so a voice timed by it would not reach its end.
    fx.world().SetTimeScale(0);
    for (PitchCase c : {PitchCase{1, 32}, PitchCase{2, 16}, PitchCase{-2, 16}, PitchCase{0.5f, 64}}) {
        SCOPED_TRACE(c.pitch);
        AudioSource& s = Source();
        s.clip = shot;
        s.pitch = c.pitch;
        s.Play();
        const double started = audio().now();
        // Stops one frame short of the end. At pitch 2 that is 15 frames, and the clip position is
        // 15/64 * 2 = 0.46875 s, still inside the 0.5 s clip.
        fx.Step(c.framesToEnd - 1);
        EXPECT_TRUE(s.isPlaying());
        EXPECT_NEAR(s.time(), (c.framesToEnd - 1) / 64.0 * std::abs(c.pitch), 1e-6);
        fx.Step();
        EXPECT_FALSE(s.isPlaying());
        const AudioEvent& stop = rec().events().back();
        EXPECT_EQ(stop.kind, Kind::Stop);
        // Tells a voice that ran out from one that was cut off by a call to Stop.
        EXPECT_TRUE(stop.ended);
        EXPECT_DOUBLE_EQ(stop.time - started, c.framesToEnd / 64.0);
    }
}

TEST_F(AudioTest, OneShotsOverlapThePlayAndStopEndsThemAll) {
    AudioSource& s = Source();
    s.clip = music;
    // With the source looping, the check on the recorded starts shows that a one-shot does not
    // take over the loop.
    s.loop = true;
    s.Play();
    fx.Step(8);
    s.PlayOneShot(shot, 0.5f);
    fx.Step(8);
    s.PlayOneShot(shot);
    EXPECT_EQ(s.oneShots().size(), 2u);
    EXPECT_EQ(s.mainVoice()->clip, music);  // the source's own clip is untouched
    ASSERT_EQ(rec().Count(Kind::Start), 3);
    EXPECT_FLOAT_EQ(rec().Events(Kind::Start, "SND_Shot")[0].volume, 0.5f);
    EXPECT_TRUE(rec().Events(Kind::Start, "SND_Shot")[0].oneShot);
    EXPECT_FALSE(rec().Events(Kind::Start, "SND_Shot")[0].loop);

    // Playing again restarts the clip only.
    s.Play();
    // Restarting cuts off the running music voice, which records a stop of its own before the new
    // start.
    EXPECT_EQ(rec().Count(Kind::Stop, "Music"), 1);
    EXPECT_EQ(s.oneShots().size(), 2u);

    s.Stop();
    EXPECT_FALSE(s.isPlaying());
    // One stop comes from the restart of the music; the other three are the new music voice and
    // the two one-shots.
    EXPECT_EQ(rec().Count(Kind::Stop), 4);
    // The first one-shot has played just 8 of its 32 frames, so every voice here was cut short.
    for (const AudioEvent& e : rec().Events(Kind::Stop)) EXPECT_FALSE(e.ended);
}

TEST_F(AudioTest, IsPlayingWhileOnlyAOneShotPlays) {
    AudioSource& s = Source();
    s.PlayOneShot(shot);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_FLOAT_EQ(s.time(), 0.0f);  // no main clip
    fx.Step(31);
    EXPECT_TRUE(s.isPlaying());
    fx.Step();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(audio().playingSourceCount(), 0u);
}

TEST_F(AudioTest, MuteAndPitchOfTheSourceApplyToItsOneShots) {
    AudioSource& s = Source();
    s.mute = true;
    s.PlayOneShot(shot);
    ASSERT_TRUE(rec().LastStart());
    EXPECT_TRUE(rec().LastStart()->mute);
    // A muted sound still starts and is recorded as muted; the silence shows in its effective
    // volume.
    EXPECT_FLOAT_EQ(s.EffectiveVolume(s.oneShots()[0]), 0.0f);

    // A random pitch set for one sound stays for every later one-shot.
    s.mute = false;
    s.pitch = 1.1f;
    s.PlayOneShot(shot);
    fx.Step(4);
    s.PlayOneShot(shot);
    const std::vector<AudioEvent> starts = rec().Events(Kind::Start);
    // Index 0 is the muted one-shot from above, so the two at pitch 1.1 are at 1 and 2.
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_FLOAT_EQ(starts[1].pitch, 1.1f);
    EXPECT_FLOAT_EQ(starts[2].pitch, 1.1f);
    EXPECT_FALSE(starts[2].mute);
}

TEST_F(AudioTest, ClipAtAWorldPositionPlaysOnATemporarySourceThatGoesWhenItEnds) {
    // Both the clip and the removal of its temporary entity have to go by real time, or the entity
    // would stay while the game is paused.
    fx.world().SetTimeScale(0);
    AudioSource* s = PlayClipAtPosition(shot, Vec3(1, 2, 3), 0.7f);
    ASSERT_TRUE(s);
    const AudioEvent* start = rec().LastStart("SND_Shot");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->source, "One shot audio");
    EXPECT_EQ(start->position, Vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(start->spatialBlend, 1.0f);
    EXPECT_FLOAT_EQ(start->volume, 0.7f);
    EXPECT_EQ(start->sourceId, s->sourceId());
    fx.Step(31);
    EXPECT_TRUE(fx.world().FindByName("One shot audio"));
    fx.Step();
    EXPECT_FALSE(fx.world().FindByName("One shot audio"));
    // Removing the temporary entity adds no second stop for a voice that has already ended.
    EXPECT_EQ(rec().Count(Kind::Stop, "SND_Shot"), 1);

    EXPECT_EQ(PlayClipAtPosition(nullptr, Vec3(0, 0, 0)), nullptr);
    EXPECT_TRUE(fx.log().Contains(LogLevel::Warning, "without a clip"));
}

TEST_F(AudioTest, SourcesFromDataPlayOnEnableAndStopWhenDisabled) {
    ASSERT_TRUE(fx.AddAssets("sounds.json", R"({"assets": [
        {"type": "AudioClip", "name": "SND_Alarm", "length": 2},
        {"type": "AudioClip", "name": "SND_Button_1", "length": 0.3}]})").ok);
    // A file may hold one asset directly instead of an "assets" list. Without a "name" the asset
    // is called after the file, here SND_Unnamed.
    ASSERT_TRUE(fx.AddAssets("SND_Unnamed.json", R"({"type": "AudioClip", "length": 1})").ok);
    Entity* root = fx.LoadSceneJson(R"({"entities": [
        {"name": "Alarm", "position": [4, 0, 0], "components": [{"type": "AudioSource", "clip": "@AudioClip/SND_Alarm",
          "loop": true, "volume": 0.25, "spatialBlend": 1}]},
        {"name": "Quiet", "components": [{"type": "AudioSource", "clip": "@AudioClip/SND_Unnamed", "playOnAwake": false}]}]})");
    ASSERT_TRUE(root);
    auto* alarm = root->GetComponent<AudioSource>();
    // Already playing before the first step: the data leaves out "playOnAwake", and enabling the
    // source during the load starts it.
    EXPECT_TRUE(alarm->isPlaying());
    const AudioEvent* start = rec().LastStart("SND_Alarm");
    ASSERT_TRUE(start);
    EXPECT_EQ(start->source, "Alarm");
    EXPECT_FLOAT_EQ(start->volume, 0.25f);
    EXPECT_TRUE(start->loop);
    EXPECT_EQ(start->position, Vec3(4, 0, 0));

    auto* quiet = fx.world().FindByName("Quiet")->GetComponent<AudioSource>();
    EXPECT_FALSE(quiet->isPlaying());
    quiet->Play();
    EXPECT_TRUE(rec().LastStart("SND_Unnamed"));  // named by its file

    fx.StepSeconds(5);
    EXPECT_TRUE(alarm->isPlaying());  // looping
    // Five seconds into a looping clip of two seconds is two full rounds plus one second.
    EXPECT_NEAR(alarm->time(), 1.0f, 1e-5f);
    root->SetActive(false);
    // The two times the loop wrapped round recorded no stop; this one comes from disabling.
    EXPECT_EQ(rec().Count(Kind::Stop, "SND_Alarm"), 1);
    EXPECT_EQ(audio().playingSourceCount(), 0u);
    root->SetActive(true);  // enabled again: plays again
    EXPECT_EQ(rec().Count(Kind::Start, "SND_Alarm"), 2);
}

TEST_F(AudioTest, PauseAndListenerPauseHoldPlayback) {
    AudioSource& s = Source();
    AudioSource& ui = Source("UI");
    ui.ignoreListenerPause = true;
    for (AudioSource* src : {&s, &ui}) {
        src->clip = shot;
        src->Play();
    }
    fx.Step(8);
    s.Pause();
    EXPECT_FALSE(s.isPlaying());
    fx.Step(64);
    // Held at 8/64 s, the position at the pause, however many frames pass.
    EXPECT_FLOAT_EQ(s.time(), 0.125f);
    s.Resume();
    EXPECT_EQ(rec().Count(Kind::Pause), 1);
    EXPECT_EQ(rec().Count(Kind::Resume), 1);

    audio().SetListenerPaused(true);
    // The first play of this source ran out during the 72 frames so far. It can be started anew
    // while the listener is paused because it ignores that pause.
    ui.Play();
    fx.Step(8);
    // A source held by the listener still counts as playing, whereas one paused by its own Pause
    // does not.
    EXPECT_TRUE(s.isPlaying());
    EXPECT_FLOAT_EQ(s.time(), 0.125f);
    EXPECT_FLOAT_EQ(ui.time(), 0.125f);
    audio().SetListenerPaused(false);
    // Eight of the 32 frames were played before the pauses, so 24 remain: 23 here and the last one
    // below.
    fx.Step(23);
    EXPECT_TRUE(s.isPlaying());
    fx.Step();
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(AudioTest, RefusedPlaysWarnAndRecordNothing) {
    Entity& off = fx.Create("Off", nullptr, false);
    auto& inactive = off.AddComponent<AudioSource>();
    inactive.clip = shot;
    inactive.Play();
    inactive.PlayOneShot(shot);
    AudioSource& s = Source();
    s.PlayOneShot(nullptr);
    s.Play();  // no clip
    // The repeated call is refused as well, but the missing clip is reported just once, as the
    // count below expects.
    s.Play();
    EXPECT_EQ(rec().events().size(), 0u);
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "disabled or inactive"), 2);
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "no clip"), 1);
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "without a clip"), 1);
}

TEST_F(AudioTest, RecorderKeepsTheNewestEventsUpToItsLimit) {
    rec().SetLimit(3);
    AudioSource& s = Source();
    // Five clips, C0 to C4, go into room for three events; the oldest two are dropped, which
    // leaves C2 to C4 in order.
    for (int i = 0; i < 5; ++i) s.PlayOneShot(AudioClip::Make("C" + std::to_string(i), 1));
    ASSERT_EQ(rec().events().size(), 3u);
    EXPECT_EQ(rec().events().front().clip, "C2");
    EXPECT_EQ(rec().events().back().clip, "C4");
}

}  // namespace
}  // namespace bh
