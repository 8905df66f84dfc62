/*
 * Draws the world's UI into an ImGui draw list. Build stores the font, pressed entity and screen
 * height for the frame, then walks each UI tree from parent to child, passing group opacity down,
 * so children land on top of their parents. Off-screen arrows are added last, above everything.
 * Layout boxes have y pointing up and ImGui has it pointing down, so each shape is flipped with
 * screenHeight_ as it is emitted. Sprites appear as flat colours from a table, not as textures.
 */
#include "platform/window/ui_draw.h"

#include "platform/core/log.h"
#include "platform/render/indicator.h"
#include "platform/render/screen.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "platform/ui/rect.h"
#include "platform/ui/ui_particles.h"
#include "platform/ui/utf8.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace bh::window {

namespace {

constexpr float kPi = 3.14159265358979f;

// Opacity is multiplied in before clamping, and channels are rounded rather than cut: 0.5 becomes
// 127.5 and so 128.
ImU32 ToImColor(const Color& c, float alpha) {
    auto ch = [](float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a * alpha));
}

// Treats a disabled component like a missing one, so callers need a single null test.
template <class T>
T* Live(const Entity& e) {
    T* c = e.GetComponent<T>();
    return c && c->enabled() ? c : nullptr;
}

// The point where a ray from `c` (inside the box) at `angle` (radians, counter-clockwise
// from +x) leaves the box.
ImVec2 RayExit(ImVec2 c, float angle, ImVec2 mn, ImVec2 mx) {
    // The direction has unit length, so t is a distance, and the nearest wall ahead wins. From (5,
    // 2) in a 10 by 4 box at 45 degrees, the top is about 2.83 away and the right side 7.07, so
    // the ray leaves at (7, 4).
    const float dx = std::cos(angle), dy = std::sin(angle);
    float t = 1e9f;
    // The threshold matters for fans centred on a corner or edge. In float, the cosine of 90
    // degrees is about -4e-8, and counting that as leftward would hit the wall the centre lies on
    // at distance 0 and collapse the ray.
    if (dx > 1e-6f) t = std::min(t, (mx.x - c.x) / dx);
    if (dx < -1e-6f) t = std::min(t, (mn.x - c.x) / dx);
    if (dy > 1e-6f) t = std::min(t, (mx.y - c.y) / dy);
    if (dy < -1e-6f) t = std::min(t, (mn.y - c.y) / dy);
    t = std::max(t, 0.0f);
    return ImVec2(c.x + dx * t, c.y + dy * t);
}

}  // namespace

void UiDraw::Build(World& world, ImDrawList& list, ImFont* font, const Entity* pressed) {
    font_ = font;
    pressed_ = pressed;
    screenHeight_ = static_cast<float>(Screen::height());
    // A UI tree starts at a rect whose parent has none: a label carried by a world object
    // (an animal's cooldown panel, placed by its WorldLabel), drawn first so the HUD stays
    // on top, or a root (the HUD's panels); the rest of the world's entities are only
    // looked at, never walked.
    for (bool roots : {false, true})
        for (Entity* e : world.Entities()) {
            // The rect is looked up whether or not it is enabled, so a disabled one still ties its
            // children to the tree, and they are reached through DrawEntity instead of being
            // started twice.
            if (!e->activeInHierarchy() || e->IsPendingDestroy() || !e->GetComponent<UiRect>()) continue;
            const Entity* parent = e->parentEntity();
            if (roots ? !parent : parent && !parent->GetComponent<UiRect>()) DrawEntity(*e, 1, list);
        }
    DrawIndicators(world, list);
}

// A brightness factor for the entity's image. Being unpressable outranks being pressed, and a live
// button outranks a toggle on the same entity. A toggle that is off is dimmed to 0.6, which is how
// its state shows.
float UiDraw::ControlTint(const Entity& e) const {
    if (const UiButton* b = Live<UiButton>(e)) {
        if (!b->CanPress()) return 0.55f;
        return pressed_ == &e ? 0.78f : 1.0f;
    }
    if (const UiToggle* t = Live<UiToggle>(e)) {
        if (!t->CanPress()) return 0.55f;
        if (pressed_ == &e) return 0.78f;
        return t->isOn() ? 1.0f : 0.6f;
    }
    return 1.0f;
}

