/*
 * Checks how a zombie takes its health and speed from a shared config record, how it joins the
 * level's list when spawned, and how dances and slow-downs act on it. The level number comes from
 * the session's configuration, is written into the shared record and then sets the health each
 * unit copies for itself. The first fixture wires a session, a level controller and two kinds of
 * zombie; the second has neither session nor level, so effects can be timed alone. In both, a unit
 * is built inactive and given its config before it is activated.
 */
#include "zombies/enemy.h"

#include "combat/health.h"
#include "session/game.h"
#include "session/level_config.h"
#include "session/level_controller.h"
#include "zombies/enemy_attacker.h"
#include "zombies/enemy_config.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace barnhold {
namespace {

using bh::Entity;

// Growth is linear, base + perLevel * level: 80 + 2.5 * 3 = 87.5. Level 0 gives the plain base and
// a growth of 0 keeps it at any level.
TEST(EnemyConfigTest, HealthGrowsWithTheLevel) {
    struct Case {
        float base, perLevel;
        int level;
        float expected;
    };
    const Case cases[] = {
        {100, 10, 0, 100}, {100, 10, 5, 150}, {100, 10, 12, 220}, {100, 0, 7, 100}, {80, 2.5f, 3, 87.5f},
    };
    for (const Case& c : cases) {
        EnemyConfig config;
        config._health = c.base;
        config.healthMultiplierPerLevel = c.perLevel;
        config.SetLevel(c.level);
        EXPECT_FLOAT_EQ(config.health(), c.expected) << c.base << " + " << c.perLevel << " x " << c.level;
    }
}

TEST(EnemyConfigTest, RecordsLoadWithTheirDefaults) {
    bh::test::SceneFixture f;
    // "Plain" sets nothing but its name, so the checks on it pin down the defaults. "Boss"
    // overrides some fields; its zombieType of 2 is read into the member type.
    ASSERT_TRUE(f.AddAssets("Kinds.json", R"({"assets": [
        {"type": "EnemyConfig", "name": "Plain"},
        {"type": "EnemyConfig", "name": "Boss", "_health": 500, "zombieType": 2, "zombieIcon": "Icon_Boss", "coinValue": 40}]})")
                    .ok);
    auto plain = f.assets().Get<EnemyConfig>("EnemyConfig", "Plain");
    auto boss = f.assets().Get<EnemyConfig>("EnemyConfig", "Boss");
    ASSERT_TRUE(plain && boss);
    EXPECT_FLOAT_EQ(plain->_health, 100);
    EXPECT_FLOAT_EQ(plain->speed, 1);
    EXPECT_FLOAT_EQ(plain->barnAttack, 10);
    EXPECT_FLOAT_EQ(plain->playerAttack, 5);
    EXPECT_FLOAT_EQ(plain->attackPauseTime, 2);
    EXPECT_FLOAT_EQ(plain->healthMultiplierPerLevel, 10);
    EXPECT_EQ(plain->coinValue, 10);
    EXPECT_EQ(plain->coinsValueMultiplierPerLevel, 2);
    EXPECT_EQ(plain->healerSpawnChanceIn, 5);
    EXPECT_EQ(plain->type, ZombieType::average);
    EXPECT_EQ(plain->level, 0);
    EXPECT_EQ(boss->type, ZombieType::boss);
    EXPECT_EQ(boss->zombieIcon, "Icon_Boss");
    EXPECT_EQ(boss->coinValue, 40);
    // No level has been set, so the record is at level 0 and the growth adds nothing to the 500.
    EXPECT_FLOAT_EQ(boss->health(), 500);
}

// A level of LevelID 3 with its session and registry, and units made in code.
class EnemyTest : public ::testing::Test {
protected:
    // Units reach both the level number and the level controller through game. At level 3 the
    // walker gets 100 + 10 * 3 = 130 health, while the brute, with no growth, stays at 300.
    EnemyTest() {
        levelConfig->LevelID = 3;
        game.Config = levelConfig;
        game.LevelController = &level;
        walker->speed = 1.5f;
        brute->_health = 300;
        brute->healthMultiplierPerLevel = 0;
    }
    // The entity starts inactive so that the config and the sibling components are in place when
    // it is activated. A null kind is allowed. Units given the same kind share one record, not
    // copies.
    Enemy& Unit(const std::shared_ptr<EnemyConfig>& kind, const std::string& name = "Zombie") {
        Entity& e = f.Create(name, nullptr, false);
        e.AddComponent<bh::NavAgent>();
        e.AddComponent<JUHealth>();
        Enemy& enemy = e.AddComponent<Enemy>();
        enemy.config = kind;
        e.SetActive(true);
        return enemy;
    }
    // Counts matching entries instead of just looking for one, so a double registration shows as
    // 2.
    size_t Listed(Enemy& e) {
        const auto& list = level.enemiesInScene();
        return static_cast<size_t>(std::count(list.begin(), list.end(), bh::Handle<Enemy>(&e)));
    }

