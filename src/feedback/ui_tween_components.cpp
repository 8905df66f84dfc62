/*
 * Animates a UI object's alpha, anchored position, size or scale from a set start to a set end.
 * Each Play finds its target, gives up with a warning when there is none, kills the tweens already
 * on it, snaps the value to the start and then launches the tween. The base class starts Play on
 * enabling when `autoPlay` is set and kills the target's tweens on disabling. The end of an
 * animation is reported through `onAnimationCompletedEvent`, with differences for loops and for
 * reverse play.
 */
#include "feedback/ui_tween_components.h"

#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/tween/tween.h"
#include "platform/tween/ui_tweens.h"
#include "platform/ui/group.h"
#include "platform/ui/rect.h"

namespace barnhold {

using namespace bh;

namespace {
// The event goes through a handle: the tween may outlive the component on another object.
template <class T>
std::function<void()> CompletedBy(T& component) {
    return [self = Handle<T>(&component)] {
        if (T* c = self.Get()) c->onAnimationCompletedEvent.Invoke();
    };
}

// A curve takes the place of the named ease; null selects the ease. Callers pass the curve's
// address only while `useAnimationCurve` is on.
Tween Eased(Tween t, Ease ease, const Curve* curve) {
    if (curve)
        t.WithCurve(*curve);
    else
        t.WithEase(ease);
    return t;
}
}  // namespace

// ---- Shared ----

void UITweenComponent::OnEnabled() {
    // Runs at every enabling, so switching the object off and on starts the animation over from
    // its start value.
    if (autoPlay) Play();
}

// Needed because the tweens belong to the world's tween service and would otherwise go on changing
// a target whose component is switched off.
void UITweenComponent::OnDisabled() { KillTargetTweens(); }

bool UITweenComponent::HasTarget(bool present, const char* targetType) {
    // The counter is asked only when the target is missing, so successful checks do not use up the
    // one warning.
    if (!present && warned_.First(1))
        Log::Warning("{} on \"{}\": there is no {} on its object; it plays nothing", TypeName(), name(), targetType);
    return present;
}

void UITweenRectComponent::OnCreate() { m_rectTransform = GetComponent<UiRect>(); }

UiRect* UITweenRectComponent::Target() {
    // Looks again while the handle is empty, so a rect added after OnCreate is still found.
    if (!m_rectTransform) m_rectTransform = GetComponent<UiRect>();
    return m_rectTransform.Get();
}

// Position and size tweens run on the rect, scale tweens on its transform, so both are cleared. As
// a result the move, size and scale components of one object do not play together: the later Play
// stops the earlier one, whichever component started it.
void UITweenRectComponent::KillTargetTweens() {
    UiRect* rect = m_rectTransform.Get();
    if (!rect) return;
    TweenService& tweens = Tweens(world());
    tweens.KillTweensOf(*rect);
    tweens.KillTweensOf(rect->transform());
}

// ---- Alpha ----

void UITweenAlpha::OnCreate() { m_canvasGroup = GetComponent<UiGroup>(); }

// Clears only the group's tweens, so a fade can run beside a move or scale on the same object.
void UITweenAlpha::KillTargetTweens() {
    if (UiGroup* group = m_canvasGroup.Get()) Tweens(world()).KillTweensOf(*group);
}

void UITweenAlpha::Play() {
    if (!m_canvasGroup) m_canvasGroup = GetComponent<UiGroup>();
    UiGroup* group = m_canvasGroup.Get();
    if (!HasTarget(group != nullptr, "UiGroup")) return;
    // The kill comes before the snap, or a fade still running could overwrite the start value
    // during the delay.
    KillTargetTweens();
    // Applied at once, not after the delay: with delay 0.5 and duration 0.3 the group holds
    // startAlpha for half a second and the event comes after 0.8 s.
    group->SetAlpha(startAlpha);
    FadeTo(Tweens(world()), *group, endAlpha, duration)
        .WithDelay(delay)
        .WithEase(ease)
        .WhenDone(CompletedBy(*this));
}

// ---- Move ----

void UITweenMove::Play() {
    UiRect* rect = Target();
    if (!HasTarget(rect != nullptr, "UiRect")) return;
    const UiRect* from = startPoint.Get();
    const UiRect* to = endPoint.Get();
    // Checked before the kill and the snap, so a missing point leaves the rect and its running
    // tweens as they are. When both are missing the warning names startPoint.
    if (!from || !to) {
        Log::Warning("UITweenMove on \"{}\": {} is not set; it plays nothing", name(),
                     !from ? "startPoint" : "endPoint");
        return;
    }
    KillTargetTweens();
    // The points' anchored positions are taken over as plain numbers, with no conversion between
    // different parents or anchors.
    rect->anchoredPosition = from->anchoredPosition;
    Tween move = AnchoredPositionTo(Tweens(world()), *rect, to->anchoredPosition, duration);
    move.WithDelay(delay).WithEase(ease);
    // An endless loop does not complete, so here the event is tied to the kill: it fires when
    // disabling the component or another Play stops the loop.
    if (pingPong)
        move.WithLoops(-1, LoopMode::PingPong).WhenKilled(CompletedBy(*this));
    else
        move.WhenDone(CompletedBy(*this));
}

// ---- Size ----

void UITweenSizeDelta::Play() {
    UiRect* rect = Target();
    if (!HasTarget(rect != nullptr, "UiRect")) return;
    KillTargetTweens();
    rect->size = startSize;
    // `endScale` is a size here, in the same units as `startSize`, not a scale factor.
    Eased(SizeTo(Tweens(world()), *rect, endScale, duration), ease, useAnimationCurve ? &animCurve : nullptr)
        .WithDelay(delay)
        .WhenDone(CompletedBy(*this));
}

// ---- Scale ----

void UITweenScale::Play() {
    UiRect* rect = Target();
    if (!HasTarget(rect != nullptr, "UiRect")) return;
    KillTargetTweens();
    Transform& t = rect->transform();
    t.SetLocalScale(Vec3(startScale));
    Tween scale = Eased(Tweens(world()).ScaleTo(t, Vec3(endScale), duration), ease,
                        useAnimationCurve ? &animCurve : nullptr);
    // Of the four components only this one asks for real time, so its scaling goes on while the
    // game's time scale is 0.
    scale.WithDelay(delay).UseRealTime();
    // An endless loop never completes, and its kill is no end of an animation either.
    if (pingPong)
        scale.WithLoops(-1, LoopMode::PingPong);
    else
        scale.WhenDone(CompletedBy(*this));
}

// Play with the ends swapped: it uses animReverseCurve when curves are on, always runs once even
// with `pingPong` set, and raises no completion event. The kill also ends a forward loop.
void UITweenScale::ReversePlay() {
    UiRect* rect = Target();
    if (!HasTarget(rect != nullptr, "UiRect")) return;
    KillTargetTweens();
    Transform& t = rect->transform();
    // Starts from the full end value even when it interrupts a forward run: going from 0 to 1 and
    // reversed at 0.4, the object jumps to 1 and then shrinks to 0.
    t.SetLocalScale(Vec3(endScale));
    Eased(Tweens(world()).ScaleTo(t, Vec3(startScale), duration), ease,
          useAnimationCurve ? &animReverseCurve : nullptr)
        .WithDelay(delay)
        .UseRealTime();
}

// ---- Registration (fields in the scenes' order) ----

BH_REGISTER_COMPONENT(UITweenAlpha, "UITweenAlpha") {
    r.Field("startAlpha", &UITweenAlpha::startAlpha);
    r.Field("endAlpha", &UITweenAlpha::endAlpha);
    // The value type is spelled out for inherited members: a pointer such as &UITweenAlpha::delay
    // has the base class's member type, so it does not name UITweenAlpha as its class.
    r.Field<float>("delay", &UITweenAlpha::delay);
    r.Field<float>("duration", &UITweenAlpha::duration);
    r.Field<Ease>("ease", &UITweenAlpha::ease);
    r.Field<bool>("autoPlay", &UITweenAlpha::autoPlay);
    r.Field<WiredEvent>("onAnimationCompletedEvent", &UITweenAlpha::onAnimationCompletedEvent);
    r.Field("m_canvasGroup", &UITweenAlpha::m_canvasGroup);
    r.Op("Play", &UITweenAlpha::Play);
}

BH_REGISTER_COMPONENT(UITweenMove, "UITweenMove") {
    r.Field("startPoint", &UITweenMove::startPoint);
    r.Field("endPoint", &UITweenMove::endPoint);
    r.Field<float>("delay", &UITweenMove::delay);
    r.Field<float>("duration", &UITweenMove::duration);
    r.Field<Ease>("ease", &UITweenMove::ease);
    r.Field<bool>("autoPlay", &UITweenMove::autoPlay);
    r.Field("pingPong", &UITweenMove::pingPong);
    r.Field<WiredEvent>("onAnimationCompletedEvent", &UITweenMove::onAnimationCompletedEvent);
    r.Field<Handle<UiRect>>("m_rectTransform", &UITweenMove::m_rectTransform);
    r.Op("Play", &UITweenMove::Play);
}

BH_REGISTER_COMPONENT(UITweenSizeDelta, "UITweenSizeDelta") {
    r.Field("startSize", &UITweenSizeDelta::startSize);
    r.Field("endScale", &UITweenSizeDelta::endScale);
    r.Field<float>("delay", &UITweenSizeDelta::delay);
    r.Field<float>("duration", &UITweenSizeDelta::duration);
    r.Field<Ease>("ease", &UITweenSizeDelta::ease);
    r.Field<bool>("autoPlay", &UITweenSizeDelta::autoPlay);
    r.Field("animCurve", &UITweenSizeDelta::animCurve);
    r.Field("useAnimationCurve", &UITweenSizeDelta::useAnimationCurve);
    r.Field<WiredEvent>("onAnimationCompletedEvent", &UITweenSizeDelta::onAnimationCompletedEvent);
    r.Field<Handle<UiRect>>("m_rectTransform", &UITweenSizeDelta::m_rectTransform);
    r.Op("Play", &UITweenSizeDelta::Play);
}

BH_REGISTER_COMPONENT(UITweenScale, "UITweenScale") {
    r.Field("startScale", &UITweenScale::startScale);
    r.Field("endScale", &UITweenScale::endScale);
    r.Field<float>("delay", &UITweenScale::delay);
    r.Field<float>("duration", &UITweenScale::duration);
    r.Field<Ease>("ease", &UITweenScale::ease);
    r.Field<bool>("autoPlay", &UITweenScale::autoPlay);
    r.Field("animCurve", &UITweenScale::animCurve);
    // Read only by ReversePlay, while Play reads animCurve; `useAnimationCurve` switches both, so
    // turning it on calls for both curves to be filled in.
    r.Field("animReverseCurve", &UITweenScale::animReverseCurve);
    r.Field("useAnimationCurve", &UITweenScale::useAnimationCurve);
    r.Field("pingPong", &UITweenScale::pingPong);
    r.Field<WiredEvent>("onAnimationCompletedEvent", &UITweenScale::onAnimationCompletedEvent);
    r.Field<Handle<UiRect>>("m_rectTransform", &UITweenScale::m_rectTransform);
    r.Op("Play", &UITweenScale::Play);
    r.Op("ReversePlay", &UITweenScale::ReversePlay);
}

}  // namespace barnhold
