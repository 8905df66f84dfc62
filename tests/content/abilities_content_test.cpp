// The ability zombies as shipped: each template carries its ability wired to its own parts,
// its kind's record and pools of what it throws or drops; the later levels' waves bring
// them in; a farter reused from its pool farts again.
#include "combat/body_parts.h"
#include "combat/health.h"
#include "platform/assets/instantiate.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"
#include "session/game.h"
#include "session/level_config.h"
#include "shipped_content.h"
#include "zombies/abilities.h"
#include "zombies/enemy.h"
#include "zombies/enemy_config.h"
#include "zombies/enemy_vomit.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace barnhold::test {
namespace {

using namespace bh;

// Adds spawning straight from a template to the shipped-content fixture. The tests open a level
// first, since pools, player and layers are looked up in its world.
class AbilitiesContentTest : public ShippedContentTest {
protected:
    Entity* Make(const std::string& name) {
        TemplateRef tmpl = assets().GetTemplate(name);
        return tmpl ? bh::Instantiate(world(), *tmpl) : nullptr;
    }
};

TEST_F(AbilitiesContentTest, EachAbilityZombieCarriesItsWiredAbilityAndKind) {
    ASSERT_TRUE(Open("Level3"));
    struct Case {
        const char* tmpl;
        const char* kind;
    };
    for (const Case c : {Case{"ZombieVomit", "Vomit"}, Case{"ZombieFart", "Fart"}, Case{"ZombieHealer", "Healer"}}) {
        SCOPED_TRACE(c.tmpl);
        Entity* z = Make(c.tmpl);
        ASSERT_NE(z, nullptr);
        Enemy* unit = z->GetComponent<Enemy>();
        ASSERT_NE(unit, nullptr);
        ASSERT_TRUE(unit->config);
        // Compares identity, not contents: the zombie must hold the very record that the assets
        // list under this kind.
        EXPECT_EQ(unit->config, assets().Get<EnemyConfig>("EnemyConfig", c.kind));
        EXPECT_TRUE(z->CompareTag("Enemy"));
    }

    // Needs no null check, as the loop above has asserted that this template can be made.
    Entity* vomiter = Make("ZombieVomit");
    EnemyVomit* vomit = vomiter->GetComponent<EnemyVomit>();
    ASSERT_NE(vomit, nullptr);
    // The spawn point must hang under this very zombie; a reference left pointing into the
    // template would be non-null yet fail here.
    EXPECT_TRUE(vomit->vomitSpawnPoint.Get() && vomit->vomitSpawnPoint->IsChildOf(vomiter->transform()));
    EXPECT_TRUE(vomit->vomitEffect.Get());
    EXPECT_TRUE(vomit->_audioSource.Get());
    EXPECT_FALSE(vomit->_vomitSounds.empty());
    EXPECT_GT(vomit->projectileSpeed, 0);
    ObjectPool* missiles = vomit->vomitMissilePool.Get(world());
    ASSERT_NE(missiles, nullptr);
    // Takes a real missile from the pool, because its target tag, explosion pool and trigger can
    // be checked on the object itself.
    DamageMissile* missile = missiles->Take<DamageMissile>();
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(missile->target, "Player");
    EXPECT_NE(missile->_vomitExplosionPool.Get(world()), nullptr);
    Collider* trigger = missile->GetComponent<Collider>();
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(trigger->isTrigger());
    // A trigger reports nothing between layers set to ignore each other, so the missile would pass
    // through the player if this pair were off.
    EXPECT_TRUE(world().Service<PhysicsWorld>().LayersCollide(missile->entity().layer(),
                                                              world().FindWithTag("Player")->layer()));

    Entity* farter = Make("ZombieFart");
    EnemyFartAndPoop* fart = farter->GetComponent<EnemyFartAndPoop>();
    ASSERT_NE(fart, nullptr);
    EXPECT_EQ(fart->health.Get(), farter->GetComponent<JUHealth>());
    EXPECT_TRUE(fart->_fartParticle.Get());
    EXPECT_TRUE(fart->_audioSource.Get());
    EXPECT_NE(fart->_poopPool.Get(world()), nullptr);
    const int ground = world().Service<PhysicsWorld>().LayerByName("Ground");
    // Shifting by a negative count is undefined, so a missing layer has to stop the test here. Bit
    // n of the mask stands for layer n: layer 3 would be 1 << 3 = 8.
    ASSERT_GE(ground, 0);
    EXPECT_NE(fart->groundLayer & (1u << ground), 0u);

    EXPECT_NE(Make("ZombieHealer")->GetComponent<EnemyHealer>(), nullptr);
}

TEST_F(AbilitiesContentTest, TheLaterLevelsBringTheAbilityZombiesInTheirLastWaves) {
    struct Case {
        const char* scene;
        size_t firstWave;  // 1-based
        std::set<std::string> kinds;
    };
    const Case cases[] = {
        {"Level2", 4, {"ZombieVomit", "ZombieFart"}},
        {"Level3", 5, {"ZombieVomit", "ZombieFart", "ZombieHealer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        ASSERT_TRUE(Open(c.scene));
        const auto& waves = Game::Instance()->Config->levelWaves->WavesConfig;
        for (size_t i = 0; i < waves.size(); ++i) {
            std::set<std::string> found;
            // Pools outside the listed kinds are passed over, and the set counts a repeated kind
            // once, so what is compared is which abilities a wave has, not how many zombies.
            for (const WaveSO::WaveGroup& g : waves[i]->Groups)
                for (const PoolRef& ref : g.group->Enemy)
                    if (ObjectPool* pool = ref.Get(world()); pool && c.kinds.count(pool->PoolName())) found.insert(pool->PoolName());
            // i counts from 0 and firstWave from 1: in Level2 index 3 is wave 4, the first that
            // must have both kinds, while indices 0 to 2 must have none.
            if (i + 1 >= c.firstWave)
                EXPECT_EQ(found, c.kinds) << "wave " << i + 1;
            else
                EXPECT_TRUE(found.empty()) << "wave " << i + 1;
        }
        EXPECT_EQ(ProblemsAbout({"EnemyVomit", "EnemyFartAndPoop", "DamageMissile", "Vomit", "Fart", "Healer"}), "");
    }
}

TEST_F(AbilitiesContentTest, AFarterReusedFromItsPoolFartsAgain) {
    ASSERT_TRUE(Open("Level2"));
    ObjectPool* pool = PoolRef::Named("ZombieFart").Get(world());
    ASSERT_NE(pool, nullptr);
    Entity* z = pool->Take(Vec3(0, 0, 0));
    ASSERT_NE(z, nullptr);
    Step();
    EnemyFartAndPoop* fart = z->GetComponent<EnemyFartAndPoop>();
    Enemy* unit = z->GetComponent<Enemy>();
    ASSERT_TRUE(fart && unit);
    unit->Init();
    EXPECT_TRUE(fart->enabled());
    z->GetComponent<JUHealth>()->DoDamage(100000, Vec3(0, 0, 0));
    StepSeconds(0.25);  // the health sees its death a moment after the blow
    // Death disables the component. Left that way, a zombie reused from the pool would come back
    // unable to fart, so the reset below has to enable it.
    EXPECT_FALSE(fart->enabled());
    // Called directly in place of a full trip through the pool, since this reset is the step that
    // undoes what death changed.
    unit->ResetStateBeforeReliase(true);
    EXPECT_TRUE(fart->enabled());
}

TEST_F(AbilitiesContentTest, AShippedVomiterSpitsAtTheNearPlayerUntilItDies) {
    ASSERT_TRUE(Open("Level3"));
    Entity* hero = world().FindWithTag("Player");
    ASSERT_NE(hero, nullptr);
    ObjectPool* pool = PoolRef::Named("ZombieVomit").Get(world());
    ASSERT_NE(pool, nullptr);
    Entity* z = pool->Take(hero->transform().position() + Vec3(9, 0, 0));  // past its melee detection
    ASSERT_NE(z, nullptr);
    Enemy* unit = z->GetComponent<Enemy>();
    EnemyVomit* vomit = z->GetComponent<EnemyVomit>();
    ASSERT_TRUE(unit && vomit);
    unit->Init();
    if (NavAgent* a = unit->agent.Get()) a->SetEnabled(false);  // stays where it stands
    ObjectPool* missiles = vomit->vomitMissilePool.Get(world());
    ASSERT_NE(missiles, nullptr);
    // The test does not hand the vomiter its player; it has to find the player by itself within
    // this time.
    StepSeconds(0.6);
    EXPECT_EQ(vomit->player.Get(), &hero->transform());
    Transform* head = z->transform().Find("Head");
    ASSERT_NE(head, nullptr);
    DamageableBodyPart* part = head->entity().GetComponent<DamageableBodyPart>();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->enemyVomit.Get(), vomit) << "losing the head stops the spitting";
    // The missile count and the player's health are taken as baselines, so the checks below
    // measure changes and do not need an empty pool.
    const int before = missiles->ActiveCount();
    JUHealth* heroHealth = hero->GetComponent<JUHealth>();
    ASSERT_NE(heroHealth, nullptr);
    const float heroBefore = heroHealth->Health;
    // One full cooldown holds one spit wherever the timer stood at its start, and that missile
    // must still be in the air when it is counted.
    StepSeconds(vomit->attackCooldown);
    EXPECT_EQ(missiles->ActiveCount(), before + 1);
    // The flight takes 9 / 10 = 0.9 s, leaving 0.3 s for the hit and the missile's return. A wait
    // that reached the next spit would put another missile in the count.
    StepSeconds(1.2);  // 9 m at 10 a second, and the hit
    EXPECT_EQ(missiles->ActiveCount(), before);
    EXPECT_FLOAT_EQ(heroHealth->Health, heroBefore - vomit->projectileDamage) << "the spit reached the player";

    z->GetComponent<JUHealth>()->DoDamage(100000, Vec3(0, 0, 0));
    StepSeconds(0.25);
    // Read once the death has registered. The timer of a vomiter that still attacked would move
    // on, so an unchanged value two cooldowns later shows that its attack no longer runs.
    const float timer = vomit->attackTimer;
    StepSeconds(2 * vomit->attackCooldown);
    EXPECT_FLOAT_EQ(vomit->attackTimer, timer) << "a dead vomiter does not attack";
}

}  // namespace
}  // namespace barnhold::test
