#include "building/special_towers.h"

#include "audio/audio_manager.h"
#include "building/building.h"
#include "combat/damage_zone.h"
#include "combat/health.h"
#include "economy/shop.h"
#include "economy/upgrades.h"
#include "platform/audio/audio_service.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "session/game.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace barnhold {
namespace {

using bh::Entity;
using bh::LogLevel;
using bh::Vec3;

// A session with its upgrades and the sound service, and zombies made in code (a
// kinematic body, a capsule, a health, tagged "Enemy").
class SpecialTowersTest : public ::testing::Test {
protected:
    SpecialTowersTest() {
        game.UpgradeManager = &f.CreateWith<UpgradeManager>("Upgrades");
        audio = &f.CreateWith<AudioManager>("Audio");
        item->title = "SAW";
        item->baseDamage = 20;
    }

    Entity& Zombie(const std::string& name, const Vec3& at) {
        Entity& e = f.Create(name);
        e.SetTag("Enemy");
        e.transform().SetPosition(at);
        auto& body = e.AddComponent<bh::RigidBody>();
        body.SetKinematic(true);
        body.SetUseGravity(false);
        e.AddComponent<bh::CapsuleCollider>().SetRadius(0.3f);
        e.AddComponent<JUHealth>();
        return e;
    }
    static float HealthOf(Entity& e) { return e.GetComponent<JUHealth>()->Health; }
    void SetUpgrade(const std::string& title, float percent) {
        game.UpgradeManager->weaponUpgrades.Clear();
        if (percent >= 0) game.UpgradeManager->weaponUpgrades.Set(title, percent);
    }

    // A saw as its template builds it: the blade and the zone as children, the zone's
    // trigger a sphere of 1 around the saw's foot.
    SawTower& Saw(const Vec3& at, bool withPlacedObject = true, bool withConfig = true) {
        Entity& root = f.Create("Saw", nullptr, false);
        root.transform().SetPosition(at);
        Entity& blade = f.Create("Blade", &root.transform());
        Entity& zoneEntity = f.Create("DamageZone", &root.transform());
        auto& trigger = zoneEntity.AddComponent<bh::SphereCollider>();
        trigger.SetRadius(1);
        trigger.SetTrigger(true);
        auto& saw = root.AddComponent<SawTower>();
        saw.SawPivot = &blade;
        saw.damageZone = &zoneEntity.AddComponent<DamageZone>();
        saw.attackSound = {clang};
        if (withPlacedObject) {
            auto& placed = root.AddComponent<PlacedObject>();
            if (withConfig) placed.config = item;
            saw.placedObject = &placed;
        }
        root.SetActive(true);
        return saw;
    }
    bh::RecordingAudioBackend& rec() { return f.world().Service<bh::AudioService>().recorder(); }

    bh::test::SceneFixture f;
    Game& game = f.CreateWith<Game>("Game");
    AudioManager* audio = nullptr;
    std::shared_ptr<ShopItemConfig> item = std::make_shared<ShopItemConfig>();
    std::shared_ptr<bh::AudioClip> clang = bh::AudioClip::Make("SND_Saw_Hit_1", 0.2f);
};

TEST_F(SpecialTowersTest, TheSawsZoneDealsItsItemsUpgradedDamageWithNoFallBack) {
    struct Case {
        const char* what;
        float base;
        float percent;  // < 0: no upgrade stored
        bool placed, config;
        float damage;
        const char* warning;
    };
    const Case cases[] = {
        {"upgraded", 20, 25, true, true, 25, nullptr},
        {"no upgrade", 20, -1, true, true, 20, nullptr},
        {"base 0 deals 0", 0, 50, true, true, 0, nullptr},
        {"no shop record", 20, 25, true, false, 0, "no placedObject.config"},
        {"no placed object", 20, 25, false, false, 0, "no placedObject"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.log().Clear();
        item->baseDamage = c.base;
        SetUpgrade("SAW", c.percent);
        SawTower& saw = Saw(Vec3(0, 0, 0), c.placed, c.config);
        f.Step();
        EXPECT_FLOAT_EQ(saw.damageZone->Damage, c.damage);
        EXPECT_EQ(f.log().Count(LogLevel::Warning, "SawTower \"Saw\""), c.warning ? 1 : 0);
        if (c.warning) EXPECT_TRUE(f.log().Contains(LogLevel::Warning, c.warning));
        f.world().Destroy(saw.entity());
        f.Step();
    }
}

TEST_F(SpecialTowersTest, TheSawHitsAZombieOnEntryOnlyWithAHitSoundEachTime) {
    SawTower& saw = Saw(Vec3(0, 0, 0));
    saw.RotationSpeed = 90;
    Entity& walker = Zombie("Walker", Vec3(6, 0, 0));
    f.Step();
    const Vec3 bladeStart = saw.SawPivot->transform().localEulerAngles();
    const double start = f.Now();

    walker.transform().SetPosition(Vec3(0.5f, 0, 0));
    f.StepSeconds(2);  // stays in the blade
    EXPECT_EQ(HealthOf(walker), 80);
    EXPECT_EQ(rec().Count(bh::AudioEventKind::Start, "SND_Saw_Hit_1"), 1);

    walker.transform().SetPosition(Vec3(6, 0, 0));
    f.StepSeconds(0.1);
    walker.transform().SetPosition(Vec3(0.5f, 0, 0));
    f.StepSeconds(0.1);
    EXPECT_EQ(HealthOf(walker), 60);
    EXPECT_EQ(rec().Count(bh::AudioEventKind::Start, "SND_Saw_Hit_1"), 2);

    audio->soundsOn = false;
    walker.transform().SetPosition(Vec3(6, 0, 0));
    f.StepSeconds(0.1);
    walker.transform().SetPosition(Vec3(0.5f, 0, 0));
    f.StepSeconds(0.1);
    EXPECT_EQ(HealthOf(walker), 40);
    EXPECT_EQ(rec().Count(bh::AudioEventKind::Start, "SND_Saw_Hit_1"), 2) << "sound effects off";

    // 90 degrees a second, about the blade's own z axis only.
    const Vec3 turned = saw.SawPivot->transform().localEulerAngles();
    EXPECT_NEAR(std::remainder(turned.z - bladeStart.z - 90 * (f.Now() - start), 360.0), 0, 0.1);
    EXPECT_NEAR(turned.x, 0, 1e-3);
    EXPECT_NEAR(turned.y, 0, 1e-3);
}

}  // namespace
}  // namespace barnhold
