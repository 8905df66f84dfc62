// Aim help for touch screens, and two ways of driving the character's aim point.
//  - CameraAimAssistent sits on the kit's orbit camera: while the HUD's aiming joystick
//    is held and a target (by tag) lies under the screen centre, it turns the camera's
//    yaw and pitch targets toward a point a little above the target's origin.
//  - AimOnMousePosition and AimOnRightJoystickDirection are character actions: each
//    computes an aim point every frame, from the pointer or from the right stick, and
//    hands it to the character as its look-at point.
//
// Assumes: the assistant's entity carries the OrbitCamera it steers; the session
// (Game::Instance()) holds the aiming joystick. The providers run on a character the kit
// drives, with an orbit camera in the scene.
// Guarantees:
//  - While the joystick is held the assistance follows, each frame, whether the object
//    under the screen centre carries a target tag: an untagged object (a wall) or none
//    clears it, so the camera is never pulled toward a non-target's origin. Releasing
//    the joystick clears it at once.
//  - Angles move the short way round: a target at 350 wanted at 10 goes up through 360.
//  - The aim point of each provider is shared by every instance of it (one player).
//    It is not a scene field: nothing authored can set it.
//  - A missing camera, joystick, character or session skips the step, with one warning
//    per missing part and component life.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/kit/actions.h"
#include "platform/math/vector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bh {
class OnScreenJoystick;
class OrbitCamera;
}  // namespace bh

namespace barnhold {

class CameraAimAssistent : public bh::Component {
public:
    // Which tag counts as a target and how far above its origin to aim.
    struct TargetTagOffset {
        std::string Tag = "Enemy";
        float UpOffset = 0;

        TargetTagOffset() = default;
        TargetTagOffset(std::string tag, float upOffset) : Tag(std::move(tag)), UpOffset(upOffset) {}

        // The offset of the first entry whose tag is the object's; 0 without a list, an
        // object or a match.
        static float GetUpOffset(const std::vector<TargetTagOffset>* targetTagList, const bh::Entity* objectTag);
    };

    bh::Handle<bh::OrbitCamera> targetCamera;
    bh::Handle<bh::OnScreenJoystick> joystick;
    float DistanceToDetect = 50;
    float AssistentForce = 3;
    uint32_t TargetLayer = 0;
    std::vector<TargetTagOffset> TargetsTagsAndOffsets{TargetTagOffset("Enemy", 1)};
    std::vector<std::string> AllTags;
    bh::Handle<bh::Entity> ObjectInCameraCenter;
    bool isAutoAiming = false;

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    float UpOffset() const;
    void EnableAutoAim();
    void DisableAutoAim();
    void PerformAutoAim();
    void WarnOnce(unsigned bit, const char* what);
    bh::OnceFlags warned_;
};

// Aims where the pointer is: at the surface under it (lifted along its normal), or, side
// on, in the character's plane.
class AimOnMousePosition : public bh::CharacterAction {
public:
    static bh::Vec3 AimPosition;
    bool Enabled = true;
    float NormalOffset = 0.1f;
    bool PreventResetingAimPosition = false;
    bool TwoDimensional = false;

    void OnFrame() override;

private:
    bool warnedNoCharacter_ = false;
};

// Aims a fixed distance from the character's aiming pivot in the right stick's direction,
// taken relative to the camera's heading; puts the character in its aim stance while the
// stick is out of its dead zone.
class AimOnRightJoystickDirection : public bh::CharacterAction {
public:
    static bh::Vec3 AimPosition;
    bh::Handle<bh::OrbitCamera> cameraController;
    bool Enabled = true;
    float DistanceFromCenter = 5;
    float UpOffset = 0;
    bool FireModeWhenHasJoystickDirection = true;
    bool SidescrollerAimMode = false;
    float Xinput = 0;
    float Yinput = 0;
    bool IsUsingJoystick = false;

    static constexpr float kDeadZone = 0.1f;

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    void WarnOnce(unsigned bit, const char* what);
    bh::OnceFlags warned_;
};

}  // namespace barnhold

BH_PLAIN_RECORD(barnhold::CameraAimAssistent::TargetTagOffset)
