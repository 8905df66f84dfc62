// The weapons as the shipped content makes them: every weapon record sold in every level's
// guns window and held by the player (one hand item per record, ids unique, the pistol in
// the hand from the start), the guns' bullets and effects, the grenades' explosions, the
// HUD's fire control, and the first purchase the game leads to: the dance bomb, paid with
// the coins of Level1's first wave and thrown at a zombie.
//
// How the content is laid out, and so what this test holds it to:
//  - One hand item per weapon record, under the player's "Hand"; only "Pistol01" (id 0) is
//    active at the start, so the loadout's gun is the pistol before any equip.
//  - Guns: the pistol (semi, base damage 20), an automatic rifle, a shotgun whose pellets
//    leave within a spread, a launcher whose shell is an area bullet that slows. Every
//    bullet is a small sphere on a dynamic body, tagged "Bullet", on the bullet layer.
//  - Grenades: "Grenade" (the kit's blast), the dance bomb (a dance zone), the stink bomb
//    (the gas cloud) and the rocket strike (a falling rocket).
//  - Every effect a gun or grenade spawns comes from a pool and goes back to it by itself.
#include "audio/audio_manager.h"
#include "audio/sound_settings.h"
#include "combat/gun_bullet.h"
#include "combat/health.h"
#include "economy/currency.h"
#include "economy/shop.h"
#include "platform/audio/audio_source.h"
#include "platform/core/scene.h"
#include "platform/input/input.h"
#include "platform/input/onscreen.h"
#include "platform/kit/actions.h"
#include "platform/kit/inventory.h"
#include "platform/physics/colliders.h"
#include "platform/physics/layer_table.h"
#include "platform/physics/rigid_body.h"
#include "platform/pool/pool.h"
#include "platform/ui/controls.h"
#include "player/grenade_effects.h"
#include "player/player_weapons.h"
#include "player/weapons.h"
#include "session/game.h"
#include "session/spawner.h"
#include "session/windows.h"
#include "shipped_content.h"
#include "zombies/enemy.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace barnhold::test {
namespace {

using namespace bh;

class WeaponsContentTest : public ShippedContentTest {
protected:
    PlayerWeapons* Loadout() {
        Entity* player = world().FindWithTag("Player");
        return player ? player->GetComponent<PlayerWeapons>() : nullptr;
    }
    // The pool's effect, taken once, is back in it within `seconds`.
    void ExpectReturnsToItsPool(const PoolRef& ref, const std::string& what, double seconds = 3) {
        SCOPED_TRACE(what);
        ObjectPool* pool = ref.Get(world());
        ASSERT_NE(pool, nullptr);
        Entity* effect = pool->Take(Vec3(0, 1, 0));
        ASSERT_NE(effect, nullptr);
        EXPECT_NE(effect->GetComponent<Poolable>(), nullptr);
        StepSeconds(seconds);
        EXPECT_EQ(pool->ActiveCount(), 0);
    }
};

TEST_F(WeaponsContentTest, EveryWeaponIsSoldInEveryLevelAndHeldByThePlayer) {
    const auto records = assets().All<WeaponConfig>("WeaponConfig");
    ASSERT_EQ(records.size(), 8u);
    for (const char* scene : kLevelScenes) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene, 0.5));
        PlayerWeapons* loadout = Loadout();
        ASSERT_NE(loadout, nullptr);
        ASSERT_EQ(loadout->weapons.size(), records.size());
        // The loadout's shop list is the guns window's, on the session's object.
        Game* game = Game::Instance();
        const ShopItemsManager* guns = loadout->shopItemsManager.Get();
        ASSERT_NE(guns, nullptr);
        EXPECT_EQ(guns, game->GetComponent<ShopItemsManager>());
        Transform* hand = loadout->transform().Find("Hand");
        ASSERT_NE(hand, nullptr);

        std::set<int> ids;
        for (const auto& record : records) {
            const std::string name = assets().NameOf(record.get());
            SCOPED_TRACE(name);
            const ShopItemsManager::Item* sold = loadout->GetShopItem(record);
            ASSERT_NE(sold, nullptr);
            ASSERT_NE(sold->cardObject.Get(), nullptr);
            EXPECT_NE(dynamic_cast<const WeaponItem*>(sold->cardObject.Get()), nullptr);

            int entries = 0;
            for (const PlayerWeapons::Weapon& entry : loadout->weapons) {
                if (entry.config != record) continue;
                ++entries;
                const HeldItem* item = record->Type == WeaponType::gun
                                           ? static_cast<const HeldItem*>(entry.weapon.Get())
                                           : static_cast<const HeldItem*>(entry.granade.Get());
                ASSERT_NE(item, nullptr);
                EXPECT_EQ(record->Type == WeaponType::gun ? entry.granade.Get() == nullptr
                                                          : entry.weapon.Get() == nullptr,
                          true);
                EXPECT_EQ(item->transform().parent(), hand);
                EXPECT_EQ(item->entity().name(), name);
                EXPECT_TRUE(ids.insert(item->itemId).second) << item->itemId;
                EXPECT_EQ(item->entity().activeSelf(), name == "Pistol01");
                if (name == "Pistol01") {
                    EXPECT_EQ(item->itemId, 0);
                }
            }
            EXPECT_EQ(entries, 1);
        }
        EXPECT_EQ(guns->ContentItems().size(), records.size());

        // The HUD's fire control is the on-screen Shot button of the game controls.
        ASSERT_NE(game->fireButton.Get(), nullptr);
        EXPECT_EQ(game->fireButton->control(), "Shot");
        ASSERT_NE(game->gameInterface.Get(), nullptr);
        EXPECT_TRUE(game->fireButton->transform().IsChildOf(game->gameInterface->transform()));
        EXPECT_EQ(loadout->CurrentGunName(), "Pistol01");
    }
}

