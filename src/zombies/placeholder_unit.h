// A stand-in for the zombie's death road, for levels built before the zombie units:
// put it on a pooled template with Enemy and JUHealth. The unit enters the level
// controller's enemiesInScene at its spawn call (Enemy::OnSpawned); at its death it
// leaves the list at once (counting the kill) and, `releaseDelay` seconds of scaled time
// later, is revived silently and sent back to its pool.
//
// Assumes: Enemy and JUHealth on the same entity (found there when the fields are not
// set in data); the session's level controller is reached through Game::Instance.
// Guarantees: one subscription to the health's death per unit for its whole life, across
// every reuse; a death without a session or level controller still releases the unit.
#pragma once

#include "platform/core/handle.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"

namespace barnhold {

class Enemy;
class JUHealth;

class PlaceholderUnit : public bh::Component {
public:
    bh::Handle<Enemy> enemy;
    bh::Handle<JUHealth> health;
    float releaseDelay = 6.5f;

    void Die();

    void OnCreate() override;
    void OnDestroyed() override;

private:
    bh::Routine ReleaseLater();
    bh::Handle<JUHealth> subscribedTo_;
    bh::RoutineHandle release_;
};

}  // namespace barnhold
