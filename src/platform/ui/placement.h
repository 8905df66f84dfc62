// Placing UI over the world: a rect moved to the screen position of a world point (the
// interaction prompt over an item, damage numbers over a hit), and labels that do so by
// themselves every frame.
//
// PlaceAtWorldPoint projects `worldPoint + offset` (offset in world units) with the
// camera and moves the rect's pivot there.
//  - With `clampToScreen` the point is kept `edgeMargin` pixels inside the screen edges
//    (the centre of the screen when the margin leaves no room); without it (as the game's
//    prompt and damage text do) the margin is unused and the point may leave the screen.
//  - A point behind the camera (depth <= 0): with BehindCamera::Hide (the default) the
//    rect is not moved and is culled (rect.h) until a placement in front of the camera;
//    with BehindCamera::Flip the projection is mirrored through the screen centre, so the
//    rect sits on the side the point really is on, and is pushed out to the margin edge
//    when clamping (a point behind is never "on" the screen).
//  - Without a camera nothing moves and the result reads not visible.
// WorldLabel does the same in its late frame step for `target` (or `worldPosition` when no
// target is set), with the main camera unless `camera` is set.
// Assumes: the rect's parents are laid out for the current screen size (rect.h).
// Guarantees: the rect's pivot lands exactly on the reported point.
#pragma once

#include "platform/core/entity.h"
#include "platform/render/camera.h"
#include "platform/ui/rect.h"

namespace bh {

enum class BehindCamera { Hide = 0, Flip = 1 };

struct PlacementOptions {
    Vec3 offset{0, 0, 0};
    bool clampToScreen = false;
    float edgeMargin = 20;
    BehindCamera behind = BehindCamera::Hide;
};

struct PlacementResult {
    Vec2 screen{0, 0};        // where the pivot went (or would have gone)
    bool visible = false;     // placed and not culled
    bool behindCamera = false;
    bool clamped = false;     // moved by the edge clamp
};

// The screen point a placement would use, without moving anything.
PlacementResult ComputePlacement(const Camera* camera, const Vec3& worldPoint, const PlacementOptions& options = {});
PlacementResult PlaceAtWorldPoint(UiRect& rect, const Camera* camera, const Vec3& worldPoint,
                                  const PlacementOptions& options = {});

class WorldLabel : public Component {
public:
    Handle<Transform> target;
    Vec3 worldPosition{0, 0, 0};
    Vec3 offset{0, 0, 0};
    bool clampToScreen = false;
    float edgeMargin = 20;
    BehindCamera behind = BehindCamera::Hide;
    Handle<Camera> camera;

    const PlacementResult& lastPlacement() const { return last_; }
    void Place();

    void OnLateFrame() override { Place(); }

private:
    PlacementResult last_;
};

}  // namespace bh
