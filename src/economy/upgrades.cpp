#include "economy/upgrades.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"

using namespace bh;

namespace barnhold {

void UpgradeManager::OpenPack() { Log::Info("Not built yet: UpgradeManager.OpenPack"); }
float UpgradeManager::GetWeaponUpgradeValue(const std::string&) const { return 0; }

BH_REGISTER_COMPONENT(UpgradeManager, "UpgradeManager") {
    r.Op("OpenPack", &UpgradeManager::OpenPack);
}

}  // namespace barnhold
