// Coins, bonus pickups and poop drops entering a level: the level's collectables spawner,
// held by the session as Game::Instance()->collectableSpawner, and the coin's own value.
// The spawner forwards every spawn to the level's pooled spawner (Game::Instance()->Spawner),
// so collectables get the same placement and onSpawn notification as zombies.
//
// Assumes: one CollectablesSpawner per level scene; the session and its Spawner are wired.
// Guarantees:
//  - Spawn places each object exactly at the position given (no scatter within `radius`;
//    callers that want the object elsewhere move it themselves).
//  - NewObject is the last object the latest Spawn call handed out, and is emptied when
//    that call handed out nothing, so a caller configuring NewObject right after a failed
//    spawn never rewrites an earlier object.
//  - A missing session, spawner or pool logs a warning and spawns nothing (null, or an
//    empty list); a negative count is taken as 0 with a warning.
//  - CoinValue carries only the value its spawner gives it; its flight toward the player
//    and its collection come with the player's pickups.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/math/vector.h"
#include "platform/pool/pool.h"

#include <vector>

namespace barnhold {

class CollectablesSpawner : public bh::Component {
public:
    float radius = 1;  // held for scenes; the spawns here apply no scatter
    bh::Handle<bh::Entity> NewObject;

    // The spawned object's transform; null when nothing was spawned.
    bh::Transform* Spawn(const bh::PoolRef& pool, const bh::Vec3& position);
    // `number` spawns in a row at the same position; the list holds the ones that came out
    // (it stops at the first spawn that fails). The transforms stay valid for the frame.
    std::vector<bh::Transform*> Spawn(const bh::PoolRef& pool, int number, const bh::Vec3& position);

private:
    bh::Entity* SpawnOne(bh::ObjectPool* pool, const bh::Vec3& position);
    bh::ObjectPool* Resolve(const bh::PoolRef& pool);
};

class CoinValue : public bh::Poolable {
public:
    int Value = 0;  // gold paid on arrival; set by whoever spawned the coin
};

}  // namespace barnhold
