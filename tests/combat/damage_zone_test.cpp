/*
 * Checks a zone that hurts enemies at the moment they enter its trigger and not while they stand
 * in it. The fixture builds the zone, its effect pool and a counter on its event; each test then
 * places zombies, steps the world and compares health, events raised and effects in use. Entering,
 * leaving and switching the zone on are all noticed during steps, so a change of position needs
 * time to pass before it counts.
 */
#include "combat/damage_zone.h"

#include "combat/health.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/pool/pool.h"

#include "support/scene_fixture.h"
#include "support/test_zombies.h"

#include <gtest/gtest.h>

#include <string>

namespace barnhold {
namespace {

using bh::Entity;
using bh::Vec3;

// A zone (a 1 m trigger sphere half a metre up, with a pool of hit effects) and zombies made
// in code, with a health unless asked otherwise.
class DamageZoneTest : public ::testing::Test {
protected:
    DamageZoneTest() {
        Entity& effects = f.Create("HitEffects");
        pool = &effects.AddComponent<bh::ObjectPool>();
        // The pool makes bare, inactive entities, so effects can be counted without loading any
        // asset.
        pool->SetFactory([](bh::World& w, bh::Transform* parent) { return &w.CreateEntity("Sparks", parent, false); });
        zoneEntity = &f.Create("Zone");
        zoneEntity->transform().SetPosition(Vec3(0, 0.5f, 0));
        auto& trigger = zoneEntity->AddComponent<bh::SphereCollider>();
        trigger.SetRadius(1);
        trigger.SetTrigger(true);
        zone = &zoneEntity->AddComponent<DamageZone>();
        zone->_explosionVFXPool = pool;
        zone->onTriggerDamage.Subscribe([this] { ++raised; });
    }

    Entity& Zombie(const std::string& name, const Vec3& at, const std::string& tag = "Enemy", bool health = true) {
        return test::MakeZombie(f, name, at, {.tag = tag, .health = health, .enemy = false});
    }
    static float HealthOf(Entity& e) { return e.GetComponent<JUHealth>()->Health; }

    bh::test::SceneFixture f;
    bh::ObjectPool* pool = nullptr;
    Entity* zoneEntity = nullptr;
    DamageZone* zone = nullptr;
    int raised = 0;
};

// The zone's default damage is 5: two seconds inside cost it once, 100 to 95, and the second entry
// brings 90.
TEST_F(DamageZoneTest, AZombieIsHitOnceWhenItEntersAndAgainOnlyAfterComingBack) {
    Entity& walker = Zombie("Walker", Vec3(5, 0, 0));
    f.Step();
    EXPECT_EQ(HealthOf(walker), 100);

    walker.transform().SetPosition(Vec3(0.5f, 0, 0));
    f.StepSeconds(2);  // standing in it
    EXPECT_EQ(HealthOf(walker), 95);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(pool->ActiveCount(), 1);

    walker.transform().SetPosition(Vec3(5, 0, 0));
    // Time spent outside lets the exit register; without it the next move would be one continued
    // stay.
    f.StepSeconds(0.1);
    walker.transform().SetPosition(Vec3(0, 0, 0.5f));
    f.StepSeconds(0.1);
    EXPECT_EQ(HealthOf(walker), 90);
    EXPECT_EQ(raised, 2);
}

TEST_F(DamageZoneTest, OnlyEnemyCollidersCountAndOneWithoutHealthGetsTheEffectAlone) {
    Entity& zombie = Zombie("Zombie", Vec3(0.5f, 0, 0));
    Entity& farmer = Zombie("Farmer", Vec3(-0.5f, 0, 0), "Player");
    Zombie("Scarecrow", Vec3(0, 0, 0.5f), "Enemy", false);
    zone->Damage = 12;
    f.StepSeconds(0.2);
    EXPECT_EQ(HealthOf(zombie), 88);
    EXPECT_EQ(HealthOf(farmer), 100);
    EXPECT_EQ(raised, 1) << "only a blow dealt raises onTriggerDamage";
    EXPECT_EQ(pool->ActiveCount(), 2) << "the zombie's effect and the scarecrow's";
    // Effects appear at the zone's centre, not at the zombie. Pooled ones that are switched off
    // are left out, as their position means nothing.
    for (bh::Entity* effect : pool->Container().children()) {
        if (effect->activeSelf()) {
            EXPECT_EQ(effect->transform().position(), zoneEntity->transform().position());
        }
    }
}

TEST_F(DamageZoneTest, ZombiesInsideWhenTheZoneSwitchesOnCountAsEntering) {
    Entity& first = Zombie("First", Vec3(0.5f, 0, 0));
    Entity& second = Zombie("Second", Vec3(-0.5f, 0, 0));
    zoneEntity->SetActive(false);
    f.StepSeconds(0.5);
    EXPECT_EQ(HealthOf(first), 100);
    // Each switching on hits everyone inside anew, so the health falls by 5 a round.
    for (float expected : {95.0f, 90.0f}) {
        zoneEntity->SetActive(true);
        f.StepSeconds(0.1);
        zoneEntity->SetActive(false);
        f.StepSeconds(0.5);
        EXPECT_EQ(HealthOf(first), expected);
        EXPECT_EQ(HealthOf(second), expected);
    }
}

TEST_F(DamageZoneTest, WithoutAnEffectPoolTheBlowStillLands) {
    zone->_explosionVFXPool = bh::PoolRef();
    Entity& zombie = Zombie("Zombie", Vec3(0.5f, 0, 0));
    f.StepSeconds(0.2);
    EXPECT_EQ(HealthOf(zombie), 95);
    // Nothing was ever made by the fixture's pool, which shows that the emptied reference was
    // respected.
    EXPECT_EQ(pool->TotalCount(), 0);
}

}  // namespace
}  // namespace barnhold
