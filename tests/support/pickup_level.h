// A level session with a player who picks things up: the session scene (wallet, registry),
// the sound service, a player (tag "Player", kinematic body, JUHealth 100, an animator
// with the reload clip, the kit's character at speed 4, Player,
// PlayerCollector with its effect pools and sounds, a "PlayerRenderer" body), the level
// spawner and collectables spawner, and pools of heal food, poop and coins. Nothing has
// stepped yet when the constructor returns, so a test may change the scene first.
#pragma once

#include "audio/audio_manager.h"
#include "combat/health.h"
#include "economy/collectables.h"
#include "platform/audio/audio_service.h"
#include "platform/input/input.h"
#include "platform/kit/character.h"
#include "platform/pool/pool.h"
#include "platform/render/material.h"
#include "platform/render/renderers.h"
#include "player/pickups.h"
#include "player/player.h"
#include "player/player_collector.h"
#include "session/level_controller.h"
#include "session/session_scene.h"
#include "session/spawner.h"

#include <string>

namespace barnhold::test {

// Loaded first, because the templates and scene refer to these by type and name:
// "@AudioClip/SND_Coin" in the scene is the first entry here.
inline const char* kPickupAssets = R"({"assets": [
  {"type": "AudioClip", "name": "SND_Coin", "length": 0.2},
  {"type": "AudioClip", "name": "SND_Heal", "length": 0.2},
  {"type": "AudioClip", "name": "SND_Poop", "length": 0.2},
  {"type": "AudioClip", "name": "SND_Chest_Open_1", "length": 0.4},
  {"type": "AudioConfig", "name": "Table", "Sounds": [{"clip": "@AudioClip/SND_Chest_Open_1"}]},
  {"type": "Material", "name": "PlayerSkin"},
  {"type": "AnimatorController", "name": "PickupPlayer", "clips": [{"name": "ReloadRifle", "length": 2.4}],
   "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle", "loop": true}]}]},
  {"type": "AnimatorController", "name": "Chest", "parameters": [{"name": "Open", "type": "trigger"}],
   "layers": [{"name": "Base", "defaultState": "Closed", "states": [{"name": "Closed", "loop": true}]}]}]})";

// Each row is a file name and its text, handed to AddAssets in turn. The food model starts with
// the mesh "Plate", which is not in foodMeshes, so a model still showing it has not been given one
// of the listed foods.
inline const char* kPickupTemplates[][2] = {
    {"Fx.json", R"({"template": "Fx", "root": {"components": [{"type": "PooledLifetime", "seconds": 1}]}})"},
    {"Food.json", R"({"template": "Food", "root": {"tag": "Healer", "scale": 1.5, "components": [
        {"type": "SphereCollider", "radius": 0.3, "isTrigger": true}, {"type": "DelayedRemoval"},
        {"type": "FoodRandomizer", "meshFilter": "#/Model/MeshRenderer", "foodMeshes": ["Apple", "Carrot", "Corn"]}],
        "children": [{"name": "Model", "components": [{"type": "MeshRenderer", "mesh": "Plate"}]}]}})"},
    {"Poop.json", R"({"template": "Poop", "root": {"tag": "Poop", "components": [
        {"type": "SphereCollider", "radius": 0.3, "isTrigger": true}, {"type": "DelayedRemoval"}]}})"},
    {"Coin.json", R"({"template": "Coin", "root": {"components": [{"type": "CoinValue", "Value": 3}]}})"},
};

// Names tie this text to the code: the fixture looks up "Player", "LevelSpawner", "Pools/<name>"
// and "Player/Body", and the collector's effect fields repeat the names of the pools. Rename one
// side and the other must follow. A replacement scene has to keep the names of whatever parts it
// still uses.
inline const char* kPickupScene = R"({"entities": [
  {"name": "Audio", "components": [{"type": "AudioManager", "audioConfig": "@AudioConfig/Table"}]},
  {"name": "Pools", "children": [
    {"name": "CoinFx", "components": [{"type": "ObjectPool", "template": "@Template/Fx", "name": "CoinFx"}]},
    {"name": "HealFx", "components": [{"type": "ObjectPool", "template": "@Template/Fx", "name": "HealFx"}]},
    {"name": "PoopFx", "components": [{"type": "ObjectPool", "template": "@Template/Fx", "name": "PoopFx"}]},
    {"name": "Food", "components": [{"type": "ObjectPool", "template": "@Template/Food", "name": "Food"}]},
    {"name": "Poop", "components": [{"type": "ObjectPool", "template": "@Template/Poop", "name": "Poop"}]},
    {"name": "Coins", "components": [{"type": "ObjectPool", "template": "@Template/Coin", "name": "Coins"}]}]},
  {"name": "LevelSpawner", "components": [{"type": "Spawner"}, {"type": "CollectablesSpawner"}]},
  {"name": "Player", "tag": "Player", "components": [
    {"type": "RigidBody", "isKinematic": true, "useGravity": false},
    {"type": "SphereCollider", "radius": 0.5},
    {"type": "JUHealth", "Health": 100, "MaxHealth": 100},
    {"type": "Animator", "controller": "@AnimatorController/PickupPlayer"},
    {"type": "KitCharacter", "moveSpeed": 4},
    {"type": "Player", "characterController": "#self"},
    {"type": "PlayerCollector", "_coinParticle": "CoinFx", "_healParticle": "HealFx", "_poopParticle": "PoopFx",
     "CoinCollectSounds": ["@AudioClip/SND_Coin"], "healCollectSounds": ["@AudioClip/SND_Heal"],
     "poopCollectSounds": ["@AudioClip/SND_Poop"]}],
   "children": [
    {"name": "Feet", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [0.6, 0.4, 0.6]}]},
    {"name": "Body", "tag": "PlayerRenderer", "components": [{"type": "MeshRenderer", "material": "@Material/PlayerSkin"}]}]}
]})";