TEST_F(WeaponsContentTest, EveryGunFiresItsKindOfBulletAndEveryEffectIsPooled) {
    ASSERT_TRUE(Open("Level1"));
    PlayerWeapons* loadout = Loadout();
    ASSERT_NE(loadout, nullptr);
    auto layers = PhysicsLayers::Find(assets());
    ASSERT_NE(layers, nullptr);
    const int bulletLayer = layers->LayerOf("Bullet");
    ASSERT_EQ(bulletLayer, 13);

    struct Kind {
        FireMode mode;
        bool pellets;  // more than one pellet, within a spread
        bool area;     // an area shell that slows
    };
    const std::map<std::string, Kind> kinds = {
        {"Pistol01", {FireMode::Semi, false, false}},
        {"Rifle01", {FireMode::Auto, false, false}},
        {"Shotgun01", {FireMode::Semi, true, false}},
        {"Launcher01", {FireMode::Semi, false, true}},
    };
    std::set<std::string> seen;
    for (const PlayerWeapons::Weapon& entry : loadout->weapons) {
        WeaponSystem::Weapon* gun = entry.weapon.Get();
        if (!gun) continue;
        const std::string name = assets().NameOf(entry.config.get());
        SCOPED_TRACE(name);
        ASSERT_TRUE(kinds.count(name));
        seen.insert(name);
        const Kind& kind = kinds.at(name);
        EXPECT_EQ(gun->fireMode, kind.mode);
        EXPECT_EQ(gun->pelletsPerShot > 1, kind.pellets);
        EXPECT_EQ(gun->spreadAngle > 0, kind.pellets);
        EXPECT_GT(gun->magazineSize, 0);
        EXPECT_GT(gun->shotsPerSecond, 0);
        ASSERT_NE(gun->muzzle.Get(), nullptr);
        EXPECT_TRUE(gun->muzzle->IsChildOf(gun->transform()));
        EXPECT_TRUE(gun->shotClip);
        const ShopItemsManager::Item* sold = loadout->GetShopItem(entry.config);
        ASSERT_NE(sold, nullptr);
        EXPECT_GT(sold->config->baseDamage, 0);
        if (name == "Pistol01") {
            EXPECT_FLOAT_EQ(sold->config->baseDamage, 20);
        }

        ASSERT_TRUE(gun->bulletTemplate);
        Entity* bullet = Instantiate(gun->bulletTemplate->name);
        ASSERT_NE(bullet, nullptr);
        EXPECT_EQ(bullet->tag(), "Bullet");
        EXPECT_EQ(bullet->layer(), bulletLayer);
        const auto colliders = bullet->GetComponentsInChildren<Collider>(true);
        ASSERT_EQ(colliders.size(), 1u);
        const auto* sphere = dynamic_cast<const SphereCollider*>(colliders.front());
        ASSERT_NE(sphere, nullptr);
        EXPECT_LE(sphere->radius(), 0.15f);
        EXPECT_FALSE(sphere->isTrigger());
        const RigidBody* body = bullet->GetComponent<RigidBody>();
        ASSERT_NE(body, nullptr);
        EXPECT_FALSE(body->isKinematic());
        const auto* shot = bullet->GetComponent<WeaponSystem::Bullet>();
        ASSERT_NE(shot, nullptr);
        // The bullet flies off once the world steps: take what it names first.
        std::vector<std::pair<PoolRef, std::string>> effects = {{gun->muzzleFlash, name + " muzzle flash"}};
        const auto* shell = dynamic_cast<const CustomBulletExplosion*>(shot);
        EXPECT_EQ(shell != nullptr, kind.area);
        if (shell) {
            EXPECT_GT(shell->explosionRadius, 0);
            EXPECT_TRUE(shell->hasSlowEffect);
            EXPECT_GT(shell->slowDuration, 0);
            EXPECT_TRUE(shell->explosionSound);
            effects.emplace_back(shell->_explosionVFXPool, name + " blast");
        } else {
            ASSERT_FALSE(shot->ImpactFX.empty());
            std::set<std::string> tags;
            for (const SurfaceFX& fx : shot->ImpactFX) {
                tags.insert(fx.SurfaceTag);
                effects.emplace_back(fx.ParticleFXTemplate, name + " impact on " + fx.SurfaceTag);
            }
            for (const char* tag : {"Enemy", "Head"}) EXPECT_TRUE(tags.count(tag)) << tag;
        }
        world().Destroy(*bullet);
        for (const auto& [pool, what] : effects) ExpectReturnsToItsPool(pool, what);
    }
    EXPECT_EQ(seen.size(), kinds.size());
}

