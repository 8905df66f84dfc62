// Placement of bought traps and towers on the level's grid.
//  - Building: the player's placement controller. A purchase hands it a template; it makes
//    a preview that sits every frame on the grid point the screen centre aims at, tinted
//    can/can't build, with the range-zone disc under it; confirm (panel or key E) leaves
//    it in the level, cancel destroys it and refunds the price.
//  - PlacedObject: the component of every placeable template: its shop record, preview
//    renderers and colliders, overlap detector, working radius, place and remove
//    animations, and the sale (SellRequest, bound to the object's WorldTap).
//  - BuildingRangeZone: the two tint materials of the level's range-zone disc.
//  - GameLayers: the physics layers placement, towers and zombies agree on.
//
// Assumes: main thread; one Game per level (Game::Instance()) with its LevelController
// (GridRect), StatusBar (gold) and buildRangeZone; the player's camera is the scene's main
// camera: the one on screen, looked up again whenever the one held is switched off. A
// tower's component is off in its template (a preview never fires).
// Guarantees (beyond the plain rules of placement):
//  - Only a placed object (`isPlaced`) that is not being removed can be sold: a preview and
//    an object in its 0.3 s shrink ignore SellRequest, so a second tap never credits twice.
//  - StartBuilding during a placement cancels that one first (refund, preview destroyed).
//  - StartBuilding without a usable template (none, or no PlacedObject on its root) refunds
//    `moneyBackAmount` with a warning: the shop has already taken the gold.
//  - A confirm (E or the panel) is refused until a physics step has run with the detector
//    on at the preview's current point, and never during its 0.05 s move: a confirm on
//    arrival would build on a spot whose overlaps were not seen yet.
//  - ConvertToGrid with a step <= 0 or not finite returns the position unsnapped, with one
//    warning per Building.
//  - AllInsideObject drops inactive entries as well as destroyed ones: a sold object
//    leaves without an exit and would block that preview for good.
//  - The preview's NavObstacle (if any) stays off; the template's onPlaced switches it on,
//    and a sale's deactivation takes the cut away.
//  - A level without a disc renderer logs "building zone = null True" and places anyway.
// Decisions where the rules are silent:
//  - The overlap list is tidied every frame of a placement as well as on each enter and
//    exit, so a neighbour sold or destroyed meanwhile stops blocking at once.
//  - Aiming again at the point the preview is gliding to lets the glide finish rather than
//    jumping (a jump under a running move would be undone by the move's next step).
//  - A tint material left out of the content leaves the renderers as they are; the disc's
//    tints likewise.
//  - A place effect made to return to a pool (its root carries a pool member, such as
//    PooledLifetime) is taken from its template's pool, made on first use; any other is
//    a plain copy, as the effect's own template decides how it goes.
//  - The tower switched on at a confirm is the object's Tower component (every tower
//    kind); other placed pieces (traps, the saw) have nothing to switch on.
//  - Layer 14 carries the towers' projectiles; the layer table lets it touch only 8, 11
//    and 22, so a shot can hit neither the player, the placed pieces nor a zombie's head
//    or body parts, and is spent on the ground, a prop or the barn.
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/math/vector.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/tween/tween.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bh {
class MeshRenderer;
class SkinnedMeshRenderer;
class RigidBody;
class Collider;
class SphereCollider;
}  // namespace bh

namespace barnhold {

struct ShopItemConfig;

// Physics layers (the layer table, assets/configs/physics_layers.json, names them).
struct GameLayers {
    static constexpr int Props = 8;             // props and the barn: block placement
    static constexpr int Ground = 11;           // where objects are placed; bombs arm on it
    static constexpr int TowerProjectile = 14;  // touches only Ground, Props and Enemy
    static constexpr int Placed = 18;           // placed traps and towers
    static constexpr int NoBuild = 19;          // static triggers where nothing may be built
    static constexpr int Terrain = 20;
    static constexpr int Enemy = 22;            // zombie roots
    static constexpr int Surface = 23;
};

enum class BuildingState { CanBuild = 0, CantBuild = 1, Normal = 2 };

class BuildingRangeZone : public bh::Component {
public:
    bh::MaterialRef canBuildAuraMetarial;
    bh::MaterialRef cantBuildAuraMetarial;
};

class PlacedObject : public bh::Component {
public:
    static constexpr float kRemoveSeconds = 0.3f;

