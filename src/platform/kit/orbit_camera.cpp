/*
 * Turns look input into a camera placed behind a followed entity. OnFrame moves the target angles
 * and eases the current ones toward them; OnLateFrame then calls Place, which moves the rig, turns
 * the pivot, probes for walls and sets the camera. Place also refreshes found_, which the const
 * ScreenCentreQuery reads, so the query knows the followed entity only after a placement.
 * SetAngles without smoothing and AimAt place the rig at once.
 */
#include "platform/kit/orbit_camera.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/kit/kit_queries.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

#include <cmath>

namespace bh {

namespace {
// Fraction of the remaining gap to close this frame: rate 12 at dt 1/60 gives 1 - exp(-0.2), about
// 0.18. A rate of 0 or less closes the whole gap.
float Follow(float dt, float rate) { return rate > 0 ? 1 - std::exp(-rate * dt) : 1.0f; }
}  // namespace

Transform* OrbitCamera::pivot() const { return transform().Find(kPivotName); }

// With maxPitch below minPitch the range shrinks to minPitch alone, so the clamp's bounds never
// cross.
float OrbitCamera::ClampPitch(float p) const { return Clamp(p, minPitch, std::max(minPitch, maxPitch)); }

void OrbitCamera::SetAngles(float pitchDegrees, float yawDegrees, bool smooth) {
    pitchTarget = ClampPitch(pitchDegrees);
    yawTarget = yawDegrees;
    if (!smooth) {
        pitch = pitchTarget;
        yaw = yawTarget;
        Place();
    }
}

void OrbitCamera::AimAt(const Vec3& point) {
    Place();  // the pivot where it stands now
    Transform* p = pivot();
    const Vec3 d = point - (p ? p : &transform())->position();
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    if (flat <= 1e-5f && std::fabs(d.y) <= 1e-5f) return;
    // Positive pitch looks down, hence -d.y: a point 3 below and 4 away needs atan2(3, 4), about
    // 36.9 degrees.
    const float wantedPitch = std::atan2(-d.y, flat) * Rad2Deg;
    if (wantedPitch < minPitch || wantedPitch > std::max(minPitch, maxPitch))
        Log::Warning("OrbitCamera: aiming at ({}, {}, {}) needs a pitch of {} degrees, beyond [{}, {}]", point.x,
                     point.y, point.z, wantedPitch, minPitch, maxPitch);
    // Straight above or below there is no heading, so the current yaw stays.
    SetAngles(wantedPitch, flat > 1e-5f ? std::atan2(d.x, d.z) * Rad2Deg : yaw, false);
}

void OrbitCamera::OnEnabled() {
    // The callback holds a handle, not the raw pointer, and does nothing once the handle no longer
    // resolves; `this` serves only as the key OnDisabled unsubscribes with.
    world().Service<Input>().AimRequested.Subscribe(
        [self = Handle<OrbitCamera>(this)](const Vec3& point) {
            if (OrbitCamera* rig = self.Get()) rig->AimAt(point);
        },
        this);
}

void OrbitCamera::OnDisabled() {
    if (Input* in = world().FindService<Input>()) in->AimRequested.UnsubscribeKey(this);
}

Camera* OrbitCamera::ViewCamera() const {
    if (Camera* c = camera.Get()) return c;
    return Camera::MainOf(world());
}

std::optional<ScreenCentreHit> OrbitCamera::ScreenCentreQuery(float maxDistance, uint32_t mask) const {
    Camera* cam = ViewCamera();
    auto* physics = world().FindService<PhysicsWorld>();
    if (!cam || !physics || !(maxDistance > 0)) return std::nullopt;
    // The followed character never stands under its own crosshair.
    auto hit = kit::CastPast(*physics, found_.Get(), cam->transform().position(), 0, cam->transform().forward(),
                             maxDistance, mask);
    if (!hit || !hit->collider) return std::nullopt;
    ScreenCentreHit out;
    out.collider = hit->collider.Get();
    out.object = &out.collider->entity();
    out.point = hit->point;
    out.normal = hit->normal;
    return out;
}

Entity* OrbitCamera::FollowTarget() {
    if (Entity* t = target.Get()) {
        found_ = t;
        return t;
    }
    Entity* t = found_.Get();
    // Only a looked-up entity is dropped when inactive; an explicit `target` is followed in either
    // state.
    if (!t || !t->activeInHierarchy()) {
        t = world().FindWithTag("Player");
        found_ = t;
    }
    return t;
}

void OrbitCamera::Place() {
    Entity* t = FollowTarget();
    const float dt = world().time().deltaTime;
    if (t) {
        Vec3 wanted = t->transform().position() + targetOffset;
        // The first placement jumps to the target, so the rig does not glide in from where it was
        // created.
        Vec3 at = placed_ ? Lerp(transform().position(), wanted, Follow(dt, followSmoothing)) : wanted;
        transform().SetPosition(at);
    }
    placed_ = true;
    Transform* p = pivot();
    Transform* turning = p ? p : &transform();
    Quat rotation = Euler(pitch, yaw, 0);
    turning->SetRotation(rotation);
    Vec3 origin = turning->position();
    Vec3 back = -Forward(rotation);
    float d = std::max(distance, 0.0f);
    if (auto* physics = world().FindService<PhysicsWorld>(); physics && d > 0) {
        // The hit distance is raised to minDistance, itself capped at the wanted distance: with 4
        // wanted, a hit at 0.1 gives 0.3; with 0.2 wanted, it gives 0.2.
        if (auto hit = kit::CastPast(*physics, t, origin, std::max(wallRadius, 0.0f), back, d, wallMask))
            d = std::max(std::min(minDistance, d), hit->distance);
    }
    currentDistance_ = d;
    // A camera on the rig's own entity is left alone, since moving it would move the rig.
    if (Camera* cam = camera.Get(); cam && &cam->entity() != &entity())
        cam->transform().SetPositionAndRotation(origin + back * d, rotation);
}

void OrbitCamera::OnCreate() {
    if (!camera) {
        if (Transform* p = pivot()) camera = p->entity().GetComponentInChildren<Camera>(true);
        if (!camera) camera = GetComponentInChildren<Camera>(true);
    }
    pitchTarget = ClampPitch(pitchTarget);
    pitch = ClampPitch(pitch);
}

void OrbitCamera::OnFrame() {
    const float dt = world().time().deltaTime;
    if (Input* in = world().FindService<Input>()) {
        yawTarget += in->ActionValue("LookX") * sensitivity * dt;
        // Stick up looks up: pitch grows downward.
        pitchTarget -= in->ActionValue("LookY") * sensitivity * dt;
    }
    pitchTarget = ClampPitch(pitchTarget);
    float t = Follow(dt, smoothing);
    // yawTarget is not wrapped here, so the difference is taken as an angle: from 350 to 10 it is
    // +20, not -340.
    yaw += DeltaAngle(yaw, yawTarget) * t;
    pitch = ClampPitch(pitch + (pitchTarget - pitch) * t);
}

void OrbitCamera::OnLateFrame() { Place(); }

BH_REGISTER_COMPONENT(OrbitCamera, "OrbitCamera") {
    r.Field("target", &OrbitCamera::target);
    r.Field("targetOffset", &OrbitCamera::targetOffset);
    r.Field("yaw", &OrbitCamera::yaw);
    r.Field("pitch", &OrbitCamera::pitch);
    r.Field("yawTarget", &OrbitCamera::yawTarget);
    r.Field("pitchTarget", &OrbitCamera::pitchTarget);
    r.Field("minPitch", &OrbitCamera::minPitch);
    r.Field("maxPitch", &OrbitCamera::maxPitch);
    r.Field("distance", &OrbitCamera::distance);
    r.Field("minDistance", &OrbitCamera::minDistance);
    r.Field("wallRadius", &OrbitCamera::wallRadius);
    r.Field("wallMask", &OrbitCamera::wallMask);
    r.Field("smoothing", &OrbitCamera::smoothing);
    r.Field("sensitivity", &OrbitCamera::sensitivity);
    r.Field("followSmoothing", &OrbitCamera::followSmoothing);
    r.Field("crosshairMask", &OrbitCamera::crosshairMask);
    r.Field("camera", &OrbitCamera::camera);
}

}  // namespace bh
