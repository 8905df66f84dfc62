/*
 * Checks in which order and on which frame components receive their callbacks, and when handles to
 * destroyed objects turn absent. Test components write a line to a shared trace from each
 * callback, and the tests compare the trace with the expected sequence. The fixture points the
 * trace at its own vector before a test and detaches it afterwards; tests outside the fixture use
 * the same components with tracing off. Frames last 1/64 s unless a test picks another length,
 * while fixed steps run every 0.02 s of scaled time.
 */
#include "support/test_world.h"

#include "platform/core/scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bh {
namespace {

using test::TestWorld;

// Does not own the vector it points to. Null means that nothing is recorded.
std::vector<std::string>* g_trace = nullptr;

void Trace(const std::string& s) {
    if (g_trace) g_trace->push_back(s);
}

// Records every callback with its entity's name.
class Recorder : public Component {
public:
    void OnCreate() override { Trace("create " + name()); }
    void OnEnabled() override { Trace("enabled " + name()); }
    void OnDisabled() override { Trace("disabled " + name()); }
    void OnFirstFrame() override { Trace("first " + name()); }
    void OnFixedStep() override {
        Trace("fixed " + name());
        // Kept for comparison, because the same call gives the fixed step's length in here and the
        // frame's length outside.
        fixedDelta = Time::deltaTime();
    }
    void OnFrame() override { Trace("frame " + name()); }
    void OnLateFrame() override { Trace("late " + name()); }
    void OnDestroyed() override { Trace("destroyed " + name()); }
    float fixedDelta = 0;
};

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override { g_trace = &trace; }
    // Runs after the test body, whose local world is already gone by then, so callbacks made while
    // that world is torn down still find the vector alive.
    void TearDown() override { g_trace = nullptr; }
    std::vector<std::string> trace;
    int CountOf(const std::string& s) const { return static_cast<int>(std::count(trace.begin(), trace.end(), s)); }
    // For an entry that is not in the trace the result is the trace's size, which is past every
    // real index.
    size_t IndexOf(const std::string& s) const {
        return static_cast<size_t>(std::find(trace.begin(), trace.end(), s) - trace.begin());
    }
};

TEST_F(TraceTest, BatchCreatesEveryEntityBeforeAnyFirstFrame) {
    TestWorld tw;
    // While the batch is open, components are added without any callback. Closing it goes through
    // the entities in creation order and gives each its create and enabled calls.
    tw.world().BeginCreation();
    tw.Create("A").AddComponent<Recorder>();
    tw.Create("B").AddComponent<Recorder>();
    EXPECT_TRUE(trace.empty()) << "creation waits for the batch to close";
    tw.world().EndCreation();
    EXPECT_EQ(trace, (std::vector<std::string>{"create A", "enabled A", "create B", "enabled B"}));
    tw.Step();
    EXPECT_LT(IndexOf("enabled B"), IndexOf("first A"));
}

TEST_F(TraceTest, FirstFrameOncePerLifeBeforeFirstFixedStepAndFixedDeltaReads002) {
    TestWorld tw(1.0f / 32.0f);  // 0.03125 s: one fixed step in the first frame
    Recorder& r = tw.CreateWith<Recorder>("A");
    // Drops the create and enabled entries, so that index 0 is the first callback of the step.
    trace.clear();
    tw.Step();
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[0], "first A");
    EXPECT_EQ(trace[1], "fixed A");
    EXPECT_FLOAT_EQ(r.fixedDelta, 0.02f);
    EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 32.0f);

    // Being switched off and on again brings another enabled call but no second first-frame call.
    r.entity().SetActive(false);
    tw.Step();
    r.entity().SetActive(true);
    tw.Step(3);
    EXPECT_EQ(CountOf("first A"), 1);
}

