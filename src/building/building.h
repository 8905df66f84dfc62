// Placement of bought traps and towers: the player's placement controller (Building) and
// the component of every placeable object (PlacedObject).
//
// Only the members the level session uses exist so far; the placement itself (preview on
// the grid, tints, overlap rules, confirm and cancel, the remove animation) comes with the
// building work. Until then every operation here is a logged no-op
// ("Not built yet: Building.StartBuilding", ...); StartBuilding's line also names the
// template and the refund.
//
// The player's Building already registers itself with the level session on its first
// frame (Game::m_playerBuilding, and the building panel hidden), so the session routes the
// panel's buttons to it whether or not the scene names the player in Game::PlayerGO.
//
// Assumes: a placeable object's `config` is the shop record it was bought as.
// Guarantees: no operation here changes state or crashes, whatever it is given; without a
// session the registration is skipped.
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

    void OnFirstFrame() override;
};

}  // namespace barnhold
