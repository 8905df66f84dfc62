// A level for the placement tests: the session scene plus ground on the building layer,
// the range-zone disc, the player with its Building (tint materials, masks, audio source),
// the sound service with the build sound, and placeable templates ("Crate" priced 25,
// "Post" priced 40 with two renderers, "Skinned" with a skinned renderer, "Anchor" that
// may only stand where it overlaps something). The camera is aimed by moving it above the
// point (AimAt), so the screen-centre ray lands there.
#pragma once

#include "audio/audio_manager.h"
#include "building/building.h"
#include "economy/shop.h"
#include "platform/audio/audio_service.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/renderers.h"
#include "session/level_controller.h"
#include "session/session_scene.h"

#include <string>

namespace barnhold::test {

inline const char* kPlacementAssets = R"({"assets": [
  {"type": "Material", "name": "Can", "color": [0, 1, 0, 0.5]},
  {"type": "Material", "name": "Cant", "color": [1, 0, 0, 0.5]},
  {"type": "Material", "name": "AuraCan", "color": [0, 1, 0, 0.3]},
  {"type": "Material", "name": "AuraCant", "color": [1, 0, 0, 0.3]},
  {"type": "Material", "name": "Wood", "color": [0.5, 0.4, 0.2, 1]},
  {"type": "Material", "name": "Iron", "color": [0.4, 0.4, 0.4, 1]},
  {"type": "Material", "name": "Cloth", "color": [0.2, 0.2, 0.8, 1]},
  {"type": "ShopItemConfig", "name": "Crate", "title": "CRATE", "sprite": "Icon_Crate", "moneyCost": 25,
   "placedObject": "@Template/Crate"},
  {"type": "ShopItemConfig", "name": "Post", "title": "POST", "sprite": "Icon_Post", "moneyCost": 40,
   "placedObject": "@Template/Post"},
  {"type": "ShopItemConfig", "name": "Skinned", "title": "SKINNED", "moneyCost": 10,
   "placedObject": "@Template/Skinned"},
  {"type": "ShopItemConfig", "name": "Anchor", "title": "ANCHOR", "moneyCost": 10,
   "placedObject": "@Template/Anchor"}]})";

// A placeable template on the placed layer: frozen kinematic body, a solid box, the
// detector, renderers, and a tap bound to the sale.
inline std::string PlaceableTemplate(const std::string& name, const std::string& renderers,
                                     const std::string& extra = "") {
    return R"({"template": ")" + name + R"(", "root": {"name": ")" + name + R"(", "layer": 18,
      "position": [0, 0, 100],
      "components": [
        {"type": "RigidBody", "isKinematic": true, "useGravity": false},
        {"type": "BoxCollider", "center": [0, 0.5, 0], "size": [0.8, 1, 0.8]},
        {"type": "SphereCollider", "isTrigger": true, "center": [0, 0.5, 0]},
        {"type": "WorldTap", "onTap": [{"target": "#/PlacedObject", "op": "SellRequest"}]},
        {"type": "PlacedObject", "config": "@ShopItemConfig/)" + name + R"(", "range": 3,
         "triggerDetectionRadius": 0.45, "SelfRB": "#/RigidBody", "AllSelfCollider": ["#/BoxCollider"],
         "Trigger": "#/SphereCollider")" + extra + R"(}],
      "children": [)" + renderers + R"(]}})";
}

inline const char* kPlacementLevel = R"({"entities": [
  {"name": "Ground", "layer": 11, "components": [{"type": "BoxCollider", "center": [0, -0.5, 0], "size": [60, 1, 60]}]},
  {"name": "RangeZone", "scale": [2, 1, 2], "children": [
    {"name": "Disc", "components": [{"type": "MeshRenderer", "mesh": "Disc", "material": "@Material/AuraCan"},
      {"type": "BuildingRangeZone", "canBuildAuraMetarial": "@Material/AuraCan",
       "cantBuildAuraMetarial": "@Material/AuraCant"}]}]},
  {"name": "Player", "position": [0, 0, -20], "components": [{"type": "AudioSource", "playOnAwake": false},
    {"type": "Building", "CanBuldingObjectMaterial": "@Material/Can", "CantBuldingObjectMaterial": "@Material/Cant",
     "Mask": 264448, "BuildingMask": 2048}]}
]})";

