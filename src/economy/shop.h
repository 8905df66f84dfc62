// The shop's records and cards.
//  - WeaponConfig / ShopItemConfig: configuration records (JSON assets) of a gun or grenade
//    and of a shop item, with their defaults.
//  - ShopItem and its forms TrapItem and WeaponItem: the cards of the shop lists.
//
// Only what the level session uses exists so far: the records in full, the cards with
// their refresh `UpdateUI` (virtual: a weapon card refreshes more than a trap card). The
// cards' behaviour comes with the shop work; until then UpdateUI is a logged no-op
// ("Not built yet: TrapItem.UpdateUI", ...).
//
// Assumes: asset references between records ("@WeaponConfig/Pistol01") and to templates
// ("@Template/SpikeTrap") resolve in the asset database.
// Guarantees: a missing field keeps its default.
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/core/entity.h"

#include <memory>
#include <string>

namespace barnhold {

enum class WeaponType { gun = 0, granade = 1 };

struct WeaponConfig {
    WeaponType Type = WeaponType::gun;
};

struct ShopItemConfig {
    bool isAvailable = false;
    bool isGemPurchased = false;
    std::string sprite;  // sprite name
    std::string title;   // also the key of the purchase state and of the damage upgrades
    std::shared_ptr<WeaponConfig> weaponConfig;
    double gemCost = 0;
    double moneyCost = 0;
    std::string itemDesctiption = "Test description";
    bh::TemplateRef placedObject;  // the placeable template of a trap or tower
    float baseDamage = 0;
};

class ShopItem : public bh::Component {
public:
    std::shared_ptr<ShopItemConfig> config;
    const std::shared_ptr<ShopItemConfig>& Config() const { return config; }

    // Refreshes affordability and looks.
    virtual void UpdateUI();
};

class TrapItem : public ShopItem {
public:
    void UpdateUI() override;
};

class WeaponItem : public ShopItem {
public:
    void UpdateUI() override;
};

}  // namespace barnhold
