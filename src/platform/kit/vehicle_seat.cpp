/*
 * Finds where a rider gets out of a vehicle and writes driving-pose goals into an animator.
 * ExitPoint turns the seat's offset into a world point and drops it onto the first ground below
 * that is not part of the vehicle. The pose helpers keep no state of their own: they pass goals,
 * hints and weights to the animator, and FootOnTarget goes through FootOnPose so that both treat
 * the knee alike.
 */
#include "platform/kit/vehicle_seat.h"

#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

#include <cmath>

namespace bh {

namespace {

// Every goal but LeftFoot gives the right knee, so pass feet only.
IKHint KneeOf(IKGoal foot) { return foot == IKGoal::LeftFoot ? IKHint::LeftKnee : IKHint::RightKnee; }

// The first hit below the point that is not one of the vehicle's own colliders.
std::optional<RayHit> GroundBelow(const Entity& vehicle, const Vec3& from, uint32_t mask) {
    static thread_local std::vector<RayHit> hits;
    auto& physics = vehicle.world().Service<PhysicsWorld>();
    physics.CastRayAll(from, Vec3(0, -1, 0), hits, kit::kExitRayLength, mask, TriggerPolicy::Ignore);
    for (const RayHit& h : hits) {
        const Entity* e = h.entity();
        // Anything under the vehicle is skipped too, or the ray could stop on the vehicle's own
        // parts; a hit without an entity counts as ground.
        if (e && (e == &vehicle || e->transform().IsChildOf(vehicle.transform()))) continue;
        return h;
    }
    return std::nullopt;
}

}  // namespace

Vec3 VehicleSeat::ExitPoint(uint32_t groundMask) const {
    const Transform& t = transform();
    // The offset turns with the vehicle but is not scaled: at (10, 0, 0) unrotated, the default
    // (-1.5, 0, 0) gives (8.5, 0, 0), and the ray then runs from y 2 down to y -3.
    const Vec3 point = t.position() + t.rotation() * exitOffset;
    if (auto hit = GroundBelow(entity(), point + Vec3(0, kit::kExitRayHeight, 0), groundMask)) return hit->point;
    return point;
}

namespace kit {

void HandOnTarget(Animator& animator, IKGoal hand, const Transform& target, float weight) {
    animator.SetGoalPosition(hand, target.position());
    animator.SetGoalRotation(hand, target.rotation());
    // One weight drives both position and rotation, so the two blend in together.
    animator.SetGoalPositionWeight(hand, weight);
    animator.SetGoalRotationWeight(hand, weight);
}

void FootOnPose(Animator& animator, const Transform& character, IKGoal foot, const Vec3& position,
                const Quat& rotation, float weight, const Vec3& kneeHint, float hintWeight) {
    animator.SetGoalPosition(foot, position);
    animator.SetGoalRotation(foot, rotation);
    animator.SetGoalPositionWeight(foot, weight);
    animator.SetGoalRotationWeight(foot, weight);
    const IKHint knee = KneeOf(foot);
    // The hint is turned into world space on each call, so it has to be set again as the character
    // moves or turns.
    animator.SetHintPosition(knee, character.position() + character.rotation() * kneeHint);
    animator.SetHintWeight(knee, hintWeight);
}

void FootOnTarget(Animator& animator, const Transform& character, IKGoal foot, const Transform& target,
                  float weight, const Vec3& kneeHint, float hintWeight) {
    FootOnPose(animator, character, foot, target.position(), target.rotation(), weight, kneeHint, hintWeight);
}

void LookAt(Animator& animator, const Vec3& point, float weight, float bodyWeight, float overallWeight) {
    animator.SetLookAtPosition(point);
    // The overall weight scales the whole look; the head follows by `weight`.
    animator.SetLookAtWeights(overallWeight, bodyWeight, weight);
}

void InclineSpine(Animator& animator, const Vec3& axis, float intensity, float weight) {
    animator.InclineSpine(axis, intensity, weight);
}

}  // namespace kit

BH_REGISTER_COMPONENT(VehicleSeat, "VehicleSeat") {
    r.Field("allowCharacters", &VehicleSeat::allowCharacters);
    r.Field("characterTarget", &VehicleSeat::characterTarget);
    r.Field("leftHandTarget", &VehicleSeat::leftHandTarget);
    r.Field("rightHandTarget", &VehicleSeat::rightHandTarget);
    r.Field("leftFootTarget", &VehicleSeat::leftFootTarget);
    r.Field("rightFootTarget", &VehicleSeat::rightFootTarget);
    r.Field("frontalLean", &VehicleSeat::frontalLean);
    r.Field("sideLean", &VehicleSeat::sideLean);
    r.Field("lookAt", &VehicleSeat::lookAt);
    r.Field("kneeHint", &VehicleSeat::kneeHint);
    r.Field("footPlacement", &VehicleSeat::footPlacement);
    r.Field("exitOffset", &VehicleSeat::exitOffset);
}

}  // namespace bh
