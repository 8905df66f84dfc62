/*
 * Drives TimelinePlayer one simulated frame at a time and checks which signals fire, where the
 * playhead ends up and how playback stops. Timelines come from JSON assets, from fields set on the
 * player itself, or through a loaded scene. A probe component receives the signal operations,
 * records them as text in firing order, and can move or stop the player from inside a signal.
 * Unless a test sets its own frame time, one step is 1/64 s, so times such as 0.5 are exact in
 * binary and can be compared directly.
 */
#include "animation_fixture.h"

#include "platform/animation/timeline.h"

#include <string>
#include <vector>

namespace bh {
namespace test {

// The cutscene's receiver: its operations are what the tutorial binds its signals to.
class CutsceneProbe : public Component {
public:
    std::vector<std::string> calls;
    // Filled in by Cutscene(). A probe loaded from scene JSON keeps null here, so signals aimed at
    // such a probe must use AudioPlay and not the two Director operations, which dereference this
    // pointer.
    TimelinePlayer* player = nullptr;
    double jumpTo = 0;
    void DirectorJump() {
        calls.push_back("Jump");
        player->SetTime(jumpTo);
    }
    void AudioPlay(int id) { calls.push_back("Audio:" + std::to_string(id)); }
    void DirectorEnd() {
        calls.push_back("End");
        player->Stop();
    }
};

}  // namespace test

// The quoted type name is what scene JSON refers to, and the operation names are what the "op"
// strings in the timelines refer to. Renaming either side alone breaks the binding at run time,
// not at compile time.
BH_REGISTER_COMPONENT(test::CutsceneProbe, "AnimTestCutsceneProbe") {
    r.Op("DirectorJump", &test::CutsceneProbe::DirectorJump);
    r.Op("AudioPlay", &test::CutsceneProbe::AudioPlay);
    r.Op("DirectorEnd", &test::CutsceneProbe::DirectorEnd);
}

namespace {

using test::CutsceneProbe;
using Calls = std::vector<std::string>;

class TimelineTest : public test::AnimationFixture {
protected:
    std::shared_ptr<TimelineAsset> Asset(const std::string& json, const std::string& name) {
        // EXPECT is needed because gtest's ASSERT macros return without a value and do not compile
        // in a function that returns one. After a failed load the lookup below still runs.
        EXPECT_TRUE(fx.AddAssets(name + ".json", json).ok);
        return fx.assets().Get<TimelineAsset>("Timeline", name);
    }
    // A cutscene entity: the player and its receiver side by side.
    TimelinePlayer& Cutscene(const std::shared_ptr<TimelineAsset>& asset, CutsceneProbe*& probe) {
        Entity& e = fx.Create("Cutscene");
        auto& player = e.AddComponent<TimelinePlayer>();
        player.timeline = asset;
        // No receiver is set on the player, so timeline operations reach the probe because it sits
        // on the player's own entity.
        probe = &e.AddComponent<CutsceneProbe>();
        probe->player = &player;
        return player;
    }
};

TEST_F(TimelineTest, SettingTheTimeSkipsSignalsAndPlaybackFiresThem) {
    auto asset = Asset(R"({"type": "Timeline", "name": "Plain", "duration": 4, "signals": [
        {"time": 2, "op": "AudioPlay", "arg": 2}, {"time": 0, "op": "AudioPlay", "arg": 0},
        {"time": 1, "op": "AudioPlay", "arg": 1}, {"time": 3, "op": "AudioPlay", "arg": 3}]})",
                       "Plain");
    CutsceneProbe* probe = nullptr;
    TimelinePlayer& player = Cutscene(asset, probe);
    player.endMode = TimelineEndMode::Hold;
    player.Play();
    // The first frame runs from 0 to 1/64 s and includes its start, so the signal at exactly 0
    // fires.
    fx.Step();
    EXPECT_EQ(probe->calls, Calls{"Audio:0"});

    // Skips the signals at 1 and 2 without interrupting playback. Thirty-one frames then give 2.5
    // + 31/64 = 2.984375, one frame short of the signal at 3.
    player.SetTime(2.5);
    fx.Step(31);  // to 2.984375
    EXPECT_EQ(probe->calls, Calls{"Audio:0"});
    fx.Step();  // 3.0
    // The extra parentheses stop the macro from splitting the braced list at its comma.
    EXPECT_EQ(probe->calls, (Calls{"Audio:0", "Audio:3"}));

    // Back over a signal by setting the time: playback passes it again.
    player.SetTime(0.5);
    EXPECT_EQ(probe->calls.size(), 2u);
    // 0.5 + 32/64 = 1.0: a frame that lands exactly on a signal's time fires it.
    fx.Step(32);
    EXPECT_EQ(probe->calls, (Calls{"Audio:0", "Audio:3", "Audio:1"}));
    EXPECT_DOUBLE_EQ(player.time(), 1.0);
}

