// The player as the shipped content makes it: the skins the menu shows and the levels make,
// the player template's parts, and what each level gives the player to play with (the
// orbit rig and its aim help, the HUD's sticks and buttons, the health bar, the hit
// marker, the damage flash, the pickups' pools and a chest ahead of the spawn).
// Scenes are found by name through the build list, never by a fixed index.
//
// How the content is laid out, and so what this test holds it to:
//  - The skins are one player template (PlayerBase) instanced three times with another
//    model; the menu's carousel lists display models of the same skins in the same order.
//  - The player has one collider, its capsule: a zombie's blow hits a health once per
//    collider in reach, and a pickup's trigger would count twice.
//  - Nothing in a level names the player: PlayerLoader makes it when the scene is created,
//    the registry finds it by its tag and its Building registers itself.
#include "audio/emitters.h"
#include "building/building.h"
#include "combat/health.h"
#include "economy/collectables.h"
#include "feedback/health_bar.h"
#include "feedback/hit_marker.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/core/scene.h"
#include "platform/input/onscreen.h"
#include "platform/kit/character.h"
#include "platform/kit/damage_overlay.h"
#include "platform/kit/inventory.h"
#include "platform/kit/orbit_camera.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/pool/pool.h"
#include "platform/render/camera.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "player/aim.h"
#include "player/player.h"
#include "player/player_collector.h"
#include "player/skins.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "shipped_content.h"
#include "zombies/enemy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace barnhold::test {
namespace {

using namespace bh;

using PlayerContentTest = ShippedContentTest;

std::vector<std::string> TemplateNames(const std::vector<TemplateRef>& list) {
    std::vector<std::string> out;
    for (const TemplateRef& t : list) out.push_back(t ? t->name : std::string("(none)"));
    return out;
}

TEST_F(PlayerContentTest, TheMenuShowsTheSkinsTheLevelsMakeInTheSameOrder) {
    ASSERT_TRUE(Open("Menu"));
    const SkinManager* carousel = world().FindFirst<SkinManager>();
    ASSERT_NE(carousel, nullptr);
    EXPECT_EQ(TemplateNames(carousel->skins), (std::vector<std::string>{"SkinFarmer", "SkinCowboy", "SkinPunk"}));
    ASSERT_NE(carousel->spawnPosition.Get(), nullptr);
    EXPECT_NE(carousel->currentSkinInstance.Get(), nullptr);

    for (const char* scene : kLevelScenes) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene));
        const PlayerLoader* loader = world().FindFirst<PlayerLoader>();
        ASSERT_NE(loader, nullptr);
        EXPECT_EQ(TemplateNames(loader->skins),
                  (std::vector<std::string>{"PlayerFarmer", "PlayerCowboy", "PlayerPunk"}));
        ASSERT_NE(loader->spawnPosition.Get(), nullptr);
    }
}

TEST_F(PlayerContentTest, EverySkinIsOnePlayerWithOneColliderAndAllItsParts) {
    for (const char* skin : {"PlayerFarmer", "PlayerCowboy", "PlayerPunk"}) {
        SCOPED_TRACE(skin);
        store.SetInt("SelectedSkinIndex", skin == std::string("PlayerFarmer") ? 0 : skin == std::string("PlayerCowboy") ? 1 : 2);
        ASSERT_TRUE(Open("Level1"));
        Entity* player = world().FindWithTag("Player");
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(world().FindAllWithTag("Player").size(), 1u);
        EXPECT_EQ(player->GetComponentsInChildren<Collider>(true).size(), 1u);
        const CapsuleCollider* capsule = player->GetComponent<CapsuleCollider>();
        ASSERT_NE(capsule, nullptr);
        EXPECT_FLOAT_EQ(capsule->friction(), 0);
        const RigidBody* body = player->GetComponent<RigidBody>();
        ASSERT_NE(body, nullptr);
        EXPECT_FALSE(body->isKinematic());
        EXPECT_TRUE(body->freezeRotation().all());
        const JUHealth* health = player->GetComponent<JUHealth>();
        ASSERT_NE(health, nullptr);
        EXPECT_TRUE(health->BloodScreenEffect);
        const Player* p = player->GetComponent<Player>();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->health.Get(), health);
        EXPECT_NE(p->characterController.Get(), nullptr);
        EXPECT_NE(p->resurrectingPig.Get(), nullptr);
        EXPECT_NE(p->stinkParticle.Get(), nullptr);
        EXPECT_NE(p->speedParticle.Get(), nullptr);
        // The player's own step comes after the kit's, so the knockback's write of the
        // velocity is the one that stands.
        const auto& parts = player->components();
        auto at = [&](const Component* c) {
            for (size_t i = 0; i < parts.size(); ++i)
                if (parts[i].get() == c) return i;
            return parts.size();
        };
        EXPECT_LT(at(player->GetComponent<KitCharacter>()), at(p));
        EXPECT_NE(player->GetComponent<PlayerCollector>(), nullptr);
        EXPECT_NE(player->GetComponent<PlayerSoundManager>(), nullptr);
        EXPECT_NE(player->GetComponent<Building>(), nullptr);
        EXPECT_NE(player->GetComponent<Animator>(), nullptr);
        EXPECT_EQ(world().FindWithTag("PlayerRenderer")->transform().parent(), &player->transform());
        EXPECT_EQ(Game::Instance()->LevelController->Player.Get(), p);
        EXPECT_EQ(Game::Instance()->m_playerBuilding.Get(), player->GetComponent<Building>());
        EXPECT_FALSE(Game::Instance()->PlayerGO);
    }
}

