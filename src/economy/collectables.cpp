#include "economy/collectables.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"

using namespace bh;

namespace barnhold {

Transform* CollectablesSpawner::Spawn(const PoolRef& pool, const Vec3& position) {
    Log::Info("Not built yet: CollectablesSpawner.Spawn");
    return nullptr;
}

BH_REGISTER_COMPONENT(CollectablesSpawner, "CollectablesSpawner") {}

}  // namespace barnhold
