// The level's pooled spawner: the one way pooled zombies, coins and pickups enter a
// level. Spawn takes an object from a pool, puts it at the position (warping its
// navigation agent when it has one, so a zombie lands on the mesh), raises onSpawn, and
// 0.1 s of scaled time later gives a zombie its spawn call (Enemy::OnSpawned).
// AfterSpawnAction runs a wired event for every object spawned while it is enabled.
//
// Assumes: one Spawner per level scene, reached through the session (Game).
// Guarantees:
//  - onSpawn is raised exactly once per object handed out, after it has been placed, in
//    subscription order. A missing or empty pool logs a warning and spawns nothing.
//  - The delayed spawn call starts from the spawner's first frame on, waits while the
//    game is paused, and skips an object that is gone, has no Enemy, or whose health is
//    already dead (a zombie killed within 0.1 s is not brought back into the registry).
//  - An AfterSpawnAction holds at most one subscription, whatever the order of enables
//    and disables.
#pragma once

#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "platform/math/vector.h"
#include "platform/pool/pool.h"

namespace barnhold {

class Spawner : public bh::Component {
public:
    bh::Event<bh::Entity*> onSpawn;

    bh::Entity* Spawn(bh::ObjectPool* pool, const bh::Vec3& position);
    // The same for a pool named in data, resolved in this spawner's world.
    bh::Entity* Spawn(const bh::PoolRef& pool, const bh::Vec3& position);
    void Release(bh::Entity* obj, bh::ObjectPool* pool);

    void OnFirstFrame() override;

private:
    void OnObjectSpawned(bh::Entity* obj);
    bh::Routine CallSpawnedLater(bh::Handle<bh::Entity> obj);
};

class AfterSpawnAction : public bh::Component {
public:
    bh::Handle<Spawner> spawner;
    bh::WiredEvent action;  // invoked with the spawned entity

    void OnEnabled() override;
    void OnDisabled() override;

private:
    bh::Handle<Spawner> subscribedTo_;
    bh::Event<bh::Entity*>::Id subscription_ = 0;
};

}  // namespace barnhold