// Alpha is passed by value, so a group affects its own entity and descendants but not its
// siblings. Under a parent at 0.5, a group of 0.5 gives 0.25, or 0.5 when it ignores parent
// groups.
void UiDraw::DrawEntity(const Entity& e, float alpha, ImDrawList& list) {
    if (const UiGroup* g = Live<UiGroup>(e)) alpha = g->ignoreParentGroups ? g->alpha() : alpha * g->alpha();
    // Returning here or on a culled rect drops the whole subtree, not just this entity. An entity
    // without a live rect draws nothing itself, but its children are still visited.
    if (alpha <= 0.001f) return;
    const UiRect* rect = Live<UiRect>(e);
    if (rect && rect->culled) return;
    bool clipped = false;
    if (rect) {
        if (const UiImage* img = Live<UiImage>(e); img) DrawImage(e, *rect, alpha, ControlTint(e), list);
        if (Live<UiText>(e)) DrawText(e, *rect, alpha, list);
        if (Live<UiParticles>(e)) DrawParticles(e, *rect, alpha, list);
        if (Live<UiScrollView>(e)) {
            const UiBox box = rect->ScreenBox();
            // Pushed after the scroll view's own graphics, so only its children are clipped. The
            // last argument intersects with the clip already in force, which keeps nested scroll
            // views inside their outer one. Both early returns come before this push, so it is
            // matched by the pop below.
            list.PushClipRect(ImVec2(box.min.x, screenHeight_ - box.max.y), ImVec2(box.max.x, screenHeight_ - box.min.y),
                              true);
            clipped = true;
        }
    }
    for (const Entity* child : e.transform().children())
        if (child->activeInHierarchy() && !child->IsPendingDestroy()) DrawEntity(*child, alpha, list);
    if (clipped) list.PopClipRect();
}

void UiDraw::DrawImage(const Entity& e, const UiRect& rect, float alpha, float tint, ImDrawList& list) {
    const UiImage& img = *e.GetComponent<UiImage>();
    Color color = img.color;
    if (!img.sprite.empty()) {
        if (const Color* c = sprites_.Find(img.sprite))
            color = color * *c;
        else if (warned_.insert(img.sprite).second)
            Log::Warning("Window: the sprite \"{}\" has no colour in the sprite table; it is drawn white", img.sprite);
    }
    // Tint darkens the colour only; opacity is left to alpha, so a disabled control looks dim
    // rather than see-through.
    color.r *= tint;
    color.g *= tint;
    color.b *= tint;
    const ImU32 col = ToImColor(color, alpha);
    // Tested after conversion, so anything that rounds to zero opacity adds no vertices.
    if ((col >> IM_COL32_A_SHIFT & 0xFF) == 0) return;
    const UiBox box = rect.ScreenBox();
    // ImGui's y runs down from the top.
    const ImVec2 mn(box.min.x, screenHeight_ - box.max.y), mx(box.max.x, screenHeight_ - box.min.y);
    if (img.type != ImageType::Filled) {
        list.AddRectFilled(mn, mx, col);
        return;
    }
    const float f = img.fillAmount();
    if (f <= 0) return;
    const int origin = img.fillOrigin;
    switch (img.fillMethod) {
        case FillMethod::Horizontal: {
            // The filled part is measured from the origin's side: a bar 200 wide at 0.25 covers 50
            // pixels, on the right when the origin is 1 and on the left otherwise.
            const float w = (mx.x - mn.x) * f;
            if (origin == 1) list.AddRectFilled(ImVec2(mx.x - w, mn.y), mx, col);
            else list.AddRectFilled(mn, ImVec2(mn.x + w, mx.y), col);
            return;
        }
        case FillMethod::Vertical: {
            const float h = (mx.y - mn.y) * f;
            // Origin 0 is the bottom, which is ImGui's larger y.
            if (origin == 1) list.AddRectFilled(mn, ImVec2(mx.x, mn.y + h), col);
            else list.AddRectFilled(ImVec2(mn.x, mx.y - h), mx, col);
            return;
        }
        default: break;
    }
    // Radial fills, worked out with y up (box space) and flipped when drawn.
    const ImVec2 bmin(box.min.x, box.min.y), bmax(box.max.x, box.max.y);
    ImVec2 centre((bmin.x + bmax.x) / 2, (bmin.y + bmax.y) / 2);
    float start = 0, sweep = 2 * kPi;
    // The remainder of a negative number is negative in C++, so 4 is added before the second one:
    // -1 becomes 3, and `o` is always a valid index into the tables below.
    const int o = ((origin % 4) + 4) % 4;
    if (img.fillMethod == FillMethod::Radial90) {
        // Corners: bottom-left, top-left, top-right, bottom-right.
        const ImVec2 corners[4] = {{bmin.x, bmin.y}, {bmin.x, bmax.y}, {bmax.x, bmax.y}, {bmax.x, bmin.y}};
        centre = corners[o];
        // Bottom-left starts at 90 degrees, up the left edge, and top-left at 0, along the top
        // edge. Each further corner turns another quarter clockwise.
        start = kPi / 2 - static_cast<float>(o) * kPi / 2;  // along the corner's first edge
        sweep = kPi / 2;
    } else if (img.fillMethod == FillMethod::Radial180) {
        // Edges: bottom, left, top, right; the fan opens into the box.
        const ImVec2 edges[4] = {{centre.x, bmin.y}, {bmin.x, centre.y}, {centre.x, bmax.y}, {bmax.x, centre.y}};
        centre = edges[o];
        // The bottom edge starts at 180 degrees and a clockwise sweep passes through 90, straight
        // up into the box; the left edge starts at 90 and passes through 0.
        start = kPi - static_cast<float>(o) * kPi / 2;
        sweep = kPi;
    } else {
        // Radial360 starts from the bottom, right, top or left.
        start = -kPi / 2 + static_cast<float>(o) * kPi / 2;
    }
    // Clockwise is a falling angle with y up. A 90 or 180 degree fan covers
    // [start - sweep, start]; a full one starts at its origin either way.
    const float stepDir = img.fillClockwise ? -1.0f : 1.0f;
    float from = start;
    // A partial fan filled counter-clockwise begins at the far end of its range and climbs. For
    // the bottom-left corner that is 0 degrees, rising towards 90.
    if (img.fillMethod != FillMethod::Radial360 && !img.fillClockwise) from = start - sweep;
    const float total = sweep * f;
    // One triangle for about every 2 degrees, so a full circle takes about 180, with at least two
    // for the thinnest slice.
    const int steps = std::max(2, static_cast<int>(std::ceil(total / (kPi / 90))));
    auto flip = [&](ImVec2 p) { return ImVec2(p.x, screenHeight_ - p.y); };
    ImVec2 prev = RayExit(centre, from, bmin, bmax);
    for (int i = 1; i <= steps; ++i) {
        const float a = from + stepDir * total * static_cast<float>(i) / static_cast<float>(steps);
        const ImVec2 p = RayExit(centre, a, bmin, bmax);
        // Each triangle reuses the previous exit point, so neighbours share an edge and leave no
        // gap. Exit points lie on the box outline, so the fill keeps the rectangle's shape instead
        // of forming a disc.
        list.AddTriangleFilled(flip(centre), flip(prev), flip(p), col);
        prev = p;
    }
}