TEST_F(WeaponsContentTest, EveryGrenadeLeavesItsOwnExplosion) {
    ASSERT_TRUE(Open("Level1"));
    PlayerWeapons* loadout = Loadout();
    ASSERT_NE(loadout, nullptr);
    // Each check gets the explosion and the damage its shop card shows (0: no badge).
    using Check = std::function<void(Entity&, float)>;
    const std::map<std::string, Check> explosions = {
        {"Grenade",
         [](Entity& e, float card) {
             const Explosion* blast = e.GetComponent<Explosion>();
             ASSERT_NE(blast, nullptr);
             EXPECT_FLOAT_EQ(blast->damage, card);
         }},
        {"DanceGrenade",
         [](Entity& e, float card) {
             EXPECT_NE(e.GetComponent<BoomboxExplosion>(), nullptr);
             const Collider* zone = e.GetComponent<Collider>();
             ASSERT_NE(zone, nullptr);
             EXPECT_TRUE(zone->isTrigger());
             EXPECT_EQ(card, 0);
         }},
        {"StinkGrenade",
         [](Entity& e, float card) {
             const ShunkExplosionEffect* gas = e.GetComponent<ShunkExplosionEffect>();
             ASSERT_NE(gas, nullptr);
             EXPECT_GT(gas->damageArea, 0);
             EXPECT_FLOAT_EQ(gas->damageEachSecond, card);
         }},
        {"RocketGrenade",
         [this](Entity& e, float card) {
             const RocketFalling* rocket = e.GetComponent<RocketFalling>();
             ASSERT_NE(rocket, nullptr);
             ASSERT_NE(rocket->rocketExplosion.Get(), nullptr);
             EXPECT_FLOAT_EQ(rocket->rocketExplosion->damage, card);
             EXPECT_NE(rocket->rocketObject.Get(), nullptr);
             // Left to fall, it goes off, its blast effect goes back to the pool and the
             // rocket's object is gone.
             ObjectPool* blasts = rocket->_explosionVFXPool.Get(world());
             ASSERT_NE(blasts, nullptr);
             const Handle<Entity> strike = &e;
             StepSeconds(6);
             EXPECT_FALSE(strike);
             EXPECT_GT(blasts->TotalCount(), 0);
             EXPECT_EQ(blasts->ActiveCount(), 0);
         }},
    };
    std::set<std::string> seen;
    for (const PlayerWeapons::Weapon& entry : loadout->weapons) {
        Granade* grenade = entry.granade.Get();
        if (!grenade) continue;
        const std::string name = assets().NameOf(entry.config.get());
        SCOPED_TRACE(name);
        ASSERT_TRUE(explosions.count(name));
        seen.insert(name);
        EXPECT_GT(grenade->ReloadTime, 0);
        EXPECT_GT(grenade->TimeToExplode, 0);
        EXPECT_GT(grenade->TimeToDestroyExplosionTemplate, grenade->TimeToExplode);
        ASSERT_TRUE(grenade->ExplosionTemplate);
        Entity* explosion = Instantiate(grenade->ExplosionTemplate->name);
        ASSERT_NE(explosion, nullptr);
        const ShopItemsManager::Item* sold = loadout->GetShopItem(entry.config);
        ASSERT_NE(sold, nullptr);
        explosions.at(name)(*explosion, sold->config->baseDamage);
    }
    EXPECT_EQ(seen.size(), explosions.size());
}

