#include "economy/collectables.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "session/game.h"
#include "session/spawner.h"

using namespace bh;

namespace barnhold {

ObjectPool* CollectablesSpawner::Resolve(const PoolRef& pool) {
    ObjectPool* p = pool.Get(world());
    if (!p) Log::Warning("CollectablesSpawner on \"{}\": no pool to spawn from", name());
    return p;
}

Entity* CollectablesSpawner::SpawnOne(ObjectPool* pool, const Vec3& position) {
    Game* game = Game::Instance();
    Spawner* spawner = game ? game->Spawner.Get() : nullptr;
    if (!spawner) {
        Log::Warning("CollectablesSpawner on \"{}\": no level spawner to spawn through", name());
        return nullptr;
    }
    return spawner->Spawn(pool, position);  // warns itself when the pool hands out nothing
}

Transform* CollectablesSpawner::Spawn(const PoolRef& pool, const Vec3& position) {
    NewObject.Reset();
    ObjectPool* p = Resolve(pool);
    if (!p) return nullptr;
    Entity* obj = SpawnOne(p, position);
    if (!obj) return nullptr;
    NewObject = obj;
    return &obj->transform();
}

std::vector<Transform*> CollectablesSpawner::Spawn(const PoolRef& pool, int number, const Vec3& position) {
    NewObject.Reset();
    std::vector<Transform*> spawned;
    if (number < 0) {
        Log::Warning("CollectablesSpawner on \"{}\": cannot spawn {} objects; spawning none", name(), number);
        return spawned;
    }
    if (number == 0) return spawned;
    ObjectPool* p = Resolve(pool);
    if (!p) return spawned;
    spawned.reserve(static_cast<size_t>(number));
    for (int i = 0; i < number; ++i) {
        Entity* obj = SpawnOne(p, position);
        if (!obj) break;  // a spawn that failed once fails for the rest as well
        NewObject = obj;
        spawned.push_back(&obj->transform());
    }
    return spawned;
}

BH_REGISTER_COMPONENT(CollectablesSpawner, "CollectablesSpawner") {
    r.Field("radius", &CollectablesSpawner::radius);
    r.Field("NewObject", &CollectablesSpawner::NewObject);
}

BH_REGISTER_COMPONENT(CoinValue, "CoinValue") { r.Field("Value", &CoinValue::Value); }

}  // namespace barnhold
