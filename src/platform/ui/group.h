// UI groups: one alpha, one interactable flag and one input-blocking flag over a subtree of
// the UI, which is how the game's windows and panels fade in and out while staying active.
//
// An element's effective state combines every enabled group on its own entity and on its
// ancestors: the alphas multiply, `interactable` and `blocksInput` hold only when they
// hold in every one of them. A group with `ignoreParentGroups` stops the walk: the groups
// above it do not count. A disabled group component counts for nothing.
//  - Buttons and toggles under a non-interactable group cannot be pressed.
//  - Elements under a group that does not block input are transparent to hit tests (a
//    click goes through them), so their buttons cannot be pressed either.
//  - Alpha is what a front end draws with; an invisible (alpha 0) group still blocks input
//    unless its flag says otherwise, as the game expects of its faded windows.
//
// Guarantees: alpha is kept in [0, 1] (SetAlpha and scene data clamp; NaN reads as 0).
#pragma once

#include "platform/core/entity.h"

namespace bh {

template <class T>
class TypeBuilder;

struct UiGroupState {
    float alpha = 1;
    bool interactable = true;
    bool blocksInput = true;
};

class UiGroup : public Component {
public:
    float alpha() const { return alpha_; }
    void SetAlpha(float a);
    bool interactable = true;
    bool blocksInput = true;
    bool ignoreParentGroups = false;

    // The combined state of every group over `e` (its own entity included).
    static UiGroupState Resolve(const Entity& e);
    // This group's combined state with the groups above it.
    UiGroupState effective() const { return Resolve(entity()); }

    void OnCreate() override { SetAlpha(alpha_); }

    static void Register(TypeBuilder<UiGroup>& r);

private:
    float alpha_ = 1;
};

}  // namespace bh
