// The character kit's orbit camera: a rig that follows the character from behind.
//
// Layout: the rig's entity follows the target's position (plus `targetOffset`); its
// child "Camera Pivot" turns by (pitch, yaw); the pivot's child camera (tagged
// "MainCamera") sits `distance` behind the pivot along its forward axis, pulled in
// toward the pivot when a wall (`wallMask`, triggers skipped) stands in between.
//
// Each frame LookX and LookY (world Input service; none: no look input) x `sensitivity`
// x frame time move yawTarget and pitchTarget (stick up looks up); pitch and its target
// stay within [minPitch, maxPitch]. yaw and pitch follow their targets exponentially:
// the fraction 1 - exp(-smoothing x dt) of what is left, so the motion does not depend
// on the frame rate; a yaw takes the short way round. Placement runs every late frame,
// after the character has moved. Angles are degrees; yaw 0 looks along world +Z,
// positive pitch looks down. Everything runs on scaled time: a paused game holds it.
// The followed character's own colliders are neither walls nor under the crosshair.
//
// Target: `target` when set, else the first entity tagged "Player" (looked up again
// whenever the one found is gone).
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/math/vector.h"

#include <cstdint>
#include <optional>

namespace bh {

class Camera;
class Collider;

// What the screen-centre ray hit.
struct ScreenCentreHit {
    Entity* object = nullptr;
    Collider* collider = nullptr;
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};
};

class OrbitCamera : public Component {
public:
    static constexpr const char* kPivotName = "Camera Pivot";

    Handle<Entity> target;             // followed; the first "Player" when empty
    Vec3 targetOffset{0, 1.6f, 0};     // point on the target the pivot sits at
    float yaw = 0, pitch = 15;         // current angles, degrees
    float yawTarget = 0, pitchTarget = 15;
    float minPitch = -40, maxPitch = 70;
    float distance = 4;                // wanted distance of the camera from the pivot
    float minDistance = 0.3f;          // walls never pull it closer than this
    float wallRadius = 0.2f;           // radius of the wall probe
    uint32_t wallMask = 0xFFFFFFFFu;   // what counts as a wall
    float smoothing = 12;              // per second: how fast angles follow their targets
    float sensitivity = 120;           // degrees per second at full LookX/LookY
    float followSmoothing = 0;         // per second; 0 follows the target exactly
    uint32_t crosshairMask = 0xFFFFFFFFu;  // what the crosshair aims at
    Handle<Camera> camera;             // the camera under the pivot (found when empty)

    // The "Camera Pivot" child (null when the rig has none).
    Transform* pivot() const;
    // Sets both targets; without smoothing the angles jump there too and the rig is
    // placed at once.
    void SetAngles(float pitchDegrees, float yawDegrees, bool smooth);
    // Turns at once, unsmoothed, so the camera's forward ray passes through `point` (the
    // camera sits on the line from the pivot); a point that needs a pitch beyond the limits
    // is warned about and aimed at as near as the limits allow. Scripted "aim" lines and
    // Input::AimAt reach it while the rig is on.
    void AimAt(const Vec3& point);
    // A ray from the camera along its forward axis, up to `maxDistance`, against `mask`,
    // triggers skipped.
    std::optional<ScreenCentreHit> ScreenCentreQuery(float maxDistance, uint32_t mask) const;
    // The rig placed for the current angles and target now (also done every late frame).
    void Place();
    // The camera's distance from the pivot after walls, at the last placement.
    float currentDistance() const { return currentDistance_; }

    void OnCreate() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnFrame() override;
    void OnLateFrame() override;

private:
    Entity* FollowTarget();
    Camera* ViewCamera() const;
    float ClampPitch(float p) const;

    Handle<Entity> found_;
    float currentDistance_ = 0;
    bool placed_ = false;
};

}  // namespace bh
