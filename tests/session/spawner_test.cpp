/*
 * Checks how a Spawner takes objects from pools, places them, raises its event and, a tenth of a
 * second later, resets a spawned zombie. The base fixture builds a walkable ground, a session at
 * level 3 and two pools, one of zombies with a navigation agent and one of plain coins; tests then
 * spawn and step the world in frames of 1/64 s. A spawner must have had its first frame before a
 * spawn gets the delayed call, so the fixture steps once at the end of its setup. A second fixture
 * loads another spawner from scene JSON and follows its event through an AfterSpawnAction to a
 * probe.
 */
#include "session/spawner.h"

#include "combat/health.h"
#include "platform/navigation/navigation.h"
#include "session/game.h"
#include "session/level_config.h"
#include "session/level_controller.h"
#include "zombies/enemy.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace barnhold {
namespace {

using bh::Entity;
using bh::Vec3;

// What an after-spawn event is wired to in the tests.
class SpawnProbe : public bh::Component {
public:
    // In call order and with repeats kept, so comparing the whole vector also catches an event
    // that runs twice.
    std::vector<Entity*> taken;
    void Take(Entity* e) { taken.push_back(e); }
};
// The scene JSON finds the component by the registered name "SpawnTestProbe", not by the class
// name, and the method by "Take".
BH_REGISTER_COMPONENT(SpawnProbe, "SpawnTestProbe") { r.Op("Take", &SpawnProbe::Take); }

// No values are set, so the health figures expected below rest on the defaults of EnemyConfig.
constexpr const char* kWalker = R"({"type": "EnemyConfig", "name": "Walker"})";
constexpr const char* kZombie = R"({"template": "Zombie", "root": {"name": "Zombie", "components": [
    {"type": "NavAgent"}, {"type": "JUHealth"}, {"type": "Enemy", "config": "@EnemyConfig/Walker"}]}})";
// Without a NavAgent the coin takes the other placement path: it is moved, not warped.
constexpr const char* kCoin = R"({"template": "Coin", "root": {"name": "Coin"}})";

class SpawnerTest : public ::testing::Test {
protected:
    SpawnerTest() {
        EXPECT_TRUE(f.AddAssets("Walker.json", kWalker).ok);
        EXPECT_TRUE(f.AddAssets("Zombie.json", kZombie).ok);
        EXPECT_TRUE(f.AddAssets("Coin.json", kCoin).ok);
        Entity& ground = f.Create("Ground");
        // The box is 1 thick and centred at -0.5, so its top lies at y = 0, the height the warp
        // test expects.
        ground.transform().SetPosition(Vec3(0, -0.5f, 0));
        ground.AddComponent<bh::NavGeometry>().size = Vec3(40, 1, 40);
        // Must follow the ground's creation: the mesh is built from the geometry present, and
        // agents can only be warped onto a built mesh.
        EXPECT_TRUE(f.world().Service<bh::Navigation>().Rebuild());

        auto config = std::make_shared<ConfigSO>();
        config->LevelID = 3;
        Game& game = f.CreateWith<Game>("Game");
        game.Config = config;
        game.LevelController = &level;
        game.Spawner = &spawner;

        zombies.SetTemplate(f.assets().GetTemplate("Zombie"));
        coins.SetTemplate(f.assets().GetTemplate("Coin"));
        f.Step();  // the spawner's first frame
    }
    bool Listed(Entity* e) {
        const auto& list = level.enemiesInScene();
        return std::find(list.begin(), list.end(), bh::Handle<Enemy>(e->GetComponent<Enemy>())) != list.end();
    }

    // Declared first because the initialisers of the references below call it; being first, it is
    // also destroyed last.
    bh::test::SceneFixture f;
    LevelController& level = f.CreateWith<LevelController>("Level");
    Spawner& spawner = f.CreateWith<Spawner>("Spawner");
    bh::ObjectPool& zombies = f.Create("Zombies").AddComponent<bh::ObjectPool>();
    bh::ObjectPool& coins = f.Create("Coins").AddComponent<bh::ObjectPool>();
};

