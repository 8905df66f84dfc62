/*
 * Runs physics casts that skip hits belonging to one entity, and offers two small lookups by name:
 * a layer mask and an animator state. A cast gathers all hits along the path, since the first one
 * may be on the caster's own body, and the first foreign one in list order is returned.
 */
#include "platform/kit/kit_queries.h"

#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"

#include <vector>

namespace bh::kit {

namespace {
// A null `own` owns nothing, so then the first hit with a collider counts.
bool IsOwn(const Collider& c, const Entity* own) {
    return own && (&c.entity() == own || c.transform().IsChildOf(own->transform()));
}
}  // namespace

uint32_t MaskWithoutBullets(const PhysicsWorld& physics) {
    return kAllLayers & ~LayerBit(physics.LayerByName("Bullet"));
}

bool HasState(const Animator& animator, int layer, std::string_view state) {
    // No controller, or a layer outside the list, reads as no state.
    const auto& c = animator.controller;
    return c && layer >= 0 && layer < static_cast<int>(c->layers.size()) &&
           c->layers[static_cast<size_t>(layer)].FindState(state) >= 0;
}

std::optional<RayHit> CastPast(PhysicsWorld& physics, const Entity* own, const Vec3& origin, float radius,
                               const Vec3& direction, float maxDistance, uint32_t mask) {
    // Kept per thread of use (one): no allocation per probe once it has grown.
    static thread_local std::vector<RayHit> hits;
    if (radius > 0) physics.CastSphereAll(origin, radius, direction, hits, maxDistance, mask, TriggerPolicy::Ignore);
    else physics.CastRayAll(origin, direction, hits, maxDistance, mask, TriggerPolicy::Ignore);
    std::optional<RayHit> found;
    for (const RayHit& hit : hits)
        if (hit.collider && !IsOwn(*hit.collider, own)) {
            found = hit;
            break;
        }
    hits.clear();  // keeps its room, lets go of the colliders' anchors
    return found;
}

}  // namespace bh::kit