void UiDraw::DrawText(const Entity& e, const UiRect& rect, float alpha, ImDrawList& list) {
    const UiText& t = *e.GetComponent<UiText>();
    if (t.text.empty() || !font_) return;
    const ImU32 col = ToImColor(t.color, alpha);
    if ((col >> IM_COL32_A_SHIFT & 0xFF) == 0) return;
    // Re-encoded so a byte that is not UTF-8 shows as U+FFFD, whatever the font code makes of it.
    textScratch_.clear();
    // Advances by the number of bytes the decoder reports, so the loop depends on that being at
    // least 1 for malformed input too.
    for (size_t at = 0; at < t.text.size();) {
        char32_t cp = 0;
        at += Utf8Decode(t.text, at, cp);
        Utf8Append(textScratch_, cp);
    }
    const float size = static_cast<float>(std::max(1, t.fontSize));
    const float scale = size / font_->FontSize;
    const UiBox box = rect.ScreenBox();
    const float width = std::max(1.0f, box.max.x - box.min.x);
    const char* begin = textScratch_.data();
    const char* end = begin + textScratch_.size();

    struct Line {
        const char* b;
        const char* e;
        float w;
    };
    // The entries point into textScratch_, which must stay unchanged until the AddText calls
    // below. Text beyond 64 lines is not drawn.
    Line lines[64];
    int count = 0;
    for (const char* s = begin; s < end && count < 64;) {
        const char* nl = std::find(s, end, '\n');
        const char* wrap = font_->CalcWordWrapPositionA(scale, s, nl, width);
        if (wrap <= s) wrap = s + 1;  // a glyph wider than the rect still takes its line
        // For an empty line s equals nl, so the forced extra byte is taken back here and the line
        // is stored with zero width, still taking up its row.
        const char* lineEnd = std::min(wrap, nl);
        const ImVec2 sz = font_->CalcTextSizeA(size, FLT_MAX, 0, s, lineEnd);
        lines[count++] = {s, lineEnd, sz.x};
        s = lineEnd;
        // One newline is consumed per line, so two in a row leave a blank line between them.
        // Spaces after the break are then skipped, so a wrapped line starts at its next word.
        if (s < end && *s == '\n') ++s;
        while (s < end && *s == ' ' && s != nl) ++s;
    }
    const float lineHeight = size;
    const float blockHeight = lineHeight * static_cast<float>(count);
    const int a = static_cast<int>(t.alignment);
    // Alignment counts across three columns, then down three rows: 5 is row 1, column 2, the
    // middle right. Values outside 0 to 8 are centred both ways.
    const int row = (a >= 0 && a <= 8) ? a / 3 : 1;
    const int column = (a >= 0 && a <= 8) ? a % 3 : 1;
    // Rows count from the top; screen y is up.
    float top = box.max.y;
    // `top` is the upper edge of the text block with y up. A block of 40 in a box from 0 to 100
    // gives 70, leaving 30 above and 30 below.
    if (row == 1) top = (box.min.y + box.max.y + blockHeight) / 2;
    if (row == 2) top = box.min.y + blockHeight;
    for (int i = 0; i < count; ++i) {
        float x = box.min.x;
        if (column == 1) x = (box.min.x + box.max.x - lines[i].w) / 2;
        if (column == 2) x = box.max.x - lines[i].w;
        const float y = screenHeight_ - (top - lineHeight * static_cast<float>(i));
        // Rounding to whole pixels keeps centred lines from starting between two pixels, which
        // would blur the glyphs.
        list.AddText(font_, size, ImVec2(std::round(x), std::round(y)), col, lines[i].b, lines[i].e);
    }
}

