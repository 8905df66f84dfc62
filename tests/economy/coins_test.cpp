/*
 * Exercises coins that fly to the player and chests that pay out in coins, in frames of 1/64 s. A
 * coin comes from the pool through the level's collectable spawner, speeds up on its way, and on
 * being collected adds its value to the gold and returns to the pool, where a later spawn finds
 * the same object again. ChestTest builds on the coin fixture and adds two chests and a zombie, so
 * a chest's coins use the same pool and gold count.
 */
#include "economy/collectables.h"

#include "platform/animation/animator.h"
#include "platform/tween/tween.h"

#include "support/pickup_level.h"

#include <gtest/gtest.h>

#include <string>

namespace barnhold {
namespace {

using bh::Entity;
using bh::LogLevel;
using bh::Vec3;

constexpr float kFrame = 1.0f / 64;

class CoinsTest : public test::PickupLevel {
protected:
    CoinsTest() { Step(); }

    CoinValue* SpawnCoin(const Vec3& at) {
        bh::Transform* t = game->collectableSpawner->Spawn(Pool("Coins"), at);
        EXPECT_NE(t, nullptr);
        return t ? t->entity().GetComponent<CoinValue>() : nullptr;
    }
    bool InPool(const CoinValue* coin) { return Pool("Coins")->IsInPool(coin->entity()); }
    double Gold() { return game->StatusBar->Money()->CurrentMoney(); }
};

TEST_F(CoinsTest, ACoinIsCollectedOnItsFirstFlightFrameOnlyWhenStrictlyCloserThanItsDistance) {
    struct Case {
        float distance;
        bool collected;
    };
    for (const Case c : {Case{0.2f, true}, Case{0.3f, false}}) {
        const double gold = Gold();
        const int sounds = Starts("SND_Coin");
        CoinValue* coin = SpawnCoin(Vec3(c.distance, 0, 0));
        Step();
        EXPECT_EQ(InPool(coin), c.collected) << c.distance;
        EXPECT_EQ(Gold(), gold + (c.collected ? 3 : 0)) << c.distance;
        EXPECT_EQ(Starts("SND_Coin") - sounds, c.collected ? 1 : 0) << c.distance;
        if (!c.collected) {
            // One frame at 2 + 5/64 = 2.078 units per second covers about 0.032, so the coin ends
            // near 0.268. Being that close after the move does not collect it within the same
            // frame.
            EXPECT_FLOAT_EQ(coin->transform().position().x, c.distance - (2 + 5 * kFrame) * kFrame);
            coin->ReleaseCoin();  // back unpaid
            EXPECT_EQ(Gold(), gold);
        }
    }
}

TEST_F(CoinsTest, ANewCoinReachesItsTopSpeedAfterOnePointSixSecondsAndAReusedOneStartsThere) {
    CoinValue* coin = SpawnCoin(Vec3(0, 0, 100));
    EXPECT_FLOAT_EQ(coin->currentSpeed, 0);
    Step();
    EXPECT_FLOAT_EQ(coin->currentSpeed, 2 + 5 * kFrame);  // its first flight starts at 2
    // The climb from 2 to 10 at 5 per second takes 1.6 s, or 102.4 frames. After 102 frames the
    // speed is 9.97; the 103rd would give 10.05 and is capped at 10.
    Step(101);  // 1.59 s
    EXPECT_LT(coin->currentSpeed, 10);
    Step();  // 1.61 s
    EXPECT_FLOAT_EQ(coin->currentSpeed, 10);
    EXPECT_EQ(coin->transform().position().x, 0);  // straight at the player

    // Placed within reach, the coin is collected in one frame and returns to the pool. The next
    // spawn must hand out the same object, or the speed check would say nothing about reuse.
    coin->transform().SetPosition(Vec3(0.1f, 0, 0));
    Step();
    ASSERT_TRUE(InPool(coin));
    ASSERT_EQ(SpawnCoin(Vec3(50, 0, 0)), coin);
    Step();
    EXPECT_FLOAT_EQ(coin->currentSpeed, 10);
    EXPECT_FLOAT_EQ(coin->transform().position().x, 50 - 10 * kFrame);
}

TEST_F(CoinsTest, WithoutAPlayerACoinWaitsWhereItIsAndFliesOnceThereIsOne) {
    auto* registry = game->LevelController.Get();
    Player* player = registry->Player.Get();
    ASSERT_NE(player, nullptr);
    // Only the registry's reference is cleared; the player itself stays in the world, so the saved
    // pointer can be put back later.
    registry->Player.Reset();
    CoinValue* coin = SpawnCoin(Vec3(5, 0, 0));
    Step(30);
    EXPECT_EQ(coin->transform().position(), Vec3(5, 0, 0));
    EXPECT_FLOAT_EQ(coin->currentSpeed, coin->moveSpeed);
    EXPECT_EQ(log().Count(LogLevel::Warning), 0);

    registry->Player = player;
    Step(2);  // one frame to find the player, one to fly
    EXPECT_LT(coin->transform().position().x, 5);
    Step(64 * 3);
    EXPECT_TRUE(InPool(coin));
}

TEST_F(CoinsTest, ACoinCollectedDuringItsDropIsNotDraggedByThatDropOnceReused) {
    // The zombie's drop: grown from zero while it jumps aside.
    CoinValue* coin = SpawnCoin(Vec3(0.1f, 0, 0));
    bh::Transform& t = coin->transform();
    t.SetLocalScale(Vec3(0));
    bh::TweenService& tweens = bh::Tweens(world());
    tweens.ScaleTo(t, 1.0f, 0.2f).BindTo(coin->entity());
    tweens.JumpTo(t, Vec3(-4, 0, -4), 1.0f, 1, 0.5f).BindTo(coin->entity());
    // The coin starts within reach, so it is collected in this frame while both tweens still have
    // most of their time to run.
    Step();
    ASSERT_TRUE(InPool(coin));

    ASSERT_EQ(SpawnCoin(Vec3(20, 0, 0)), coin);
    EXPECT_EQ(t.localScale(), Vec3(1));
    // Sixteen frames are 0.25 s, past the 0.2 s scale tween and halfway through the 0.5 s jump, so
    // a surviving jump would show in y and z. At no more than 10 units per second, the coin covers
    // at most 2.5 of its 20 units.
    Step(16);
    EXPECT_EQ(t.position().y, 0);
    EXPECT_EQ(t.position().z, 0);
    EXPECT_GT(t.position().x, 15);
    EXPECT_LT(t.position().x, 20);
    EXPECT_EQ(t.localScale(), Vec3(1));
}

// Chest leaves _coinsCount out and so gets the default, while Empty sets it to 0. The zombie
// carries a body and collider so that it can enter a trigger, and waits at z = 10, clear of both
// chests.
constexpr const char* kChests = R"({"entities": [
  {"name": "Chest", "position": [3, 0, 0], "components": [
    {"type": "BoxCollider", "size": [1, 1, 1], "isTrigger": true},
    {"type": "Animator", "controller": "@AnimatorController/Chest"},
    {"type": "Chest", "_chestAnimator": "#/Chest/Animator", "_coinPool": "Coins"}]},
  {"name": "Empty", "position": [-3, 0, 0], "components": [
    {"type": "BoxCollider", "size": [1, 1, 1], "isTrigger": true},
    {"type": "Animator", "controller": "@AnimatorController/Chest"},
    {"type": "Chest", "_chestAnimator": "#/Empty/Animator", "_coinPool": "Coins", "_coinsCount": 0}]},
  {"name": "Zombie", "tag": "Enemy", "position": [0, 0, 10], "components": [
    {"type": "RigidBody", "isKinematic": true, "useGravity": false}, {"type": "SphereCollider", "radius": 0.5}]}]})";

