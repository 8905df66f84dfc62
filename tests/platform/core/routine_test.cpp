/*
 * Runs small coroutines on a test component, steps a test world by frames or seconds, and reads
 * back what they did. The routines leave their trace in the component's counters, and the handle
 * from StartRoutine tells whether one still runs. On an active entity StartRoutine runs the body
 * at once up to its first suspension, so counts taken right after it include that part; the rest
 * runs as the world steps.
 */
#include "support/test_world.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

using test::TestWorld;

class Waiter : public Component {
public:
    Routine WaitScaled(float s) {
        co_await WaitSeconds{s};
        resumedAtFrame = world().time().frameCount;
        ++resumes;
    }
    Routine WaitReal(float s) {
        co_await WaitRealSeconds{s};
        resumedAtFrame = world().time().frameCount;
        ++resumes;
    }
    Routine Forever() {
        for (;;) {
            ++ticks;
            co_await NextFrame{};
        }
    }
    Routine StopSelf() {
        ++ticks;
        // The stop comes from inside the running routine, so the body goes on to the co_await and
        // ends there, leaving ticks at 1.
        StopAllRoutines();
        co_await NextFrame{};
        ++ticks;  // never reached
    }
    Routine DeactivateSelf() {
        ++ticks;
        entity().SetActive(false);
        co_await NextFrame{};
        ++ticks;
    }
    Routine DestroySelf() {
        // Waits a frame first, so that the destruction happens inside a world step and not inside
        // StartRoutine.
        co_await NextFrame{};
        ++ticks;
        world().Destroy(entity());
        co_await NextFrame{};
        ++ticks;
    }
    Routine Child() {
        co_await WaitSeconds{0.1f};
        ++ticks;
    }
    Routine Parent() {
        // The child's wait and increment both finish before the next line, so the copied ticks
        // already counts the child.
        co_await Child();
        parentDoneAtTick = ticks;
        ++resumes;
    }
    Routine Until(const bool* flag) {
        // The lambda keeps the pointer and reads through it at each check, so the flag must
        // outlive the wait.
        co_await WaitUntil{[flag] { return *flag; }};
        ++resumes;
    }
    uint64_t resumedAtFrame = 0;
    int resumes = 0;
    int ticks = 0;
    int parentDoneAtTick = -1;
};

TEST(Routines, ScaledWaitResumesOnTheFirstFrameAtOrPastItsTime) {
    struct Case {
        float frameTime;
        float wait;
        uint64_t framesAfterStart;
    };
    // At 1/64 s four frames make exactly 0.0625 s in floating point, so that row tests a wait met
    // exactly on its time.
    const Case cases[] = {
        {1.0f / 60, 0.02f, 2},  // 0.0167 < 0.02 <= 0.0333
        {1.0f / 64, 0.0625f, 4},
        {1.0f / 64, 0.0f, 1},   // never in the frame it began
        {1.0f / 30, 1.0f, 30},
    };
    for (const Case& c : cases) {
        TestWorld tw(c.frameTime);
        Waiter& w = tw.CreateWith<Waiter>("w");
        tw.Step();
        uint64_t start = tw.world().time().frameCount;
        w.StartRoutine(w.WaitScaled(c.wait));
        // Three frames more than expected let a late or a second resume show in the checks below.
        tw.Step(static_cast<int>(c.framesAfterStart) + 3);
        EXPECT_EQ(w.resumes, 1) << c.wait;
        EXPECT_EQ(w.resumedAtFrame - start, c.framesAfterStart) << "frame time " << c.frameTime << " wait " << c.wait;
    }
}

TEST(Routines, TimeScaleZeroFreezesScaledWaitsButNotRealOnes) {
    TestWorld tw;
    Waiter& scaled = tw.CreateWith<Waiter>("scaled");
    Waiter& real = tw.CreateWith<Waiter>("real");
    scaled.StartRoutine(scaled.WaitScaled(0.25f));
    real.StartRoutine(real.WaitReal(0.25f));
    tw.world().SetTimeScale(0);
    tw.StepSeconds(1);
    EXPECT_EQ(scaled.resumes, 0);
    EXPECT_EQ(real.resumes, 1);
    // None of the 0.25 s was used up while the scale was 0, so the full wait is still to run.
    tw.world().SetTimeScale(1);
    tw.StepSeconds(0.25);
    EXPECT_EQ(scaled.resumes, 1);
}

