/*
 * Checks object pools: copies come from a template, a factory or a prototype, go out through Take
 * and come back through Release to wait, inactive, under the pool's container. A probe component
 * counts its callbacks and notes its pose, which lets the tests tell a reused copy from a new one
 * and see what was set before it was switched on. The scene fixture supplies the world, the
 * content and the log that is searched for warnings. Its frames last 1/64 s, so delays are checked
 * by counting steps, and a destroyed entity is given one step before the pool is counted again.
 */
#include "platform/pool/pool.h"
#include "platform/storage/shutdown.h"
#include "platform/tween/tween.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

// A pooled component that counts its callbacks and remembers where it was switched on.
class PoolProbe : public Poolable {
public:
    int created = 0, enabled = 0, disabled = 0, firstFrames = 0;
    // Starts at a pose that no test asks for, so a missing OnEnabled cannot pass for a correct
    // one.
    Vec3 enabledAt{-1};
    Quat enabledRotation{1, 0, 0, 0};

    void OnCreate() override { ++created; }
    void OnEnabled() override {
        ++enabled;
        // The pose is copied inside the callback because a later look at the transform could not
        // show whether it was set before or after OnEnabled.
        enabledAt = transform().position();
        enabledRotation = transform().rotation();
    }
    void OnDisabled() override { ++disabled; }
    void OnFirstFrame() override { ++firstFrames; }
};

// Holds pools as scene data names them.
class PoolUser : public Component {
public:
    // Scene data can point to a pool in three ways: by the template it copies, by the pool's own
    // name, or by the path of its entity in the scene.
    PoolRef byTemplate;
    PoolRef byName;
    PoolRef byPath;
};

// The string, not the class name, is the type that the JSON in these tests has to use.
BH_REGISTER_COMPONENT(PoolProbe, "PoolTestProbe") { r.Base<Poolable>(); }
BH_REGISTER_COMPONENT(PoolUser, "PoolTestUser") {
    r.Field("byTemplate", &PoolUser::byTemplate);
    r.Field("byName", &PoolUser::byName);
    r.Field("byPath", &PoolUser::byPath);
}

// The child is there so that a test can run a tween on something below the copy's root.
constexpr const char* kCoin = R"({"template": "Coin", "root": {"name": "Coin",
    "components": [{"type": "PoolTestProbe"}], "children": [{"name": "Shine"}]}})";

class PoolTest : public ::testing::Test {
protected:
    // The members already exist when this body runs, so the pool gets its template after it was
    // added to the world. A constructor cannot use the ASSERT macros, hence EXPECT.
    PoolTest() {
        EXPECT_TRUE(f.AddAssets("Coin.json", kCoin).ok);
        pool.SetTemplate(f.assets().GetTemplate("Coin"));
    }
    // Dereferences without a check, so it may only be given an entity that carries a probe.
    static PoolProbe& Probe(Entity* e) { return *e->GetComponent<PoolProbe>(); }

    // Has to be declared before the pool: members are initialised in the order of declaration, and
    // the pool is made through this fixture.
    test::SceneFixture f;
    ObjectPool& pool = f.Create("Pool").AddComponent<ObjectPool>();
};

TEST_F(PoolTest, ReuseRunsOnEnabledEachTimeButTheFirstFrameOnce) {
    Entity* coin = pool.Take();
    ASSERT_NE(coin, nullptr);
    // Gives the first frame callback time to run before the copy goes back; the steps after the
    // second Take would expose a repeat.
    f.Step(2);
    pool.Release(*coin);
    EXPECT_EQ(pool.Take(), coin);
    f.Step(2);
    PoolProbe& p = Probe(coin);
    EXPECT_EQ(p.created, 1);
    EXPECT_EQ(p.firstFrames, 1);
    // One for each hand-out, with a single switch-off between them, while creation and first frame
    // stay at one.
    EXPECT_EQ(p.enabled, 2);
    EXPECT_EQ(p.disabled, 1);
    EXPECT_EQ(p.pool(), &pool);
}

