/*
 * Holds the enabled steppers in a list sorted by sequence and steps them once per animation phase.
 * While that loop runs the list keeps its length: removals leave null holes and additions wait in
 * a second list. Settle then closes the holes and sorts the newcomers in. Calling operations by
 * name on an entity is separate and touches none of this state.
 */
#include "platform/animation/animation_service.h"

#include "platform/core/registry.h"

#include <algorithm>

namespace bh {

void AnimationStepper::OnEnabled() { world().Service<AnimationService>().Add(*this); }

void AnimationStepper::OnDisabled() {
    // Looks for the service without insisting on one, so disabling works when none is there.
    if (auto* s = world().FindService<AnimationService>()) s->Remove(*this);
}

namespace {
bool BySequence(const AnimationStepper* a, const AnimationStepper* b) { return a->sequence() < b->sequence(); }
}  // namespace

void AnimationService::Add(AnimationStepper& s) {
    // Inserting now would shift the entries under the loop in OnPhase, which could step one twice.
    if (running_) {
        if (std::find(added_.begin(), added_.end(), &s) == added_.end()) added_.push_back(&s);
        return;
    }
    auto it = std::lower_bound(items_.begin(), items_.end(), &s, [](const AnimationStepper* a, const AnimationStepper* b) {
        // Holes only exist while the phase runs, never here.
        return BySequence(a, b);
    });
    // Adding a stepper twice keeps one entry, so it is never stepped twice a frame.
    if (it != items_.end() && *it == &s) return;
    items_.insert(it, &s);
}

void AnimationService::Remove(AnimationStepper& s) {
    added_.erase(std::remove(added_.begin(), added_.end(), &s), added_.end());
    auto it = std::find(items_.begin(), items_.end(), &s);
    if (it == items_.end()) return;
    if (running_) {
        *it = nullptr;
        holes_ = true;
    } else {
        items_.erase(it);
    }
}

size_t AnimationService::Count() const {
    return static_cast<size_t>(std::count_if(items_.begin(), items_.end(), [](auto* p) { return p != nullptr; })) +
           added_.size();
}

void AnimationService::OnPhase(ServicePhase phase) {
    if (phase != ServicePhase::Animation) return;
    const TimeState& t = world_->time();
    running_ = true;
    const size_t n = items_.size();
    for (size_t i = 0; i < n; ++i)
        if (AnimationStepper* s = items_[i]) s->AnimationStep(t.deltaTime, t.unscaledDeltaTime);
    // Must come before Settle: Add would otherwise put the waiting steppers back into added_.
    running_ = false;
    Settle();
}

void AnimationService::Settle() {
    if (holes_) {
        items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end());
        holes_ = false;
    }
    if (added_.empty()) return;
    std::vector<AnimationStepper*> added;
    added.swap(added_);
    for (AnimationStepper* s : added) Add(*s);
}

int AnimationService::CallOnEntity(Entity& entity, std::string_view op, std::optional<int> arg) {
    int called = 0;
    // By index: an operation may add components (the list only grows during a frame).
    for (size_t i = 0; i < entity.components().size(); ++i) {
        Component* c = entity.components()[i].get();
        if (!c || c->IsPendingRemoval()) continue;
        const TypeInfo* ti = c->typeInfo();
        if (!ti || !ti->FindOp(op)) continue;
        TypeRegistry::CallOperation(*c, op, arg);
        ++called;
    }
    // The count lets the caller notice an operation that nobody answered.
    return called;
}

}  // namespace bh
