// The explosive barrel: a prop whose Explode (bound in the scene, normally to its health's
// OnDeath) hurts every damageable object tagged "Enemy" or "Distractable" within
// `explosionRadius`, once per collider of that object inside the radius (a zombie with two
// colliders in reach takes the blow twice, as designed), then removes the barrel.
//
// Assumes: the barrel's own collider carries the tag "Distractable" with its JUHealth, so
// one barrel's blast sets off a neighbour (not itself: it is removed first in that frame,
// and a second Explode on a barrel already going is ignored).
// Guarantees: the blast effect is placed at `explosionSpawnOffset` in the barrel's own
// space and removed 2 s later; a barrel without an effect still explodes.
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/core/entity.h"
#include "platform/math/vector.h"

namespace barnhold {

class BarrelDestructable : public bh::Component {
public:
    static constexpr float kEffectSeconds = 2;

    float explosionDamage = 0;
    float explosionRadius = 0;
    bh::TemplateRef explosionParticles;
    bh::Vec3 explosionSpawnOffset{0, 0, 0};

    void Explode();

private:
    bool exploded_ = false;
};

}  // namespace barnhold
