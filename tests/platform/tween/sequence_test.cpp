#include "platform/tween/tween.h"

#include "support/test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bh {
namespace {

class SequenceTest : public ::testing::Test {
protected:
    test::TestWorld tw;
    TweenService& tweens = tw.world().Service<TweenService>();
    Entity& box = tw.Create("Box");
    Transform& t = box.transform();
    std::vector<std::string> log;

    std::function<void()> Note(std::string what) {
        return [this, what] { log.push_back(what); };
    }
    Tween Value(float& v, float to, float duration) {
        return tweens.FloatTo([&v] { return v; }, [&v](float x) { v = x; }, to, duration).WithEase(Ease::Linear);
    }
};

TEST_F(SequenceTest, StepsAndCallbacksRunInTimelineOrder) {
    Sequence s = tweens.NewSequence();
    s.Then(tweens.ScaleTo(t, 2, 0.25f).WithEase(Ease::Linear).WhenDone(Note("grown")))
        .ThenCall(Note("middle"))
        .Then(tweens.ScaleTo(t, 1, 0.25f).WithEase(Ease::Linear).WhenStarted(Note("shrinking")).WhenDone(Note("shrunk")))
        .With(tweens.MoveTo(t, Vec3(1, 0, 0), 0.125f).WhenDone(Note("moved")))
        .CallAt(0.1f, Note("early"))
        .ThenWait(0.25f)
        .ThenCall(Note("end"))
        .WhenDone(Note("done"));
    EXPECT_DOUBLE_EQ(s.LoopLength(), 0.75);
    EXPECT_EQ(tweens.ActiveCount(), 1);

    tw.Step(16);
    EXPECT_EQ(log, (std::vector<std::string>{"early", "grown", "middle", "shrinking"}));
    EXPECT_FLOAT_EQ(t.localScale().x, 2);
    tw.Step(8);
    EXPECT_FLOAT_EQ(t.localScale().x, 1.5f);
    EXPECT_EQ(t.position(), Vec3(1, 0, 0));
    tw.Step(8);
    tw.Step(15);
    EXPECT_EQ(log.back(), "shrunk");
    EXPECT_TRUE(s.IsAlive());
    tw.Step(1);
    EXPECT_EQ(log, (std::vector<std::string>{"early", "grown", "middle", "shrinking", "moved", "shrunk", "end",
                                             "done"}));
    EXPECT_FALSE(s.IsAlive());
}

TEST_F(SequenceTest, AStepsDelayCountsInsideTheSequenceAndOvershootCarriesOver) {
    float a = 0, b = 0;
    Sequence s = tweens.NewSequence().WithDelay(0.25f);
    s.Then(Value(a, 1, 0.25f)).Then(Value(b, 1, 0.25f).WithDelay(0.25f));
    EXPECT_DOUBLE_EQ(s.LoopLength(), 0.75);
    tw.StepSeconds(0.25);
    EXPECT_EQ(a, 0);
    // Long frames: each one's time goes wholly into the sequence's clock.
    tw.SetFrameTime(0.1875f);
    tw.Step(2);  // 0.375 s into it: a done, b still in its own delay
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    tw.Step(1);  // 0.5625: b is 0.0625 s in
    EXPECT_FLOAT_EQ(b, 0.25f);
}

TEST_F(SequenceTest, RepeatLoopsReplayEveryStepFromItsStart) {
    float v = 0;
    int calls = 0, loops = 0, done = 0;
    Sequence s = tweens.NewSequence();
    s.Then(Value(v, 1, 0.25f))
        .ThenCall([&] { ++calls; })
        .WithLoops(3)
        .WhenLooped([&] { ++loops; })
        .WhenDone([&] { ++done; });
    tw.Step(24);  // 0.375: half of the second loop, started again from 0
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_EQ(calls, 1);
    tw.Step(24);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(loops, 2);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(v, 1);
}

TEST_F(SequenceTest, PingPongPlaysBackwardsWithoutCallbacks) {
    float a = 0, b = 0;
    int calls = 0;
    Sequence s = tweens.NewSequence();
    s.Then(Value(a, 1, 0.25f)).ThenCall([&] { ++calls; }).Then(Value(b, 2, 0.25f)).WithLoops(4, LoopMode::PingPong);
    tw.Step(40);  // 0.625: going back, halfway back through b
    EXPECT_FLOAT_EQ(b, 1.0f);
    EXPECT_EQ(a, 1);
    tw.Step(16);  // 0.875: back in a
    EXPECT_EQ(b, 0);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_EQ(calls, 1);
    tw.Step(40);  // 1.5: the third loop played forwards, past the call
    EXPECT_EQ(calls, 2);
    tw.Step(32);  // the end of the fourth loop is the start
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(s.IsAlive());
}

// The hit bounce: a scale up and down held as a sequence, stopped by the transform's kill.
TEST_F(SequenceTest, KillingAStepsTargetKillsTheWholeSequence) {
    int completes = 0, kills = 0;
    Sequence bounce = tweens.NewSequence();
    bounce.Then(tweens.ScaleTo(t, 1.15f, 0.1f))
        .Then(tweens.ScaleTo(t, 1, 0.1f).WithEase(Ease::InQuad).WhenDone([&] { ++completes; }))
        .WhenDone([&] { ++completes; })
        .WhenKilled([&] { ++kills; });
    tw.Step(3);
    const Vec3 held = t.localScale();
    EXPECT_GT(held.x, 1);
    EXPECT_EQ(tweens.KillTweensOf(t), 1);
    tw.Step(30);
    EXPECT_EQ(t.localScale(), held);
    EXPECT_EQ(completes, 0);
    EXPECT_EQ(kills, 1);
    EXPECT_FALSE(bounce.IsAlive());
}

// A panel's delayed scale step is held by its transform so a later call can stop it,
// even before its delay has run out.
TEST_F(SequenceTest, ADelayedStepKeyedByATransformDiesBeforeItRuns) {
    bool ran = false;
    tweens.CallAfter(0.5f, [&] { ran = true; }).WithTarget(&t);
    tw.Step(16);
    EXPECT_TRUE(tweens.HasTweens(&t));
    tweens.KillTweensOf(t);
    tw.Step(64);
    EXPECT_FALSE(ran);
}

TEST_F(SequenceTest, AStepWhoseTargetDiesIsDroppedAndTheRestGoesOn) {
    Entity& doomed = tw.Create("Doomed");
    float v = 0;
    bool end = false;
    Sequence s = tweens.NewSequence();
    s.Then(tweens.MoveTo(doomed.transform(), Vec3(1, 0, 0), 0.5f)).With(Value(v, 1, 0.5f)).ThenCall([&] {
        end = true;
    });
    tw.Step(4);
    tw.world().Destroy(doomed);
    tw.Step(40);
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(end);
}

TEST_F(SequenceTest, StepsThatCannotJoinAreRefusedWithAWarning) {
    float v = 0;
    Tween running = Value(v, 1, 1);
    tw.Step(1);
    Sequence s = tweens.NewSequence();
    s.Then(running);  // already began
    Tween endless = Value(v, 1, 0.25f).WithLoops(-1);
    s.Then(endless);  // plays once
    Tween twice = Value(v, 1, 0.25f);
    s.Then(twice).Then(twice);
    EXPECT_DOUBLE_EQ(s.LoopLength(), 0.5);
    tw.Step(1);
    s.ThenWait(1);  // the sequence began
    EXPECT_DOUBLE_EQ(s.LoopLength(), 0.5);
    EXPECT_EQ(tw.log().Count(LogLevel::Warning), 4);
    EXPECT_TRUE(running.IsAlive());
    EXPECT_EQ(tweens.ActiveCount(), 2);  // the sequence and the tween that ran on its own
}

TEST_F(SequenceTest, AnInstantStepWaitsForItsTime) {
    Sequence s = tweens.NewSequence();
    s.ThenWait(0.25f).Then(tweens.ScaleTo(t, 4, 0));
    EXPECT_EQ(t.localScale(), Vec3(1));
    tw.Step(15);
    EXPECT_EQ(t.localScale(), Vec3(1));
    tw.Step(1);
    EXPECT_EQ(t.localScale(), Vec3(4));
}

}  // namespace
}  // namespace bh
