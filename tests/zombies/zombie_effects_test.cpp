/*
 * Runs zombies through their visible and timed effects in a small simulated world: the flash and
 * bounce of a blow, throw-back flights, boss cycles and burns. The fixture builds each zombie in
 * code with round figures; a test then steps game time to just before or after an event and
 * compares the state. The zombies start with one shared material, config and registry, so an
 * effect that leaks from one to another shows. Each gets a step before its recorded colour and
 * scale are read, and bosses count from OnSpawned, which the tests call by hand.
 */
#include "zombies/enemy.h"

#include "combat/health.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/material.h"
#include "platform/render/renderers.h"
#include "session/game.h"
#include "session/level_config.h"
#include "session/level_controller.h"
#include "zombies/enemy_attacker.h"
#include "zombies/enemy_burning.h"
#include "zombies/enemy_config.h"
#include "zombies/enemy_damage_wave.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace barnhold {
namespace {

using bh::Entity;
using bh::Vec3;

constexpr double kFrame = 1.0 / 64;

// Zombies on no navigation mesh (they never steer) in a level with its registry, their
// body tinted through one shared material.
class ZombieEffectsTest : public ::testing::Test {
protected:
    // The members below are already built when this body runs, so it only links and fills them.
    // Later numbers come from here: an agent walks at 2, and a ring takes 20 from the player, 100
    // to 80.
    ZombieEffectsTest() {
        levelConfig->LevelID = 0;
        game.Config = levelConfig;
        game.LevelController = &level;
        kind->speed = 2;
        kind->playerAttack = 20;
        skin->SetColor(bh::Color(0.5f, 0.6f, 0.7f, 1));
    }

    // The entity is created inactive and switched on last, so its components wake with config and
    // renderer in place. The renderer sits on a child, which lets the bounce scale the look while
    // the root keeps its size.
    Enemy& Unit(const std::string& name, const Vec3& at = Vec3(0.0f), bh::Transform* parent = nullptr) {
        Entity& e = f.Create(name, parent, false);
        e.transform().SetPosition(at);
        e.AddComponent<bh::NavAgent>();
        e.AddComponent<JUHealth>();
        e.AddComponent<EnemyAttacker>();
        Entity& body = f.Create("Body", &e.transform(), true);
        auto& smr = body.AddComponent<bh::SkinnedMeshRenderer>();
        smr.SetSharedMaterial(skin);
        Enemy& enemy = e.AddComponent<Enemy>();
        enemy.config = kind;
        enemy.SelfSMR.emplace_back(&smr);
        e.AddComponent<EnemyBurning>();
        e.SetActive(true);
        return enemy;
    }
    static bh::Color Tint(Enemy& e) { return e.SelfSMR.front()->material()->color(); }
    // Counts the entries instead of testing for one, so a zombie registered twice gives 2.
    size_t Listed(Enemy& e) {
        const auto& list = level.enemiesInScene();
        return static_cast<size_t>(std::count(list.begin(), list.end(), bh::Handle<Enemy>(&e)));
    }
    // A pool making plain zombies of this fixture.
    bh::ObjectPool& ZombiePool(const std::string& name) {
        // The factory may run long after this call, so it keeps its own copy of the name. A
        // PoolRef finds the pool by poolName, here without the suffix the entity carries.
        bh::ObjectPool& pool = f.CreateWith<bh::ObjectPool>(name + "Pool");
        pool.poolName = name;
        pool.SetFactory([this, name](bh::World&, bh::Transform* parent) -> Entity* {
            return &Unit(name, Vec3(0.0f), parent).entity();
        });
        return pool;
    }

