/*
 * Covers calls scheduled by name, events and their listeners, scene loading, entity lookups, the
 * transform hierarchy and copies of live entities. Each test builds its own world, steps it frame
 * by frame, and reads counters on small components or the world's log. Much of the behaviour
 * depends on when something takes effect: at once, on a later frame of scaled time, or at the end
 * of the current frame.
 */
#include "support/test_world.h"

#include "platform/core/scene.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

using test::TestWorld;

// Its two methods just count, so a test can tell how often an operation ran and with what sum of
// arguments. Scheduled calls and event bindings reach them by the names registered below.
class Caller : public Component {
public:
    void Ping() { ++pings; }
    void Add(int n) { total += n; }
    int pings = 0;
    int total = 0;
};

BH_REGISTER_COMPONENT(Caller, "TestCaller") {
    r.Op("Ping", &Caller::Ping);
    r.Op("Add", &Caller::Add);
}

TEST(ScheduledCalls, FireAtOrAfterTheirTimeOnScaledTime) {
    TestWorld tw;
    Caller& c = tw.CreateWith<Caller>("c");
    c.CallLater("Ping", 0.25f);
    EXPECT_TRUE(c.IsCallScheduled("Ping"));
    // Goes 15 frames of 1/64 s, one short of the delay; the next step lands on 0.25 s exactly and
    // the call fires.
    tw.StepSeconds(0.25 - 1.0 / 64);
    EXPECT_EQ(c.pings, 0);
    tw.Step();
    EXPECT_EQ(c.pings, 1);
    EXPECT_FALSE(c.IsCallScheduled("Ping"));

    // The first number is the delay before the first call, the second the gap between later ones.
    c.CallRepeating("Ping", 0.25f, 0.5f);
    tw.world().SetTimeScale(0);
    tw.StepSeconds(3);
    EXPECT_EQ(c.pings, 1) << "paused";
    tw.world().SetTimeScale(1);
    // The three paused seconds do not count towards the delay. The calls that fall due in these
    // 1.25 s bring the total from 1 to 4.
    tw.StepSeconds(1.25);
    EXPECT_EQ(c.pings, 4) << "at 0.25, 0.75 and 1.25";
    c.CancelCall("Ping");
    tw.StepSeconds(1);
    EXPECT_EQ(c.pings, 4);
}

TEST(ScheduledCalls, SurviveDeactivationAndDisablingButDieWithDestruction) {
    TestWorld tw;
    Caller& c = tw.CreateWith<Caller>("c");
    int fired = 0;
    // With a function passed along, the name is a label for the call and need not be a registered
    // operation.
    c.CallRepeating("tick", 0.1f, 0.1f, [&] { ++fired; });
    c.SetEnabled(false);
    c.entity().SetActive(false);
    tw.StepSeconds(0.5);
    EXPECT_EQ(fired, 5);
    // After the next step the component is gone, which is why the count is kept in a local
    // variable and not in the component.
    tw.world().Destroy(c.entity());
    tw.StepSeconds(0.5);
    EXPECT_EQ(fired, 5);
}

TEST(ScheduledCalls, UnknownOperationIsAWarning) {
    TestWorld tw;
    Caller& c = tw.CreateWith<Caller>("c");
    // A name that matches no operation gives a warning, and nothing is left scheduled under it.
    c.CallLater("Nope", 0);
    tw.Step();
    EXPECT_TRUE(tw.log().Contains(LogLevel::Warning, "Nope"));
    EXPECT_FALSE(c.IsCallScheduled("Nope"));
}

TEST(Events, RaiseUsesTheListAsItWasWhenTheRaiseBegan) {
    Event<int> ev;
    std::vector<std::string> calls;
    // Declared ahead of the first handler, which captures it by reference and so sees the real id
    // assigned further down.
    Event<int>::Id second = 0;
    ev.Subscribe([&](int) {
        calls.push_back("first");
        ev.Unsubscribe(second);
        ev.Subscribe([&](int) { calls.push_back("late"); });
    });
    second = ev.Subscribe([&](int v) { calls.push_back("second " + std::to_string(v)); });
    // While this raise runs, the first handler removes the second and adds a late one. Neither
    // change touches the round in progress: the second is still called and the late one is not.
    ev.Raise(7);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second 7"}));
    calls.clear();
    // The first handler runs again, so its removal of the second finds nothing and it adds another
    // late handler. That one waits in turn, hence a single "late".
    ev.Raise(8);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "late"}));
}