// `scene` replaces kPickupScene, for tests that leave a part out.
class PickupLevel : public SessionScene {
public:
    // Handed to the game as the poop rim colour and compared again in Tinted. Its components are
    // exact in a float, so the comparison needs no tolerance as long as the colour is copied
    // through unchanged.
    static constexpr bh::Color kRim{1, 0.5f, 0, 1};

    // Assets and templates go in before the scene that names them. A failed load is recorded as a
    // test failure but does not stop the constructor, so a test body can still run with the
    // pointers below left null.
    explicit PickupLevel(const std::string& scene = kPickupScene) {
        world().Service<bh::Input>();  // the player's kit character reads it
        EXPECT_TRUE(AddAssets("pickup_assets.json", kPickupAssets).ok);
        for (const auto& t : kPickupTemplates) EXPECT_TRUE(AddAssets(t[0], t[1]).ok) << t[0];
        // Null also means a scene without entities, so a replacement scene needs at least one.
        if (!LoadSceneJson(scene)) ADD_FAILURE() << "the pickup scene did not load";
        playerEntity = world().FindByName("Player");
        if (playerEntity) {
            collector = playerEntity->GetComponent<PlayerCollector>();
            health = playerEntity->GetComponent<JUHealth>();
        }
        // A scene without this entity leaves the game's two spawner fields as they were.
        if (bh::Entity* spawners = world().FindByName("LevelSpawner")) {
            game->Spawner = spawners->GetComponent<Spawner>();
            game->collectableSpawner = spawners->GetComponent<CollectablesSpawner>();
        }
        // Set before the first step, so both values are in place by the time a pickup can happen.
        game->PoopEffectTimer = 4;
        game->_stepInPoopRimColor = kRim;
    }
    // Both events are static and outlive the level, so handlers left in them would carry over into
    // the next test. This body runs before the base destructors, so the handlers go while the
    // world still exists.
    ~PickupLevel() override {
        AudioManager::OnApplySoundSettings.Clear();
        AudioManager::OnApplyMusicSettings.Clear();
    }

    // Finds the pool by its entity's path, not by the component's own "name" field; in
    // kPickupScene the two are equal, so Pool("Coins") reads "Pools/Coins". Null when there is no
    // such entity.
    bh::ObjectPool* Pool(const std::string& name) {
        bh::Entity* e = world().FindByName("Pools/" + name);
        return e ? e->GetComponent<bh::ObjectPool>() : nullptr;
    }
    // Counts the recorded starts of one clip. Nothing here clears the recorder, so a test of a
    // second pickup should compare with the count taken before it.
    int Starts(std::string_view clip) {
        return world().Service<bh::AudioService>().recorder().Count(bh::AudioEventKind::Start, clip);
    }
    std::vector<bh::AudioEvent> StartsOf(std::string_view clip) {
        return world().Service<bh::AudioService>().recorder().Events(bh::AudioEventKind::Start, clip);
    }
    // Reads the emission colour of the material on "Player/Body", looked up afresh at each call.
    // The scene must have that entity with a renderer and a material, so neither this nor Tinted
    // suits a scene that leaves the body out.
    bh::Color Tint() {
        bh::Entity* body = world().FindByName("Player/Body");
        return body->GetComponent<bh::Renderer>()->sharedMaterial()->GetColor(bh::Material::kEmissionColor);
    }
    // True for the exact rim colour alone; a partly faded tint counts as untinted.
    bool Tinted() { return Tint() == kRim; }
    // The player's movement speed now against its speed at the level's start: what the
    // collector's speed changes (heal food x2, poop x0.5) made of it.
    float SpeedFactor() {
        bh::KitCharacter* c = playerEntity ? playerEntity->GetComponent<bh::KitCharacter>() : nullptr;
        Player* p = playerEntity ? playerEntity->GetComponent<Player>() : nullptr;
        // With a starting speed of 4, heal food gives 8 / 4 = 2 and poop 2 / 4 = 0.5; both at once
        // multiply back to 1, so 1 alone does not prove that no effect is running. The result is 0
        // when the player or a component is missing or the starting speed is not positive, which
        // also avoids dividing by zero.
        return c && p && p->defaultSpeed > 0 ? c->moveSpeed / p->defaultSpeed : 0;
    }

    // Borrowed from the world and looked up once, in the constructor; not to be used after the
    // player entity is destroyed.
    bh::Entity* playerEntity = nullptr;
    PlayerCollector* collector = nullptr;
    JUHealth* health = nullptr;
};

}  // namespace barnhold::test