TEST_F(PoolTest, InitialisationFillsTheContainerOnceWithInactiveCopies) {
    pool.initialSize = 3;
    pool.Initialize();
    // The second call must add nothing, or the count below would be 6.
    pool.Initialize();
    EXPECT_EQ(pool.InactiveCount(), 3);
    EXPECT_EQ(pool.ActiveCount(), 0);
    Transform& container = pool.Container();
    ASSERT_EQ(container.childCount(), 3);
    for (Entity* e : container.children()) {
        EXPECT_FALSE(e->activeSelf());
        // Made as the template says, then switched off until handed out.
        EXPECT_EQ(Probe(e).created, 1);
        EXPECT_EQ(Probe(e).enabled, 1);
        EXPECT_EQ(Probe(e).disabled, 1);
    }
    // A destroyed copy is forgotten; only a forced initialisation tops the pool up.
    f.world().Destroy(container.GetChild(0)->entity());
    // The copy is gone only after a step, and the pool then counts 2 by itself.
    f.Step();
    pool.Initialize();
    EXPECT_EQ(pool.TotalCount(), 2);
    pool.Initialize(true);
    // Forcing tops up to the initial size and does not add that many again, so two forced calls
    // still end at 3.
    pool.Initialize(true);
    EXPECT_EQ(pool.TotalCount(), 3);
    // Pre-made copies are handed out in the order they were made, then new ones.
    Entity* first = &container.GetChild(0)->entity();
    EXPECT_EQ(pool.Take(), first);
    pool.Take();
    pool.Take();
    // Three copies were waiting, so this fourth Take has to make a new one.
    pool.Take();
    EXPECT_EQ(pool.ActiveCount(), 4);
    EXPECT_EQ(pool.InactiveCount(), 0);
}

TEST_F(PoolTest, AnInitialSizeAboveTheCapIsAnErrorAndCapped) {
    LogCapture cap;
    pool.initialSize = 1000000;
    // Stopped before the first copy, which also shows the cap took hold without a million of them.
    ShutdownSignals::Raise();
    pool.Initialize();
    // The signal is shared by the whole process, so it is lowered at once; otherwise the Take
    // below and later tests would run under a shutdown.
    ShutdownSignals::Reset();
    // The cap is written back to the field, so code that reads it later sees the size really in
    // force.
    EXPECT_EQ(pool.initialSize, ObjectPool::kMaxInitialSize);
    EXPECT_EQ(cap.Count(LogLevel::Error, "1000000"), 1);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, pool.PoolName()));
    EXPECT_EQ(pool.TotalCount(), 0) << "a shutdown asked for stops the fill";
    EXPECT_NE(pool.Take(), nullptr) << "a pool cut short still hands out";
}

TEST_F(PoolTest, ContentAskingForMoreCopiesThanTheCapIsRefused) {
    Entity* root = f.LoadSceneJson(R"({"entities": [{"name": "Pools", "components": [
        {"type": "ObjectPool", "template": "@Template/Coin", "initialSize": 100000, "name": "Coins"}]}]})");
    ASSERT_NE(root, nullptr);
    ObjectPool* coins = root->GetComponent<ObjectPool>();
    ASSERT_NE(coins, nullptr);
    // In content the value is refused and the field keeps 0, unlike a size set in code, which is
    // cut down to the cap.
    EXPECT_EQ(coins->initialSize, 0);
    EXPECT_EQ(f.log().Count(LogLevel::Error, "initialSize"), 1);
    EXPECT_TRUE(f.log().Contains(LogLevel::Error, "100000 is above the limit of 4096"));
}

TEST_F(PoolTest, ASecondReleaseIsIgnoredWithAWarning) {
    Entity* coin = pool.Take();
    pool.Release(*coin);
    pool.Release(*coin);
    EXPECT_EQ(f.log().Count(LogLevel::Warning, "already in the pool"), 1);
    EXPECT_EQ(pool.InactiveCount(), 1);
    // The second release must not run the callbacks again either.
    EXPECT_EQ(Probe(coin).disabled, 1);
    // It went back once: two takes give two different copies.
    Entity* a = pool.Take();
    Entity* b = pool.Take();
    // Had the copy been stored twice, both takes would return it and two users would share one
    // entity.
    EXPECT_EQ(a, coin);
    EXPECT_NE(b, coin);
}

TEST_F(PoolTest, ReleasingAStrangerIsAWarningAndLeavesItAlone) {
    Entity& stranger = f.Create("Stranger");
    pool.Release(stranger);
    EXPECT_TRUE(f.log().Contains(LogLevel::Warning, "does not belong"));
    // A refused entity is neither switched off nor moved under the container.
    EXPECT_TRUE(stranger.activeSelf());
    EXPECT_EQ(stranger.parentEntity(), nullptr);

    ObjectPool& other = f.Create("Other").AddComponent<ObjectPool>();
    other.SetTemplate(f.assets().GetTemplate("Coin"));
    Entity* theirs = other.Take();
    // Both pools use the same template, so belonging is decided by the pool that made the copy and
    // not by its kind.
    pool.Release(*theirs);
    EXPECT_TRUE(theirs->activeSelf());
    EXPECT_TRUE(other.Owns(*theirs));
    EXPECT_FALSE(pool.Owns(*theirs));
}