TEST(Events, KeyedUnsubscribeRemovesTheLastMatch) {
    Event<> ev;
    int a = 0, b = 0;
    // Just the addresses of these two serve as keys; their values play no part.
    int keyA = 0, keyB = 0;
    ev.Subscribe([&] { ++a; }, &keyA);
    ev.Subscribe([&] { ++a; }, &keyA);
    ev.Subscribe([&] { ++b; }, &keyB);
    // Takes away one subscription and not everything under the key, so one of the two handlers
    // that count a remains.
    ev.UnsubscribeKey(&keyA);
    ev.Raise();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

TEST(Events, WiredEventCallsBindingsThenListeners) {
    TestWorld tw;
    Caller& c = tw.CreateWith<Caller>("c");
    WiredEvent ev;
    // A binding holds a target, the registered name of an operation and an optional argument;
    // nullopt suits one that takes none.
    ev.AddBinding({Handle<Component>(&c), "Ping", std::nullopt});
    ev.AddBinding({Handle<Component>(&c), "Add", 5});
    std::vector<int> seen;
    // Notes the total at the moment it is called. Seeing 5 and not 0 shows that the Add binding
    // had already run.
    ev.AddListener([&] { seen.push_back(c.total); });
    ev.Invoke();
    EXPECT_EQ(c.pings, 1);
    EXPECT_EQ(seen, std::vector<int>{5});
    // Bindings are not listeners and stay in place: the next Invoke adds 5 again, for 10, while
    // the listener sees nothing more.
    ev.RemoveAllListeners();
    ev.Invoke();
    EXPECT_EQ(c.total, 10);
    EXPECT_EQ(seen.size(), 1u);
    tw.world().Destroy(c.entity());
    tw.Step();
    ev.Invoke();  // target gone: skipped
}

TEST(Scenes, HeldBackAsyncLoadStaysAtNineTenthsUntilAllowed) {
    TestWorld tw;
    auto& scenes = tw.world().scenes();
    scenes.SetBuildList({"Boot", "LoadingScene", "Menu", "Level"});
    // Each scene consists of one entity bearing the scene's name, so a lookup by name shows which
    // scene is loaded.
    scenes.SetSource([](World& w, const std::string& name) {
        w.CreateEntity(name);
        return true;
    });
    scenes.Start(0);
    EXPECT_EQ(scenes.activeIndex(), 0);
    auto op = scenes.LoadAsync(3);
    ASSERT_TRUE(op);
    op->SetAllowSceneActivation(false);
    // Pins the reported progress, so ten frames pass without moving it.
    op->HoldProgressAt(0.3f);
    tw.Step(10);
    EXPECT_FLOAT_EQ(op->progress(), 0.3f);
    op->ReleaseHold();
    tw.StepSeconds(scenes.simulatedLoadSeconds / 2);
    EXPECT_GT(op->progress(), 0.3f);
    EXPECT_LT(op->progress(), 0.9f);
    // Far longer than the load needs. Progress still stops at 0.9 and Boot stays active, since
    // activation has not been allowed.
    tw.StepSeconds(5);
    EXPECT_FLOAT_EQ(op->progress(), 0.9f);
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(scenes.activeIndex(), 0);
    // The switch happens during the next step and not inside this call. Entities of the old scene
    // are gone afterwards.
    op->SetAllowSceneActivation(true);
    tw.Step();
    EXPECT_TRUE(op->IsDone());
    EXPECT_FLOAT_EQ(op->progress(), 1.0f);
    EXPECT_EQ(scenes.activeIndex(), 3);
    EXPECT_NE(tw.world().FindByName("Level"), nullptr);
    EXPECT_EQ(tw.world().FindByName("Boot"), nullptr);
}

TEST(Scenes, LoadsByNameAndUnknownScenesAreErrors) {
    TestWorld tw;
    auto& scenes = tw.world().scenes();
    scenes.SetBuildList({"Boot", "LoadingScene"});
    int hooks = 0;
    scenes.AddStartupHook([&] { ++hooks; });
    scenes.Start(0);
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(scenes.Load("LoadingScene"));
    EXPECT_EQ(scenes.activeIndex(), 0) << "applied at the end of the frame";
    tw.Step();
    EXPECT_EQ(scenes.activeIndex(), 1);
    // The build list has two entries, so index 7 is out of range. Synchronous loads report failure
    // with false, the asynchronous one with a null pointer.
    EXPECT_FALSE(scenes.Load(7));
    EXPECT_FALSE(scenes.Load("Nowhere"));
    EXPECT_EQ(scenes.LoadAsync("Nowhere"), nullptr);
    EXPECT_TRUE(tw.log().Contains(LogLevel::Error, "Nowhere"));
}

TEST(Lookups, FindsByTagTypeNameAndHierarchy) {
    TestWorld tw;
    Entity& root = tw.Create("Root");
    Entity& a = tw.Create("A", &root.transform());
    // Created inactive, so searches pass over its component unless they are told to include
    // inactive ones.
    Entity& b = tw.Create("B", &a.transform(), false);
    Caller& ca = a.AddComponent<Caller>();
    Caller& cb = b.AddComponent<Caller>();
    a.SetTag("Player");
    EXPECT_EQ(tw.world().FindWithTag("Player"), &a);
    EXPECT_EQ(tw.world().FindAllWithTag("Player").size(), 1u);
    EXPECT_EQ(root.GetComponentInChildren<Caller>(), &ca);
    EXPECT_EQ(root.GetComponentsInChildren<Caller>().size(), 1u);
    EXPECT_EQ(root.GetComponentsInChildren<Caller>(true).size(), 2u);
    // The search upwards begins at the entity itself, not at its parent.
    EXPECT_EQ(b.GetComponentInParent<Caller>(true), &cb);
    EXPECT_EQ(b.GetComponentInParent<Caller>(), &ca) << "b itself is inactive";
    EXPECT_EQ(tw.world().FindFirst<Caller>(), &ca);
    EXPECT_EQ(tw.world().FindAll<Caller>(true).size(), 2u);
    EXPECT_EQ(tw.world().FindByName("Root/A"), &a);
    EXPECT_EQ(tw.world().FindByName("B"), nullptr);
    // A lookup through the transform does reach an inactive child.
    EXPECT_EQ(root.transform().Find("A/B"), &b.transform());
    EXPECT_EQ(ca.typeInfo()->name, "TestCaller");
}

TEST(Transforms, WorldPoseFollowsTheHierarchy) {
    TestWorld tw;
    Entity& p = tw.Create("P");
    Entity& c = tw.Create("C", &p.transform());
    p.transform().SetPosition({1, 0, 0});
    p.transform().SetRotation(Euler(0, 90, 0));
    p.transform().SetLocalScale({2, 2, 2});
    c.transform().SetLocalPosition({0, 0, 1});
    // The parent's pose applies as scale, turn, move: (0, 0, 1) becomes (0, 0, 2), the 90 degrees
    // about y make it (2, 0, 0), and the parent's position brings it to (3, 0, 0).
    Vec3 w = c.transform().position();
    EXPECT_NEAR(w.x, 3, 1e-5);
    EXPECT_NEAR(w.z, 0, 1e-5);
    // True keeps the world pose, so the child's own scale becomes 2 to make up for the parent it
    // loses.
    c.transform().SetParent(nullptr, true);
    EXPECT_NEAR(c.transform().position().x, 3, 1e-5);
    EXPECT_NEAR(c.transform().localScale().x, 2, 1e-5);
    c.transform().SetParent(&p.transform(), false);
    // Local (3, 0, 0) kept: turned by the parent's 90 degrees and scaled by 2.
    EXPECT_NEAR(c.transform().position().x, 1, 1e-4);
    // (3, 0, 0) doubles to (6, 0, 0), turns to (0, 0, -6) and moves by (1, 0, 0), giving (1, 0,
    // -6).
    EXPECT_NEAR(c.transform().position().z, -6, 1e-4);
    // A round trip through both directions has to undo position, turn and scale together.
    Vec3 back = p.transform().InverseTransformPoint(p.transform().TransformPoint({0.5f, 1, 2}));
    EXPECT_NEAR(back.y, 1, 1e-5);
    EXPECT_NEAR(back.z, 2, 1e-5);
}

class Linker : public Component {
public:
    Handle<Caller> inside;
    Handle<Caller> outside;
    int value = 0;
    int unregistered = 0;
};

BH_REGISTER_COMPONENT(Linker, "TestLinker") {
    r.Field("inside", &Linker::inside);
    r.Field("outside", &Linker::outside);
    r.Field("value", &Linker::value);
}

TEST(Copies, CopyOfALiveEntityRemapsInternalReferences) {
    TestWorld tw;
    Caller& elsewhere = tw.Create("Elsewhere").AddComponent<Caller>();
    Entity& orig = tw.Create("Orig");
    Entity& child = tw.Create("Child", &orig.transform(), false);
    Caller& cc = child.AddComponent<Caller>();
    Linker& link = orig.AddComponent<Linker>();
    // This target lies inside the copied tree and must be swapped for its copy; the next one lies
    // outside and must stay as it is.
    link.inside = &cc;
    link.outside = &elsewhere;
    link.value = 7;
    link.unregistered = 9;
    Entity* copy = tw.world().Instantiate(orig, {5, 0, 0}, QuatIdentity());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "Orig");
    ASSERT_EQ(copy->transform().childCount(), 1);
    Entity& copiedChild = copy->transform().GetChild(0)->entity();
    EXPECT_FALSE(copiedChild.activeSelf());
    Linker* copied = copy->GetComponent<Linker>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->inside.Get(), copiedChild.GetComponent<Caller>());
    EXPECT_EQ(copied->outside.Get(), &elsewhere);
    EXPECT_EQ(copied->value, 7);
    // The copied component starts from its defaults, so a member that is not registered reads 0
    // and not 9.
    EXPECT_EQ(copied->unregistered, 0) << "only registered fields are copied";
    EXPECT_NEAR(copy->transform().position().x, 5, 1e-6);
}

}  // namespace
}  // namespace bh
