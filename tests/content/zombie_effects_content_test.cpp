// The shipped zombies' effects: the burn status with its fire on every zombie, the two
// bosses and their ring, the controllers' wind-ups and dances, and the bosses in the waves.
#include "combat/health.h"
#include "content/shipped_content.h"
#include "platform/animation/animator.h"
#include "platform/core/scene.h"
#include "platform/physics/colliders.h"
#include "platform/pool/pool.h"
#include "session/game.h"
#include "session/level_config.h"
#include "zombies/enemy.h"
#include "zombies/enemy_burning.h"
#include "zombies/enemy_damage_wave.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace barnhold::test {
namespace {

using bh::Entity;
using bh::Vec3;

// Checks the shipped zombie templates and levels by instantiating them. The first test walks the
// template names and tries the burn on whichever templates carry an Enemy. The second opens a
// level, because the bosses' pool references are resolved against the running world, then takes a
// minion and a damage ring from those pools and steps time until the ring returns. The last opens
// three levels in turn and compares the bosses found in their waves with a table.
class ZombieEffectsContentTest : public ShippedContentTest {};

TEST_F(ZombieEffectsContentTest, EveryZombieTemplateBurnsWithAHiddenFire) {
    int zombies = 0;
    for (const std::string& name : assets().NamesOf("Template")) {
        Entity* e = Instantiate(name);
        ASSERT_NE(e, nullptr) << name;
        Enemy* enemy = e->GetComponent<Enemy>();
        // Templates without an Enemy are not zombies. They are destroyed before moving on, so
        // instances do not pile up in the world.
        if (!enemy) {
            world().Destroy(*e);
            continue;
        }
        SCOPED_TRACE(name);
        ++zombies;
        EnemyBurning* burning = e->GetComponent<EnemyBurning>();
        ASSERT_NE(burning, nullptr);
        EXPECT_EQ(burning->health.Get(), e->GetComponent<JUHealth>());
        Entity* fire = burning->fireEffect.Get();
        ASSERT_NE(fire, nullptr);
        EXPECT_FALSE(fire->activeSelf());
        // The fire was hidden until now, so the change seen here comes from ApplyBurn, and
        // StopBurning must undo it at once, with no frame stepped in between.
        burning->ApplyBurn(1, 1, 1);
        EXPECT_TRUE(fire->activeSelf());
        burning->StopBurning();
        EXPECT_FALSE(fire->activeSelf());
        EXPECT_FALSE(enemy->SelfSMR.empty()) << "nothing to flash";
        for (const auto& smr : enemy->SelfSMR) EXPECT_TRUE(smr.Get());
        world().Destroy(*e);
    }
    // Guards against an empty pass: with no zombie found, the loop above would check nothing and
    // still succeed.
    EXPECT_GE(zombies, 6);
}

TEST_F(ZombieEffectsContentTest, TheBossesAreZombieBossesWithTheirAbilityAndPools) {
    ASSERT_TRUE(Open("Level3"));
    Entity* fat = Instantiate("ZombieFatBoss");
    Entity* jump = Instantiate("ZombieJumpBoss");
    ASSERT_TRUE(fat && jump);
    Enemy& f = *fat->GetComponent<Enemy>();
    Enemy& j = *jump->GetComponent<Enemy>();
    for (Enemy* boss : {&f, &j}) {
        EXPECT_EQ(boss->type(), ZombieType::boss);
        ASSERT_TRUE(boss->selfAnimator);
        for (const char* trigger : {"SpawnMinions", "WaveJump", "StartDance", "StopDance"})
            EXPECT_TRUE(boss->selfAnimator->HasParameter(trigger)) << trigger;
    }
    EXPECT_TRUE(f.isFatBoss);
    EXPECT_FALSE(f.isJumpBoss);
    EXPECT_TRUE(f.spawnMinionsClip);
    bh::ObjectPool* minions = f.minion.Get(world());
    ASSERT_NE(minions, nullptr);
    Entity* minion = minions->Take();
    ASSERT_NE(minion, nullptr);
    EXPECT_TRUE(minion->GetComponent<Enemy>()) << "a minion is a zombie";

    EXPECT_TRUE(j.isJumpBoss);
    EXPECT_FALSE(j.isFatBoss);
    EXPECT_TRUE(j.jumpAttackClip);
    bh::ObjectPool* rings = j.waveObj.Get(world());
    ASSERT_NE(rings, nullptr);
    EnemyDamageWave* ring = rings->Take<EnemyDamageWave>();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->CharacterTag, "Player");
    bh::Collider* trigger = ring->GetComponent<bh::Collider>();
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(trigger->isTrigger());
    ring->StartWave();
    EXPECT_FLOAT_EQ(ring->transform().localScale().x, 0) << "a ring starts with no width";
    // The ring passes a width of 5 within the first second. After 2.05 s in total it must have
    // released itself, since nothing in the test gives it back.
    StepSeconds(1);
    EXPECT_GT(ring->transform().localScale().x, 5);
    StepSeconds(1.05);
    EXPECT_EQ(rings->ActiveCount(), 0) << "back in its pool once grown";
    EXPECT_EQ(ProblemsAbout({"Boss", "Wave", "ool", "Mini"}), "");
}

TEST_F(ZombieEffectsContentTest, TheBossesWalkInTheirWaves) {
    struct Case {
        const char* scene;
        std::map<std::string, std::set<int>> wavesOf;  // pool name -> waves (1-based)
    };
    const Case cases[] = {
        {"Level1", {}},
        {"Level2", {{"ZombieFatBoss", {5}}}},
        {"Level3", {{"ZombieFatBoss", {6}}, {"ZombieJumpBoss", {7}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        ASSERT_TRUE(Open(c.scene));
        const auto& waves = Game::Instance()->Config->levelWaves->WavesConfig;
        std::map<std::string, std::set<int>> found;
        // Indices start at 0 and the table at 1, so index 4 is recorded as wave 5. The set keeps a
        // boss once per wave, however many groups hold it.
        for (size_t w = 0; w < waves.size(); ++w)
            for (const WaveSO::WaveGroup& g : waves[w]->Groups)
                for (const bh::PoolRef& ref : g.group->Enemy) {
                    bh::ObjectPool* pool = ref.Get(world());
                    ASSERT_NE(pool, nullptr);
                    const std::string name = pool->PoolName();
                    // ZombieBoss appears in none of the expected maps, so finding it in a wave
                    // makes the comparison below fail.
                    if (name == "ZombieFatBoss" || name == "ZombieJumpBoss" || name == "ZombieBoss")
                        found[name].insert(static_cast<int>(w + 1));
                }
        // Equality works both ways: a missing boss fails, and so does an extra one, which is how
        // Level1's empty map demands no boss.
        EXPECT_EQ(found, c.wavesOf);
    }
}

}  // namespace
}  // namespace barnhold::test
