// The kit's vehicle seat and the inverse-kinematics helpers a driving pose uses.
//  - VehicleSeat: on a vehicle's entity. Whether characters may get in, where the rider
//    sits (`characterTarget`), where hands and feet go, the pose weights a driving pose
//    reads, and where a rider gets out: `exitOffset` in the vehicle's axes (default 1.5
//    to its left), dropped onto the ground.
//  - IK helpers: thin goal setters over the animator's pass, in the terms a pose is
//    written in (a hand on a target; a foot on a target or a pose with a knee hint given
//    in the character's own axes; a look-at; a spine incline).
//
// Assumes: the helpers are called from inside an animator's IK pass (IKPassReceiver).
// Guarantees:
//  - ExitPoint casts from 2 above the offset point down to 3 below it on the given
//    layers, triggers ignored, and never hits the vehicle's own colliders: the ground
//    point when something is hit, else the offset point itself.
//  - InclineSpine asks for a chest turn about the axis of intensity x weight x 10 degrees;
//    like the goals it is pose data of the pass (axis, intensity, weight, degrees), each
//    call recorded in order, for whatever poses the skeleton.
//  - Non-finite inputs are recorded as zero weights by the animator, never as NaN goals.
#pragma once

#include "platform/animation/animator.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/math/vector.h"

#include <cstdint>

namespace bh {

class VehicleSeat : public Component {
public:
    bool allowCharacters = true;
    Handle<Transform> characterTarget;
    Handle<Transform> leftHandTarget;
    Handle<Transform> rightHandTarget;
    Handle<Transform> leftFootTarget;
    Handle<Transform> rightFootTarget;
    float frontalLean = 1;
    float sideLean = 1;
    float lookAt = 1;
    float kneeHint = 1;
    bool footPlacement = false;
    Vec3 exitOffset{-1.5f, 0, 0};

    // Below the offset point on `groundMask`, else the offset point.
    Vec3 ExitPoint(uint32_t groundMask) const;
};

namespace kit {

// Reach from 2 above the exit point down to 3 below it.
inline constexpr float kExitRayHeight = 2;
inline constexpr float kExitRayLength = 5;
// Degrees of chest turn per unit of incline intensity at full weight.
inline constexpr float kSpineInclineDegrees = 10;

void HandOnTarget(Animator& animator, IKGoal hand, const Transform& target, float weight);
// `kneeHint` is an offset from the character's position in its own axes (x right, y up,
// z forward); the hint of the foot's own knee takes it.
void FootOnPose(Animator& animator, const Transform& character, IKGoal foot, const Vec3& position,
                const Quat& rotation, float weight, const Vec3& kneeHint, float hintWeight);
void FootOnTarget(Animator& animator, const Transform& character, IKGoal foot, const Transform& target,
                  float weight, const Vec3& kneeHint, float hintWeight);
void LookAt(Animator& animator, const Vec3& point, float weight, float bodyWeight, float overallWeight);
void InclineSpine(Animator& animator, const Vec3& axis, float intensity, float weight);

}  // namespace kit
}  // namespace bh
