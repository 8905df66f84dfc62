#include "player/player_weapons.h"

#include "economy/shop.h"
#include "platform/assets/asset_database.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"

using namespace bh;

namespace barnhold {

void PlayerWeapons::Equip(const std::shared_ptr<WeaponConfig>& config) {
    if (!config) {
        Log::Warning("PlayerWeapons.Equip: no weapon record");
        return;
    }
    Log::Info("Not built yet: PlayerWeapons.Equip {}", AssetDatabase::Current().NameOf(config.get()));
}

BH_REGISTER_COMPONENT(PlayerWeapons, "PlayerWeapons") {}

}  // namespace barnhold
