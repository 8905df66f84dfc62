/*
 * Drives single tweens through a small test world and compares the values they write, and the
 * callbacks they raise, with hand-computed results. Each test makes tweens through the service,
 * steps whole frames, then reads the transform or a captured float. Values change during a step,
 * except where a tween has no duration or is finished by hand. Callback counts tell the ways a
 * tween can end apart: completing, being killed, or dying silently with its target.
 */
#include "platform/tween/tween.h"

#include "support/test_world.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

// 1/64 s frames: 16 frames are exactly 0.25 s.
class TweenTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so the world must stay first: the
    // service, the entity and its transform are all references obtained through it.
    test::TestWorld tw;
    TweenService& tweens = tw.world().Service<TweenService>();
    Entity& box = tw.Create("Box");
    Transform& t = box.transform();

    struct Counts {
        int start = 0, update = 0, loop = 0, complete = 0, kill = 0;
    };
    // Attaches a counter to every callback kind. The lambdas hold c by reference, so it must
    // outlive any later step or kill that could still raise one of them.
    Tween Watch(Tween tween, Counts& c) {
        tween.WhenStarted([&c] { ++c.start; })
            .WhenUpdated([&c] { ++c.update; })
            .WhenLooped([&c] { ++c.loop; })
            .WhenDone([&c] { ++c.complete; })
            .WhenKilled([&c] { ++c.kill; });
        return tween;
    }
};

