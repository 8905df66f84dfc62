/*
 * Decides by tag whom a melee dealer may hurt, and registers its damage and tag list as named
 * fields.
 */
#include "platform/kit/melee.h"

#include "platform/core/registry.h"

#include <algorithm>

namespace bh {

bool MeleeHitbox::CanHit(std::string_view tag) const {
    // The match is exact, case included.
    return targetTags.empty() || std::find(targetTags.begin(), targetTags.end(), tag) != targetTags.end();
}

BH_REGISTER_COMPONENT(MeleeHitbox, "MeleeHitbox") {
    r.Field("damage", &MeleeHitbox::damage);
    r.Field("targetTags", &MeleeHitbox::targetTags);
}

}  // namespace bh
