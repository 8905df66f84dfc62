/*
 * Answers whether an entity counts as ragdolled, and registers the fields of both the ragdoll and
 * the cover component.
 */
#include "platform/kit/ragdoll.h"

#include "platform/core/registry.h"
#include "platform/kit/cover.h"
#include "platform/physics/colliders.h"

namespace bh {

bool IsRagdolled(const Entity& entity) {
    const KitRagdoll* r = entity.GetComponent<KitRagdoll>();
    // WaitingForStablePosition and BlendingBack do not count as ragdolled.
    return r && r->IsRagdolled();
}

BH_REGISTER_COMPONENT(KitRagdoll, "KitRagdoll") { r.Field("state", &KitRagdoll::state); }

BH_REGISTER_COMPONENT(CoverController, "CoverController") {
    r.Field("coverTrigger", &CoverController::coverTrigger);
    r.Field("coverWall", &CoverController::coverWall);
    r.Field("isCovering", &CoverController::isCovering);
    r.Field("autoMode", &CoverController::autoMode);
}

}  // namespace bh
