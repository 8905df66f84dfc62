// The pooled spawner of coins and bonus pickups, held by the session as
// Game::Instance()->collectableSpawner. Only its place in the session exists so far; its
// spawning comes with the coins work, and until then Spawn is a logged no-op that hands
// out nothing ("Not built yet: CollectablesSpawner.Spawn").
//
// Assumes: one per level scene.
// Guarantees: Spawn returns null and leaves NewObject empty until built.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/math/vector.h"
#include "platform/pool/pool.h"

namespace barnhold {

class CollectablesSpawner : public bh::Component {
public:
    bh::Handle<bh::Entity> NewObject;

    bh::Transform* Spawn(const bh::PoolRef& pool, const bh::Vec3& position);
};

}  // namespace barnhold