TEST_F(SpawnerTest, AnAgentIsWarpedOntoTheMeshAndAnythingElseMoved) {
    const Vec3 at(2, 0.2f, 3);
    Entity* zombie = spawner.Spawn(&zombies, at);
    Entity* coin = spawner.Spawn(&coins, at);
    ASSERT_NE(zombie, nullptr);
    ASSERT_NE(coin, nullptr);
    // The coin must match exactly, while the zombie gets a tolerance because the warp puts it on
    // the nearest mesh point.
    EXPECT_EQ(coin->transform().position(), at);
    Vec3 landed = zombie->transform().position();
    EXPECT_NEAR(landed.x, 2, 0.05f);
    EXPECT_NEAR(landed.z, 3, 0.05f);
    EXPECT_NEAR(landed.y, 0, 0.05f);  // on the mesh, not 0.2 above it

    // After its spawn call the agent walks the mesh; a released copy comes out again.
    f.StepSeconds(0.2);
    EXPECT_TRUE(zombie->GetComponent<bh::NavAgent>()->isOnMesh());
    spawner.Release(zombie, &zombies);
    EXPECT_FALSE(zombie->activeSelf());
    // The same pointer proves that the pool reused the released copy. This call also covers the
    // PoolRef overload.
    EXPECT_EQ(spawner.Spawn(bh::PoolRef(&zombies), Vec3(-4, 0, 1)), zombie);
}

// The spawn call resets the zombie: a health lowered after its first frame is whole again.
// 0.1 s is 6.4 frames of 1/64 s, so the call lands in the 7th frame after the spawn.
TEST_F(SpawnerTest, TheSpawnCallComesATenthOfAScaledSecondLater) {
    Entity* zombie = spawner.Spawn(&zombies, Vec3(1, 0, 1));
    f.Step();
    EXPECT_TRUE(Listed(zombie));  // from its first frame
    JUHealth* health = zombie->GetComponent<JUHealth>();
    // The kind was applied for this level: 100 + 10 x 3.
    EXPECT_FLOAT_EQ(health->MaxHealth, 130);
    // 1 serves as a marker: it stays until the spawn call restores the full 130, so it shows in
    // which frame the call came.
    health->Health = 1;
    f.Step(5);  // 6 frames: 0.094 s
    EXPECT_FLOAT_EQ(health->Health, 1);
    // A pause holds the call back.
    f.world().SetTimeScale(0);
    // A full second of frames at time scale 0 adds nothing to the scaled time, which stays at 6/64
    // s.
    f.Step(64);
    EXPECT_FLOAT_EQ(health->Health, 1);
    f.world().SetTimeScale(1);
    f.Step();  // the 7th scaled frame: 0.109 s
    EXPECT_FLOAT_EQ(health->Health, 130);
    EXPECT_TRUE(Listed(zombie));
}

TEST_F(SpawnerTest, AZombieKilledBeforeItsSpawnCallStaysDead) {
    Entity* doomed = spawner.Spawn(&zombies, Vec3(1, 0, 1));
    Entity* spared = spawner.Spawn(&zombies, Vec3(2, 0, 1));
    f.Step();  // their first frame
    // 1000 is far above the maximum of 130, so the hit is sure to kill. The step after it runs
    // well past the 0.1 s at which the call would otherwise revive the zombie and list it again.
    doomed->GetComponent<JUHealth>()->DoDamage(1000, Vec3(0));
    f.StepSeconds(0.3);
    EXPECT_TRUE(doomed->GetComponent<JUHealth>()->IsDead);
    EXPECT_FALSE(Listed(doomed));
    EXPECT_TRUE(Listed(spared));
    EXPECT_EQ(level.enemiesInScene().size(), 1u);
}

TEST_F(SpawnerTest, OnlySpawnsAfterTheFirstFrameGetTheCall) {
    // Unlike the fixture's spawner, this one has not been stepped yet, so the first spawn below
    // comes before its first frame.
    Spawner& fresh = f.CreateWith<Spawner>("Fresh");
    Entity* early = fresh.Spawn(&zombies, Vec3(1, 0, 1));
    f.Step();
    early->GetComponent<JUHealth>()->Health = 1;
    f.StepSeconds(0.3);
    EXPECT_FLOAT_EQ(early->GetComponent<JUHealth>()->Health, 1);  // no spawn call
    // The same spawner and pool, now after the first frame: only the timing differs from the spawn
    // above.
    Entity* later = fresh.Spawn(&zombies, Vec3(1, 0, 2));
    f.Step();
    later->GetComponent<JUHealth>()->Health = 1;
    f.StepSeconds(0.3);
    EXPECT_FLOAT_EQ(later->GetComponent<JUHealth>()->Health, 130);
}