TEST_F(TimelineTest, SignalThatMovesOrStopsThePlayheadEndsThatFramesFiring) {
    auto asset = Asset(R"({"type": "Timeline", "name": "Intro", "duration": 5, "signals": [
        {"time": 1.4, "op": "DirectorJump"}, {"time": 1.45, "op": "AudioPlay", "arg": 9},
        {"time": 2, "op": "AudioPlay", "arg": 2}, {"time": 3, "op": "AudioPlay", "arg": 3},
        {"time": 3.5, "op": "DirectorEnd"}, {"time": 3.6, "op": "AudioPlay", "arg": 8}]})",
                       "Intro");
    CutsceneProbe* probe = nullptr;
    TimelinePlayer& player = Cutscene(asset, probe);
    // The target lies beyond the signal at 2, so the jump skips that one too.
    probe->jumpTo = 2.5;
    int stopped = 0;
    player.onStopped.Subscribe([&] { ++stopped; });
    fx.SetFrameTime(0.25f);  // 1.25 -> 1.5 passes both the jump and the signal after it
    player.Play();
    // The sixth frame ends at 1.5, but the jump at 1.4 puts the playhead at 2.5 and ends the
    // firing. If the frame went on with its old range, Audio:9 would follow.
    fx.Step(6);
    EXPECT_EQ(probe->calls, Calls{"Jump"});
    EXPECT_DOUBLE_EQ(player.time(), 2.5);
    fx.Step(2);  // 3.0
    fx.Step(2);  // 3.5: the end, and 3.6 never comes
    EXPECT_EQ(probe->calls, (Calls{"Jump", "Audio:3", "End"}));
    EXPECT_EQ(stopped, 1);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_DOUBLE_EQ(player.time(), 0.0);
    // Eight frames are 2 s, enough to reach the jump at 1.4 again if the player were still running
    // from 0.
    fx.Step(8);
    EXPECT_EQ(probe->calls.size(), 3u);
}

// Expected state after 2.5 s for one end mode. Loop passes 0.5 at 0.5, 1.5 and 2.5 s and the end
// at 1 and 2 s, hence 3 and 2; Hold and None pass each signal once.
struct EndCase {
    TimelineEndMode mode;
    bool playing;
    double time;
    int stopped;
    int midSignals;  // the signal at 0.5
    int endSignals;  // the signal at the end, 1.0
};

TEST_F(TimelineTest, EndModesHoldLoopOrStop) {
    // 2.5 s of a 1 s timeline.
    const EndCase cases[] = {
        {TimelineEndMode::Hold, true, 1.0, 0, 1, 1},
        {TimelineEndMode::Loop, true, 0.5, 0, 3, 2},
        {TimelineEndMode::None, false, 0.0, 1, 1, 1},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Entity& e = fx.Create("Player");
        auto& player = e.AddComponent<TimelinePlayer>();
        // With no timeline asset assigned, the length and the signals come from the player's own
        // fields.
        player.duration = 1;
        player.endMode = c.mode;
        int mid = 0, end = 0, stopped = 0;
        player.signals.resize(2);
        player.signals[0].time = 0.5;
        player.signals[0].event.AddListener([&] { ++mid; });
        player.signals[1].time = 1.0;
        player.signals[1].event.AddListener([&] { ++end; });
        player.onStopped.Subscribe([&] { ++stopped; });
        player.Play();
        fx.StepSeconds(2.5);
        EXPECT_EQ(player.isPlaying(), c.playing);
        EXPECT_DOUBLE_EQ(player.time(), c.time);
        EXPECT_EQ(stopped, c.stopped);
        EXPECT_EQ(mid, c.midSignals);
        EXPECT_EQ(end, c.endSignals);
        // The listeners refer to this iteration's counters, so the player has to be gone before
        // they leave scope.
        fx.world().Destroy(e);
        fx.Step();
    }
}