TEST_F(TraceTest, FirstFrameWaitsUntilEnabled) {
    TestWorld tw;
    Recorder& r = tw.CreateWith<Recorder>("A");
    // Creation and the first enabling are already over here; just the first-frame call is still to
    // come, and it waits for as long as the component stays disabled.
    r.SetEnabled(false);
    tw.Step(2);
    EXPECT_EQ(CountOf("first A"), 0);
    EXPECT_EQ(CountOf("frame A"), 0);
    r.SetEnabled(true);
    tw.Step();
    EXPECT_EQ(CountOf("first A"), 1);
    EXPECT_EQ(CountOf("frame A"), 1);
}

// Switches other recorders on, and makes a new one, from its own first frame.
class Starter : public Component {
public:
    std::vector<Recorder*> toEnable;
    void OnFirstFrame() override {
        Trace("first " + name());
        for (Recorder* r : toEnable) r->SetEnabled(true);
        // Made during the pass, this recorder comes last in creation order and still has to wait
        // for the next frame, unlike an existing one further along that is merely switched on.
        entity().world().CreateEntity("Made").AddComponent<Recorder>();
    }
};

TEST_F(TraceTest, FirstFramePassTakesWhatTheSamePassSwitchesOnFurtherOnly) {
    // As a walk over every component in creation order would: one switched on behind the
    // pass's place waits a frame, one ahead of it starts in this pass, one made during it
    // waits a frame.
    TestWorld tw;
    Recorder& behind = tw.CreateWith<Recorder>("Behind");
    behind.SetEnabled(false);
    Starter& starter = tw.CreateWith<Starter>("Starter");
    Recorder& ahead = tw.CreateWith<Recorder>("Ahead");
    ahead.SetEnabled(false);
    starter.toEnable = {&behind, &ahead};
    trace.clear();
    tw.world().StepFrames(1, 0.0f);  // no fixed step: only the first-frame pass and frame calls
    std::vector<std::string> firsts;
    for (const std::string& t : trace)
        if (t.rfind("first ", 0) == 0) firsts.push_back(t);
    // Behind was created before Starter, so the pass had already gone by its place when it was
    // enabled. Ahead comes after Starter and is still reached.
    EXPECT_EQ(firsts, (std::vector<std::string>{"first Starter", "first Ahead"}));
    tw.world().StepFrames(1, 0.0f);
    EXPECT_EQ(CountOf("first Behind"), 1);
    EXPECT_EQ(CountOf("first Made"), 1);
    EXPECT_EQ(CountOf("first Ahead"), 1);
}

