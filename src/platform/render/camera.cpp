/*
 * Maps points between world, viewport and screen space for a camera, and finds the main camera of
 * a world. Viewport space is the hub: the world functions go through the camera's local frame, and
 * the screen functions only add a scaling by the Screen size. Rays are built from the same
 * viewport-to-world mapping, so they agree with it. Cameras enter and leave their world's registry
 * as they are enabled and disabled, and the search for the main camera walks that registry in
 * creation order.
 */
#include "platform/render/camera.h"

#include "platform/core/registry.h"
#include "platform/render/screen.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {
// Also stands in for an orthographicSize of exactly 0 where WorldToViewport divides by it.
constexpr float kMinDepth = 1e-6f;

// A field of view outside (0, 180) has no projection; it is held just inside.
float TanHalfFov(float degrees) {
    // This has to come before the clamp, because std::clamp hands NaN straight back. Infinities
    // take the same default.
    if (!std::isfinite(degrees)) degrees = 60;
    // The result is half the view's height at depth 1: 90 degrees gives tan(45) = 1.
    return std::tan(glm::radians(std::clamp(degrees, 1e-3f, 179.9f)) * 0.5f);
}

// Keeps the sign, so a point just behind the camera still projects mirrored: -1e-9 becomes -1e-6,
// while 0 counts as in front.
float SafeDepth(float z) {
    if (std::fabs(z) >= kMinDepth) return z;
    return z < 0 ? -kMinDepth : kMinDepth;
}
}  // namespace

Camera* Camera::Main() {
    World* w = World::Current();
    return w ? MainOf(*w) : nullptr;
}

// Null both when the world has no registry and when no enabled camera qualifies.
Camera* Camera::MainOf(World& world) {
    CameraRegistry* reg = world.FindService<CameraRegistry>();
    return reg ? reg->Main() : nullptr;
}

float Camera::aspect() const { return Screen::aspect(); }

Vec3 Camera::WorldToViewport(const Vec3& world) const {
    const Transform& t = transform();
    Vec3 local = glm::inverse(t.rotation()) * (world - t.position());
    float a = aspect();
    if (orthographic) {
        float size = orthographicSize != 0 ? orthographicSize : kMinDepth;
        return Vec3(0.5f + 0.5f * local.x / (size * a), 0.5f + 0.5f * local.y / size, local.z);
    }
    float tanHalf = TanHalfFov(fieldOfView);
    float d = SafeDepth(local.z);
    // With a 90 degree view (tanHalf 1) and aspect 2, local (1, 1, 2) gives x = 0.5 + 0.5 / 4 =
    // 0.625 and y = 0.5 + 0.5 / 2 = 0.75. The returned z is the unadjusted depth, so callers can
    // still test its sign.
    return Vec3(0.5f + 0.5f * local.x / (d * tanHalf * a), 0.5f + 0.5f * local.y / (d * tanHalf), local.z);
}

Vec3 Camera::ViewportToWorld(const Vec3& viewport) const {
    const Transform& t = transform();
    float a = aspect();
    Vec3 local;
    if (orthographic) {
        local = Vec3((viewport.x - 0.5f) * 2 * orthographicSize * a, (viewport.y - 0.5f) * 2 * orthographicSize,
                     viewport.z);
    } else {
        float tanHalf = TanHalfFov(fieldOfView);
        // Depth is multiplied here, not divided by, so it needs no minimum. At depth 0 every
        // viewport point collapses onto the camera's position.
        float d = viewport.z;
        local = Vec3((viewport.x - 0.5f) * 2 * d * tanHalf * a, (viewport.y - 0.5f) * 2 * d * tanHalf, d);
    }
    return t.position() + t.rotation() * local;
}

Vec3 Camera::ViewportToScreen(const Vec3& v) { return Vec3(v.x * Screen::width(), v.y * Screen::height(), v.z); }

Vec3 Camera::ScreenToViewport(const Vec3& s) { return Vec3(s.x / Screen::width(), s.y / Screen::height(), s.z); }

Vec3 Camera::WorldToScreen(const Vec3& world) const { return ViewportToScreen(WorldToViewport(world)); }

Vec3 Camera::ScreenToWorld(const Vec3& screen) const { return ViewportToWorld(ScreenToViewport(screen)); }

ViewRay Camera::RayThroughViewport(const Vec2& viewport) const {
    ViewRay ray;
    ray.origin = ViewportToWorld(Vec3(viewport, nearClip));
    if (orthographic) {
        // The viewport point shifts only the origin of an orthographic ray.
        ray.direction = forward();
    } else {
        // Through the same viewport point one unit further: exact whatever the near plane.
        Vec3 far = ViewportToWorld(Vec3(viewport, nearClip + 1));
        // The two points lie one unit apart in depth, so their difference is never zero and can be
        // normalised.
        ray.direction = glm::normalize(far - ray.origin);
    }
    return ray;
}

ViewRay Camera::RayThroughScreen(const Vec2& screen) const {
    return RayThroughViewport(Vec2(screen.x / Screen::width(), screen.y / Screen::height()));
}

void Camera::OnEnabled() { world().Service<CameraRegistry>().Add(*this); }

// Without this removal Main would go on returning a disabled camera.
void Camera::OnDisabled() {
    if (auto* reg = world().FindService<CameraRegistry>()) reg->Remove(*this);
}

void CameraRegistry::Add(Camera& c) {
    if (std::find(cameras_.begin(), cameras_.end(), &c) != cameras_.end()) return;
    // Inserts before the first camera with a higher sequence: adding 5 to 3, 7 gives 3, 5, 7. A
    // camera that is enabled again thus regains its old place instead of going last.
    auto at = std::find_if(cameras_.begin(), cameras_.end(),
                           [&](const Camera* o) { return o->sequence() > c.sequence(); });
    cameras_.insert(at, &c);
}

void CameraRegistry::Remove(Camera& c) { cameras_.erase(std::remove(cameras_.begin(), cameras_.end(), &c), cameras_.end()); }

Camera* CameraRegistry::Main() const {
    // A camera awaiting removal can still be listed, so it is passed over here and the next tagged
    // one takes its place.
    for (Camera* c : cameras_)
        if (!c->IsPendingRemoval() && c->entity().CompareTag(Camera::kMainCameraTag)) return c;
    return nullptr;
}

BH_REGISTER_COMPONENT(Camera, "Camera") {
    r.Field("fieldOfView", &Camera::fieldOfView);
    r.Field("orthographic", &Camera::orthographic);
    r.Field("orthographicSize", &Camera::orthographicSize);
    r.Field("nearClip", &Camera::nearClip);
    r.Field("farClip", &Camera::farClip);
}

}  // namespace bh
