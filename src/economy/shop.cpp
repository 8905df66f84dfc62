#include "economy/shop.h"

#include "building/building.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"

using namespace bh;

namespace barnhold {

void ShopItem::UpdateUI() { Log::Info("Not built yet: ShopItem.UpdateUI"); }
void TrapItem::UpdateUI() { Log::Info("Not built yet: TrapItem.UpdateUI"); }
void WeaponItem::UpdateUI() { Log::Info("Not built yet: WeaponItem.UpdateUI"); }

BH_REGISTER_RECORD(WeaponConfig, "WeaponConfig") {
    r.Field("Type", &WeaponConfig::Type);
}

BH_REGISTER_RECORD(ShopItemConfig, "ShopItemConfig") {
    r.Field("isAvailable", &ShopItemConfig::isAvailable);
    r.Field("isGemPurchased", &ShopItemConfig::isGemPurchased);
    r.Field("sprite", &ShopItemConfig::sprite);
    r.Field("title", &ShopItemConfig::title);
    r.Field("weaponConfig", &ShopItemConfig::weaponConfig);
    r.Field("gemCost", &ShopItemConfig::gemCost);
    r.Field("moneyCost", &ShopItemConfig::moneyCost);
    r.Field("itemDesctiption", &ShopItemConfig::itemDesctiption);
    r.Field("placedObject", &ShopItemConfig::placedObject);
    r.Field("baseDamage", &ShopItemConfig::baseDamage);
}

BH_REGISTER_COMPONENT(ShopItem, "ShopItem") {
    r.Field("config", &ShopItem::config);
    r.Op("UpdateUI", &ShopItem::UpdateUI);
}

BH_REGISTER_COMPONENT(TrapItem, "TrapItem") { r.Base<ShopItem>(); }

BH_REGISTER_COMPONENT(WeaponItem, "WeaponItem") { r.Base<ShopItem>(); }

}  // namespace barnhold