TEST_F(SpawnerTest, AMissingOrEmptyPoolSpawnsNothing) {
    int raised = 0;
    spawner.onSpawn.Subscribe([&](Entity*) { ++raised; });
    bh::ObjectPool& empty = f.Create("Empty").AddComponent<bh::ObjectPool>();
    // The cast selects the pointer overload; the next call goes through PoolRef with a name that
    // no pool has.
    EXPECT_EQ(spawner.Spawn(static_cast<bh::ObjectPool*>(nullptr), Vec3(0)), nullptr);
    EXPECT_EQ(spawner.Spawn(bh::PoolRef::Named("NoSuchPool"), Vec3(0)), nullptr);
    EXPECT_EQ(spawner.Spawn(&empty, Vec3(0)), nullptr);
    EXPECT_EQ(raised, 0);
    // Three refused spawns, so at least three warnings; the exact number is left open.
    EXPECT_GE(f.log().Count(bh::LogLevel::Warning, "Spawner on \"Spawner\""), 3);
}

class AfterSpawnActionTest : public SpawnerTest {
protected:
    AfterSpawnActionTest() {
        // The listener names Spawner2, which comes later in the array, so the load must also
        // resolve references to entities further down.
        Entity* root = f.LoadSceneJson(R"({"entities": [
            {"name": "Probe", "components": [{"type": "SpawnTestProbe"}]},
            {"name": "Listener", "components": [{"type": "AfterSpawnAction", "spawner": "#/Spawner2",
                "action": [{"target": "#/Probe/SpawnTestProbe", "op": "Take"}]}]},
            {"name": "Spawner2", "components": [{"type": "Spawner"}]}]})");
        EXPECT_NE(root, nullptr);
        probe = f.world().FindFirst<SpawnProbe>();
        action = f.world().FindFirst<AfterSpawnAction>();
        wired = f.world().FindByName("Spawner2")->GetComponent<Spawner>();
        // Gives the spawner and the action their first frame before a test spawns anything.
        f.Step();
    }
    SpawnProbe* probe = nullptr;
    AfterSpawnAction* action = nullptr;
    Spawner* wired = nullptr;
};

TEST_F(AfterSpawnActionTest, EverySpawnRaisesOnceAndRunsTheWiredEventWithTheObject) {
    // A failed load in the constructor does not stop the test, so the pointers are checked before
    // use.
    ASSERT_TRUE(probe && action && wired);
    std::vector<Entity*> heard;
    wired->onSpawn.Subscribe([&](Entity* e) { heard.push_back(e); });
    Entity* zombie = wired->Spawn(&zombies, Vec3(1, 0, 1));
    Entity* coin = wired->Spawn(&coins, Vec3(2, 0, 2));
    EXPECT_EQ(heard, (std::vector<Entity*>{zombie, coin}));
    // The JSON gives the op no argument, so the probe can only have received these objects from
    // the event itself.
    EXPECT_EQ(probe->taken, heard);
}

TEST_F(AfterSpawnActionTest, ReEnablingResumesWithOneSubscription) {
    ASSERT_TRUE(probe && action && wired);
    action->SetEnabled(false);
    wired->Spawn(&coins, Vec3(0));
    EXPECT_TRUE(probe->taken.empty());

    action->SetEnabled(true);
    // Switching the entity off and on, then enabling an already enabled action, are all chances to
    // subscribe twice. A doubled subscription would put the coin in the probe's list twice.
    action->entity().SetActive(false);
    action->entity().SetActive(true);
    action->SetEnabled(true);
    Entity* coin = wired->Spawn(&coins, Vec3(0));
    EXPECT_EQ(probe->taken, (std::vector<Entity*>{coin}));
    EXPECT_EQ(wired->onSpawn.Count(), 2u);  // the spawner's own reaction and the action
}

}  // namespace
}  // namespace barnhold