TEST_F(PoolTest, ReleaseAfterATimeOnScaledTimeUnlessTakenMeanwhile) {
    Entity* coin = pool.Take();
    Probe(coin).ReleaseToPool(0.5f);
    // Half a second is 32 frames, so the copy is still out after 31 and goes back on the next one.
    f.Step(31);
    EXPECT_TRUE(coin->activeSelf());
    f.Step(1);
    EXPECT_FALSE(coin->activeSelf());
    EXPECT_TRUE(pool.IsInPool(*coin));

    // Paused time holds it; a release and a new hand-out before it is due cancel it.
    EXPECT_EQ(pool.Take(), coin);
    Probe(coin).ReleaseToPool(0.25f);
    f.world().SetTimeScale(0);
    // The release is due after 16 frames of running time. These 64 frames pass with time stopped
    // and must not count.
    f.Step(64);
    EXPECT_TRUE(coin->activeSelf());
    f.world().SetTimeScale(1);
    // The old delay is still pending here. If it outlived this release, it would take the copy
    // away from its next user.
    pool.Release(*coin);
    EXPECT_EQ(pool.Take(), coin);
    // Four times the old delay, enough for a release that was not cancelled to show up.
    f.Step(64);
    EXPECT_TRUE(coin->activeSelf());
    EXPECT_EQ(f.log().Count(LogLevel::Warning), 0);
}

// An effect that goes back by itself: each hand-out lasts its seconds; the copies made up
// front wait in the pool without a pending release (no "already in the pool" later).
TEST_F(PoolTest, APooledLifetimeSendsEachHandOutBackAfterItsSeconds) {
    EXPECT_TRUE(f.AddAssets("Puff.json", R"({"template": "Puff", "root": {"name": "Puff",
        "components": [{"type": "PooledLifetime", "seconds": 0.5}]}})").ok);
    ObjectPool& puffs = f.Create("Puffs").AddComponent<ObjectPool>();
    puffs.SetTemplate(f.assets().GetTemplate("Puff"));
    puffs.initialSize = 2;
    puffs.Initialize();
    // Waits twice the lifetime, so a countdown started while the copies were being made would have
    // fired and left its warning.
    f.StepSeconds(1);
    EXPECT_EQ(puffs.InactiveCount(), 2);
    Entity* puff = puffs.Take();
    ASSERT_NE(puff, nullptr);
    f.Step(31);
    EXPECT_TRUE(puff->activeSelf());
    f.Step(1);
    EXPECT_TRUE(puffs.IsInPool(*puff));
    // Another full second shows that the release does not repeat once the copy is back.
    f.StepSeconds(1);
    EXPECT_EQ(f.log().Count(LogLevel::Warning), 0);
}

TEST_F(PoolTest, TakeAtAPoseSetsItBeforeOnEnabled) {
    const Quat turn = Euler(0, 90, 0);
    // A new copy is the harder case: it has to be placed before it is switched on for the first
    // time.
    Entity* fresh = pool.Take(Vec3(1, 2, 3), turn);
    EXPECT_EQ(Probe(fresh).enabledAt, Vec3(1, 2, 3));
    EXPECT_TRUE(Equal(Probe(fresh).enabledRotation, turn));
    pool.Release(*fresh);
    // This form gives only a position, so the rotation stays as the last user left it. Pass one
    // where it matters.
    Entity* reused = pool.Take(Vec3(4, 5, 6));
    ASSERT_EQ(reused, fresh);
    EXPECT_EQ(Probe(reused).enabledAt, Vec3(4, 5, 6));
    EXPECT_TRUE(Equal(Probe(reused).enabledRotation, turn));  // kept without a rotation
    // The typed form hands back the component. The earlier copy is still out, so this one is new.
    PoolProbe* typed = pool.Take<PoolProbe>(Vec3(7, 0, 0), Quat(1, 0, 0, 0));
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->enabledAt, Vec3(7, 0, 0));
}