void UiDraw::DrawParticles(const Entity& e, const UiRect& rect, float alpha, ImDrawList& list) {
    const UiParticles& p = *e.GetComponent<UiParticles>();
    const int n = std::min(p.particleCount(), 256);
    if (n <= 0) return;
    Color color = p.color;
    if (const Color* c = sprites_.Find(p.sprite)) color = color * *c;
    const ImU32 col = ToImColor(color, alpha);
    const UiBox box = rect.ScreenBox();
    const float w = box.max.x - box.min.x, h = box.max.y - box.min.y;
    // Half the side of each square, 4 percent of the rect's shorter side held between 2 and 10
    // pixels: a short side of 100 gives squares 8 wide.
    const float half = std::clamp(std::min(w, h) * 0.04f, 2.0f, 10.0f);
    for (int i = 0; i < n; ++i) {
        // Positions depend only on the particle's index and the entity's sequence number, so the
        // squares stay put from frame to frame. The second mixing step below gives y its own
        // value; without it x and y would be equal and the squares would lie on the diagonal.
        auto k = static_cast<uint32_t>(i) * 2654435761u + static_cast<uint32_t>(e.sequence()) * 40503u;
        const float fx = static_cast<float>((k >> 8) & 0xffff) / 65535.0f;
        k = k * 2246822519u + 374761393u;
        const float fy = static_cast<float>((k >> 8) & 0xffff) / 65535.0f;
        const float x = box.min.x + fx * w, y = screenHeight_ - (box.min.y + fy * h);
        list.AddRectFilled(ImVec2(x - half, y - half), ImVec2(x + half, y + half), col);
    }
}

void UiDraw::DrawIndicators(World& world, ImDrawList& list) {
    const OffscreenIndicator* indicator = world.FindService<OffscreenIndicator>();
    if (!indicator) return;
    for (const IndicatorState& s : indicator->states()) {
        if (s.onScreen || !s.target) continue;
        const float a = s.arrowAngle * kPi / 180;
        const ImVec2 c(s.arrowPosition.x, screenHeight_ - s.arrowPosition.y);
        // Angle counter-clockwise with y up is clockwise on ImGui's y-down screen.
        auto at = [&](float along, float across) {
            // `along` runs in the arrow's direction and `across` to its left, both in pixels. At
            // 90 degrees, at(22, 0) lies 22 above the centre, since the y part is subtracted.
            return ImVec2(c.x + std::cos(a) * along - std::sin(a) * across, c.y - (std::sin(a) * along + std::cos(a) * across));
        };
        // The tip is 22 pixels ahead of the centre and the base 12 behind it and 28 wide, so the
        // arrow is longer than it is broad.
        list.AddTriangleFilled(at(22, 0), at(-12, 14), at(-12, -14), IM_COL32(230, 40, 30, 235));
    }
}

}  // namespace bh::window
