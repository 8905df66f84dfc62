#include "building/building.h"

#include "economy/shop.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/math/format.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/renderers.h"
#include "session/game.h"

using namespace bh;

namespace barnhold {

void PlacedObject::SellRequest() { Log::Info("Not built yet: PlacedObject.SellRequest"); }
void PlacedObject::Remove() { Log::Info("Not built yet: PlacedObject.Remove"); }
void PlacedObject::TriggerDetection(bool) {}
bool PlacedObject::Blocked() const { return (reversed != ICrossedAnotherObject) || building; }
void PlacedObject::OnCreate() {}
void PlacedObject::OnFirstFrame() {}
void PlacedObject::OnTriggerEnter(Collider&) {}
void PlacedObject::OnTriggerExit(Collider&) {}
void PlacedObject::PlaceAnimation() {}
void PlacedObject::RefreshOverlaps() {}

void Building::StartBuilding(const TemplateRef& placedObject, double moneyBackAmount) {
    Log::Info("Not built yet: Building.StartBuilding {} refund {}", placedObject ? placedObject->name : "(no template)",
              FormatGeneral(moneyBackAmount));
}
void Building::RequestToEndBuilding() { Log::Info("Not built yet: Building.RequestToEndBuilding"); }
void Building::EndBuilding() { Log::Info("Not built yet: Building.EndBuilding"); }
void Building::CancelBuilding() { Log::Info("Not built yet: Building.CancelBuilding"); }
void Building::SetMaterial(BuildingState) {}
void Building::SetStateCollider(bool) {}
Vec3 Building::ConvertToGrid(const Vec3& position, float) { return position; }
bool Building::CanConfirm() const { return false; }
Entity* Building::Disc() const { return nullptr; }
void Building::ParkDisc() {}
void Building::EndPlacement() {}
void Building::OnFrame() {}
void Building::OnFixedStep() {}

void Building::OnFirstFrame() {
    Game* game = Game::Instance();
    if (!game) return;
    game->m_playerBuilding = this;
    game->BuildingInterface(false);
}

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
    r.Op("TriggerDetection", static_cast<void (PlacedObject::*)(int)>(&PlacedObject::TriggerDetection));
}

BH_REGISTER_COMPONENT(Building, "Building") {
    r.Field("CanBuldingObjectMaterial", &Building::CanBuldingObjectMaterial);
    r.Field("CantBuldingObjectMaterial", &Building::CantBuldingObjectMaterial);
    r.Field("Mask", &Building::Mask);
    r.Field("BuildingMask", &Building::BuildingMask);
    r.Field("EndBuildingEvents", &Building::EndBuildingEvents);
    r.Field("buildingRangeZoneBaseRange", &Building::buildingRangeZoneBaseRange);
    r.Field("endBuildingSound", &Building::endBuildingSound);
    r.Op("RequestToEndBuilding", &Building::RequestToEndBuilding);
    r.Op("EndBuilding", &Building::EndBuilding);
    r.Op("CancelBuilding", &Building::CancelBuilding);
}

}  // namespace barnhold
