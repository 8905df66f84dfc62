/*
 * Turns a template into a preview, steers it by the camera, then leaves it in the level or
 * destroys it with a refund. StartBuilding prepares the preview, OnFrame moves and tints it,
 * OnFixedStep marks its point as checked, and EndBuilding or CancelBuilding closes the placement.
 * Trigger callbacks fill the preview's AllInsideObject, RefreshOverlaps reduces that list to two
 * flags, and Blocked combines them for the tint and for CanConfirm. SetMaterial and
 * SetStateCollider act on ActiveObjectForBuilding, so they must run after it is set and before it
 * is cleared.
 */
#include "building/building.h"

#include "audio/audio_manager.h"
#include "building/towers.h"
#include "economy/currency.h"
#include "economy/shop.h"
#include "platform/assets/entity_spec.h"
#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/input/input.h"
#include "platform/math/format.h"
#include "platform/physics/physics.h"
#include "platform/pool/pool.h"
#include "platform/render/renderers.h"
#include "platform/render/screen.h"
#include "platform/tween/tween.h"
#include "session/game.h"
#include "session/level_controller.h"

#include <algorithm>
#include <cmath>

using namespace bh;

namespace barnhold {

namespace {

// Ground, TowerProjectile and Enemy are left out on purpose of the rule: the ground a preview
// stands on, a passing shot or a zombie does not count as a crossing.
constexpr int kWatchedLayers[] = {GameLayers::Placed, GameLayers::NoBuild, GameLayers::Terrain, GameLayers::Surface,
                                  GameLayers::Props};

bool Watched(int layer) {
    return std::find(std::begin(kWatchedLayers), std::end(kWatchedLayers), layer) != std::end(kWatchedLayers);
}

// Null when the session, its status bar or the wallet is absent, so callers must check the result.
CurrencyController* Gold() {
    Game* game = Game::Instance();
    ::barnhold::StatusBar* bar = game ? game->StatusBar.Get() : nullptr;
    return bar ? bar->Money() : nullptr;
}

void Refund(double amount) {
    if (CurrencyController* gold = Gold())
        gold->AddMoney(amount);
    else
        Log::Warning("Building: no gold wallet to refund {}", FormatGeneral(amount));
}

// Whether the template's root carries a pool member component (an instance root is
// taken as it is: such effects are plain templates).
bool HasPoolable(const Template& tmpl) {
    // An unregistered Poolable type means no template can be recognised as pooled, so the effect
    // falls back to a plain copy. IsA lets component types derived from Poolable count too.
    const TypeInfo* poolable = TypeRegistry::Get().Find(std::type_index(typeid(Poolable)));
    if (!poolable) return false;
    return std::any_of(tmpl.root.components.begin(), tmpl.root.components.end(),
                       [&](const ComponentSpec& c) { return c.type && c.type->IsA(*poolable); });
}

template <class R>
void Tint(const std::vector<Handle<R>>& renderers, const MaterialRef& material) {
    if (!material) return;
    for (const auto& h : renderers)
        if (R* r = h.Get()) r->SetMaterial(material);
}

// Pairs renderers and materials by index, so `own` must come from Record on the same list. The
// double bound makes an emptied or shorter material list restore only what it covers.
template <class R>
void Restore(const std::vector<Handle<R>>& renderers, const std::vector<MaterialRef>& own) {
    for (size_t i = 0; i < renderers.size() && i < own.size(); ++i)
        if (R* r = renderers[i].Get()) r->SetMaterial(own[i]);
}

template <class R>
void Record(const std::vector<Handle<R>>& renderers, std::vector<MaterialRef>& out) {
    for (const auto& h : renderers) {
        R* r = h.Get();
        // A dead handle still adds a null entry; skipping it would shift the later materials onto
        // the wrong renderers in Restore.
        out.push_back(r ? r->material() : nullptr);
    }
}

}  // namespace

// ---- PlacedObject ----

void PlacedObject::OnCreate() {
    // The detector stays off until Building::OnFrame has put the preview on an aimed point, so
    // overlaps at the spot where the copy was created are not collected.
    TriggerDetection(false);
    isPlaced = false;
}

void PlacedObject::OnFirstFrame() {
    if (SphereCollider* trigger = Trigger.Get()) trigger->SetRadius(triggerDetectionRadius);
    HookPlaceAnimation();
}

// Called from OnFirstFrame and again from EndBuilding, because a confirm must find the listener in
// place even if the first frame has not run. The flag keeps the animation from being hooked, and
// so played, twice.
void PlacedObject::HookPlaceAnimation() {
    if (animationHooked_) return;
    animationHooked_ = true;
    // Holds a handle rather than `this`, so an invocation after the component is gone does
    // nothing.
    onPlaced.AddListener([self = Handle<PlacedObject>(this)] {
        if (PlacedObject* p = self.Get()) p->PlaceAnimation();
    });
}

// Squashes to (1.1, 0.95, 1.1) in 0.05 s and settles at scale 1 in another 0.1 s. The scales are
// absolute, so a placed object ends at (1, 1, 1) whatever scale its template had.
void PlacedObject::PlaceAnimation() {
    auto& tweens = world().Service<TweenService>();
    Sequence pop = tweens.NewSequence();
    pop.Then(tweens.ScaleTo(transform(), Vec3(1.1f, 0.95f, 1.1f), 0.05f))
        .Then(tweens.ScaleTo(transform(), Vec3(1, 1, 1), 0.1f));
    pop.BindTo(entity());
    SpawnPlaceParticle();
    // Set at once rather than when the 0.15 s pop ends, so a sale can begin during the pop; Remove
    // kills the running tweens for that case.
    isPlaced = true;
}

void PlacedObject::SpawnPlaceParticle() {
    if (!placeParticle) return;
    const Quat none(1, 0, 0, 0);
    // An effect made to go back to a pool comes from its template's pool: a loose copy of
    // it would have no pool to return to.
    if (HasPoolable(*placeParticle)) {
        if (ObjectPool* pool = world().Service<PoolRegistry>().ForTemplate(placeParticle)) {
            pool->Take(transform().position(), none);
            return;
        }
    }
    Instantiate(world(), *placeParticle, transform().position(), none);
}

void PlacedObject::SellRequest() {
    if (!isPlaced || removing_) return;
    if (Game* game = Game::Instance())
        game->SellWindow(this);
    else
        Log::Warning("PlacedObject \"{}\": no level session to sell through", name());
}

// The first call wins: later ones return here and cannot restart the shrink. The detector goes off
// first so that it reports no new overlaps while the object shrinks.
void PlacedObject::Remove() {
    if (removing_) return;
    removing_ = true;
    TriggerDetection(false);
    auto& tweens = world().Service<TweenService>();
    tweens.KillTweensOf(transform());  // a sale during the place animation shrinks from where it stands
    tweens.ScaleTo(transform(), 0.0f, kRemoveSeconds)
        .WhenDone([self = Handle<PlacedObject>(this)] {
            // Deactivates rather than destroys; RefreshOverlaps in another preview therefore tests
            // activeInHierarchy as well as the handle.
            if (PlacedObject* p = self.Get()) p->entity().SetActive(false);
        })
        .BindTo(*this);
}

void PlacedObject::TriggerDetection(bool value) {
    if (SphereCollider* trigger = Trigger.Get()) trigger->SetEnabled(value);
}

// With `reversed` false, touching anything watched blocks. With `reversed` true the test flips:
// the object must touch something, and an empty overlap list blocks. A NoBuild volume blocks in
// both cases.
bool PlacedObject::Blocked() const { return (reversed != ICrossedAnotherObject) || building; }

void PlacedObject::OnTriggerEnter(Collider& other) {
    Entity& e = other.entity();
    // The object's own children are ignored, or it would block itself. An entity with several
    // colliders enters once per collider but is listed once.
    if (Watched(e.layer()) && !e.transform().IsChildOf(transform()) &&
        std::none_of(AllInsideObject.begin(), AllInsideObject.end(),
                     [&](const Handle<Entity>& h) { return h.Get() == &e; }))
        AllInsideObject.emplace_back(&e);
    RefreshOverlaps();
}

void PlacedObject::OnTriggerExit(Collider& other) {
    Entity& e = other.entity();
    if (Watched(e.layer()) && !e.transform().IsChildOf(transform()))
        std::erase_if(AllInsideObject, [&](const Handle<Entity>& h) { return h.Get() == &e; });
    RefreshOverlaps();
}

// Must run before Blocked is read, since Blocked only looks at the two stored flags. Example: a
// list holding one sold, inactive trap and one NoBuild volume shrinks to the volume, giving
// `building` true and a crossing; without the volume both flags become false.
void PlacedObject::RefreshOverlaps() {
    std::erase_if(AllInsideObject, [](const Handle<Entity>& h) {
        const Entity* e = h.Get();
        return !e || e->IsPendingDestroy() || !e->activeInHierarchy();
    });
    building = std::any_of(AllInsideObject.begin(), AllInsideObject.end(),
                           [](const Handle<Entity>& h) { return h->layer() == GameLayers::NoBuild; });
    ICrossedAnotherObject = !AllInsideObject.empty();
}

// ---- Building ----

void Building::OnFirstFrame() {
    mainCamera = Camera::MainOf(world());
    Game* game = Game::Instance();
    if (game) {
        game->m_playerBuilding = this;
        game->BuildingInterface(false);
    }
    if (Entity* disc = Disc()) {
        buildRangeZoneMesh = disc->GetComponentInChildren<MeshRenderer>(true);
        if (BuildingRangeZone* zone = disc->GetComponentInChildren<BuildingRangeZone>(true)) {
            canBuildAuraMat = zone->canBuildAuraMetarial;
            cantBuildAuraMat = zone->cantBuildAuraMetarial;
        }
    }
    Log::Info("building zone = null {}", buildRangeZoneMesh ? "False" : "True");
    // Read once, before any placement, because StartBuilding overwrites this scale. Taking it
    // later would multiply one object's range into the next.
    if (Entity* disc = Disc()) buildingRangeZoneBaseRange = disc->transform().localScale().x;
    ParkDisc();
}

Entity* Building::Disc() const {
    Game* game = Game::Instance();
    return game ? game->buildRangeZone.Get() : nullptr;
}

void Building::ParkDisc() {
    if (Entity* disc = Disc()) disc->transform().SetPosition(kParkedDisc);
}

void Building::StartBuilding(const TemplateRef& placedObject, double moneyBackAmount) {
    // Has to come before activeObjectMoneyBackAmount is overwritten below, so the cancelled object
    // is refunded at its own price and not the new one's.
    if (ActiveObjectForBuilding || BuildingMode) CancelBuilding();
    if (!placedObject) {
        Log::Warning("Building: no template to place; {} refunded", FormatGeneral(moneyBackAmount));
        Refund(moneyBackAmount);
        return;
    }
    Log::Info("Start building");
    Entity* copy = Instantiate(world(), *placedObject);
    PlacedObject* preview = copy ? copy->GetComponent<PlacedObject>() : nullptr;
    if (!preview) {
        Log::Warning("Building: template \"{}\" has no PlacedObject on its root; {} refunded", placedObject->name,
                     FormatGeneral(moneyBackAmount));
        if (copy) world().Destroy(*copy);
        Refund(moneyBackAmount);
        return;
    }
    ActiveObjectForBuilding = preview;
    activeObjectMoneyBackAmount = moneyBackAmount;
    // Freezing all axes keeps physics from pushing or turning the preview; its position is driven
    // only through the transform. EndBuilding leaves the constraints as they are.
    if (RigidBody* body = preview->SelfRB.Get()) {
        body->SetFreezePosition(AxisFlags{true, true, true});
        body->SetFreezeRotation(AxisFlags{true, true, true});
    }
    preview->TriggerDetection(false);
    if (Entity* disc = Disc()) {
        Transform& t = disc->transform();
        // Scales the disc in x and z only. With a range of 3 and a base of 2 both become 6, while
        // the height stays as it was.
        const float size = preview->range * buildingRangeZoneBaseRange;
        t.SetLocalScale(Vec3(size, t.localScale().y, size));
    }
    NormalBuldingObjectMaterials.clear();
    NormalBuldingObjectMaterialsSMR.clear();
    // Must precede the first SetMaterial: recorded after the tint, the tint itself would come back
    // as the object's normal look.
    Record(preview->SelfMR, NormalBuldingObjectMaterials);
    Record(preview->SelfSMR, NormalBuldingObjectMaterialsSMR);
    // With its own colliders off, the preview cannot stop the aiming rays; EndBuilding switches
    // them on again.
    SetStateCollider(false);
    SetMaterial(BuildingState::CanBuild);
    // Clears a check left over from the previous placement, which would otherwise allow a confirm
    // before this preview's spot was tested.
    checkedHere_ = false;
    BuildingMode = true;
    if (Game* game = Game::Instance()) game->BuildingInterface(true);
}

void Building::OnFixedStep() {
    // The step that follows sees the detector at the preview's point: from then on the
    // overlap state is the spot's own.
    PlacedObject* preview = ActiveObjectForBuilding.Get();
    SphereCollider* trigger = preview ? preview->Trigger.Get() : nullptr;
    // Skipped while the preview glides, since a step taken on the way says nothing about the
    // overlaps at the destination.
    if (trigger && trigger->isActiveAndEnabled() && !moveTween_.IsAlive()) checkedHere_ = true;
}

void Building::OnFrame() {
    // The ray leaves the camera on screen: a cutscene or scripted camera may have taken over.
    Camera* camera = mainCamera.Get();
    if (!camera || !camera->isActiveAndEnabled())
        if (Camera* onScreen = Camera::MainOf(world())) camera = (mainCamera = onScreen).Get();
    if (!camera) return;
    // Refreshed outside build mode as well, so cameraRay follows the view whenever a camera
    // exists.
    cameraRay = camera->RayThroughScreen(Vec2(Screen::width() * 0.5f, Screen::height() * 0.5f));
    if (!BuildingMode) return;
    auto& physics = world().Service<PhysicsWorld>();
    // A gate only: with nothing on Mask within reach, the whole update is skipped, so the preview
    // keeps its place and tint and key E is ignored. The point itself comes from the BuildingMask
    // ray below.
    if (!physics.CastRay(cameraRay.origin, cameraRay.direction, kRayDistance, Mask, TriggerPolicy::Ignore)) return;

    PlacedObject* preview = ActiveObjectForBuilding.Get();
    if (auto ground =
            physics.CastRay(cameraRay.origin, cameraRay.direction, kRayDistance, BuildingMask, TriggerPolicy::Ignore)) {
        if (preview) MovePreview(*preview, ground->point);
        // Comes after the move, so on the first aimed frame the detector wakes at or on its way to
        // the aimed point. If this ray misses, the preview stays where it was but is still tested
        // and can be confirmed.
        if (preview) preview->TriggerDetection(true);
    }
    if (!preview) return;
    preview->RefreshOverlaps();
    if (preview->Blocked()) {
        SetMaterial(BuildingState::CantBuild);
        return;
    }
    SetMaterial(BuildingState::CanBuild);
    if (world().Service<Input>().KeyDown(Key::E) && CanConfirm()) EndBuilding();
}

void Building::MovePreview(PlacedObject& preview, const Vec3& hitPoint) {
    const float step =
        Game::Instance() && Game::Instance()->LevelController ? Game::Instance()->LevelController->GridRect : 1.0f;
    const Vec3 p = ConvertToGrid(hitPoint, step);
    Transform& t = preview.transform();
    auto& tweens = world().Service<TweenService>();
    // The zero vector stands for "not aimed yet": the preview then jumps to its point instead of
    // gliding there from where it was created.
    const bool first = Equal(placeGridPosition, Vec3(0, 0, 0));
    // placeGridPosition is the last target, not where the preview is now. Resting at that target
    // changes nothing here, so checkedHere_ survives from frame to frame and a confirm can become
    // possible.
    if (first || Equal(placeGridPosition, p)) {
        // A move to this very point may still be under way: let it arrive.
        if (!moveTween_.IsAlive() && !Equal(t.position(), p)) {
            t.SetPosition(p);
            checkedHere_ = false;
        }
    } else {
        // The old glide must end first, or two moves would pull the transform towards different
        // points.
        tweens.KillTweensOf(t);
        moveTween_ = tweens.MoveTo(t, p, kMoveSeconds);
        checkedHere_ = false;
    }
    if (Entity* disc = Disc()) disc->transform().SetPosition(p + Vec3(0, kDiscLift, 0));
    placeGridPosition = p;
}

bool Building::CanConfirm() const {
    const PlacedObject* preview = ActiveObjectForBuilding.Get();
    return BuildingMode && preview && !preview->Blocked() && checkedHere_ && !moveTween_.IsAlive();
}

Vec3 Building::ConvertToGrid(const Vec3& position, float radius) {
    // Written as a negation so that NaN is caught too, since it fails every comparison.
    if (!(radius > 0) || !std::isfinite(radius)) {
        if (!gridWarned_) Log::Warning("Building: grid step {} is not usable; positions stay unsnapped", radius);
        gridWarned_ = true;
        return position;
    }
    // Each axis snaps to the nearest multiple of the step. With a step of 2, (3.2, 0.4, -4.9)
    // divides to (1.6, 0.2, -2.45), rounds to (2, 0, -2) and gives (4, 0, -4). Height is snapped
    // as well.
    return Vec3(Round(position.x / radius) * radius, Round(position.y / radius) * radius,
                Round(position.z / radius) * radius);
}

void Building::RequestToEndBuilding() {
    if (!CanConfirm()) return;
    Log::Info("End building");
    EndBuilding();
}

// Does not test CanConfirm itself; OnFrame and RequestToEndBuilding do so before calling.
void Building::EndBuilding() {
    PlacedObject* placed = ActiveObjectForBuilding.Get();
    // Returns with BuildingMode still on when the preview has vanished, so CancelBuilding can
    // still refund and close the placement.
    if (!placed) return;
    BuildingMode = false;
    moveTween_.Kill();
    placed->transform().SetParent(nullptr);
    placed->HookPlaceAnimation();
    // Runs the listeners while the preview is still tinted and its colliders are off; the place
    // animation among them sets isPlaced.
    placed->onPlaced.Invoke();
    // Needs both the active handle and the recorded materials, so it stands before the lines that
    // clear them.
    SetMaterial(BuildingState::Normal);
    SetStateCollider(true);
    if (Tower* tower = placed->GetComponent<Tower>()) tower->SetEnabled(true);
    if (AudioManager* audio = AudioManager::Instance(); audio && audio->soundsOn)
        audio->PlayClipAtPlayerSourse(endBuildingSound);
    ActiveObjectForBuilding = nullptr;
    NormalBuldingObjectMaterials.clear();
    NormalBuldingObjectMaterialsSMR.clear();
    if (Game* game = Game::Instance()) game->BuildingInterface(false);
    ParkDisc();
    // Last, so listeners find the placement closed and may start another without it being
    // cancelled as unfinished.
    for (const WiredEvent& e : EndBuildingEvents) e.Invoke();
}

void Building::CancelBuilding() {
    // Prevents a second refund: after a cancel or a confirm both conditions are clear. If only the
    // preview was lost, BuildingMode is still set and the price is returned.
    if (!BuildingMode && !ActiveObjectForBuilding) return;
    NormalBuldingObjectMaterials.clear();
    NormalBuldingObjectMaterialsSMR.clear();
    moveTween_.Kill();
    if (PlacedObject* preview = ActiveObjectForBuilding.Get()) world().Destroy(preview->entity());
    // Cleared by hand along with the destroy, so nothing later in the frame works on the doomed
    // preview.
    ActiveObjectForBuilding = nullptr;
    Refund(activeObjectMoneyBackAmount);
    BuildingMode = false;
    if (Game* game = Game::Instance()) game->BuildingInterface(false);
    ParkDisc();
}

void Building::SetMaterial(BuildingState buildingState) {
    PlacedObject* preview = ActiveObjectForBuilding.Get();
    if (!preview) return;
    MeshRenderer* disc = buildRangeZoneMesh.Get();
    switch (buildingState) {
        case BuildingState::CanBuild:
            Tint(preview->SelfMR, CanBuldingObjectMaterial);
            Tint(preview->SelfSMR, CanBuldingObjectMaterial);
            if (disc && canBuildAuraMat) disc->SetMaterial(canBuildAuraMat);
            break;
        case BuildingState::CantBuild:
            Tint(preview->SelfMR, CantBuldingObjectMaterial);
            Tint(preview->SelfSMR, CantBuldingObjectMaterial);
            if (disc && cantBuildAuraMat) disc->SetMaterial(cantBuildAuraMat);
            break;
        // The disc keeps its last tint here; EndBuilding parks it, and the next StartBuilding
        // tints it again.
        case BuildingState::Normal:
            Restore(preview->SelfMR, NormalBuldingObjectMaterials);
            Restore(preview->SelfSMR, NormalBuldingObjectMaterialsSMR);
            break;
    }
}

void Building::SetStateCollider(bool _state) {
    PlacedObject* preview = ActiveObjectForBuilding.Get();
    if (!preview) return;
    for (const auto& h : preview->AllSelfCollider)
        if (Collider* c = h.Get()) c->SetEnabled(_state);
}

// ---- Registration ----

BH_REGISTER_COMPONENT(BuildingRangeZone, "BuildingRangeZone") {
    r.Field("canBuildAuraMetarial", &BuildingRangeZone::canBuildAuraMetarial);
    r.Field("cantBuildAuraMetarial", &BuildingRangeZone::cantBuildAuraMetarial);
}

BH_REGISTER_COMPONENT(PlacedObject, "PlacedObject") {
    r.Field("config", &PlacedObject::config);
    r.Field("SelfMR", &PlacedObject::SelfMR);
    r.Field("SelfSMR", &PlacedObject::SelfSMR);
    r.Field("SelfRB", &PlacedObject::SelfRB);
    r.Field("AllSelfCollider", &PlacedObject::AllSelfCollider);
    r.Field("Trigger", &PlacedObject::Trigger);
    r.Field("onPlaced", &PlacedObject::onPlaced);
    r.Field("isPlaced", &PlacedObject::isPlaced);
    r.Field("placeParticle", &PlacedObject::placeParticle);
    r.Field("reversed", &PlacedObject::reversed);
    r.Field("building", &PlacedObject::building);
    r.Field("range", &PlacedObject::range);
    r.Field("triggerDetectionRadius", &PlacedObject::triggerDetectionRadius);
    r.Field("AllInsideObject", &PlacedObject::AllInsideObject);
    r.Field("ICrossedAnotherObject", &PlacedObject::ICrossedAnotherObject);
    r.Op("SellRequest", &PlacedObject::SellRequest);
    r.Op("Remove", &PlacedObject::Remove);
    // The cast picks the int overload, as the name alone is ambiguous; it treats any non-zero
    // value as on.
    r.Op("TriggerDetection", static_cast<void (PlacedObject::*)(int)>(&PlacedObject::TriggerDetection));
}

// The recorded materials, the check flag, the move tween and the camera ray are working state of a
// running placement and are not registered.
BH_REGISTER_COMPONENT(Building, "Building") {
    r.Field("ActiveObjectForBuilding", &Building::ActiveObjectForBuilding);
    r.Field("CanBuldingObjectMaterial", &Building::CanBuldingObjectMaterial);
    r.Field("CantBuldingObjectMaterial", &Building::CantBuldingObjectMaterial);
    r.Field("BuildingMode", &Building::BuildingMode);
    r.Field("Mask", &Building::Mask);
    r.Field("BuildingMask", &Building::BuildingMask);
    r.Field("EndBuildingEvents", &Building::EndBuildingEvents);
    r.Field("mainCamera", &Building::mainCamera);
    r.Field("activeObjectMoneyBackAmount", &Building::activeObjectMoneyBackAmount);
    r.Field("buildingRangeZoneBaseRange", &Building::buildingRangeZoneBaseRange);
    r.Field("buildRangeZoneMesh", &Building::buildRangeZoneMesh);
    r.Field("canBuildAuraMat", &Building::canBuildAuraMat);
    r.Field("cantBuildAuraMat", &Building::cantBuildAuraMat);
    r.Field("endBuildingSound", &Building::endBuildingSound);
    r.Field("placeGridPosition", &Building::placeGridPosition);
    r.Op("RequestToEndBuilding", &Building::RequestToEndBuilding);
    r.Op("EndBuilding", &Building::EndBuilding);
    r.Op("CancelBuilding", &Building::CancelBuilding);
}

}  // namespace barnhold
