/*
 * Takes objects out of pools, places them and announces each through onSpawn. The spawner listens
 * to its own event from its first frame on and makes the delayed Enemy call from there, while
 * AfterSpawnAction passes the same event to a wired action as long as it is enabled.
 */
#include "session/spawner.h"

#include "combat/health.h"
#include "platform/core/log.h"
#include "platform/navigation/navigation.h"
#include "zombies/enemy.h"

using namespace bh;

namespace barnhold {

namespace {
constexpr float kSpawnCallDelay = 0.1f;
}

Entity* Spawner::Spawn(ObjectPool* pool, const Vec3& position) {
    if (!pool) {
        Log::Warning("Spawner on \"{}\": no pool to spawn from", name());
        return nullptr;
    }
    Entity* obj = pool->Take();
    if (!obj) {
        Log::Warning("Spawner on \"{}\": pool \"{}\" handed out nothing", name(), pool->PoolName());
        return nullptr;
    }
    // The rotation stays as the pool handed the object out.
    if (NavAgent* agent = obj->GetComponent<NavAgent>())
        agent->PlaceAt(position);
    else
        obj->transform().SetPosition(position);
    // Raised after placing, so listeners read the final position, and before the caller gets the
    // object back.
    onSpawn.Raise(obj);
    return obj;
}

Entity* Spawner::Spawn(const PoolRef& pool, const Vec3& position) { return Spawn(pool.Get(world()), position); }

// The pool is not worked out from the object; the caller passes the one it came from.
void Spawner::Release(Entity* obj, ObjectPool* pool) {
    if (!obj || !pool) {
        Log::Warning("Spawner on \"{}\": release without an object or a pool ignored", name());
        return;
    }
    pool->Release(*obj);
}

void Spawner::OnFirstFrame() {
    onSpawn.Subscribe([this](Entity* obj) { OnObjectSpawned(obj); }, this);
}

void Spawner::OnObjectSpawned(Entity* obj) {
    // A handle rather than the pointer goes into the routine, since the object may be destroyed
    // during the wait.
    if (obj) StartRoutine(CallSpawnedLater(Handle<Entity>(obj)));
}

Routine Spawner::CallSpawnedLater(Handle<Entity> obj) {
    co_await WaitSeconds{kSpawnCallDelay};
    Entity* e = obj.Get();
    if (!e) co_return;
    Enemy* enemy = e->GetComponent<Enemy>();
    if (!enemy) co_return;
    // Brought back to life here, a zombie killed meanwhile would stay listed after its
    // death had already unlisted it, and its wave would never end.
    if (JUHealth* h = enemy->health.Get(); h && h->IsDead) co_return;
    enemy->OnSpawned();
}

void AfterSpawnAction::OnEnabled() {
    // A second enable in a row would otherwise subscribe twice and lose the first subscription's
    // id.
    if (subscribedTo_) return;  // already listening
    Spawner* s = spawner.Get();
    if (!s) {
        Log::Warning("AfterSpawnAction on \"{}\": no spawner to listen to", name());
        // subscribedTo_ stays empty, so the next enable tries again.
        return;
    }
    subscription_ = s->onSpawn.Subscribe([this](Entity* obj) { action.Invoke(obj); }, this);
    // Kept apart from the spawner field, which may be set to another spawner while this is
    // enabled; OnDisabled must leave the one it joined.
    subscribedTo_ = s;
}

void AfterSpawnAction::OnDisabled() {
    if (Spawner* s = subscribedTo_.Get()) s->onSpawn.Unsubscribe(subscription_);
    subscribedTo_.Reset();
    subscription_ = 0;
}

BH_REGISTER_COMPONENT(Spawner, "Spawner") {}

BH_REGISTER_COMPONENT(AfterSpawnAction, "AfterSpawnAction") {
    r.Field("spawner", &AfterSpawnAction::spawner);
    r.Field("action", &AfterSpawnAction::action);
}

}  // namespace barnhold
