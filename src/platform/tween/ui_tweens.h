// Tweens of interface components: a UI group's alpha, the colour of images and texts, a
// rect's anchored position and size.
//
// Assumes: the component outlives nothing it is not linked to; each tween here is linked
// to its component and keyed by it, so it dies quietly with it and
// KillTweensOf(component) stops it.
// Guarantees: values are written through the component's own members and setters (a
// group's alpha stays clamped to 0..1 by UiGroup::SetAlpha); rect sizes are the `size`
// field, as scene data gives it.
#pragma once

#include "platform/tween/tween.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "platform/ui/rect.h"

namespace bh {

Tween FadeTo(TweenService& tweens, UiGroup& group, float alpha, float duration);
Tween FadeTo(TweenService& tweens, UiImage& image, float alpha, float duration);
Tween FadeTo(TweenService& tweens, UiText& text, float alpha, float duration);
Tween ColorTo(TweenService& tweens, UiImage& image, const Color& to, float duration);
Tween ColorTo(TweenService& tweens, UiText& text, const Color& to, float duration);
Tween AnchoredPositionTo(TweenService& tweens, UiRect& rect, const Vec2& to, float duration);
Tween SizeTo(TweenService& tweens, UiRect& rect, const Vec2& to, float duration);

}  // namespace bh