TEST(Routines, DeactivationStopsButDisablingDoesNot) {
    TestWorld tw;
    Waiter& w = tw.CreateWith<Waiter>("w");
    RoutineHandle h = w.StartRoutine(w.Forever());
    tw.Step(2);
    w.SetEnabled(false);
    tw.Step(2);
    EXPECT_TRUE(h.IsRunning());
    // One tick from the start, two before disabling and two after it make 5.
    EXPECT_EQ(w.ticks, 5);
    w.entity().SetActive(false);
    EXPECT_FALSE(h.IsRunning());
    // Reactivating does not revive a stopped routine, so ticks stays at 5.
    w.entity().SetActive(true);
    tw.Step(2);
    EXPECT_EQ(w.ticks, 5);
}

TEST(Routines, RoutineCannotStartOnAnInactiveEntity) {
    TestWorld tw;
    Waiter& w = tw.CreateWith<Waiter>("w", false);
    RoutineHandle h = w.StartRoutine(w.Forever());
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(w.ticks, 0);
    EXPECT_TRUE(tw.log().Contains(LogLevel::Warning, "inactive"));
}

TEST(Routines, StopsAskedByTheRoutineItselfTakeEffectAtItsNextSuspension) {
    {
        TestWorld tw;
        Waiter& w = tw.CreateWith<Waiter>("w");
        RoutineHandle h = w.StartRoutine(w.StopSelf());
        EXPECT_FALSE(h.IsRunning());
        tw.Step(2);
        EXPECT_EQ(w.ticks, 1);
    }
    {
        TestWorld tw;
        Waiter& w = tw.CreateWith<Waiter>("w");
        RoutineHandle h = w.StartRoutine(w.DeactivateSelf());
        EXPECT_FALSE(h.IsRunning());
        EXPECT_FALSE(w.entity().activeSelf());
        w.entity().SetActive(true);
        tw.Step(2);
        EXPECT_EQ(w.ticks, 1);
    }
    {
        TestWorld tw;
        Waiter& w = tw.CreateWith<Waiter>("w");
        // Once the entity is destroyed, w refers to a dead component, so the checks go through
        // this handle and h.
        Handle<Waiter> hw(&w);
        RoutineHandle h = w.StartRoutine(w.DestroySelf());
        tw.Step(3);
        EXPECT_FALSE(hw);
        EXPECT_FALSE(h.IsRunning());
    }
}

TEST(Routines, HandleStopAndWaitingForAnotherRoutine) {
    TestWorld tw;
    Waiter& w = tw.CreateWith<Waiter>("w");
    RoutineHandle h = w.StartRoutine(w.Forever());
    h.Stop();
    EXPECT_FALSE(h.IsRunning());
    // This is 1, from the start of Forever; the child adds one, so parentDoneAtTick must be 2.
    int ticks = w.ticks;
    tw.Step(2);
    EXPECT_EQ(w.ticks, ticks);

    w.StartRoutine(w.Parent());
    tw.StepSeconds(0.2);
    EXPECT_EQ(w.resumes, 1);
    EXPECT_EQ(w.parentDoneAtTick, ticks + 1) << "the parent resumes after its child ended";
}

TEST(Routines, WaitUntilIsCheckedEachFrame) {
    TestWorld tw;
    Waiter& w = tw.CreateWith<Waiter>("w");
    // Already true before the start, so the 0 below shows that StartRoutine itself does not test
    // the condition.
    bool flag = true;
    w.StartRoutine(w.Until(&flag));
    EXPECT_EQ(w.resumes, 0) << "checked from the next frame on";
    tw.Step();
    EXPECT_EQ(w.resumes, 1);
}

TEST(Routines, KeptEntityKeepsItsRoutinesAcrossALoad) {
    TestWorld tw;
    tw.world().scenes().SetBuildList({"A", "B"});
    tw.world().scenes().SetSource([](World& w, const std::string& name) {
        w.CreateEntity("in " + name);
        return true;
    });
    tw.world().scenes().Start(0);
    Waiter& kept = tw.CreateWith<Waiter>("kept");
    Waiter& dropped = tw.CreateWith<Waiter>("dropped");
    tw.world().KeepAcrossLoads(kept.entity());
    RoutineHandle hk = kept.StartRoutine(kept.Forever());
    RoutineHandle hd = dropped.StartRoutine(dropped.Forever());
    // The load is carried out during the next Step; after it dropped is gone and only hd may be
    // used.
    tw.world().scenes().Load(1);
    tw.Step();
    EXPECT_TRUE(hk.IsRunning());
    EXPECT_FALSE(hd.IsRunning());
    EXPECT_NE(tw.world().FindByName("in B"), nullptr);
    EXPECT_EQ(tw.world().FindByName("in A"), nullptr);
    int ticks = kept.ticks;
    tw.Step(3);
    EXPECT_EQ(kept.ticks, ticks + 3);
    EXPECT_EQ(tw.world().scenes().activeIndex(), 1);
}

}  // namespace
}  // namespace bh