// Each gun, equipped from its record and fired along the camera's aim, hurts a zombie
// standing 3 ahead of the player, where the aim crosses its body (the launcher's shell
// slows it too); none of its bullets outlives the 7 s limit.
TEST_F(WeaponsContentTest, EveryGunEquippedAndFiredHurtsTheZombieAhead) {
    struct Case {
        const char* gun;
        bool hold;  // automatic: Shot held for a second, else one press
        bool slows;
    };
    const Case cases[] = {
        {"Pistol01", false, false},
        {"Rifle01", true, false},
        {"Shotgun01", false, false},
        {"Launcher01", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gun);
        ASSERT_TRUE(Open("Level1", 0.5));
        Game* game = Game::Instance();
        PlayerWeapons* loadout = Loadout();
        ASSERT_NE(loadout, nullptr);
        loadout->Equip(assets().Get<WeaponConfig>("WeaponConfig", c.gun));
        Step();
        ASSERT_EQ(loadout->CurrentGunName(), c.gun);
        WeaponSystem::Weapon* gun = loadout->CurrentGun();
        ASSERT_NE(gun, nullptr);
        EXPECT_TRUE(gun->isActiveAndEnabled());
        EXPECT_GT(gun->bulletDamage, 0);

        const Transform& player = loadout->transform();
        Entity* zombie = game->Spawner->Spawn(PoolRef(assets().GetTemplate("ZombieAverage")),
                                              player.position() + player.forward() * 3.0f);
        ASSERT_NE(zombie, nullptr);
        Step(16);  // its spawn call, 0.1 s later, makes it whole
        Enemy* enemy = zombie->GetComponent<Enemy>();
        JUHealth* health = zombie->GetComponent<JUHealth>();
        ASSERT_NE(enemy, nullptr);
        ASSERT_NE(health, nullptr);
        ASSERT_NE(enemy->config, nullptr);
        enemy->StartDance(30);  // holds it on the aimed spot
        const float full = health->Health;
        ASSERT_GT(full, 0);

        Input& input = world().Service<Input>();
        if (c.hold) {
            input.HoldAction("Shot");
            StepSeconds(1);
            input.ReleaseAction("Shot");
        } else {
            input.TriggerAction("Shot");
        }
        StepSeconds(1);
        EXPECT_LT(health->Health, full);
        if (c.slows && !health->IsDead) {
            ASSERT_NE(enemy->agent.Get(), nullptr);
            EXPECT_LT(enemy->agent->speed, enemy->config->speed);
        }
        StepSeconds(WeaponSystem::Weapon::kBulletLifetime);
        EXPECT_EQ(world().FindFirst<WeaponSystem::Bullet>(), nullptr);
        EXPECT_EQ(Problems(), "");
    }
}