    // Must stay the first member: level and game are made through it, and members are initialised
    // in the order they are declared.
    bh::test::SceneFixture f;
    std::shared_ptr<ConfigSO> levelConfig = std::make_shared<ConfigSO>();
    std::shared_ptr<EnemyConfig> kind = std::make_shared<EnemyConfig>();
    bh::MaterialRef skin = std::make_shared<bh::Material>("Skin");
    LevelController& level = f.CreateWith<LevelController>("Level");
    Game& game = f.CreateWith<Game>("Game");
};

TEST_F(ZombieEffectsTest, BlowsFlashTheirOwnZombieAndRestartTheBounce) {
    Enemy& hit = Unit("Hit");
    Enemy& other = Unit("Other", Vec3(3, 0, 0));
    f.Step();
    const bh::Color normal = hit.normalColorMainMat;
    ASSERT_FLOAT_EQ(normal.r, 0.5f);
    const Vec3 original = hit.originalScale;
    bh::Transform& look = hit.SelfSMR.front()->transform();

    hit.health->DoDamage(1, Vec3(0.0f));
    // Forty frames are 0.625 s, long enough for both bounces to end. The second blow comes while
    // the first bounce still runs; were the two scales multiplied, the peak could reach 1.15 x
    // 1.15 = 1.32 instead of 1.15.
    float most = 0;
    float reddest = 0;
    for (int i = 0; i < 40; ++i) {
        if (i == 3) hit.health->DoDamage(1, Vec3(0.0f));  // 0.05 s after the first
        f.Step();
        most = std::max(most, look.localScale().x);
        EXPECT_FLOAT_EQ(hit.transform().localScale().x, 1) << "the root and its colliders keep their size";
        reddest = std::max(reddest, Tint(hit).r);
    }
    EXPECT_GT(reddest, 0.95f);
    EXPECT_LE(most, original.x * 1.15f + 1e-4f);
    EXPECT_GT(most, original.x * 1.1f);
    EXPECT_NEAR(look.localScale().x, original.x, 1e-4f);
    EXPECT_NEAR(Tint(hit).g, normal.g, 1e-4f) << "back to its own colour";
    EXPECT_FLOAT_EQ(Tint(other).r, 0.5f) << "another zombie of the kind stays untinted";
    EXPECT_FLOAT_EQ(skin->color().r, 0.5f) << "the shared material is never tinted";
}

TEST_F(ZombieEffectsTest, AResetMidFlashPutsTheColourBackAndEndsTheBurn) {
    Enemy& e = Unit("Zombie");
    f.Step();
    e.health->DoDamage(1, Vec3(0.0f));
    e.GetComponent<EnemyBurning>()->ApplyBurn(5, 1, 1);
    f.StepSeconds(0.06);
    e.ResetStateBeforeReliase(false);
    f.StepSeconds(0.5);
    EXPECT_FLOAT_EQ(Tint(e).r, 0.5f);
    EXPECT_FALSE(e.GetComponent<EnemyBurning>()->isBurning) << "no zombie burns from its previous life";

    // The colour is read once: a later reset mid-flash does not take the red for normal.
    e.health->DoDamage(1, Vec3(0.0f));
    f.StepSeconds(0.06);
    e.Init();
    EXPECT_FLOAT_EQ(e.normalColorMainMat.r, 0.5f);
    EXPECT_FLOAT_EQ(Tint(e).r, 0.5f);
}

TEST_F(ZombieEffectsTest, AThrowBackArcsToTheOldestPositionAndKeepsItUnhurt) {
    Enemy& e = Unit("Flyer", Vec3(9, 0, 0));
    f.Step();
    // The front of the list is the oldest position and the landing point; the entry at x = 5 plays
    // no part. From x = 9 at speed 10 the flight takes 9 / 10 = 0.9 s, so its midpoint comes at
    // 0.45 s, at x = 4.5 and height 5.
    e.previousPositions = {Vec3(0, 0, 0), Vec3(5, 0, 0)};
    const float full = e.health->Health;

    e.LaunchBack(5, 10);
    EXPECT_TRUE(e.isFlying);
    EXPECT_FALSE(e.agent->enabled());
    EXPECT_FLOAT_EQ(e.agent->speed, 0);
    f.StepSeconds(0.45 - kFrame);  // the call's frame set the first point
    EXPECT_NEAR(e.transform().position().x, 4.5f, 0.05f);
    EXPECT_NEAR(e.transform().position().y, 5.0f, 0.01f) << "arcHeight above the midpoint";
    e.LaunchBack(5, 10);  // ignored while flying
    e.health->DoDamage(30, Vec3(0.0f));
    EXPECT_FLOAT_EQ(e.health->Health, full);

    f.StepSeconds(0.47);  // landed at 0.9 s
    EXPECT_NEAR(e.transform().position().x, 0, 1e-4f);
    EXPECT_NEAR(e.transform().position().y, 0, 1e-4f);
    f.StepSeconds(0.45);  // 0.43 s after the landing: still still and unhurt
    e.health->DoDamage(30, Vec3(0.0f));
    EXPECT_FLOAT_EQ(e.health->Health, full);
    EXPECT_TRUE(e.isFlying);

    f.StepSeconds(0.1);
    EXPECT_FALSE(e.isFlying);
    EXPECT_TRUE(e.agent->enabled());
    EXPECT_FLOAT_EQ(e.agent->speed, 2);
    EXPECT_TRUE(e.previousPositions.empty());
    e.health->DoDamage(30, Vec3(0.0f));
    EXPECT_FLOAT_EQ(e.health->Health, full - 30);
    // The landing emptied the list of positions, so this call has no place to throw the zombie to.
    e.LaunchBack(5, 10);
    EXPECT_FALSE(e.isFlying) << "a second spring right after the landing does nothing";
}

TEST_F(ZombieEffectsTest, BadThrowBacksAndADeathInFlight) {
    Enemy& e = Unit("Flyer", Vec3(9, 0, 0));
    f.Step();
    e.previousPositions = {Vec3(0, 0, 0)};
    // The flight time is distance divided by speed: zero gives no usable time and a negative speed
    // a negative one, so both leave the zombie standing.
    for (float speed : {0.0f, -3.0f}) {
        e.LaunchBack(5, speed);
        EXPECT_FALSE(e.isFlying) << speed;
    }
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Warning, "Enemy \"Flyer\": throw-back at speed 0"));

    e.LaunchBack(5, 10);
    // A third of the 0.9 s flight. The zombie cannot be hurt in the air, so its immortality is
    // lifted before Die is called.
    f.StepSeconds(0.3);
    e.health->IsImmortal = false;
    e.Die();
    const Vec3 putAt = e.transform().position();
    f.StepSeconds(1.5);
    EXPECT_FALSE(e.isFlying);
    EXPECT_FALSE(e.agent->enabled()) << "no landing switches the dead zombie's agent on";
    EXPECT_EQ(e.transform().position(), putAt) << "the body stays where Die put it";
}

