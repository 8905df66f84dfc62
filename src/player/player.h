// The player character's game-side components. Only what the level registry and the
// session need exists so far: `Player`, found by the registry on the entity tagged
// "Player", and `PlayerCollector`, the pickups. Their behaviour comes with the player
// work; until then their operations are logged no-ops ("Not built yet: Player.Respawn").
//
// Assumes: the entity tagged "Player" carries Player, an Animator, an AudioSource and a
// JUHealth (taken from the entity when `health` is not set in data); the zombies hurt the
// player through that health.
// Guarantees: nothing here changes state.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/math/vector.h"
#include "player/player_collector.h"

namespace barnhold {

class JUHealth;

class Player : public bh::Component {
public:
    bh::Handle<JUHealth> health;

    float reloadSpeedMultiplier = 1;

    void Respawn();
    void SlowDownForSeconds(float seconds, float effect);
    void ApplyKnockback(const bh::Vec3& direction, float force, float duration);
    void SetReloadSpeed(float reloadTimeInSeconds);
    void OnCreate() override;
};

}  // namespace barnhold
