#include "building/building.h"

#include "economy/shop.h"
#include "session/game.h"
#include "platform/core/log.h"
#include "platform/math/format.h"
#include "platform/core/registry.h"

using namespace bh;

namespace barnhold {

void PlacedObject::Remove() { Log::Info("Not built yet: PlacedObject.Remove"); }

void Building::StartBuilding(const TemplateRef& placedObject, double moneyBackAmount) {
    Log::Info("Not built yet: Building.StartBuilding {} refund {}", placedObject ? placedObject->name : "(no template)",
              FormatGeneral(moneyBackAmount));
}
void Building::RequestToEndBuilding() { Log::Info("Not built yet: Building.RequestToEndBuilding"); }
void Building::EndBuilding() { Log::Info("Not built yet: Building.EndBuilding"); }
void Building::CancelBuilding() { Log::Info("Not built yet: Building.CancelBuilding"); }

void Building::OnFirstFrame() {
    Game* game = Game::Instance();
    if (!game) return;
    game->m_playerBuilding = this;
    game->BuildingInterface(false);
}

BH_REGISTER_COMPONENT(PlacedObject, "PlacedObject") {
    r.Field("config", &PlacedObject::config);
    r.Field("range", &PlacedObject::range);
    r.Op("Remove", &PlacedObject::Remove);
}

BH_REGISTER_COMPONENT(Building, "Building") {
    r.Op("RequestToEndBuilding", &Building::RequestToEndBuilding);
    r.Op("EndBuilding", &Building::EndBuilding);
    r.Op("CancelBuilding", &Building::CancelBuilding);
}

}  // namespace barnhold
