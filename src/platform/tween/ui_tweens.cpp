/*
 * Builds tweens for interface components out of the service's generic getter and setter tweens.
 * Each public function passes a getter and a setter that reach the component by reference, either
 * directly or through the colour helpers, and Bound then keys and links the result, so the tween
 * ends with its component.
 */
#include "platform/tween/ui_tweens.h"

namespace bh {
namespace {
// The lambdas passed to the service hold a plain reference to the component, so without BindTo an
// update after its destruction would use a dangling reference. The key is the component's address,
// which lets KillTarget find the tween.
Tween Bound(Tween t, Component& c) {
    t.WithTarget(&c).BindTo(c);
    return t;
}

// Works for any component with a public `color` member; here images and texts.
template <class C>
Tween ColorOf(TweenService& tweens, C& c, const Color& to, float duration) {
    return Bound(tweens.ColorTo([&c] { return c.color; }, [&c](const Color& v) { c.color = v; }, to, duration), c);
}

template <class C>
Tween AlphaOf(TweenService& tweens, C& c, float alpha, float duration) {
    return Bound(tweens.AlphaTo([&c] { return c.color; }, [&c](const Color& v) { c.color = v; }, alpha, duration), c);
}
}  // namespace

Tween FadeTo(TweenService& tweens, UiGroup& group, float alpha, float duration) {
    // Writing through SetAlpha clamps an ease's overshoot: 1.1 is stored as 1.
    return Bound(tweens.FloatTo([&group] { return group.alpha(); }, [&group](float a) { group.SetAlpha(a); }, alpha,
                                duration),
                 group);
}

Tween FadeTo(TweenService& tweens, UiImage& image, float alpha, float duration) {
    return AlphaOf(tweens, image, alpha, duration);
}

Tween FadeTo(TweenService& tweens, UiText& text, float alpha, float duration) {
    return AlphaOf(tweens, text, alpha, duration);
}

Tween ColorTo(TweenService& tweens, UiImage& image, const Color& to, float duration) {
    return ColorOf(tweens, image, to, duration);
}

Tween ColorTo(TweenService& tweens, UiText& text, const Color& to, float duration) {
    return ColorOf(tweens, text, to, duration);
}

Tween AnchoredPositionTo(TweenService& tweens, UiRect& rect, const Vec2& to, float duration) {
    return Bound(tweens.Vec2To([&rect] { return rect.anchoredPosition; },
                               [&rect](const Vec2& v) { rect.anchoredPosition = v; }, to, duration),
                 rect);
}

Tween SizeTo(TweenService& tweens, UiRect& rect, const Vec2& to, float duration) {
    return Bound(tweens.Vec2To([&rect] { return rect.size; }, [&rect](const Vec2& v) { rect.size = v; }, to, duration),
                 rect);
}

}  // namespace bh
