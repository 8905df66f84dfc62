// The kit's ragdoll controller as the rest of the kit and the game read it: a state that
// something (a ragdoll simulation, a test) sets. This kit simulates no ragdoll itself;
// a character without the component is never ragdolled.
#pragma once

#include "platform/core/entity.h"

namespace bh {

class KitRagdoll : public Component {
public:
    enum State { Animated = 0, WaitingForStablePosition = 1, Ragdolled = 2, BlendingBack = 3 };

    int state = Animated;

    bool IsRagdolled() const { return state == Ragdolled; }
};

// Whether the character on `entity` is ragdolled (false without a ragdoll controller).
bool IsRagdolled(const Entity& entity);

}  // namespace bh
