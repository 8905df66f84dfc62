// A zombie's vomit attack, as far as other parts need it now: the component and its
// settings, so zombie templates can carry it and the body-part damage can switch it off
// when the head comes off (and on at the next spawn). The attack itself (the arc missile
// from its pool, the effect and sounds) comes with the zombie abilities; until then an
// enabled EnemyVomit does nothing.
//
// Assumes: it sits on the zombie's root entity beside Enemy.
// Guarantees: switching it on and off is safe at any time; it holds no state to restore.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"

namespace barnhold {

class EnemyVomit : public bh::Component {
public:
    bool enableVomitAttack = true;
    float attackRadius = 10;      // the player must be this near (inclusive)
    float attackCooldown = 3;     // seconds
    float projectileDamage = 5;
    float projectileSpeed = 10;   // flight time = straight-line distance / speed
    float arcHeight = 2;
    float vomitLifetime = 2;      // seconds the missile lives
    bool hasSlowEffect = false;
    float slowDuration = 2;
    float slowIntence = 0.3f;
    bool canPushTarget = false;
    float pushForce = 10;
    bh::Handle<bh::Transform> vomitSpawnPoint;
    bh::Handle<bh::Transform> player;  // run time
    float attackTimer = 0;             // run time
};

}  // namespace barnhold
