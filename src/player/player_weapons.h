// The player's weapon loadout. Only what the shop calls exists so far: `Equip`, a logged
// no-op ("Not built yet: PlayerWeapons.Equip" and the record's asset name). The loadout
// itself (catalogue, damage from the card's figure, the remembered weapons, the grenade
// button) comes with the weapons work.
//
// Assumes: the record handed in is the very WeaponConfig the shop's catalogue holds, so the
// loadout can match records rather than names.
// Guarantees: nothing changes state; an empty record logs a warning instead.
#pragma once

#include "platform/core/entity.h"

#include <memory>

namespace barnhold {

struct WeaponConfig;

class PlayerWeapons : public bh::Component {
public:
    void Equip(const std::shared_ptr<WeaponConfig>& config);
};

}  // namespace barnhold
