/*
 * Places the active children of a layout in a row, column or grid and, on request, resizes the
 * layout's own rect to hold them. One pass over the children both positions them and tracks the
 * far edges reached, and those extents then give the fitted size. Layouts enlist with the UI
 * service while enabled, and its rebuild step calls ForceRebuild on them. Nested layouts need the
 * inner one rebuilt first, because a row or column reads the sizes its children have at that
 * moment.
 */
#include "platform/ui/layout.h"

#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/ui/rect.h"
#include "platform/ui/ui_system.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {

// Places a child so that its rect's top-left corner is `offset` right of and below the
// parent's top-left corner (y grows downward here).
void PlaceTopLeft(UiRect& child, const Vec2& offset, const Vec2& childSize) {
    child.anchorMin = Vec2(0, 1);
    child.anchorMax = Vec2(0, 1);
    child.size = childSize;
    // anchoredPosition moves the pivot, not the corner, so the pivot's distance from the corner is
    // added. With offset (10, 20), size 100 x 40 and pivot (0.5, 0.5) this gives (60, -40).
    child.anchoredPosition = Vec2(offset.x + child.pivot.x * childSize.x, -offset.y - (1 - child.pivot.y) * childSize.y);
}

}  // namespace

void UiLayout::ForceRebuild() {
    UiRect* own = GetComponent<UiRect>();
    if (!own) return;
    Vec2 ownSize = own->rectSize();
    float innerWidth = ownSize.x - paddingLeft - paddingRight;

    int columnsUsed = 1;
    if (kind == LayoutKind::Grid) {
        if (columns > 0) {
            columnsUsed = columns;
        } else {
            float step = cellSize.x + spacing.x;
            // The last column has no gap after it, so one spacing is added to the width before
            // dividing. An inner width of 320 with cells of 100 and spacing 10 gives 330 / 110 = 3
            // columns. The small epsilon keeps an exact fit from being floored to one column less.
            columnsUsed = step > 0 ? static_cast<int>(std::floor((innerWidth + spacing.x) / step + 1e-4f)) : 1;
            // A rect narrower than one cell still gets a column; zero would break the modulo and
            // division below.
            columnsUsed = std::max(1, columnsUsed);
        }
    }

    float x = paddingLeft, y = paddingTop;
    float extentX = 0, extentY = 0;  // far edges reached, from the top-left corner
    int index = 0;
    for (Entity* childEntity : entity().transform().children()) {
        if (!childEntity->activeInHierarchy()) continue;
        UiRect* child = childEntity->GetComponent<UiRect>();
        if (!child) continue;
        Vec2 size = kind == LayoutKind::Grid ? cellSize : child->rectSize();
        switch (kind) {
            case LayoutKind::Horizontal:
                PlaceTopLeft(*child, Vec2(x, y), size);
                x += size.x + spacing.x;
                // x already includes the gap for a next child, which must not count towards the
                // extent.
                extentX = std::max(extentX, x - spacing.x);
                extentY = std::max(extentY, y + size.y);
                break;
            case LayoutKind::Grid: {
                int col = index % columnsUsed, row = index / columnsUsed;
                Vec2 at(paddingLeft + col * (cellSize.x + spacing.x), paddingTop + row * (cellSize.y + spacing.y));
                PlaceTopLeft(*child, at, size);
                extentX = std::max(extentX, at.x + size.x);
                extentY = std::max(extentY, at.y + size.y);
                break;
            }
            case LayoutKind::Vertical:
            default:
                PlaceTopLeft(*child, Vec2(x, y), size);
                y += size.y + spacing.y;
                extentX = std::max(extentX, x + size.x);
                extentY = std::max(extentY, y - spacing.y);
                break;
        }
        // Counts placed children only, so skipped ones leave no empty grid cell.
        ++index;
    }
    if (!fitContent) return;
    if (kind == LayoutKind::Horizontal) {
        // With no child placed, only the padding remains: 8 left and 8 right give a width of 16.
        float width = (index > 0 ? extentX : paddingLeft) + paddingRight;
        // Resizing after placement is fine because the children are anchored to the top-left
        // corner and keep their distance from it.
        own->SetRectSize(Vec2(width, ownSize.y));
    } else {
        float height = (index > 0 ? extentY : paddingTop) + paddingBottom;
        own->SetRectSize(Vec2(ownSize.x, height));
    }
}

void UiLayout::OnEnabled() { world().Service<UiSystem>().Register(*this); }

void UiLayout::OnDisabled() {
    if (auto* ui = world().FindService<UiSystem>()) ui->Unregister(*this);
}

BH_REGISTER_COMPONENT(UiLayout, "UiLayout") {
    r.Field("kind", &UiLayout::kind);
    r.Field("spacing", &UiLayout::spacing);
    r.Field("paddingLeft", &UiLayout::paddingLeft);
    r.Field("paddingRight", &UiLayout::paddingRight);
    r.Field("paddingTop", &UiLayout::paddingTop);
    r.Field("paddingBottom", &UiLayout::paddingBottom);
    r.Field("cellSize", &UiLayout::cellSize);
    r.Field("columns", &UiLayout::columns);
    r.Field("fitContent", &UiLayout::fitContent);
    r.Op("ForceRebuild", &UiLayout::ForceRebuild);
}

}  // namespace bh