    std::shared_ptr<ShopItemConfig> config;
    std::vector<bh::Handle<bh::MeshRenderer>> SelfMR;
    std::vector<bh::Handle<bh::SkinnedMeshRenderer>> SelfSMR;
    bh::Handle<bh::RigidBody> SelfRB;
    std::vector<bh::Handle<bh::Collider>> AllSelfCollider;
    bh::Handle<bh::SphereCollider> Trigger;
    bh::WiredEvent onPlaced;
    bool isPlaced = false;
    bh::TemplateRef placeParticle;
    bool reversed = false;
    bool building = false;
    // Working radius: a tower's firing range and the size of the range-zone disc.
    float range = 1;
    float triggerDetectionRadius = 1;
    std::vector<bh::Handle<bh::Entity>> AllInsideObject;
    bool ICrossedAnotherObject = false;

    // Opens the session's sell window for this object (placed objects only).
    void SellRequest();
    // Takes a sold object out of the level: shrinks for 0.3 s, then deactivates it.
    void Remove();
    void TriggerDetection(bool value);
    void TriggerDetection(int value) { TriggerDetection(value != 0); }

    // (reversed XOR crossed) or over a no-build volume.
    bool Blocked() const;
    // In the 0.3 s shrink of a sale.
    bool isRemoving() const { return removing_; }

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnTriggerEnter(bh::Collider& other) override;
    void OnTriggerExit(bh::Collider& other) override;

private:
    friend class Building;
    void HookPlaceAnimation();
    void PlaceAnimation();
    void SpawnPlaceParticle();
    // Drops destroyed and inactive entries, then works out `building` and the crossing.
    void RefreshOverlaps();

    bool removing_ = false;
    bool animationHooked_ = false;
};

class Building : public bh::Component {
public:
    static constexpr float kRayDistance = 1024;
    static constexpr float kMoveSeconds = 0.05f;
    static constexpr float kDiscLift = 0.05f;
    static inline const bh::Vec3 kParkedDisc{0, -10, 0};

    bh::Handle<PlacedObject> ActiveObjectForBuilding;
    bh::MaterialRef CanBuldingObjectMaterial;
    bh::MaterialRef CantBuldingObjectMaterial;
    std::vector<bh::MaterialRef> NormalBuldingObjectMaterials;
    std::vector<bh::MaterialRef> NormalBuldingObjectMaterialsSMR;
    bool BuildingMode = false;
    uint32_t Mask = 0;
    uint32_t BuildingMask = 0;
    std::vector<bh::WiredEvent> EndBuildingEvents;
    bh::ViewRay cameraRay;
    bh::Handle<bh::Camera> mainCamera;
    double activeObjectMoneyBackAmount = 0;
    float buildingRangeZoneBaseRange = 2;
    bh::Handle<bh::MeshRenderer> buildRangeZoneMesh;
    bh::MaterialRef canBuildAuraMat, cantBuildAuraMat;
    std::vector<std::string> endBuildingSound{"SND_Build_Traps_1"};
    bh::Vec3 placeGridPosition{0, 0, 0};

    // `placedObject`: the template of the object to place (a PlacedObject on its root);
    // `moneyBackAmount`: the refund of a cancel.
    void StartBuilding(const bh::TemplateRef& placedObject, double moneyBackAmount);
    // The panel's confirm: only when a placeable preview stands at a checked point.
    void RequestToEndBuilding();
    // The confirmation itself (also the key E).
    void EndBuilding();
    void CancelBuilding();
    void SetMaterial(BuildingState buildingState);
    void SetStateCollider(bool _state);
    bh::Vec3 ConvertToGrid(const bh::Vec3& position, float radius);

    // Whether the preview may be confirmed now (see the header note on confirms).
    bool CanConfirm() const;

    void OnFirstFrame() override;
    void OnFrame() override;
    void OnFixedStep() override;

private:
    bh::Entity* Disc() const;
    void ParkDisc();
    void MovePreview(PlacedObject& preview, const bh::Vec3& hitPoint);

    // A physics step has run with the detector on at the preview's current point.
    bool checkedHere_ = false;
    bh::Tween moveTween_;
    bool gridWarned_ = false;
};

}  // namespace barnhold
