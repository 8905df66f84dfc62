// Layout groups: rows, columns and grids that position the rects of their children.
//
// The children laid out are the direct children that are active and carry a UiRect, in
// sibling order. Each child is anchored at the layout's top-left corner (both anchors
// (0, 1)); its rect keeps its size (a grid gives every child `cellSize`). From the top-left
// corner inside the padding:
//  - Horizontal: children left to right, `spacing.x` apart;
//  - Vertical: top to bottom, `spacing.y` apart;
//  - Grid: cells of `cellSize` row by row, `spacing` apart, `columns` per row (0: as many
//    as fit into the width, at least one).
// Children align to the upper left; their pivots are respected. With `fitContent` the
// layout's own rect grows or shrinks along its main axis (width for rows, height for
// columns and grids) to hold the children plus padding, as scroll lists need.
// Kinds in scene data are numbers: Horizontal 0, Vertical 1, Grid 2.
//
// Every enabled layout is rebuilt once a frame after the late frame callbacks (nested
// layouts inner first); ForceRebuild does it at once, for code that reads positions in
// the same frame (the shop list before setting its scroll position).
// Assumes: children have non-negative sizes. Guarantees: a layout without a UiRect of its
// own does nothing; an unknown kind lays out as Vertical.
#pragma once

#include "platform/core/entity.h"

namespace bh {

enum class LayoutKind { Horizontal = 0, Vertical = 1, Grid = 2 };

class UiLayout : public Component {
public:
    LayoutKind kind = LayoutKind::Vertical;
    Vec2 spacing{0, 0};
    float paddingLeft = 0;
    float paddingRight = 0;
    float paddingTop = 0;
    float paddingBottom = 0;
    Vec2 cellSize{100, 100};
    int columns = 0;
    bool fitContent = false;

    void ForceRebuild();

    void OnEnabled() override;
    void OnDisabled() override;
};

}  // namespace bh
