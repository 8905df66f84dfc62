/*
 * Computes where a rect sits on the screen by walking up its ancestor rects, and does the inverse
 * when a size or screen position is set. ParentFrame is the base of it: it describes the parent's
 * pivot, scale and size, and the position, size and box queries build on that frame. Nothing is
 * stored between calls, so a change to an ancestor shows in the next query. UiScaler writes a
 * rect's fields and local scale so that it covers the screen.
 */
#include "platform/ui/rect.h"

#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/render/screen.h"
#include "platform/ui/ui_system.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {
Vec2 ScaleXY(const Transform& t) { return Vec2(t.localScale().x, t.localScale().y); }
}  // namespace

UiRect* UiRect::parentRect() const {
    for (Entity* e = entity().parentEntity(); e; e = e->parentEntity())
        if (auto* r = e->GetComponent<UiRect>()) return r;
    return nullptr;
}

UiRect::Frame UiRect::ParentFrame() const {
    UiRect* p = parentRect();
    // The recursion ends here: the screen acts as a parent of scale 1 with its pivot at the
    // origin.
    if (!p) return Frame{Vec2(0, 0), Vec2(1, 1), Screen::size(), Vec2(0, 0)};
    Frame pp = p->ParentFrame();
    Frame f;
    f.size = (p->anchorMax - p->anchorMin) * pp.size + p->size;
    // The parent's pivot is placed with the grandparent's scale. The parent's own scale enters
    // only in the next line, since scaling about the pivot does not move the pivot.
    f.pivotScreen = pp.pivotScreen + (p->AnchorReference(pp) + p->anchoredPosition) * pp.scale;
    f.scale = pp.scale * ScaleXY(p->transform());
    f.pivot = p->pivot;
    return f;
}

Vec2 UiRect::AnchorReference(const Frame& parent) const {
    // Positions are relative to the parent's pivot. For a parent 200 wide with pivot 0.5 the left
    // edge is -100; anchors 0 and 1 with an own pivot of 0.25 then give -100 + 200 * 0.25 = -50.
    Vec2 parentMin = -parent.pivot * parent.size;
    Vec2 lo = parentMin + anchorMin * parent.size;
    Vec2 hi = parentMin + anchorMax * parent.size;
    return lo + (hi - lo) * pivot;
}

Vec2 UiRect::rectSize() const { return (anchorMax - anchorMin) * ParentFrame().size + size; }

// The inverse of rectSize. With anchors 0 to 1 in a parent 200 wide, a wanted width of 150 stores
// a size of -50.
void UiRect::SetRectSize(const Vec2& s) { size = s - (anchorMax - anchorMin) * ParentFrame().size; }

UiBox UiRect::localBox() const {
    Vec2 s = rectSize();
    return UiBox{-pivot * s, (Vec2(1, 1) - pivot) * s};
}

Vec2 UiRect::ScreenPosition() const {
    Frame pf = ParentFrame();
    return pf.pivotScreen + (AnchorReference(pf) + anchoredPosition) * pf.scale;
}

Vec2 UiRect::ScreenScale() const { return ParentFrame().scale * ScaleXY(transform()); }

UiBox UiRect::ScreenBox() const {
    Frame pf = ParentFrame();
    Vec2 at = pf.pivotScreen + (AnchorReference(pf) + anchoredPosition) * pf.scale;
    Vec2 scale = pf.scale * ScaleXY(transform());
    Vec2 s = (anchorMax - anchorMin) * pf.size + size;
    Vec2 a = at + (-pivot * s) * scale;
    Vec2 b = at + ((Vec2(1, 1) - pivot) * s) * scale;
    // A negative scale swaps the corners, so they are sorted to keep min below max, as Contains
    // requires.
    return UiBox{glm::min(a, b), glm::max(a, b)};
}

void UiRect::SetScreenPosition(const Vec2& screenPoint) {
    Frame pf = ParentFrame();
    Vec2 local = anchoredPosition + AnchorReference(pf);
    // A parent squashed to zero maps everything to one point: that axis cannot move.
    if (pf.scale.x != 0) local.x = (screenPoint.x - pf.pivotScreen.x) / pf.scale.x;
    if (pf.scale.y != 0) local.y = (screenPoint.y - pf.pivotScreen.y) / pf.scale.y;
    // AnchorReference does not depend on anchoredPosition, so subtracting it turns the pivot's
    // place in the parent back into the stored offset.
    anchoredPosition = local - AnchorReference(pf);
}

bool UiRect::IsCulled() const {
    for (const UiRect* r = this; r; r = r->parentRect())
        if (r->culled) return true;
    return false;
}

void UiRect::OnEnabled() { world().Service<UiSystem>().Register(*this); }

void UiRect::OnDisabled() {
    if (auto* ui = world().FindService<UiSystem>()) ui->Unregister(*this);
}

float UiScaler::scale() const {
    const float rw = referenceSize.x > 0 ? static_cast<float>(Screen::width()) / referenceSize.x : 1.0f;
    const float rh = referenceSize.y > 0 ? static_cast<float>(Screen::height()) / referenceSize.y : 1.0f;
    const float m = std::clamp(std::isfinite(match) ? match : 1.0f, 0.0f, 1.0f);
    // Blending logarithms multiplies the ratios instead of averaging them. With rw = 2, rh = 0.5
    // and match 0.5 the logs 1 and -1 cancel and the scale is 1, where a plain average would give
    // 1.25.
    const float s = std::exp2(std::log2(rw) * (1 - m) + std::log2(rh) * m);
    // A zero screen dimension makes the logarithm infinite and the result 0 or NaN. Falling back
    // to 1 keeps Apply from dividing by it.
    return std::isfinite(s) && s > 0 ? s : 1.0f;
}

void UiScaler::Apply() {
    UiRect* rect = GetComponent<UiRect>();
    if (!rect) return;
    const float s = scale();
    rect->anchorMin = rect->anchorMax = rect->pivot = Vec2(0, 0);
    rect->anchoredPosition = Vec2(0, 0);
    // Size times scale must equal the screen: 1920 pixels at scale 1.5 give a width of 1280 units.
    rect->size = Screen::size() / s;
    const Vec3 current = transform().localScale();
    // The scale is written only when it differs, since Apply runs several times a frame; z is
    // carried over.
    if (current.x != s || current.y != s) transform().SetLocalScale(Vec3(s, s, current.z));
}

BH_REGISTER_COMPONENT(UiScaler, "UiScaler") {
    r.Field("referenceSize", &UiScaler::referenceSize);
    r.Field("match", &UiScaler::match);
}

BH_REGISTER_COMPONENT(UiRect, "UiRect") {
    r.Field("anchoredPosition", &UiRect::anchoredPosition);
    r.Field("size", &UiRect::size);
    r.Field("pivot", &UiRect::pivot);
    r.Field("anchorMin", &UiRect::anchorMin);
    r.Field("anchorMax", &UiRect::anchorMax);
}

}  // namespace bh
