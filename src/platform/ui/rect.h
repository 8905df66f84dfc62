// UI rectangles: where a UI element sits on the screen.
//
// A UiRect is laid out against its parent rectangle: the nearest ancestor entity with a
// UiRect, or the whole screen for a rect without one. Units are screen pixels (no canvas
// scaling; a root rect's local scale can serve as one). With the parent's rectangle P:
//  - the anchor box is P's points at `anchorMin` and `anchorMax` (fractions of P);
//  - the rect's size is the anchor box's size plus `size` (so with equal anchors, the
//    usual case, `size` is the size itself; with stretched anchors it grows or shrinks
//    the stretched span);
//  - the rect's pivot (a fraction of its own size) sits at the point of the anchor box
//    given by `pivot`, moved by `anchoredPosition`.
// The entity's local scale (x, y) scales the rect and its children about the pivot; the
// entity's rotation is not taken into account by boxes and hit tests. The screen is a
// parent whose pivot is its bottom-left corner (origin bottom-left, y up).
// `culled` is set by code that knows the element must not be drawn this frame (a label
// whose world point is behind the camera); front ends skip culled rects and their
// children, hit tests ignore them.
//
// Assumes: hierarchies are shallow; every query walks up the parents, nothing is cached.
// Guarantees: SetScreenPosition followed by ScreenPosition gives the point back, whatever
// the anchors, parents and scales (non-zero scales).
#pragma once

#include "platform/core/entity.h"

namespace bh {

// An axis-aligned box in screen pixels.
struct UiBox {
    Vec2 min{0, 0};
    Vec2 max{0, 0};
    Vec2 size() const { return max - min; }
    Vec2 center() const { return (min + max) * 0.5f; }
    bool Contains(const Vec2& p) const { return p.x >= min.x && p.y >= min.y && p.x <= max.x && p.y <= max.y; }
};

class UiRect : public Component {
public:
    Vec2 anchoredPosition{0, 0};
    Vec2 size{100, 100};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    bool culled = false;

    // The nearest ancestor's rect (inactive ones included), or null for a root.
    UiRect* parentRect() const;

    // The rect's own size in its parent's units (before scaling).
    Vec2 rectSize() const;
    // Sets the size the rect shall have, whatever its anchors.
    void SetRectSize(const Vec2& s);
    // The box relative to the pivot, unscaled: min = -pivot * size.
    UiBox localBox() const;

    // On the screen.
    Vec2 ScreenPosition() const;  // the pivot
    Vec2 ScreenScale() const;     // product of the local scales up to the screen
    UiBox ScreenBox() const;
    void SetScreenPosition(const Vec2& screenPoint);
    bool ContainsScreenPoint(const Vec2& p) const { return ScreenBox().Contains(p); }

    // Culled itself or under a culled ancestor rect.
    bool IsCulled() const;

    void OnEnabled() override;
    void OnDisabled() override;

private:
    struct Frame {
        Vec2 pivotScreen;  // where the parent-local origin (the parent's pivot) is
        Vec2 scale;        // parent-local units to pixels
        Vec2 size;         // the parent's size in its own units
        Vec2 pivot;        // the parent's pivot fraction
    };
    // The space this rect is laid out in.
    Frame ParentFrame() const;
    Vec2 AnchorReference(const Frame& parent) const;
};

// Scales a root UI to the screen: the UI is laid out for `referenceSize` pixels, and the
// scaler turns its entity's rect into one that covers the whole screen in units of
// that layout, scale = screen / reference blended between width (0) and height (1) by
// `match` (geometric blend, so 0.5 treats a wider and a taller screen alike). The rect is
// anchored at the bottom-left with its pivot there, its size the screen over the scale.
// It follows the screen in OnCreate, OnFrame and OnLateFrame, so the layout, the UI's
// hit tests and the front end always see the current size.
// Assumes: it sits on a root rect (its parents' rects would be ignored).
class UiScaler : public Component {
public:
    Vec2 referenceSize{1280, 720};
    float match = 1;

    float scale() const;
    void Apply();

    void OnCreate() override { Apply(); }
    void OnEnabled() override { Apply(); }
    void OnFrame() override { Apply(); }
    void OnLateFrame() override { Apply(); }
};

}  // namespace bh
