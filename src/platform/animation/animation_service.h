// The animation service: advances every enabled animator, animation player and timeline
// once a frame, in ServicePhase::Animation (after tweens, before OnLateFrame), in the
// creation order of their components.
//
// Also the one place that turns a named event (an animation event, a timeline signal)
// into calls of registered operations on an entity's components.
//
// Assumes: components add themselves when enabled and remove themselves when disabled
// (OnDisabled always runs before destruction), so the lists hold no dead pointers.
// Guarantees: a component enabled during the phase starts advancing the next frame; one
// disabled during the phase is not advanced again. No per-frame allocation once the
// lists have grown.
#pragma once

#include "platform/core/world.h"

#include <optional>
#include <string_view>
#include <vector>

namespace bh {

// What the service advances: components that move with time in the animation phase.
class AnimationStepper : public Component {
public:
    // scaled: the frame's scaled time; unscaled: its real time. Each stepper picks one.
    virtual void AnimationStep(float scaled, float unscaled) = 0;

    void OnEnabled() override;
    void OnDisabled() override;
};

class AnimationService : public WorldService {
public:
    void OnPhase(ServicePhase phase) override;

    void Add(AnimationStepper& s);
    void Remove(AnimationStepper& s);
    size_t Count() const;

    // Calls operation `op` (with `arg` when it takes one) on every component of `entity`
    // whose registered type has it, in component order, enabled or not, as events sent
    // by name reach every script of the object. Returns how many were called.
    static int CallOnEntity(Entity& entity, std::string_view op, std::optional<int> arg);

private:
    void Settle();

    std::vector<AnimationStepper*> items_;  // by component sequence; null once removed
    std::vector<AnimationStepper*> added_;  // enabled while the phase ran
    bool running_ = false;
    bool holes_ = false;
};

}  // namespace bh