TEST_F(ZombieEffectsTest, AFatBossCallsUpMinionsEveryTwelveSeconds) {
    ZombiePool("Minion");
    Enemy& boss = Unit("Boss", Vec3(10, 1, -4));
    boss.isFatBoss = true;
    boss.minion = bh::PoolRef::Named("Minion");
    f.Step();
    boss.OnSpawned();

    // The wind-up begins at 10 s and ends at 12 s with the minions. The checks stand at 10.05,
    // 11.95 and 12.05 s.
    f.StepSeconds(10.05);
    EXPECT_TRUE(boss.isSpawningMinions);
    EXPECT_FLOAT_EQ(boss.agent->speed, 0);
    f.StepSeconds(1.9);
    EXPECT_EQ(level.enemiesInScene().size(), 1u) << "nothing before 12 s";
    f.StepSeconds(0.1);
    ASSERT_EQ(level.enemiesInScene().size(), 4u);
    EXPECT_FALSE(boss.isSpawningMinions);
    EXPECT_FLOAT_EQ(boss.agent->speed, 2);
    for (const bh::Handle<Enemy>& h : level.enemiesInScene()) {
        if (h.Get() == &boss) continue;
        const Vec3 p = h->transform().position();
        // Each minion appears within 2 units of the boss at (10, 1, -4), measured on the ground
        // plane, hence p.z + 4; the height is the boss's own.
        EXPECT_LE(std::hypot(p.x - 10, p.z + 4), 2.0f + 1e-4f);
        EXPECT_FLOAT_EQ(p.y, 1);
    }
    f.StepSeconds(12);
    EXPECT_EQ(level.enemiesInScene().size(), 7u);
}