    // Declared first because level and game are created through it: members are built in this
    // order and destroyed in reverse.
    bh::test::SceneFixture f;
    std::shared_ptr<ConfigSO> levelConfig = std::make_shared<ConfigSO>();
    std::shared_ptr<EnemyConfig> walker = std::make_shared<EnemyConfig>();
    std::shared_ptr<EnemyConfig> brute = std::make_shared<EnemyConfig>();
    LevelController& level = f.CreateWith<LevelController>("Level");
    Game& game = f.CreateWith<Game>("Game");
};

TEST_F(EnemyTest, TheKindIsAppliedForTheCurrentLevel) {
    Enemy& a = Unit(walker, "A");
    Enemy& b = Unit(walker, "B");
    Enemy& c = Unit(brute, "C");
    EXPECT_FALSE(a.agent->enabled());  // off until the spawn call
    for (Enemy* e : {&a, &b, &c}) e->ApplyConfig(e->config);

    EXPECT_EQ(walker->level, 3);  // written into the shared record
    for (Enemy* e : {&a, &b}) {
        EXPECT_FLOAT_EQ(e->health->Health, 130);
        EXPECT_FLOAT_EQ(e->health->MaxHealth, 130);
        EXPECT_FLOAT_EQ(e->agent->speed, 1.5f);
    }
    EXPECT_FLOAT_EQ(c.health->MaxHealth, 300);
    EXPECT_FLOAT_EQ(c.agent->speed, 1);
    EXPECT_EQ(c.type(), ZombieType::average);

    // Already configured units keep their health when the level changes.
    levelConfig->LevelID = 5;
    // The record now gives 100 + 10 * 5 = 150. The first walker shares it but copied 130 into its
    // own health earlier, so it keeps that value.
    Enemy& later = Unit(walker, "Later");
    later.ApplyConfig(walker);
    EXPECT_FLOAT_EQ(later.health->MaxHealth, 150);
    EXPECT_FLOAT_EQ(a.health->MaxHealth, 130);
}

TEST_F(EnemyTest, TheSpawnCallRevivesAndRegistersOnce) {
    Enemy& e = Unit(walker);
    // Puts the unit in the state of a zombie that died before being reused. The spawn call has to
    // undo it, and calling it twice must leave one entry in the list.
    e.health->IsDead = true;
    e.health->Health = 0;
    e.OnSpawned();
    e.OnSpawned();
    EXPECT_EQ(Listed(e), 1u);
    EXPECT_FALSE(e.health->IsDead);
    EXPECT_FLOAT_EQ(e.health->Health, 130);
    EXPECT_TRUE(e.agent->enabled());
    EXPECT_FALSE(e.agent->halted);
}

TEST_F(EnemyTest, MissingPartsAreSkippedWithAWarning) {
    Enemy& noKind = Unit(nullptr, "NoKind");
    noKind.OnSpawned();
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Warning, "Enemy \"NoKind\": no config to apply"));
    EXPECT_EQ(Listed(noKind), 1u);  // still registered
    EXPECT_EQ(noKind.type(), ZombieType::average);

    f.world().Destroy(game.entity());
    // The frame lets the destruction take effect before the next unit looks for the session.
    f.Step();
    Enemy& alone = Unit(walker, "Alone");
    // Without a session nothing overwrites this level, so the health becomes 100 + 10 * 2 = 120.
    // The Level entity still exists, yet the unit warns that it has no level controller, because
    // it finds it by way of the game.
    walker->level = 2;
    for (int spawn = 0; spawn < 3; ++spawn) alone.OnSpawned();
    EXPECT_FLOAT_EQ(alone.health->MaxHealth, 120);  // the record's own level
    EXPECT_EQ(f.log().Count(bh::LogLevel::Warning, "Enemy \"Alone\": no level configuration"), 1)
        << "once per zombie, not at every spawn";
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Warning, "Enemy \"Alone\": no level controller"));
}

}  // namespace
}  // namespace barnhold

namespace barnhold {
namespace {

// A zombie on no mesh (it never steers) with its attacker, for the effects from outside.
class EnemyEffectsTest : public ::testing::Test {
protected:
    EnemyEffectsTest() {
        kind->speed = 2;
        Entity& e = f.Create("Zombie", nullptr, false);
        e.AddComponent<bh::NavAgent>();
        e.AddComponent<JUHealth>();
        attacker = &e.AddComponent<EnemyAttacker>();
        enemy = &e.AddComponent<Enemy>();
        enemy->config = kind;
        e.SetActive(true);
        f.Step();
        // Nothing has applied the config here, so the agent's speed is set by hand to the base the
        // slow-downs work from.
        enemy->agent->speed = kind->speed;
    }