class ChestTest : public CoinsTest {
protected:
    ChestTest() {
        EXPECT_NE(LoadSceneJson(kChests), nullptr);
        AudioManager::Instance()->SetPlayerAudioSourse(collector->m_audioSource.Get());
        chest = world().FindByName("Chest");
        empty = world().FindByName("Empty");
        Step();
    }
    // Moves in one jump, then gives the triggers three frames to notice the overlap.
    void Walk(Entity& who, const Vec3& to) {
        who.transform().SetPosition(to);
        Step(3);
    }
    bool Opened(Entity* e) { return e->GetComponent<Chest>()->open; }
    bool Animated(Entity* e) { return e->GetComponent<bh::Animator>()->IsTriggerSet("Open"); }

    // A handle, because this chest destroys itself and the tests must be able to see it gone. The
    // empty one stays, so a plain pointer is enough.
    bh::Handle<Entity> chest;
    Entity* empty = nullptr;
};

TEST_F(ChestTest, ThePlayerOpensAChestOnceItsCoinsFlyHomeAndItShrinksAway) {
    const double gold = Gold();
    Walk(*playerEntity, Vec3(3, 0, 0));
    ASSERT_TRUE(Opened(chest.Get()));
    EXPECT_TRUE(Animated(chest.Get()));
    const auto sounds = StartsOf("SND_Chest_Open_1");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].source, "Player");
    EXPECT_EQ(Gold(), gold + 25);  // five coins of 5, spawned on the player
    EXPECT_EQ(Pool("Coins")->ActiveCount(), 0);

    float lastScale = 1;
    // The scale is read before each step, so lastScale ends as the last one the chest had.
    // Shrinking by 0.05 a frame from 1 to 0.3 takes about 14 frames; the limit of 64 keeps the
    // loop finite if the chest never goes.
    for (int frame = 0; frame < 64 && chest; ++frame) {
        lastScale = chest->transform().localScale().x;
        EXPECT_EQ(chest->transform().localScale(), Vec3(lastScale)) << "all three shrink alike";
        Step();
    }
    EXPECT_FALSE(chest);
    // Its last frame began at or just above 0.3: five steps of 0.01 took it below, and it went.
    EXPECT_GT(lastScale, 0.3f - 1e-4f);
    EXPECT_LT(lastScale, 0.3f + 5 * 0.01f);
    EXPECT_EQ(StartsOf("SND_Chest_Open_1").size(), 1u);
}