TEST_F(ZombieEffectsTest, ReusedMinionsAreRegisteredAgainAndADeadBossStops) {
    ZombiePool("Minion");
    Enemy& boss = Unit("Boss");
    boss.isFatBoss = true;
    boss.minion = bh::PoolRef::Named("Minion");
    f.Step();
    boss.OnSpawned();
    f.StepSeconds(12.05);
    std::vector<Enemy*> first;
    for (const bh::Handle<Enemy>& h : level.enemiesInScene())
        if (h.Get() != &boss) first.push_back(h.Get());
    ASSERT_EQ(first.size(), 3u);
    for (Enemy* m : first) m->health->DoDamage(1e6f, Vec3(0.0f));
    f.StepSeconds(0.2);
    ASSERT_EQ(level.enemiesInScene().size(), 1u);
    // The bodies go back to the pool after the second cycle (24 s) has taken new copies,
    // so the third (36 s) takes the first three again.
    f.StepSeconds(23.8);
    ASSERT_TRUE(first.front()->entity().activeSelf());
    EXPECT_EQ(level.enemiesInScene().size(), 7u);
    for (Enemy* m : first) EXPECT_EQ(Listed(*m), 1u) << "a reused minion is listed once";

    // Killed in its wind-up: no minions, no next cycle.
    f.StepSeconds(10.5);
    // This is 46.55 s, inside the fourth wind-up of 46 to 48 s. After the boss dies the count
    // drops by its own entry alone, 7 to 6.
    ASSERT_TRUE(boss.isSpawningMinions);
    boss.health->DoDamage(1e6f, Vec3(0.0f));
    f.StepSeconds(20);
    EXPECT_EQ(level.enemiesInScene().size(), 6u);
}

TEST_F(ZombieEffectsTest, AJumpBossRingGrowsAndHurtsThePlayerOnce) {
    bh::ObjectPool& rings = f.CreateWith<bh::ObjectPool>("Rings");
    rings.poolName = "Rings";
    rings.SetFactory([](bh::World& world, bh::Transform* parent) -> Entity* {
        Entity& r = world.CreateEntity("Ring", parent, false);
        r.AddComponent<bh::RigidBody>().SetKinematic(true);
        r.AddComponent<bh::BoxCollider>().SetTrigger(true);
        r.AddComponent<EnemyDamageWave>().CharacterTag = "Player";
        r.SetActive(true);
        return &r;
    });
    Entity& player = f.Create("Player");
    player.SetTag("Player");
    // Away from the boss at the origin: the player's sphere covers x from 2.2 to 2.8, so the ring
    // has to grow to reach it.
    player.transform().SetPosition(Vec3(2.5f, 0, 0));
    JUHealth& playerHealth = player.AddComponent<JUHealth>();
    player.AddComponent<bh::RigidBody>().SetKinematic(true);
    player.AddComponent<bh::SphereCollider>().SetRadius(0.3f);

    Enemy& boss = Unit("Boss");
    boss.isJumpBoss = true;
    boss.waveObj = bh::PoolRef::Named("Rings");
    f.Step();
    boss.OnSpawned();
    f.StepSeconds(10.05);
    EXPECT_TRUE(boss.isJumping);
    f.StepSeconds(1.5);
    ASSERT_EQ(rings.ActiveCount(), 1);
    EXPECT_FALSE(boss.isJumping);
    // Close to the end of the ring's life, so the wave has reached the player and has had time to
    // hit again if nothing stopped it.
    f.StepSeconds(1.9);
    EXPECT_FLOAT_EQ(playerHealth.Health, 80) << "hit once by playerAttack";
    f.StepSeconds(0.2);
    EXPECT_EQ(rings.ActiveCount(), 0) << "back in its pool after 2 s";
    EXPECT_FLOAT_EQ(playerHealth.Health, 80);
}

