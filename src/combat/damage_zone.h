// The damage trigger of the hammer and the saw: a trigger volume that hurts each zombie
// collider running into it once per entry.
//
// Assumes: the zone sits on an entity of its own (a child of the tower) with its trigger
// collider, so it hears only that collider's contacts; zombies are tagged "Enemy" and carry
// JUHealth on the entity of the collider that is tagged. The hammer switches the zone's
// entity on for an instant; the saw keeps it on. Trigger contacts reach the zone whether
// the component is enabled or not (the engine's rule), so switching the zone off means
// switching its entity or collider off.
// Guarantees:
//  - One hit per entering "Enemy" collider, dealt through DoDamage with the zero vector as
//    hit position; a zombie already inside when the zone switches on counts as entering.
//    A zombie that stays inside is not hit again until it has left and come back.
//  - The hit effect is taken from `_explosionVFXPool` at the zone's position for every
//    entering "Enemy" collider, also one without health (which takes no damage and raises
//    nothing); returning the effect is the effect's own business.
//  - onTriggerDamage is raised after each blow dealt, never for an object without health.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/pool/pool.h"

namespace barnhold {

class DamageZone : public bh::Component {
public:
    float Damage = 5;
    // Raised after each hit; the saw plays its hit sound here.
    bh::Event<> onTriggerDamage;
    bh::PoolRef _explosionVFXPool;

    void OnFirstFrame() override;
    void OnTriggerEnter(bh::Collider& other) override;
};

}  // namespace barnhold