TEST_F(ChestTest, AChestWithoutCoinsOpensAndSoundsButNeverShrinksAndOpensNoMore) {
    Walk(*world().FindByName("Zombie"), Vec3(-3, 0, 0));
    EXPECT_FALSE(Opened(empty));  // another tag opens nothing
    EXPECT_EQ(StartsOf("SND_Chest_Open_1").size(), 0u);

    const double gold = Gold();
    Walk(*playerEntity, Vec3(-3, 0, 0));
    EXPECT_TRUE(Opened(empty));
    EXPECT_TRUE(Animated(empty));
    EXPECT_EQ(StartsOf("SND_Chest_Open_1").size(), 1u);
    // Cleared by hand so that a second opening would show as the trigger being set again.
    empty->GetComponent<bh::Animator>()->ResetTrigger("Open");

    Walk(*playerEntity, Vec3(0, 0, 0));
    Walk(*playerEntity, Vec3(-3, 0, 0));  // in again
    StepSeconds(1);
    EXPECT_EQ(StartsOf("SND_Chest_Open_1").size(), 1u);
    EXPECT_FALSE(Animated(empty));
    EXPECT_EQ(empty->transform().localScale(), Vec3(1));
    EXPECT_EQ(Gold(), gold);
    EXPECT_EQ(Pool("Coins")->ActiveCount(), 0);
    EXPECT_EQ(log().Count(LogLevel::Warning), 0);
}

TEST_F(ChestTest, AChestWithoutItsPoolOrSoundServiceWarnsOnceAndStillShrinksAway) {
    chest->GetComponent<Chest>()->_coinPool = bh::PoolRef::Named("NoSuchPool");
    world().Destroy(*world().FindByName("Audio"));
    Step();
    const double gold = Gold();
    Walk(*playerEntity, Vec3(3, 0, 0));
    EXPECT_TRUE(Opened(chest.Get()));
    EXPECT_EQ(Gold(), gold);
    EXPECT_EQ(log().Count(LogLevel::Warning, "no coin pool"), 1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "it opens silently"), 1);
    StepSeconds(1);
    EXPECT_FALSE(chest);
}

}  // namespace
}  // namespace barnhold
