/*
 * Answers a button's click with two chained transform tweens, one away from rest and one back.
 * OnFirstFrame adds a listener keyed by the component, and OnDestroyed removes it by that same
 * key. Animate halves the duration and starts the scale step, the tilt step or both; these share
 * nothing but the transform and change different parts of it.
 */
#include "feedback/button_animation.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"

namespace barnhold {

using namespace bh;

void ButtonAnimation::OnFirstFrame() {
    UiButton* button = GetComponent<UiButton>();
    if (!button) {
        Log::Warning("ButtonAnimation on \"{}\": there is no UiButton on its object; clicks are not animated", name());
        return;
    }
    // The listener holds a handle instead of `this`: a click that finds the component gone does
    // nothing.
    button->onClick.AddListener(
        [self = Handle<ButtonAnimation>(this)] {
            if (ButtonAnimation* a = self.Get()) a->Animate(kClickDuration);
        },
        this);
    listening_ = true;
}

void ButtonAnimation::OnDestroyed() {
    // `listening_` is set only after the listener was added, so a component without a button has
    // nothing to remove.
    if (!listening_) return;
    if (UiButton* button = GetComponent<UiButton>()) button->onClick.RemoveListenerKey(this);
}

void ButtonAnimation::Animate(float duration) {
    // A click's 0.2 s becomes 0.1 s out and 0.1 s back.
    const float half = duration / 2;
    switch (type) {
        case Type::Scale: AnimateScale(half); break;
        case Type::Tilt: AnimateTilt(half); break;
        case Type::ScaleTilt:
            AnimateScale(half);
            AnimateTilt(half);
            break;
        default: break;
    }
}

// The way back starts from the first step's completion; the transform tween is linked to
// its entity, so the callback only runs while the button lives.
void ButtonAnimation::AnimateScale(float half) {
    Transform& t = transform();
    Tweens(world()).ScaleTo(t, kPressedScale, half).UseRealTime().WhenDone([&t, half] {
        Tweens(t.entity().world()).ScaleTo(t, 1.0f, half).UseRealTime();
    });
}

void ButtonAnimation::AnimateTilt(float half) {
    Transform& t = transform();
    Tweens(world()).RotateToEuler(t, Vec3(0, 0, kTiltDegrees), half, Space::Self).UseRealTime().WhenDone([&t, half] {
        Tweens(t.entity().world()).RotateToEuler(t, Vec3(0, 0, 0), half, Space::Self).UseRealTime();
    });
}

BH_REGISTER_COMPONENT(ButtonAnimation, "ButtonAnimation") {
    r.Field("type", &ButtonAnimation::type);
}

}  // namespace barnhold