    bh::test::SceneFixture f;
    std::shared_ptr<EnemyConfig> kind = std::make_shared<EnemyConfig>();
    EnemyAttacker* attacker = nullptr;
    Enemy* enemy = nullptr;
};

TEST_F(EnemyEffectsTest, ADanceStopsTheZombieForItsDurationOnly) {
    enemy->StartDance(5);
    EXPECT_TRUE(enemy->isDancing);
    EXPECT_FALSE(attacker->enabled());
    EXPECT_TRUE(enemy->agent->halted);

    f.StepSeconds(2);
    enemy->StartDance(1);  // ignored: the first dance keeps its end
    // Now at 3.5 s, past the 3 s at which the ignored dance would have ended. The last step goes
    // one frame beyond the 5 s of the first.
    f.StepSeconds(1.5);
    EXPECT_TRUE(enemy->isDancing) << "a second start must not shorten the dance";
    f.StepSeconds(1.5 + 1.0 / 64);
    EXPECT_FALSE(enemy->isDancing);
    EXPECT_TRUE(attacker->enabled());
    EXPECT_FALSE(enemy->agent->halted);
}

TEST_F(EnemyEffectsTest, ADeadDancerStaysMarkedUntilItsReset) {
    enemy->StartDance(4);
    enemy->health->DoDamage(1e6f, bh::Vec3(0.0f));
    // Gives the health time to notice the blow, while the first dance's stop, due at 4 s, is still
    // pending.
    f.StepSeconds(2);
    ASSERT_TRUE(enemy->health->IsDead);
    EXPECT_TRUE(enemy->isDancing);
    enemy->StopDance();
    EXPECT_TRUE(enemy->isDancing) << "a dead zombie keeps its mark";

    enemy->ResetStateBeforeReliase(false);
    EXPECT_FALSE(enemy->isDancing);
    // The reset zombie dances anew, and the old dance's pending stop does not cut it short.
    enemy->StartDance(3);
    // The new dance began at 2 s and runs to 5 s. This stops at 4.5 s, after the old stop was due,
    // so a leftover one would already have ended the dance.
    f.StepSeconds(2.5);
    EXPECT_TRUE(enemy->isDancing);
    f.StepSeconds(0.5 + 1.0 / 64);
    EXPECT_FALSE(enemy->isDancing);
}

TEST_F(EnemyEffectsTest, SlowDownsAreNotCombinedAndTheFirstToEndRestores) {
    struct Probe {
        double at;
        float speed;
    };
    enemy->SlowDownForSec(3, 0.5f);
    EXPECT_FLOAT_EQ(enemy->agent->speed, 1.0f);
    f.StepSeconds(1);
    // The factor applies to the config's speed, not to the slowed one: 2 * 0.2 = 0.4, where
    // stacking would give 0.2.
    enemy->SlowDownForSec(1, 0.2f);
    EXPECT_FLOAT_EQ(enemy->agent->speed, 0.4f);
    // The second slow-down ends at 2 s and restores the full 2.0 though the first would run to 3
    // s. The probe at 3.1 s checks that the first one's end changes nothing.
    const Probe probes[] = {{1.9, 0.4f}, {2.05, 2.0f}, {2.9, 2.0f}, {3.1, 2.0f}};
    double now = 1;
    for (const Probe& p : probes) {
        f.StepSeconds(p.at - now);
        now = p.at;
        EXPECT_FLOAT_EQ(enemy->agent->speed, p.speed) << "at " << p.at << " s";
    }
}

TEST_F(EnemyEffectsTest, APausedGameHoldsTheEffects) {
    enemy->StartDance(1);
    enemy->SlowDownForSec(1, 0.5f);
    f.world().SetTimeScale(0);
    // Three seconds of frames, well beyond both one-second effects, at time scale 0; both must
    // still be in force.
    f.StepSeconds(3);
    EXPECT_TRUE(enemy->isDancing);
    EXPECT_FLOAT_EQ(enemy->agent->speed, 1.0f);
    f.world().SetTimeScale(1);
    f.StepSeconds(1.1);
    EXPECT_FALSE(enemy->isDancing);
    EXPECT_FLOAT_EQ(enemy->agent->speed, 2.0f);
}

TEST_F(EnemyEffectsTest, NoConfigNoSlowDown) {
    // The base speed is read from the config, so without one the slow-down is skipped with a
    // warning and the agent keeps its 2.0.
    enemy->config = nullptr;
    enemy->SlowDownForSec(2, 0.5f);
    EXPECT_FLOAT_EQ(enemy->agent->speed, 2.0f);
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Warning, "no base speed"));
}

}  // namespace
}  // namespace barnhold