TEST_F(TweenTest, RunsOnScaledTimeFromTheFrameItWasMadeWithOutQuadByDefault) {
    Counts c;
    Tween move = Watch(tweens.MoveTo(t, Vec3(4, 0, 0), 1.0f), c);
    EXPECT_EQ(t.position(), Vec3(0));
    tw.Step(32);
    EXPECT_FLOAT_EQ(t.position().x, 4 * 0.75f);  // out-quad at half time
    EXPECT_EQ(c.start, 1);
    tw.Step(31);
    EXPECT_TRUE(move.IsAlive());
    EXPECT_EQ(c.complete, 0);
    tw.Step(1);
    EXPECT_EQ(t.position(), Vec3(4, 0, 0));
    EXPECT_FALSE(move.IsAlive());
    EXPECT_EQ(c.complete, 1);
    // One update per frame over 64 frames, the finishing frame included.
    EXPECT_EQ(c.update, 64);
    EXPECT_EQ(c.kill, 0);
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

// The game chains steps through completion callbacks; each link starts afresh in the
// frame after the one before it ends, as a routine's wait does.
TEST_F(TweenTest, ATweenMadeInACompletionStartsInTheNextFrame) {
    // The first scale ends in frame 16 and its callback makes the second, which takes no time from
    // that frame. Eight frames on it is halfway, at 0.95, and it ends in frame 32.
    int secondDoneAt = 0;
    tweens.ScaleTo(t, 0.9f, 0.25f).WithEase(Ease::Linear).WhenDone([&] {
        tweens.ScaleTo(t, 1.0f, 0.25f).WithEase(Ease::Linear).WhenDone([&] {
            secondDoneAt = static_cast<int>(tw.world().time().frameCount);
        });
    });
    tw.Step(16);
    EXPECT_FLOAT_EQ(t.localScale().x, 0.9f);
    tw.Step(8);
    EXPECT_FLOAT_EQ(t.localScale().x, 0.95f);
    tw.Step(8);
    EXPECT_EQ(secondDoneAt, 32);
    EXPECT_FLOAT_EQ(t.localScale().x, 1.0f);
}

TEST_F(TweenTest, KillDuringTheDelayNeverTouchesTheValue) {
    Counts c;
    // Sixteen frames are 0.25 s, only half of the delay. A waiting tween already counts as running
    // and can be killed through its entity, but it hasn't raised its start callback.
    Tween move = Watch(tweens.MoveTo(t, Vec3(5, 0, 0), 0.5f).WithDelay(0.5f), c);
    tw.Step(16);
    EXPECT_TRUE(move.IsRunning());
    EXPECT_EQ(tweens.KillTweensOf(box), 1);
    EXPECT_FALSE(move.IsAlive());
    t.SetPosition(Vec3(1, 2, 3));
    tw.Step(64);
    EXPECT_EQ(t.position(), Vec3(1, 2, 3));
    EXPECT_EQ(c.start, 0);
    EXPECT_EQ(c.update, 0);
    EXPECT_EQ(c.complete, 0);
    EXPECT_EQ(c.kill, 1);
    EXPECT_EQ(tweens.KillTweensOf(box), 0);
}

TEST_F(TweenTest, KillAllStopsEverythingWithoutCompleting) {
    Counts a, b;
    Watch(tweens.MoveTo(t, Vec3(1, 0, 0), 0.5f), a);
    // The callback is due after 6.4 frames, so four frames leave it pending. It adds to the same
    // counter as the completion, so one sum proves that neither happened.
    Watch(tweens.CallAfter(0.1f, [&] { ++b.complete; }), b);
    tw.Step(4);
    EXPECT_EQ(tweens.ActiveCount(), 2);
    EXPECT_EQ(tweens.KillEverything(), 2);
    tw.Step(64);
    EXPECT_EQ(a.complete + b.complete, 0);
    EXPECT_EQ(a.kill + b.kill, 2);
    EXPECT_LT(t.position().x, 1);
}

TEST_F(TweenTest, IgnoringTheTimeScaleRunsOnRealTime) {
    Entity& other = tw.Create("Other");
    tw.world().SetTimeScale(0);
    Tween scaled = tweens.MoveTo(t, Vec3(1, 0, 0), 0.5f).WithEase(Ease::Linear);
    Tween real = tweens.ScaleTo(other.transform(), 2, 0.5f).WithEase(Ease::Linear).UseRealTime();
    tw.Step(16);
    EXPECT_EQ(t.position(), Vec3(0));
    EXPECT_FLOAT_EQ(other.transform().localScale().x, 1.5f);
    tw.Step(16);
    EXPECT_FALSE(real.IsAlive());
    EXPECT_FLOAT_EQ(other.transform().localScale().x, 2);
    EXPECT_TRUE(scaled.IsAlive());
    EXPECT_EQ(t.position(), Vec3(0));
    tw.world().SetTimeScale(2);
    tw.Step(8);  // 0.125 s real is 0.25 s of game time
    EXPECT_FLOAT_EQ(t.position().x, 0.5f);
}

TEST_F(TweenTest, PingPongLoopsGoThereAndBack) {
    float v = 0;
    Counts c;
    Tween pingPong = Watch(tweens.FloatTo([&] { return v; }, [&](float x) { v = x; }, 10, 1.0f)
                           .WithEase(Ease::Linear)
                           .WithLoops(4, LoopMode::PingPong),
                       c);
    // The steps add up: 0.25, 1.25, 2.25, 3.5 and 4 s. Odd loops run backwards, so 1.25 s is a
    // quarter of the way back from 10, which gives 7.5. The end of the fourth loop counts as
    // completion and not as a loop, hence three loop calls.
    const struct {
        int frames;  // to step before the check
        float value;
    } checks[] = {{16, 2.5f}, {64, 7.5f}, {64, 2.5f}, {80, 5.0f}, {32, 0.0f}};
    for (const auto& k : checks) {
        tw.Step(k.frames);
        EXPECT_FLOAT_EQ(v, k.value) << "at " << tw.Now();
    }
    EXPECT_FALSE(pingPong.IsAlive());
    EXPECT_EQ(c.loop, 3);
    EXPECT_EQ(c.complete, 1);
    EXPECT_EQ(c.start, 1);
}

TEST_F(TweenTest, EndlessLoopsNeverCompleteAndReverseTheEaseInTime) {
    float pingPong = 0, repeat = 0;
    Counts c;
    Watch(tweens.FloatTo([&] { return pingPong; }, [&](float x) { pingPong = x; }, 1, 1.0f).WithLoops(-1, LoopMode::PingPong), c);
    tweens.FloatTo([&] { return repeat; }, [&](float x) { repeat = x; }, 1, 1.0f).WithLoops(-1);
    tw.Step(64 * 10 + 16);  // 10.25 s: loop 10 plays forwards
    // A quarter into a forward loop, out-quad gives 1 - 0.75² = 0.4375.
    EXPECT_FLOAT_EQ(pingPong, EaseValue(Ease::OutQuad, 0.25f));
    EXPECT_FLOAT_EQ(repeat, EaseValue(Ease::OutQuad, 0.25f));
    tw.Step(64);  // 11.25 s: backwards, a quarter of the way back
    // Going back, the eased curve itself is read in reverse, at 0.75, giving 0.9375. Easing the
    // way back afresh would give 1 - 0.4375 = 0.5625 instead.
    EXPECT_FLOAT_EQ(pingPong, EaseValue(Ease::OutQuad, 0.75f));
    EXPECT_EQ(c.loop, 11);
    EXPECT_EQ(c.complete, 0);
    EXPECT_EQ(tweens.ActiveCount(), 2);
}

TEST_F(TweenTest, ZeroDurationShowsItsEndAtOnceAndCompletesInTheTweenPhase) {
    Counts c;
    // The value is written before any step, but the tween lives on until the next one, so
    // callbacks attached after its creation are still raised.
    Tween now = Watch(tweens.ScaleTo(t, 3, 0), c);
    EXPECT_EQ(t.localScale(), Vec3(3));
    EXPECT_EQ(c.complete, 0);
    tw.Step(1);
    EXPECT_EQ(c.start, 1);
    EXPECT_EQ(c.complete, 1);
    EXPECT_FALSE(now.IsAlive());

    // With a delay the end waits for it.
    Entity& late = tw.Create("Late");
    // The delay is added after the call that makes the tween, yet the scale must still read 1 once
    // the whole chain has run.
    tweens.ScaleTo(late.transform(), 5, 0).WithDelay(0.25f);
    EXPECT_EQ(late.transform().localScale(), Vec3(1));
    tw.Step(15);
    EXPECT_EQ(late.transform().localScale(), Vec3(1));
    tw.Step(1);
    EXPECT_EQ(late.transform().localScale(), Vec3(5));
}

TEST_F(TweenTest, DiesQuietlyWithItsTarget) {
    Counts c;
    Tween move = Watch(tweens.MoveTo(t, Vec3(1, 0, 0), 1.0f), c);
    Entity& holder = tw.Create("Holder");
    auto& owner = holder.AddComponent<Component>();
    float v = 0;
    int writes = 0;
    Counts fc;
    // A float tween has only its getter and setter, so binding it to a component is what ends it
    // when that component is destroyed.
    Watch(tweens.FloatTo([&] { return v; }, [&](float x) { v = x, ++writes; }, 1, 1.0f).BindTo(owner), fc);
    tw.Step(4);
    tw.world().Destroy(box);
    tw.world().Destroy(owner);
    tw.Step(1);  // destruction comes at the end of this frame
    // Sampled after the frame that destroys the targets, since the tweens may still write during
    // it. From here on neither count may move.
    const int updates = c.update;
    const int written = writes;
    tw.Step(100);
    EXPECT_EQ(c.update, updates);
    EXPECT_EQ(writes, written);
    EXPECT_EQ(c.complete + c.kill + fc.complete + fc.kill, 0);
    EXPECT_FALSE(move.IsAlive());
    EXPECT_EQ(tweens.ActiveCount(), 0);
}

TEST_F(TweenTest, CompleteJumpsToTheEndOnce) {
    Counts c;
    Tween move = Watch(tweens.MoveTo(t, Vec3(2, 0, 0), 1.0f).WithDelay(1.0f), c);
    tw.Step(4);
    // Finishing during the delay skips the rest of it, writes the end value and raises start and
    // completion once each. The handle then refers to a dead tween, on which Finish and Kill do
    // nothing.
    move.Finish();
    EXPECT_EQ(t.position(), Vec3(2, 0, 0));
    EXPECT_EQ(c.start, 1);
    EXPECT_EQ(c.complete, 1);
    EXPECT_FALSE(move.IsAlive());
    move.Finish();
    move.Kill();
    tw.Step(4);
    EXPECT_EQ(c.complete, 1);
    EXPECT_EQ(c.kill, 0);

    // Endless: the end of the loop it is in.
    float v = 0;
    Tween endless = tweens.FloatTo([&] { return v; }, [&](float x) { v = x; }, 1, 0.5f)
                        .WithLoops(-1, LoopMode::PingPong)
                        .WithEase(Ease::Linear);
    tw.Step(40);  // in loop 1, going back
    // At 0.625 s the tween is in its second half-second loop, which runs from 1 back to 0. Killing
    // with true jumps to that loop's end, so the value is 0 and not 1.
    endless.Kill(true);
    EXPECT_FLOAT_EQ(v, 0);
    EXPECT_FALSE(endless.IsAlive());
}

TEST_F(TweenTest, PauseHoldsAndPlayResumes) {
    Tween move = tweens.MoveTo(t, Vec3(1, 0, 0), 0.5f).WithEase(Ease::Linear);
    tw.Step(8);
    move.Pause();
    EXPECT_TRUE(move.IsAlive());
    EXPECT_FALSE(move.IsRunning());
    tw.Step(64);
    EXPECT_FLOAT_EQ(t.position().x, 0.25f);
    move.Resume();
    // Eight frames before the pause and 24 after make the full 0.5 s; the 64 paused frames count
    // for nothing.
    tw.Step(24);
    EXPECT_FLOAT_EQ(t.position().x, 1);
    EXPECT_FALSE(move.IsAlive());
}

TEST_F(TweenTest, RelativeTweensAddToTheValueAtTheirStart) {
    // The starting value is read when the delay runs out at frame 16, not when the tween is made.
    // The position set at frame 8 is therefore the base, and the move ends at 10 + 1 = 11.
    tweens.MoveBy(t, Vec3(1, 0, 0), 0.25f).WithDelay(0.25f);
    tweens.ScaleBy(t, Vec3(1, 2, 3), 0.25f);
    tw.Step(8);
    t.SetPosition(Vec3(10, 0, 0));
    tw.Step(24);
    EXPECT_EQ(t.position(), Vec3(11, 0, 0));
    EXPECT_EQ(t.localScale(), Vec3(2, 3, 4));
}

TEST_F(TweenTest, LocalAndSingleAxisMoves) {
    Entity& parent = tw.Create("Parent");
    parent.transform().SetPosition(Vec3(0, 0, 10));
    Entity& child = tw.Create("Child", &parent.transform());
    child.transform().SetLocalPosition(Vec3(0, 1, 0));
    tweens.MoveTo(child.transform(), Vec3(2, 1, 0), 0.25f, Space::Self);
    // Only y belongs to this tween, so the x and z set after it was made survive every later
    // write.
    tweens.MoveAxisTo(t, Axis::Y, 3, 0.25f);
    t.SetPosition(Vec3(7, 0, 7));
    tw.Step(16);
    EXPECT_EQ(child.transform().position(), Vec3(2, 1, 10));
    EXPECT_EQ(t.position(), Vec3(7, 3, 7));
}

TEST_F(TweenTest, JumpArcsOverAStraightMove) {
    // Two jumps of height 2 share one second. At an eighth of the time the first jump is a quarter
    // done, and its parabola gives 4 * 2 * 0.25 * 0.75 = 1.5.
    tweens.JumpTo(t, Vec3(4, 0, 8), 2, 2, 1.0f).WithEase(Ease::Linear);
    const struct {
        int frames;
        Vec3 at;
    } checks[] = {
        {8, {0.5f, 1.5f, 1}},  // an eighth: a quarter into the first jump
        {8, {1, 2, 2}},        // first peak
        {16, {2, 0, 4}},       // between the jumps, on the ground
        {16, {3, 2, 6}},       // second peak
        {16, {4, 0, 8}},
    };
    for (const auto& k : checks) {
        tw.Step(k.frames);
        EXPECT_NEAR(glm::distance(t.position(), k.at), 0, 1e-5) << "at " << tw.Now();
    }
}

TEST_F(TweenTest, RotationsTakeTheShortestWayAndTurnsKeepTheirSize) {
    t.SetEulerAngles(Vec3(0, 350, 0));
    // From 350 to 10 degrees the short way is 20 degrees through zero, so half time faces straight
    // ahead.
    tweens.RotateToEuler(t, Vec3(0, 10, 0), 1.0f).WithEase(Ease::Linear);
    tw.Step(32);
    EXPECT_LT(Angle(t.rotation(), Quat(1, 0, 0, 0)), 0.01f);
    tw.Step(32);
    EXPECT_LT(Angle(t.rotation(), Euler(0, 10, 0)), 0.01f);

    Entity& wheel = tw.Create("Wheel");
    // A turn by 270 degrees must not shrink to -90: halfway is 135, not -45.
    tweens.RotateBy(wheel.transform(), Vec3(0, 270, 0), 1.0f, Space::Self).WithEase(Ease::Linear);
    tw.Step(32);
    EXPECT_LT(Angle(wheel.transform().localRotation(), Euler(0, 135, 0)), 0.01f);
}

TEST_F(TweenTest, KillFromItsOwnCallbackStopsAtOnce) {
    float v = 0;
    int updates = 0;
    // Declared before it is assigned so that the callback can capture it by reference. The
    // callback first runs in a later step, when the handle is already filled in.
    Tween tween;
    tween = tweens.FloatTo([&] { return v; }, [&](float x) { v = x; }, 1, 1.0f).WhenUpdated([&] {
        if (++updates == 3) tween.Kill();
    });
    tw.Step(10);
    EXPECT_EQ(updates, 3);
    EXPECT_FALSE(tween.IsAlive());
}

TEST_F(TweenTest, TargetsAreFoundByKey) {
    int dummy = 0;
    // Any address can serve as a key, even that of a local int.
    Tween keyed = tweens.CallAfter(1, [] {}).WithTarget(&dummy);
    tweens.ScaleTo(t, 2, 1);
    EXPECT_TRUE(tweens.HasTweens(&dummy));
    EXPECT_TRUE(tweens.HasTweens(&t));
    EXPECT_EQ(tweens.KillTarget(&dummy), 1);
    EXPECT_FALSE(keyed.IsAlive());
    EXPECT_TRUE(tweens.HasTweens(&t));
    // Passing true completes the tween as it is killed, so the scale lands on 2.
    EXPECT_EQ(tweens.KillTweensOf(t, true), 1);
    EXPECT_EQ(t.localScale(), Vec3(2));
}

TEST_F(TweenTest, BadArgumentsAreWarnedAndDefaulted) {
    // Duration, loop count and delay are each unusable, giving three warnings. The jump count of
    // zero and the empty path below bring the total to at least five.
    Tween bad = tweens.MoveTo(t, Vec3(1, 0, 0), -1).WithLoops(0).WithDelay(std::nanf(""));
    EXPECT_EQ(t.position(), Vec3(1, 0, 0));  // duration 0: at once
    tweens.JumpTo(t, Vec3(0), 1, 0, 0.25f);
    tweens.PathTo(t, {}, 0.25f);
    tw.Step(20);
    EXPECT_GE(tw.log().Count(LogLevel::Warning), 5);
    EXPECT_EQ(tweens.ActiveCount(), 0);
    // A handle that never belonged to a tween accepts the whole chain of calls and simply stays
    // dead.
    Tween empty;
    empty.WithEase(Ease::InBack).Kill();
    EXPECT_FALSE(empty.IsAlive());
}

}  // namespace
}  // namespace bh
