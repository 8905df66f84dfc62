/*
 * Pins down how CollectablesSpawner hands out pooled objects: one or a given number, at an exact
 * position, by way of the session's level spawner. The last object spawned stays in NewObject,
 * through which a caller can set it up; a request that yields nothing leaves it empty. The fixture
 * wires a Game, a Spawner and a pool of coins by hand and collects the onSpawn events in raised,
 * so tests can compare what was returned with what was announced.
 */
#include "economy/collectables.h"

#include "session/game.h"
#include "session/spawner.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace barnhold {
namespace {

using bh::Entity;
using bh::Transform;
using bh::Vec3;

// The value 7 differs from CoinValue's own default of 0, so a coin showing 7 must have taken it
// from the template.
constexpr const char* kCoin = R"({"template": "Coin", "root": {"name": "Coin", "components": [
    {"type": "CoinValue", "Value": 7}]}})";

// A session wired to its level spawner, and a pool of coins made from a template.
class CollectablesTest : public ::testing::Test {
protected:
    CollectablesTest() {
        EXPECT_TRUE(f.AddAssets("Coin.json", kCoin).ok);
        // Without this link a spawn yields nothing and warns that there is no level spawner, so it
        // is made before any test spawns.
        game.Spawner = &spawner;
        game.collectableSpawner = &collectables;
        coins.SetTemplate(f.assets().GetTemplate("Coin"));
        spawner.onSpawn.Subscribe([this](Entity* e) { raised.push_back(e); });
        f.Step();
        f.log().Clear();  // the bare session's first-frame complaints
    }

    // First among the members, because the initialisers below create their entities in it.
    bh::test::SceneFixture f;
    Game& game = f.CreateWith<Game>("Game");
    Spawner& spawner = f.CreateWith<Spawner>("Spawner");
    CollectablesSpawner& collectables = f.CreateWith<CollectablesSpawner>("Collectables");
    bh::ObjectPool& coins = f.Create("Coins").AddComponent<bh::ObjectPool>();
    std::vector<Entity*> raised;
};

TEST_F(CollectablesTest, ASpawnGoesThroughTheLevelSpawnerAndLeavesTheObjectInNewObject) {
    const Vec3 at(1.5f, 0.25f, -2);
    Transform* first = collectables.Spawn(&coins, at);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->position(), at);  // exactly there: no scatter within the radius
    EXPECT_EQ(collectables.NewObject.Get(), &first->entity());
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0], &first->entity());

    // The zombie's death configures the coin it just spawned through NewObject.
    collectables.NewObject->GetComponent<CoinValue>()->Value = 12;
    Transform* second = collectables.Spawn(bh::PoolRef::Named("Coin"), Vec3(0));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(collectables.NewObject.Get(), &second->entity());  // two in one frame: the second
    EXPECT_EQ(first->entity().GetComponent<CoinValue>()->Value, 12);
    EXPECT_EQ(second->entity().GetComponent<CoinValue>()->Value, 7);  // the template's value

    // A coin sent back comes out again for the next spawn.
    CoinValue* coin = first->entity().GetComponent<CoinValue>();
    ASSERT_EQ(coin->pool(), &coins);
    coin->ReleaseToPool();
    EXPECT_FALSE(first->entity().activeSelf());
    EXPECT_EQ(collectables.Spawn(&coins, Vec3(3, 0, 3)), first);
    EXPECT_TRUE(first->entity().activeSelf());
    EXPECT_EQ(first->position(), Vec3(3, 0, 3));
    // A reused object is announced like a new one: two fresh spawns and one reuse make three.
    EXPECT_EQ(raised.size(), 3u);
}

TEST_F(CollectablesTest, ACountedSpawnHandsOutThatManyDistinctObjectsAtOnePosition) {
    const Vec3 at(-1, 0, 4);
    for (int number : {1, 3, 5}) {
        raised.clear();
        std::vector<Transform*> got = collectables.Spawn(&coins, number, at);
        ASSERT_EQ(got.size(), static_cast<size_t>(number));
        // A set drops repeats, so equal sizes mean no object was handed out twice.
        EXPECT_EQ(std::set<Transform*>(got.begin(), got.end()).size(), got.size());
        for (Transform* t : got) EXPECT_EQ(t->position(), at);
        EXPECT_EQ(collectables.NewObject.Get(), &got.back()->entity());
        EXPECT_EQ(raised.size(), got.size());
    }
    // Nothing is released between rounds, so 1 + 3 + 5 = 9 coins are out.
    EXPECT_EQ(coins.ActiveCount(), 9);
    EXPECT_EQ(f.log().Count(bh::LogLevel::Warning), 0);
}