// Every item's source follows the sound switch once the item is in the hand, including the
// guns that start out of it.
TEST_F(WeaponsContentTest, EveryHeldItemsSourceFollowsTheSoundSwitch) {
    ASSERT_TRUE(Open("Level1", 0.5));
    PlayerWeapons* loadout = Loadout();
    ASSERT_NE(loadout, nullptr);
    AudioManager* audio = AudioManager::Instance();
    ASSERT_NE(audio, nullptr);
    KitInventory* inventory = loadout->GetComponent<KitInventory>();
    ASSERT_NE(inventory, nullptr);
    int sources = 0;
    for (bool on : {false, true}) {
        audio->SetSoundEffectsState(on);
        for (const PlayerWeapons::Weapon& entry : loadout->weapons) {
            const HeldItem* item = entry.weapon ? static_cast<const HeldItem*>(entry.weapon.Get())
                                                : static_cast<const HeldItem*>(entry.granade.Get());
            ASSERT_NE(item, nullptr);
            SCOPED_TRACE(item->entity().name());
            ASSERT_TRUE(inventory->HoldItem(item->itemId));
            Step();
            EXPECT_TRUE(item->isActiveAndEnabled());
            for (const AudioSource* s : item->entity().GetComponentsInChildren<AudioSource>(true)) {
                ++sources;
                EXPECT_NE(s->GetComponent<ApplySettingsToSourse>(), nullptr);
                EXPECT_EQ(s->mute, !on);
            }
        }
    }
    EXPECT_EQ(sources, 2 * 4);  // one per gun, each round
}

// The coins of Level1's first wave (six average kills) buy the dance bomb with gold; the
// grenade button then throws it and a zombie in its zone dances.
TEST_F(WeaponsContentTest, TheFirstWavesCoinsBuyTheDanceBombAndItMakesAZombieDance) {
    constexpr double kFirstWaveCoins = 60;
    ASSERT_TRUE(Open("Level1", 0.5));
    Game* game = Game::Instance();
    ASSERT_NE(game, nullptr);
    PlayerWeapons* loadout = Loadout();
    ASSERT_NE(loadout, nullptr);
    CurrencyController* gold = game->StatusBar->Money();
    ASSERT_NE(gold, nullptr);
    gold->SetCurrentMoney(kFirstWaveCoins);
    game->StatusBar->UpdateMoneyUI();

    const ShopItemsManager::Item* sold =
        loadout->GetShopItem(assets().Get<WeaponConfig>("WeaponConfig", "DanceGrenade"));
    ASSERT_NE(sold, nullptr);
    ASSERT_NE(sold->cardObject.Get(), nullptr);
    game->OpenGuns();
    StepSeconds(1);
    Transform* buy = sold->cardObject->transform().Find("Button_Buy");
    ASSERT_NE(buy, nullptr);
    UiButton* button = buy->entity().GetComponent<UiButton>();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->Press());
    Step();
    EXPECT_EQ(gold->CurrentMoney(), kFirstWaveCoins - sold->config->moneyCost);
    ASSERT_NE(loadout->granade.Get(), nullptr);
    EXPECT_EQ(loadout->granade->entity().name(), "DanceGrenade");
    EXPECT_EQ(loadout->CurrentGunName(), "Pistol01");

    game->ShowGameControls();
    for (int i = 0; i < 64 * 30 && !loadout->BombReady(); ++i) Step();
    ASSERT_TRUE(loadout->BombReady());
    Granade* dance = loadout->granade.Get();
    loadout->UseBomb();
    for (int i = 0; i < 64 * 3 && !dance->LastThrown(); ++i) Step();
    ASSERT_NE(dance->LastThrown(), nullptr);
    BoomboxExplosion* zone = nullptr;
    for (int i = 0; i < 64 * 5 && !zone; ++i) {
        Step();
        zone = world().FindFirst<BoomboxExplosion>();
    }
    ASSERT_NE(zone, nullptr);

    Entity* zombie = game->Spawner->Spawn(PoolRef(assets().GetTemplate("ZombieAverage")),
                                          zone->transform().position());
    ASSERT_NE(zombie, nullptr);
    Enemy* enemy = zombie->GetComponent<Enemy>();
    ASSERT_NE(enemy, nullptr);
    for (int i = 0; i < 64 && !enemy->isDancing; ++i) Step();
    EXPECT_TRUE(enemy->isDancing);
    StepSeconds(zone->effectDuration + 1);
    EXPECT_FALSE(enemy->isDancing);
    EXPECT_EQ(world().FindFirst<BoomboxExplosion>(), nullptr);
    EXPECT_EQ(Problems(), "");
    // The gun is back in the hand after the throw.
    EXPECT_EQ(loadout->GetComponent<KitInventory>()->rightHandItemId, loadout->currentGunId);
}

}  // namespace
}  // namespace barnhold::test