TEST_F(PoolTest, TakeOfAMissingComponentSendsTheCopyBack) {
    // A coin has no such component. The caller gets null and so could not release the copy; the
    // pool takes it back itself, which leaves one inactive and none active.
    EXPECT_EQ(pool.Take<ObjectPool>(), nullptr);
    EXPECT_TRUE(f.log().Contains(LogLevel::Warning, "has no component"));
    EXPECT_EQ(pool.ActiveCount(), 0);
    EXPECT_EQ(pool.InactiveCount(), 1);
}

TEST_F(PoolTest, ReleasedEntityIsInactiveUnderTheContainerWithItsTweensKilled) {
    Entity* coin = pool.Take();
    Entity& elsewhere = f.Create("Elsewhere");
    elsewhere.transform().SetPosition(Vec3(0, 0, 5));
    // Users may move a copy to another parent while it is out; the release has to bring it back
    // under the container.
    coin->transform().SetParent(&elsewhere.transform());
    coin->transform().SetPosition(Vec3(1, 0, 5));
    auto& tweens = f.world().Service<TweenService>();
    int completed = 0;
    // The three tweens cover the ways one can be tied to a copy: to its own transform, to a
    // child's, and by a target set to one of its components.
    Tween move = tweens.MoveTo(coin->transform(), Vec3(9, 9, 9), 1).WhenDone([&] { ++completed; });
    Tween shine = tweens.ScaleTo(*coin->transform().GetChild(0), 2, 1);
    Tween probe = tweens.CallAfter(0.1f, [&] { ++completed; }).WithTarget(&Probe(coin));
    // Four frames are 0.0625 s, less than the shortest delay of 0.1, so all three are still
    // running when the copy is released.
    f.Step(4);
    const Vec3 at = coin->transform().position();
    pool.Release(*coin);
    EXPECT_FALSE(coin->activeSelf());
    EXPECT_EQ(coin->parentEntity(), &pool.Container().entity());
    // The change of parent keeps the position in the world, wherever the move had got to.
    EXPECT_LT(glm::distance(coin->transform().position(), at), 1e-5f);
    EXPECT_FALSE(move.IsAlive() || shine.IsAlive() || probe.IsAlive());
    f.Step(64);
    // Killing a tween does not count as completing it, so neither callback may run, even after all
    // the durations have passed.
    EXPECT_EQ(completed, 0);
    EXPECT_LT(glm::distance(coin->transform().position(), at), 1e-5f);
}

// A shock-wave ring grows, then goes back to its pool from the growth's own completion.
TEST_F(PoolTest, ReleaseFromATweensCompletionDoesNotAlsoKillIt) {
    Entity* ring = pool.Take();
    int completes = 0, kills = 0;
    f.world()
        .Service<TweenService>()
        .ScaleTo(ring->transform(), 7, 0.25f)
        .WhenDone([&] {
            ++completes;
            pool.Release(*ring);
        })
        .WhenKilled([&] { ++kills; });
    // The growth takes 0.25 s, which is 16 frames, so the release happens inside this call.
    f.Step(16);
    EXPECT_EQ(completes, 1);
    // The release kills tweens on the copy, but this one is already finishing and must not report
    // both endings.
    EXPECT_EQ(kills, 0);
    EXPECT_TRUE(pool.IsInPool(*ring));
    // The release does not undo what the tween did: the copy lies in the pool at scale 7, so its
    // next user has to set its own.
    EXPECT_EQ(ring->transform().localScale(), Vec3(7));
}

TEST_F(PoolTest, TheContainerMayMoveAndIsRemadeWhenDestroyed) {
    pool.initialSize = 2;
    pool.Initialize();
    Entity& tower = f.Create("Tower");
    // The container may be put under another entity, and copies taken later appear there. Its life
    // is then tied to that entity.
    pool.Container().SetParent(&tower.transform());
    Entity* flash = pool.Take();
    EXPECT_EQ(flash->parentEntity()->parentEntity(), &tower);
    f.world().Destroy(tower);
    f.Step();
    // The copy that was handed out lay under the container too, so it is gone and must not be
    // counted as active.
    EXPECT_EQ(pool.TotalCount(), 0);
    Entity* again = pool.Take();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->activeInHierarchy());
    // The new container is made under the pool's own entity again, not where the old one had been
    // moved.
    EXPECT_EQ(again->parentEntity()->parentEntity(), &pool.entity());
    EXPECT_TRUE(f.log().Contains(LogLevel::Warning, "container was destroyed"));
}