TEST_F(CollectablesTest, NothingToSpawnWithLeavesNewObjectEmpty) {
    bh::ObjectPool& empty = f.Create("Empty").AddComponent<bh::ObjectPool>();
    struct Case {
        const char* what;
        // Runs the call and tells whether it returned nothing: null for a single spawn, an empty
        // list for a counted one.
        std::function<bool()> spawnedNothing;
        const char* warning;  // null: a quiet no-op
    };
    const Case cases[] = {
        {"no pool", [&] { return collectables.Spawn(bh::PoolRef(), Vec3(0)) == nullptr; }, "no pool to spawn from"},
        {"unknown pool", [&] { return collectables.Spawn(bh::PoolRef::Named("Chests"), 2, Vec3(0)).empty(); },
         "no pool to spawn from"},
        {"pool without a template", [&] { return collectables.Spawn(&empty, Vec3(0)) == nullptr; },
         "handed out nothing"},
        {"counted from a pool without a template", [&] { return collectables.Spawn(&empty, 3, Vec3(0)).empty(); },
         "handed out nothing"},
        {"negative count", [&] { return collectables.Spawn(&coins, -2, Vec3(0)).empty(); }, "cannot spawn -2"},
        {"zero count", [&] { return collectables.Spawn(&coins, 0, Vec3(0)).empty(); }, nullptr},
        {"no level spawner",
         [&] {
             // The spawner is put back before returning, since a case that followed would begin
             // with a spawn that must succeed.
             game.Spawner.Reset();
             bool none = collectables.Spawn(&coins, Vec3(0)) == nullptr && collectables.Spawn(&coins, 2, Vec3(0)).empty();
             game.Spawner = &spawner;
             return none;
         },
         "no level spawner"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(collectables.Spawn(&coins, Vec3(0)), nullptr);  // NewObject names a live coin
        // The setup spawn above is itself announced, so the records are cleared after it and
        // before the call under test.
        raised.clear();
        f.log().Clear();
        EXPECT_TRUE(c.spawnedNothing()) << c.what;
        EXPECT_FALSE(collectables.NewObject) << c.what;
        EXPECT_TRUE(raised.empty()) << c.what;
        // At least one, because a case may make two calls that each warn. A count of zero is an
        // ordinary request and must stay quiet.
        if (c.warning)
            EXPECT_GE(f.log().Count(bh::LogLevel::Warning, c.warning), 1) << c.what;
        else
            EXPECT_EQ(f.log().Count(bh::LogLevel::Warning), 0) << c.what;
    }
}

TEST_F(CollectablesTest, WithoutASessionNothingIsSpawned) {
    f.world().Destroy(game.entity());
    // Afterwards Instance() is null and the fixture's game reference no longer names a live
    // object, so the rest of the test leaves it alone.
    f.Step();
    ASSERT_EQ(Game::Instance(), nullptr);
    EXPECT_EQ(collectables.Spawn(&coins, Vec3(0)), nullptr);
    EXPECT_TRUE(collectables.Spawn(&coins, 4, Vec3(0)).empty());
    EXPECT_FALSE(collectables.NewObject);
    EXPECT_EQ(coins.ActiveCount(), 0);
    // One warning from each of the two calls.
    EXPECT_EQ(f.log().Count(bh::LogLevel::Warning, "no level spawner"), 2);
}

TEST(CollectablesSceneTest, TheSpawnerAndTheCoinReadTheirFieldsFromSceneData) {
    bh::test::SceneFixture f;
    ASSERT_TRUE(f.AddAssets("Coin.json", kCoin).ok);
    ASSERT_NE(f.LoadSceneJson(R"({"entities": [
        {"name": "Collectables", "components": [{"type": "CollectablesSpawner", "radius": 2.5}]},
        {"name": "Plain", "components": [{"type": "CollectablesSpawner"}, {"type": "CoinValue"}]}]})"),
              nullptr);
    EXPECT_FLOAT_EQ(f.world().FindByName("Collectables")->GetComponent<CollectablesSpawner>()->radius, 2.5f);
    Entity* plain = f.world().FindByName("Plain");
    // Left out of the scene data, the radius falls back to 1 and the value to 0.
    EXPECT_FLOAT_EQ(plain->GetComponent<CollectablesSpawner>()->radius, 1);
    EXPECT_EQ(plain->GetComponent<CoinValue>()->Value, 0);
    Entity* coin = f.Instantiate("Coin");
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(coin->GetComponent<CoinValue>()->Value, 7);
    EXPECT_EQ(f.log().Count(bh::LogLevel::Warning), 0);
}

}  // namespace
}  // namespace barnhold
