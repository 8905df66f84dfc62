// The level's upgrade manager: damage percentages by shop title and the upgrade card
// packs. Only the member the level session calls exists so far; the packs and the upgrade
// file come with the upgrades work, and until then OpenPack is a logged no-op
// ("Not built yet: UpgradeManager.OpenPack").
//
// Assumes: one per level scene, reached through Game::Instance()->UpgradeManager.
// Guarantees: nothing here changes state.
#pragma once

#include <string>

#include "platform/core/entity.h"

namespace barnhold {

class UpgradeManager : public bh::Component {
public:
    void OpenPack();
    // The damage percentage stored for a shop title; 0 when none.
    float GetWeaponUpgradeValue(const std::string& weaponName) const;
};

}  // namespace barnhold
