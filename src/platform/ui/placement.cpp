/*
 * Projects a world point to the screen, adjusts the result for the screen edges and for points
 * behind the camera, and moves a rect's pivot there. ComputePlacement does the arithmetic without
 * side effects; PlaceAtWorldPoint applies its result to a rect, and WorldLabel feeds it from its
 * own fields and keeps the last result.
 */
#include "platform/ui/placement.h"

#include "platform/core/registry.h"
#include "platform/render/screen.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {

// Pushes a direction from the centre out to the edge of the box shrunk by the margin.
Vec2 ToMarginEdge(const Vec2& centre, Vec2 d, float hx, float hy) {
    // A point at the very centre gives no direction, so down is used. Without this k would stay
    // infinite and the result would be NaN.
    if (glm::dot(d, d) < 1e-8f) d = Vec2(0, -1);
    // The nearer edge decides the factor. With half extents 620 x 340 and d = (310, -85), k =
    // min(2, 4) = 2 and the point lands at (620, -170) from the centre.
    float k = INFINITY;
    if (std::fabs(d.x) > 0) k = std::min(k, hx / std::fabs(d.x));
    if (std::fabs(d.y) > 0) k = std::min(k, hy / std::fabs(d.y));
    return centre + d * k;
}

}  // namespace

PlacementResult ComputePlacement(const Camera* camera, const Vec3& worldPoint, const PlacementOptions& o) {
    PlacementResult r;
    if (!camera) return r;
    Vec3 s = camera->WorldToScreen(worldPoint + o.offset);
    Vec2 size = Screen::size();
    Vec2 centre = size * 0.5f;
    r.screen = Vec2(s.x, s.y);
    r.behindCamera = s.z <= 0;
    // The result keeps visible false, but screen still holds the raw projection.
    if (r.behindCamera && o.behind == BehindCamera::Hide) return r;
    r.visible = true;

    float margin = std::max(0.0f, o.edgeMargin);
    // A margin larger than half the screen gives a zero half extent, which collapses the allowed
    // box to the centre on that axis.
    float hx = std::max(0.0f, centre.x - margin), hy = std::max(0.0f, centre.y - margin);
    if (r.behindCamera) {
        Vec2 mirrored = centre - (r.screen - centre);
        r.screen = o.clampToScreen ? ToMarginEdge(centre, mirrored - centre, hx, hy) : mirrored;
        r.clamped = o.clampToScreen;
        return r;
    }
    if (o.clampToScreen) {
        Vec2 lo = centre - Vec2(hx, hy), hi = centre + Vec2(hx, hy);
        Vec2 c = glm::clamp(r.screen, lo, hi);
        r.clamped = c != r.screen;
        r.screen = c;
    }
    return r;
}

PlacementResult PlaceAtWorldPoint(UiRect& rect, const Camera* camera, const Vec3& worldPoint,
                                  const PlacementOptions& options) {
    PlacementResult r = ComputePlacement(camera, worldPoint, options);
    // Without a camera the rect's culled flag also keeps its earlier value.
    if (!camera) return r;
    rect.culled = !r.visible;
    if (r.visible) rect.SetScreenPosition(r.screen);
    return r;
}

void WorldLabel::Place() {
    UiRect* rect = GetComponent<UiRect>();
    if (!rect) return;
    const Camera* cam = camera ? camera.Get() : Camera::MainOf(world());
    Vec3 point = target ? target->position() : worldPosition;
    // The values are matched by position, so their order must follow the members of
    // PlacementOptions.
    PlacementOptions o{offset, clampToScreen, edgeMargin, behind};
    last_ = PlaceAtWorldPoint(*rect, cam, point, o);
}

BH_REGISTER_COMPONENT(WorldLabel, "WorldLabel") {
    r.Field("target", &WorldLabel::target);
    r.Field("worldPosition", &WorldLabel::worldPosition);
    r.Field("offset", &WorldLabel::offset);
    r.Field("clampToScreen", &WorldLabel::clampToScreen);
    r.Field("edgeMargin", &WorldLabel::edgeMargin);
    r.Field("behind", &WorldLabel::behind);
    r.Field("camera", &WorldLabel::camera);
}

}  // namespace bh