TEST_F(TimelineTest, PauseHoldsAndUnscaledTimeRunsAtTimeScaleZero) {
    Entity& e = fx.Create("Players");
    auto& scaled = e.AddComponent<TimelinePlayer>();
    auto& unscaled = e.AddComponent<TimelinePlayer>();
    for (TimelinePlayer* p : {&scaled, &unscaled}) {
        p->duration = 10;
        p->Play();
    }
    // Changed after Play() and still in force for the frames that follow: 32/64 gives 0.5 although
    // the world's time scale is 0.
    unscaled.timeMode = AnimatorTimeMode::Unscaled;
    fx.world().SetTimeScale(0);
    fx.Step(32);
    EXPECT_DOUBLE_EQ(scaled.time(), 0.0);
    EXPECT_DOUBLE_EQ(unscaled.time(), 0.5);

    unscaled.Pause();
    fx.Step(32);
    EXPECT_EQ(unscaled.state(), TimelineState::Paused);
    EXPECT_DOUBLE_EQ(unscaled.time(), 0.5);
    // Play() after Pause() resumes at 0.5 instead of restarting, so 32 more frames give 1.0.
    unscaled.Play();
    fx.Step(32);
    EXPECT_DOUBLE_EQ(unscaled.time(), 1.0);
}

TEST_F(TimelineTest, SceneAuthoredPlayerCallsItsReceiverAndItsOwnBindings) {
    Asset(R"({"type": "Timeline", "name": "Intro2", "duration": 1, "signals": [
        {"time": 0.25, "op": "AudioPlay", "arg": 4}, {"time": 0.75, "op": "Missing"}]})",
          "Intro2");
    ASSERT_TRUE(fx.LoadSceneJson(R"({"entities": [
        {"name": "Tutorial", "components": [{"type": "AnimTestCutsceneProbe"}]},
        {"name": "Director", "components": [{"type": "TimelinePlayer", "timeline": "@Timeline/Intro2",
          "receiver": "#/Tutorial", "endMode": "hold", "playOnEnable": true,
          "signals": [{"time": 0.5, "event": [{"target": "#/Tutorial/AnimTestCutsceneProbe", "op": "AudioPlay", "arg": 5}]}]}]}]})"));
    auto* probe = fx.world().FindFirst<CutsceneProbe>();
    ASSERT_TRUE(probe);
    // Nothing calls Play(); playOnEnable starts the player. The asset's signal at 0.25 goes
    // through the receiver, the player's own at 0.5 through its event target, and the one at 0.75
    // names an operation the probe lacks.
    fx.Step(64);
    EXPECT_EQ(probe->calls, (Calls{"Audio:4", "Audio:5"}));
    EXPECT_EQ(fx.log().Count(LogLevel::Warning, "\"Missing\""), 1);
    EXPECT_TRUE(fx.world().FindFirst<TimelinePlayer>()->isPlaying());
}

TEST_F(TimelineTest, BadTimesAreClampedWithAWarning) {
    auto asset = Asset(R"({"type": "Timeline", "name": "Odd", "duration": 2, "signals": [
        {"time": 5, "op": "AudioPlay", "arg": 1}, {"time": -1, "op": "AudioPlay", "arg": 0}, {"op": ""}]})",
                       "Odd");
    ASSERT_TRUE(asset);
    ASSERT_EQ(asset->signals.size(), 2u);
    // -1 is raised to 0 and 5 is lowered to the duration, 2. The kept signals are in time order,
    // so the entry written second comes first.
    EXPECT_DOUBLE_EQ(asset->signals[0].time, 0.0);
    EXPECT_DOUBLE_EQ(asset->signals[1].time, 2.0);
    EXPECT_TRUE(fx.log().Contains(LogLevel::Warning, "time outside the timeline"));

    CutsceneProbe* probe = nullptr;
    TimelinePlayer& player = Cutscene(asset, probe);
    player.SetTime(-3);
    EXPECT_DOUBLE_EQ(player.time(), 0.0);
    // NaN compares false with everything, so a plain range check can let it through; the playhead
    // must still read 0.
    player.SetTime(std::nan(""));
    EXPECT_DOUBLE_EQ(player.time(), 0.0);
    player.SetTime(9);
    EXPECT_DOUBLE_EQ(player.time(), 2.0);
    // The playhead was set onto both signal times, 0 and 2, and neither fired.
    EXPECT_TRUE(probe->calls.empty());
}

}  // namespace
}  // namespace bh