TEST_F(PoolTest, PoolsAreFoundByNameTemplateAndScenePath) {
    f.LoadSceneJson(R"({"entities": [
        {"name": "Pools", "components": [{"type": "ObjectPool", "template": "@Template/Coin", "name": "Coins",
                                          "initialSize": 2}]},
        {"name": "User", "components": [{"type": "PoolTestUser", "byTemplate": "@Template/Coin",
                                         "byName": "Coins", "byPath": "#/Pools"}]}]})");
    auto& registry = f.world().Service<PoolRegistry>();
    ObjectPool* coins = registry.Find("Coins");
    ASSERT_NE(coins, nullptr);
    EXPECT_EQ(coins->entity().name(), "Pools");
    EXPECT_EQ(registry.Find("Nothing"), nullptr);
    // The fixture's own pool of the same template was registered first under its
    // template's name; the scene's pool is found by its own name.
    EXPECT_EQ(registry.Find("Coin"), &pool);
    auto* user = f.world().FindFirst<PoolUser>();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->byName.Get(f.world()), coins);
    EXPECT_EQ(user->byPath.Get(f.world()), coins);
    // Two pools share this template, and the reference resolves to the one registered first, the
    // fixture's, not to the one in the scene.
    EXPECT_EQ(user->byTemplate.Get(f.world()), &pool);
    coins->Initialize();
    EXPECT_EQ(coins->InactiveCount(), 2);
    // Sharing a template between two pools is allowed and gives no warning.
    EXPECT_EQ(f.log().Count(LogLevel::Warning), 0);
}

TEST_F(PoolTest, ATemplateWithoutAPoolGetsOneMadeOnDemand) {
    PoolRef ref(f.assets().GetTemplate("Coin"));
    // Without this the reference would find the fixture's pool. After the step that member refers
    // to a destroyed pool, so the rest of the test must not use it.
    f.world().Destroy(pool.entity());
    f.Step();
    ObjectPool* made = ref.Get(f.world());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->PoolName(), "Coin");
    // The pool made on demand is found again by the next lookup; a second one would split the
    // copies between two pools.
    EXPECT_EQ(ref.Get(f.world()), made);
    Entity* coin = made->Take();
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(Probe(coin).pool(), made);
    EXPECT_FALSE(PoolRef().IsSet());
    // A name alone does not say what to copy, so nothing can be made for it and the result is
    // null.
    EXPECT_EQ(PoolRef::Named("Nope").Get(f.world()), nullptr);
}

TEST_F(PoolTest, FactoriesPrototypesAndMissingSources) {
    ObjectPool& made = f.Create("Made").AddComponent<ObjectPool>();
    int calls = 0;
    // The factory has to make its copy under the parent it is given and return a pointer to it. It
    // counts its calls through a reference to a local, so the pool must not call it after this
    // test ends.
    made.SetFactory([&](World& w, Transform* parent) {
        ++calls;
        return &w.CreateEntity("Made copy", parent);
    });
    Entity* a = made.Take();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->activeInHierarchy());
    EXPECT_EQ(calls, 1);

    // The prototype is inactive so that it takes no part in the scene itself; a copy taken from it
    // must still come out active.
    Entity& proto = f.Create("Proto", nullptr, false);
    proto.AddComponent<PoolProbe>();
    ObjectPool& copies = f.Create("Copies").AddComponent<ObjectPool>();
    copies.SetPrototype(proto);
    Entity* b = copies.Take();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->activeInHierarchy());
    EXPECT_EQ(Probe(b).pool(), &copies);
    // Without a time the copy goes back at once, with no step in between.
    Probe(b).ReleaseToPool();
    EXPECT_TRUE(copies.IsInPool(*b));

    ObjectPool& empty = f.Create("Empty").AddComponent<ObjectPool>();
    EXPECT_EQ(empty.Take(), nullptr);
    EXPECT_EQ(empty.Take(), nullptr);
    // A pool with nothing to copy returns null on each Take but warns only once, which keeps the
    // log readable when it is asked again and again.
    EXPECT_EQ(f.log().Count(LogLevel::Warning, "no template"), 1);

    // A poolable that no pool made switches itself off.
    auto& loose = f.Create("Loose").AddComponent<PoolProbe>();
    loose.ReleaseToPool();
    EXPECT_FALSE(loose.entity().activeSelf());
    EXPECT_TRUE(f.log().Contains(LogLevel::Warning, "not taken from a pool"));
}

}  // namespace
}  // namespace bh