TEST_F(PlayerContentTest, ThePlayerControllerHasTheStepsTheDeathTheDanceAndTheReloadLayer) {
    auto controller = assets().Get<AnimatorController>("AnimatorController", "Player");
    ASSERT_NE(controller, nullptr);
    for (const char* param : {"Dancing", "Dead", "ReloadSpeed", "Reloading", "Speed", "Grounded", "Jump"})
        EXPECT_GE(controller->FindParameter(param), 0) << param;
    bool steps = false, jumps = false, throws = false, releases = false;
    for (const auto& layer : controller->layers)
        for (const auto& state : layer.states)
            for (const auto& e : state.events) {
                steps |= e.op == "PlayStepSounds";
                jumps |= e.op == "PlayJumpSounds";
                throws |= state.name == "Throw" && e.op == "PlayGranadeThrowSound";
                releases |= state.name == "Throw" && e.op == "ReleaseThrow";
            }
    EXPECT_TRUE(steps);
    EXPECT_TRUE(jumps);
    EXPECT_TRUE(throws);
    EXPECT_TRUE(releases);
    EXPECT_GE(controller->layers.front().FindState("Throw"), 0);
    ASSERT_GE(controller->layers.size(), 5u);
    bool reload = false;
    for (const auto& state : controller->layers[4].states)
        if (state.tag == "Reload") {
            reload = true;
            EXPECT_EQ(state.clip, "ReloadRifle");
            ASSERT_GE(state.speedParam, 0);
            EXPECT_EQ(controller->parameters[static_cast<size_t>(state.speedParam)].name, "ReloadSpeed");
        }
    EXPECT_TRUE(reload);
}

TEST_F(PlayerContentTest, EveryLevelGivesThePlayerItsCameraHudPickupsAndAChest) {
    for (const char* scene : kLevelScenes) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene));
        Game* game = Game::Instance();
        ASSERT_NE(game, nullptr);
        Entity* player = world().FindWithTag("Player");
        ASSERT_NE(player, nullptr);

        const OrbitCamera* rig = world().FindFirst<OrbitCamera>();
        ASSERT_NE(rig, nullptr);
        EXPECT_EQ(rig->camera.Get(), game->MainCamera.Get());
        const CameraAimAssistent* assist = rig->GetComponent<CameraAimAssistent>();
        ASSERT_NE(assist, nullptr);
        EXPECT_NE(assist->TargetLayer & (1u << 22), 0u);

        ASSERT_NE(game->RightJoystick.Get(), nullptr);
        EXPECT_EQ(game->RightJoystick->control(), "Look");
        std::vector<std::string> sticks, buttons;
        for (const OnScreenJoystick* j : world().FindAll<OnScreenJoystick>(true)) sticks.push_back(j->control());
        for (const OnScreenButton* b : world().FindAll<OnScreenButton>(true)) buttons.push_back(b->control());
        EXPECT_EQ(sticks, (std::vector<std::string>{"Move", "Look"}));
        EXPECT_EQ(buttons, (std::vector<std::string>{"Shot", "Jump", "Interact"}));
        ASSERT_NE(game->reloadGunFill.Get(), nullptr);
        EXPECT_TRUE(game->reloadGunFill->transform().IsChildOf(game->reloadingText->transform()));

        const UIHealhBar* bar = world().FindFirst<UIHealhBar>();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->HealthComponent.Get(), player->GetComponent<JUHealth>());
        EXPECT_NE(bar->HealthBarImage.Get(), nullptr);
        const HitMarkerEffect* marker = world().FindFirst<HitMarkerEffect>();
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->HitTags, (std::vector<std::string>{"Enemy", "Head"}));
        EXPECT_NE(DamageOverlay::Find(world()), nullptr);

        // The fall reset lands one above the session's object: clear ground, not the barn.
        const Vec3 landing = game->transform().position() + Vec3(0, 1, 0);
        EXPECT_TRUE(Physics::CollidersInSphere(landing, 0.4f, kAllLayers, TriggerPolicy::Ignore).empty());

        const Chest* chest = world().FindFirst<Chest>();
        ASSERT_NE(chest, nullptr);
        const PlayerLoader* loader = world().FindFirst<PlayerLoader>();
        const Transform& spawn = *loader->spawnPosition.Get();
        const Vec3 ahead = spawn.position() + spawn.forward() * 6.0f;
        EXPECT_LT(glm::distance(chest->transform().position(), ahead), 0.01f);

        // The pistol is in the hand from the start; the grenade button's parts are the session's.
        const KitInventory* inventory = player->GetComponent<KitInventory>();
        ASSERT_NE(inventory, nullptr);
        EXPECT_EQ(inventory->rightHandItemId, 0);
        ASSERT_NE(inventory->RightHandItem(), nullptr);
        EXPECT_EQ(inventory->RightHandItem()->entity().name(), "Pistol01");
        EXPECT_NE(game->bombButton.Get(), nullptr);
        EXPECT_NE(game->granadeIcon.Get(), nullptr);
        EXPECT_NE(game->bombFill.Get(), nullptr);
        ASSERT_NE(game->Text_Player_Damage.Get(), nullptr);
        EXPECT_EQ(game->Text_Player_Damage->text, "0");

        for (const char* pool : {"HealFood", "Poop", "Coins"})
            EXPECT_NE(world().Service<PoolRegistry>().Find(pool), nullptr) << pool;
    }
}

}  // namespace
}  // namespace barnhold::test
