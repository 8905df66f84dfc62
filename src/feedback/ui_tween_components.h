// Tween components of the interface: small reusable animations that scenes put on their
// own UI objects and play from wired events (or by themselves when enabled). Each one
// animates one property of its own object from a start value to an end value, after a
// delay, over a duration, with an ease (or a keyed curve):
//   UITweenAlpha      the UiGroup's alpha                          scaled time
//   UITweenMove       the rect's anchored position between the     scaled time
//                     anchored positions of two marker rects
//   UITweenSizeDelta  the rect's size                              scaled time
//   UITweenScale      the local scale (s, s, s); ReversePlay runs  real time: it keeps
//                     it back from the end value                   playing while paused
//
// Assumes: nothing else tweens the same object (Game.Interface and GameWindow kill every
// tween of the panels they move, as these components kill theirs; content keeps them apart).
// Guarantees:
//  - The target is taken from the component's own object when it is created (a UiGroup for
//    UITweenAlpha, a UiRect for the others), and looked for again at a play while there is
//    none (a component added in code before its target). Without one, Play does nothing,
//    with one warning for the component's life.
//  - Enabled with `autoPlay`: Play. Disabled: every tween of the target dies where it
//    stands. "Every tween of the target" means those keyed by the target component and, for
//    the rect ones, those of its transform too: the rect is that object's transform.
//  - Play kills the target's tweens, sets the start value at once and starts one tween to
//    the end value; the start is read at every play, so playing again restarts.
//  - `onAnimationCompletedEvent` is raised when the tween completes. A ping-pong
//    UITweenMove loops without end and raises it when its tween is killed instead
//    (disabled, or played again); a ping-pong UITweenScale never raises it; ReversePlay
//    never raises it.
//  - An unset `ease` is out-quad; an unknown ease name is a load warning and keeps it.
//  - UITweenMove without one of its marker rects warns and plays nothing.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/log.h"
#include "platform/math/curve.h"
#include "platform/math/vector.h"
#include "platform/tween/ease.h"

namespace bh {
class UiGroup;
class UiRect;
}  // namespace bh

namespace barnhold {

// The fields and rules every tween component shares.
class UITweenComponent : public bh::Component {
public:
    float delay = 0;
    float duration = 0;
    bh::Ease ease = bh::kDefaultEase;
    bool autoPlay = false;
    bh::WiredEvent onAnimationCompletedEvent;

    virtual void Play() = 0;

    void OnEnabled() override;
    void OnDisabled() override;

protected:
    // Kills every tween of the target; nothing without one.
    virtual void KillTargetTweens() = 0;
    // True when the target is there; warns once when it is not.
    bool HasTarget(bool present, const char* targetType);
    void RaiseCompleted() const { onAnimationCompletedEvent.Invoke(); }

private:
    bh::OnceFlags warned_;
};

class UITweenAlpha : public UITweenComponent {
public:
    float startAlpha = 0;
    float endAlpha = 1;
    bh::Handle<bh::UiGroup> m_canvasGroup;

    void Play() override;
    void OnCreate() override;

protected:
    void KillTargetTweens() override;
};

// The rect tweens' shared target.
class UITweenRectComponent : public UITweenComponent {
public:
    bh::Handle<bh::UiRect> m_rectTransform;

    void OnCreate() override;

protected:
    void KillTargetTweens() override;
    // The rect, looked up again when it was not there at creation.
    bh::UiRect* Target();
};

class UITweenMove : public UITweenRectComponent {
public:
    bh::Handle<bh::UiRect> startPoint;
    bh::Handle<bh::UiRect> endPoint;
    bool pingPong = false;

    void Play() override;
};

class UITweenSizeDelta : public UITweenRectComponent {
public:
    bh::Vec2 startSize{0, 0};
    bh::Vec2 endScale{0, 0};  // the end size, named as the scenes name it
    bh::Curve animCurve;
    bool useAnimationCurve = false;

    void Play() override;
};

class UITweenScale : public UITweenRectComponent {
public:
    float startScale = 0;
    float endScale = 1;
    bh::Curve animCurve;
    bh::Curve animReverseCurve;
    bool useAnimationCurve = false;
    bool pingPong = false;

    void Play() override;
    // From the end value back to the start value; no loops and no event.
    void ReversePlay();
};

}  // namespace barnhold
