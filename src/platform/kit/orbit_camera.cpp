#include "platform/kit/orbit_camera.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

namespace bh {

Transform* OrbitCamera::pivot() const { return transform().Find(kPivotName); }

void OrbitCamera::SetAngles(float pitchDegrees, float yawDegrees, bool smooth) {
    pitchTarget = pitchDegrees;
    yawTarget = yawDegrees;
    if (!smooth) {
        pitch = pitchTarget;
        yaw = yawTarget;
    }
}

std::optional<ScreenCentreHit> OrbitCamera::ScreenCentreQuery(float, uint32_t) const { return std::nullopt; }

void OrbitCamera::Place() {}

Entity* OrbitCamera::FollowTarget() { return target.Get(); }

void OrbitCamera::OnCreate() {}

void OrbitCamera::OnFrame() {}

void OrbitCamera::OnLateFrame() {}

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