TEST_F(TraceTest, EnabledAndDisabledFollowEveryActivityChange) {
    // Each case performs one change on a parent, its child and the child's recorder, and lists the
    // whole trace that the change must leave.
    struct Case {
        const char* what;
        std::function<void(Entity& parent, Entity& child, Recorder& r)> act;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases = {
        {"disable component", [](Entity&, Entity&, Recorder& r) { r.SetEnabled(false); }, {"disabled C"}},
        {"deactivate entity", [](Entity&, Entity& c, Recorder&) { c.SetActive(false); }, {"disabled C"}},
        {"deactivate parent", [](Entity& p, Entity&, Recorder&) { p.SetActive(false); }, {"disabled C"}},
        {"deactivate and back", [](Entity&, Entity& c, Recorder&) { c.SetActive(false); c.SetActive(true); },
         {"disabled C", "enabled C"}},
        {"disabled component, entity toggled",
         [](Entity&, Entity& c, Recorder& r) { r.SetEnabled(false); c.SetActive(false); c.SetActive(true); },
         {"disabled C"}},
        {"reparent under inactive",
         [](Entity& p, Entity& c, Recorder&) {
             // Three changes in a row: the parent goes inactive and disables the child, moving to
             // the root enables it, and moving back disables it once more.
             p.SetActive(false);
             c.transform().SetParent(nullptr);
             c.transform().SetParent(&p.transform());
         },
         {"disabled C", "enabled C", "disabled C"}},
        {"same state twice", [](Entity&, Entity& c, Recorder&) { c.SetActive(true); }, {}},
    };
    for (const Case& k : cases) {
        TestWorld tw;
        Entity& parent = tw.Create("P");
        Entity& child = tw.Create("C", &parent.transform());
        Recorder& r = child.AddComponent<Recorder>();
        // Gets the first frame out of the way. No step follows the action, so the expected
        // callbacks must come from within the calls themselves.
        tw.Step();
        trace.clear();
        k.act(parent, child, r);
        EXPECT_EQ(trace, k.expected) << k.what;
    }
}

TEST_F(TraceTest, CreatedInactiveIsCreatedAtFirstActivation) {
    TestWorld tw;
    Entity& e = tw.Create("A", nullptr, false);
    // On an inactive entity the component is attached without its create call; the first
    // activation makes up for that at once.
    e.AddComponent<Recorder>();
    tw.Step();
    EXPECT_TRUE(trace.empty());
    e.SetActive(true);
    EXPECT_EQ(trace, (std::vector<std::string>{"create A", "enabled A"}));
}

// Marks each phase of the frame in the trace.
class PhaseProbe : public Component {
public:
    void OnFirstFrame() override { Trace("first"); }
    void OnFixedStep() override { Trace("fixed"); }
    void OnFrame() override {
        Trace("frame");
        // Starts the routine and the call once, so that the second frame shows just what was left
        // over from the first.
        if (!started) {
            started = true;
            StartRoutine(Waits());
            CallLater("call", 0, [] { Trace("scheduled call"); });
        }
    }
    void OnLateFrame() override {
        Trace("late");
        // Asked for once. The victim is made and destroyed within the late callback, so it gets
        // created and enabled at once, then disabled and destroyed at the end of the same frame,
        // with no first-frame or frame call in between.
        if (!destroyAsked) {
            destroyAsked = true;
            Entity& victim = world().CreateEntity("victim");
            victim.AddComponent<Recorder>();
            world().Destroy(victim);
        }
    }
    // Passes two stages: a wait of zero seconds resumes on the next frame, after the frame
    // callbacks, and the second wait resumes after the late callbacks of that frame.
    Routine Waits() {
        co_await WaitSeconds{0};
        Trace("seconds wait");
        co_await EndOfFrame{};
        Trace("end of frame wait");
    }
    bool started = false;
    bool destroyAsked = false;
};

TEST_F(TraceTest, FrameOrderWithinOneFrame) {
    // Routine, call and destruction all asked for in the previous frame.
    TestWorld tw(1.0f / 32.0f);
    tw.CreateWith<PhaseProbe>("probe");
    tw.Step();
    auto frame1 = trace;
    // In the first frame: first, fixed, frame, [routine starts: WaitSeconds{0} not in
    // the same frame], scheduled call (delay 0 is due now), late, victim destroyed.
    std::vector<std::string> expected = {"first", "fixed",           "frame",           "scheduled call",
                                         "late",  "create victim",   "enabled victim",  "disabled victim",
                                         "destroyed victim"};
    EXPECT_EQ(frame1, expected);
    trace.clear();
    tw.Step();
    // 0.0625 s of scaled time: fixed steps at 0.04 and 0.06.
    expected = {"fixed", "fixed", "frame", "seconds wait", "late", "end of frame wait"};
    EXPECT_EQ(trace, expected);
}

TEST_F(TraceTest, ComponentsRunInCreationOrder) {
    TestWorld tw;
    // Named against the alphabet: B is created first and gets its recorder first, so B must lead
    // in every pass.
    Entity& b = tw.Create("B");
    Entity& a = tw.Create("A", &b.transform());
    b.AddComponent<Recorder>();
    a.AddComponent<Recorder>();
    trace.clear();
    // A first frame of 1/64 s is shorter than 0.02 s, so no fixed entries appear.
    tw.Step();
    EXPECT_EQ(trace, (std::vector<std::string>{"first B", "first A", "frame B", "frame A", "late B", "late A"}));
}

// Makes an entity with a Recorder in its frame callback, once.
class Maker : public Component {
public:
    void OnFrame() override {
        // Without this guard every frame would add another entity and the expected lists would
        // keep growing.
        if (made) return;
        made = true;
        world().CreateEntity("Made").AddComponent<Recorder>();
    }
    bool made = false;
};

// Components without callbacks leave the passes; those that come, go or are compacted
// away keep the creation order of the rest.
TEST_F(TraceTest, PassesFollowComponentsThatComeAndGo) {
    TestWorld tw;
    // Overrides no callback and therefore leaves no line in the trace.
    tw.Create("Plain").AddComponent<Component>();
    tw.Create("A").AddComponent<Recorder>();
    tw.Create("Maker").AddComponent<Maker>();
    Entity& doomed = tw.Create("Doomed");
    doomed.AddComponent<Recorder>();
    tw.Create("Z").AddComponent<Recorder>();
    tw.Step();
    trace.clear();
    tw.Step();  // "Made" joins the frame after it was made
    // Whether a frame contains a fixed step depends on the time built up so far, and this test is
    // about the order of the other passes.
    std::erase_if(trace, [](const std::string& t) { return t.rfind("fixed", 0) == 0; });
    EXPECT_EQ(trace, (std::vector<std::string>{"first Made", "frame A", "frame Doomed", "frame Z", "frame Made",
                                               "late A", "late Doomed", "late Z", "late Made"}));
    // Doomed sits in the middle of the order, so its removal shows that those after it keep their
    // places.
    tw.world().Destroy(doomed);
    tw.Step();  // destroyed at the end of the frame, then the lists are compacted
    trace.clear();
    tw.Step();
    std::erase_if(trace, [](const std::string& t) { return t.rfind("fixed", 0) == 0; });
    EXPECT_EQ(trace, (std::vector<std::string>{"frame A", "frame Z", "frame Made", "late A", "late Z", "late Made"}));
}

TEST(Handles, ReadAbsentAfterDestructionAtTheEndOfTheFrame) {
    TestWorld tw;
    Entity& parent = tw.Create("P");
    Entity& child = tw.Create("C", &parent.transform());
    Recorder& r = child.AddComponent<Recorder>();
    Handle<Entity> hp(&parent);
    Handle<Entity> hc(&child);
    Handle<Recorder> hr(&r);
    Handle<Transform> ht(&child.transform());
    // Takes the child and its component along, so all four handles turn absent though just the
    // parent was named.
    tw.world().Destroy(parent);
    tw.world().Destroy(parent);  // idempotent
    EXPECT_TRUE(hp && hc && hr) << "destruction is deferred to the end of the frame";
    tw.Step();
    EXPECT_FALSE(hp);
    EXPECT_FALSE(hc);
    EXPECT_FALSE(hr);
    EXPECT_FALSE(ht);
    // The handle can still tell that its target was destroyed, although it now compares equal to
    // an empty one.
    EXPECT_TRUE(hr.IsDestroyed());
    EXPECT_EQ(hp, Handle<Entity>());
    EXPECT_EQ(tw.world().EntityCount(), 0u);
}

TEST(Handles, DelayedDestructionRunsOnScaledTime) {
    TestWorld tw;
    Entity& e = tw.Create("E");
    Handle<Entity> h(&e);
    // The delay counts scaled time: the two seconds at scale zero add nothing, and the entity goes
    // on the 32nd frame after time runs again.
    tw.world().Destroy(e, 0.5f);
    tw.world().SetTimeScale(0);
    tw.StepSeconds(2);
    EXPECT_TRUE(h);
    tw.world().SetTimeScale(1);
    tw.StepSeconds(0.5 - 1.0 / 64);
    EXPECT_TRUE(h);
    tw.Step();
    EXPECT_FALSE(h);
}

TEST(Handles, ComponentDestroyedAloneLeavesItsEntity) {
    TestWorld tw;
    Entity& e = tw.Create("E");
    Recorder& r = e.AddComponent<Recorder>();
    Handle<Recorder> h(&r);
    tw.world().Destroy(r);
    // Until the end of the frame the component can still be found on its entity.
    EXPECT_EQ(e.GetComponent<Recorder>(), &r);
    tw.Step();
    EXPECT_FALSE(h);
    EXPECT_EQ(e.GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(tw.world().EntityCount(), 1u);
}

}  // namespace
}  // namespace bh
