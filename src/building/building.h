// Placement of bought traps and towers: the player's placement controller (Building) and
// the component of every placeable object (PlacedObject).
//
// Only the members the level session uses exist so far; the placement itself (preview on
// the grid, tints, overlap rules, confirm and cancel, the remove animation) comes with the
// building work. Until then every operation here is a logged no-op
// ("Not built yet: Building.StartBuilding", ...).
//
// Assumes: a placeable object's `config` is the shop record it was bought as.
// Guarantees: no operation here changes state or crashes, whatever it is given.
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/core/entity.h"

#include <memory>

namespace barnhold {

struct ShopItemConfig;

class PlacedObject : public bh::Component {
public:
    std::shared_ptr<ShopItemConfig> config;
    // Working radius: a tower's firing range and the size of the range-zone disc.
    float range = 1;

    // Takes a sold object out of the level.
    void Remove();
};

class Building : public bh::Component {
public:
    // `placedObject`: the template of the object to place; `moneyBackAmount`: the refund of
    // a cancel.
    void StartBuilding(const bh::TemplateRef& placedObject, double moneyBackAmount);
    void RequestToEndBuilding();
    void EndBuilding();
    void CancelBuilding();
};

}  // namespace barnhold
