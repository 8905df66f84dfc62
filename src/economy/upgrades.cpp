#include "economy/upgrades.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"

using namespace bh;

namespace barnhold {

void UpgradeManager::OpenPack() { Log::Info("Not built yet: UpgradeManager.OpenPack"); }

BH_REGISTER_COMPONENT(UpgradeManager, "UpgradeManager") {
    r.Op("OpenPack", &UpgradeManager::OpenPack);
}

}  // namespace barnhold
