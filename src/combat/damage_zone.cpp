/*
 * Hurts tagged colliders that enter: the tag check comes first, then the pooled effect, then the
 * damage and event.
 */
#include "combat/damage_zone.h"

#include "combat/health.h"
#include "platform/core/registry.h"
#include "platform/physics/colliders.h"

namespace barnhold {

// Without a pool both this preparation and the later effect are skipped, while the damage still
// goes through.
void DamageZone::OnFirstFrame() {
    if (bh::ObjectPool* pool = _explosionVFXPool.Get(world())) pool->Initialize(false);
}

void DamageZone::OnTriggerEnter(bh::Collider& other) {
    bh::Entity& hit = other.entity();
    if (!hit.CompareTag("Enemy")) return;
    if (bh::ObjectPool* pool = _explosionVFXPool.Get(world())) pool->Take(transform().position());
    JUHealth* health = hit.GetComponent<JUHealth>();
    if (!health) return;
    health->DoDamage(Damage, bh::Vec3(0, 0, 0));
    onTriggerDamage.Raise();
}

BH_REGISTER_COMPONENT(DamageZone, "DamageZone") {
    r.Field("Damage", &DamageZone::Damage);
    r.Field("_explosionVFXPool", &DamageZone::_explosionVFXPool);
}

}  // namespace barnhold
