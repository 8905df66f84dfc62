/*
 * Combines the groups over an element by walking from its entity up through the parents. Nothing
 * is cached, so each call sees the current flags and alphas, at the cost of a full walk.
 */
#include "platform/ui/group.h"

#include "platform/core/registry.h"

#include <algorithm>
#include <cmath>

namespace bh {

void UiGroup::SetAlpha(float a) { alpha_ = std::isnan(a) ? 0.0f : std::clamp(a, 0.0f, 1.0f); }

UiGroupState UiGroup::Resolve(const Entity& e) {
    UiGroupState s;
    for (const Entity* at = &e; at; at = at->parentEntity()) {
        bool stop = false;
        for (auto& c : at->components()) {
            auto* g = dynamic_cast<const UiGroup*>(c.get());
            if (!g || !g->enabled()) continue;
            // Two nested groups at 0.5 give 0.25.
            s.alpha *= g->alpha_;
            s.interactable = s.interactable && g->interactable;
            s.blocksInput = s.blocksInput && g->blocksInput;
            // Only noted here, so other groups on this same entity still count whatever their
            // order; the walk ends after the entity is done.
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) break;
    }
    return s;
}

void UiGroup::Register(TypeBuilder<UiGroup>& r) {
    r.Field("alpha", &UiGroup::alpha_);
    r.Field("interactable", &UiGroup::interactable);
    r.Field("blocksInput", &UiGroup::blocksInput);
    r.Field("ignoreParentGroups", &UiGroup::ignoreParentGroups);
}

BH_REGISTER_COMPONENT(UiGroup, "UiGroup") { UiGroup::Register(r); }

}  // namespace bh
