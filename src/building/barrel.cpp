/*
 * Turns one call into a blast: Explode collects the colliders in reach, narrows them to tagged
 * objects with health, deals the damage and removes the prop. The list is complete before the
 * first blow, since blows can change the world.
 */
#include "building/barrel.h"

#include "combat/health.h"
#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"

namespace barnhold {

void BarrelDestructable::Explode() {
    if (exploded_) return;
    // Raised before any damage is dealt: a blow can set off a neighbouring barrel whose own blast
    // strikes this one, and the returning call must find the flag set.
    exploded_ = true;
    bh::World& w = world();
    const bh::Vec3 at = transform().position();
    // Queried before the effect is created, so nothing the effect brings along can be among the
    // hits.
    std::vector<bh::Collider*> hits = w.Service<bh::PhysicsWorld>().CollidersInSphere(at, explosionRadius);
    if (explosionParticles) {
        if (bh::Entity* effect = bh::Instantiate(w, *explosionParticles, transform().TransformPoint(explosionSpawnOffset),
                                                 bh::Quat(1, 0, 0, 0)))
            w.Destroy(*effect, kEffectSeconds);
    }
    // Handles: a blow may destroy what a later collider belongs to.
    std::vector<bh::Handle<JUHealth>> victims;
    for (bh::Collider* c : hits) {
        // Tag and JUHealth must both sit on the collider's own entity; health on a parent is not
        // looked for.
        if (!c->CompareTag("Enemy") && !c->CompareTag("Distractable")) continue;
        if (JUHealth* health = c->GetComponent<JUHealth>()) victims.emplace_back(health);
    }
    for (const bh::Handle<JUHealth>& victim : victims) {
        JUHealth* health = victim.Get();
        if (!health) continue;
        bh::Log::Info("do damage");
        health->DoDamage(explosionDamage, bh::Vec3(0, 0, 0));
    }
    w.Destroy(entity());
}

BH_REGISTER_COMPONENT(BarrelDestructable, "BarrelDestructable") {
    r.Field("explosionDamage", &BarrelDestructable::explosionDamage);
    r.Field("explosionRadius", &BarrelDestructable::explosionRadius);
    r.Field("explosionParticles", &BarrelDestructable::explosionParticles);
    r.Field("explosionSpawnOffset", &BarrelDestructable::explosionSpawnOffset);
    r.Op("Explode", &BarrelDestructable::Explode);
}

}  // namespace barnhold