class PlacementScene : public SessionScene {
public:
    PlacementScene() {
        const std::string mr = R"({"name": "Mesh", "components": [{"type": "MeshRenderer", "mesh": "Box", "material": "@Material/Wood"}]})";
        const std::string mr2 = R"({"name": "Lid", "components": [{"type": "MeshRenderer", "mesh": "Lid", "material": "@Material/Iron"}]})";
        const std::string smr = R"({"name": "Body", "components": [{"type": "SkinnedMeshRenderer", "mesh": "Man", "material": "@Material/Cloth"}]})";
        const bh::LoadResult loaded = assets().LoadTexts({
            {"placement.json", kPlacementAssets},
            {"Crate.json", PlaceableTemplate("Crate", mr, R"(, "SelfMR": ["#/Mesh/MeshRenderer"])")},
            {"Post.json", PlaceableTemplate("Post", mr + "," + mr2, R"(, "SelfMR": ["#/Mesh/MeshRenderer", "#/Lid/MeshRenderer"])")},
            {"Skinned.json", PlaceableTemplate("Skinned", smr, R"(, "SelfSMR": ["#/Body/SkinnedMeshRenderer"])")},
            {"Anchor.json", PlaceableTemplate("Anchor", mr, R"(, "SelfMR": ["#/Mesh/MeshRenderer"], "reversed": true)")}});
        EXPECT_TRUE(loaded.ok);

        LoadSceneJson(kPlacementLevel);
        game->buildRangeZone = world().FindByName("RangeZone");
        game->LevelController->GridRect = 1;
        building = world().FindByName("Player")->GetComponent<Building>();

        bh::Entity& audio = Create("Audio", nullptr, false);
        audioManager = &audio.AddComponent<AudioManager>();
        audioManager->audioConfig = std::make_shared<AudioConfig>();
        audioManager->audioConfig->Sounds = {{bh::AudioClip::Make("SND_Build_Traps_1", 0.5f), 1}};
        audio.SetActive(true);
        audioManager->playerAudioSourse = world().FindByName("Player")->GetComponent<bh::AudioSource>();
        camera = world().FindByName("MainCamera");
        AimAt(bh::Vec3(0, 0, 0));
    }

    std::shared_ptr<ShopItemConfig> Item(const std::string& name) { return assets().Get<ShopItemConfig>("ShopItemConfig", name); }
    bh::TemplateRef Template(const std::string& name) { return assets().GetTemplate(name); }

    // The camera above and behind the point, looking at it.
    void AimAt(const bh::Vec3& p) {
        camera->transform().SetPosition(p + bh::Vec3(0, 8, -6));
        camera->transform().LookAt(p);
    }
    // Looking up into the sky: the ray meets nothing.
    void AimAtSky() {
        camera->transform().SetPosition(bh::Vec3(0, 5, 0));
        camera->transform().LookAt(bh::Vec3(0, 50, 1));
    }
    void Start(const std::string& item, double refund = -1) {
        building->StartBuilding(Template(item), refund < 0 ? Item(item)->moneyCost : refund);
    }
    PlacedObject* Preview() { return building->ActiveObjectForBuilding.Get(); }
    void PressE() {
        world().Service<bh::Input>().PressKey(bh::Key::E);
        Step();
    }
    // Aims, lets the preview arrive and the detector see the spot, then presses E.
    PlacedObject* PlaceAt(const std::string& item, const bh::Vec3& p) {
        Start(item);
        PlacedObject* preview = Preview();
        AimAt(p);
        StepSeconds(0.2);
        PressE();
        return preview;
    }
    // A static box on `layer` standing at p (a trigger when asked).
    bh::Entity& Obstacle(const bh::Vec3& p, int layer, bool trigger = false) {
        bh::Entity& e = Create("Obstacle" + std::to_string(layer));
        e.SetLayer(layer);
        e.transform().SetPosition(p);
        auto& box = e.AddComponent<bh::BoxCollider>();
        box.SetCenter(bh::Vec3(0, 0.5f, 0));
        box.SetTrigger(trigger);
        return e;
    }
    bh::Entity* Disc() { return game->buildRangeZone.Get(); }
    bh::MaterialRef Mat(const std::string& name) { return assets().Get<bh::Material>("Material", name); }
    bh::RecordingAudioBackend& Recorder() { return world().Service<bh::AudioService>().recorder(); }

    Building* building = nullptr;
    AudioManager* audioManager = nullptr;
    bh::Entity* camera = nullptr;
};

}  // namespace barnhold::test