TEST_F(ZombieEffectsTest, BossesWithoutPoolsOrConfigKeepTheirCycles) {
    bh::ObjectPool& rings = f.CreateWith<bh::ObjectPool>("Rings");
    rings.poolName = "Rings";
    EnemyDamageWave* made = nullptr;
    rings.SetFactory([&made](bh::World& world, bh::Transform* parent) -> Entity* {
        Entity& r = world.CreateEntity("Ring", parent, false);
        made = &r.AddComponent<EnemyDamageWave>();
        // The ring's own damage. It is still 7 after the launch, because a boss without config
        // leaves it alone.
        made->Damage = 7;
        r.SetActive(true);
        return &r;
    });
    Enemy& fat = Unit("Fat");
    fat.isFatBoss = true;
    Enemy& jump = Unit("Jump");
    jump.isJumpBoss = true;
    jump.waveObj = bh::PoolRef::Named("Rings");
    jump.config = nullptr;
    Enemy& bare = Unit("Bare");
    bare.isJumpBoss = true;
    f.Step();
    for (Enemy* boss : {&fat, &jump, &bare}) boss->OnSpawned();
    f.StepSeconds(12.05);
    EXPECT_EQ(level.enemiesInScene().size(), 3u) << "no minions without a pool";
    ASSERT_EQ(rings.ActiveCount(), 1);
    ASSERT_NE(made, nullptr);
    EXPECT_FLOAT_EQ(made->Damage, 7);
    f.StepSeconds(12);
    EXPECT_EQ(rings.TotalCount(), 1) << "one ring at a time, reused";
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Warning, "Enemy \"Fat\": fat boss without a minion pool"));
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Warning, "Enemy \"Bare\": jump boss without a ring pool"));
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Warning, "Enemy \"Jump\": jump boss without config"));
    EXPECT_FALSE(fat.isSpawningMinions);
}

TEST_F(ZombieEffectsTest, ABurnReplacesTheRunningOneAndTicksAtOnce) {
    Enemy& e = Unit("Burning");
    f.Step();
    EnemyBurning& burn = *e.GetComponent<EnemyBurning>();
    // The arguments are the seconds of burning, the damage a tick and the seconds between ticks.
    // The first tick comes at once and the next is due after 1 s, so half a second costs 5.
    burn.ApplyBurn(3, 5, 1);
    f.StepSeconds(0.5);
    EXPECT_FLOAT_EQ(e.health->Health, 95);
    burn.ApplyBurn(7, 2, 1);
    f.Step();
    EXPECT_FLOAT_EQ(e.health->Health, 93) << "the new burn ticks at once";
    f.StepSeconds(8);
    // Seven ticks, at 0 to 6 s after the call: 95 - 14 = 81. Ticks of the first burn running on
    // would take 5 more each.
    EXPECT_FLOAT_EQ(e.health->Health, 95 - 7 * 2) << "2 a tick for 7 s";
    EXPECT_FALSE(burn.isBurning);
}

TEST_F(ZombieEffectsTest, APausedGameFreezesFlightsCyclesAndBurns) {
    Enemy& e = Unit("Zombie", Vec3(9, 0, 0));
    Enemy& boss = Unit("Boss");
    boss.isFatBoss = true;
    f.Step();
    boss.OnSpawned();
    e.previousPositions = {Vec3(0, 0, 0)};
    e.LaunchBack(5, 10);
    e.GetComponent<EnemyBurning>()->ApplyBurn(5, 1, 1);
    f.Step();
    const Vec3 at = e.transform().position();
    const float hp = e.health->Health;
    f.world().SetTimeScale(0);
    f.StepSeconds(20);
    EXPECT_EQ(e.transform().position(), at);
    EXPECT_FLOAT_EQ(e.health->Health, hp);
    EXPECT_FALSE(boss.isSpawningMinions);
    f.world().SetTimeScale(1);
    // Game time goes on from where it stopped, so the boss is now just past 10 s and winding up.
    // Counting the pause would put it at 30 s, between the wind-ups that start at 22 and 34 s.
    f.StepSeconds(10);
    EXPECT_TRUE(boss.isSpawningMinions);
    EXPECT_FALSE(e.isFlying);
}

}  // namespace
}  // namespace barnhold
