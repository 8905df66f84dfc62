// The player character's game-side components. Only what the level registry and the
// session need exists so far: `Player`, found by the registry on the entity tagged
// "Player", and `PlayerCollector`, the pickups. Their behaviour comes with the player
// work; until then their operations are logged no-ops ("Not built yet: Player.Respawn").
//
// Assumes: the entity tagged "Player" carries Player, an Animator and an AudioSource.
// Guarantees: nothing here changes state.
#pragma once

#include "platform/core/entity.h"

namespace barnhold {

class Player : public bh::Component {
public:
    void Respawn();
};

class PlayerCollector : public bh::Component {
public:
    void CollectCoin(float value);
    void PoopSlowDown();
};

}  // namespace barnhold
