// The rider's procedural driving pose: in every inverse-kinematics pass of the rider's
// animator, while its vehicle ability reports driving (and the rider is shown), hands go
// on the seat's hand targets, feet on the pedal targets (or, with foot placement and at
// low speed, on the ground beside the vehicle), knees bend outward with the steering, the
// spine leans with throttle and steering, and the head looks where the vehicle goes.
//
// Assumes: on the rider's root entity, beside its Animator (whose controller has a layer
// with "ikPass") and its vehicle ability (a VehicleRider). Targets and weights come from
// the vehicle's VehicleSeat.
// Guarantees:
//  - Nothing is posed while entering, leaving, hidden, ragdolled, or without a vehicle or
//    seat; a missing hand pair or foot pair skips only its own step.
//  - The two working foot targets are created on the first frame as children of the rider
//    and keep where the last foot placement left them.
//  - A foot ray that misses leaves the foot on its pedal, turned from the working
//    target's own rotation toward the pedal's.
#pragma once

#include "platform/animation/animator.h"
#include "platform/core/handle.h"
#include "platform/kit/actions.h"
#include "platform/kit/vehicle_seat.h"
#include "vehicles/vehicle.h"

#include <cstdint>

namespace barnhold {

class ProceduralDrivingAnimation : public bh::CharacterAction, public bh::IKPassReceiver {
public:
    enum class LeanAxis { X = 0, Y = 1, Z = 2 };

    bh::Handle<bh::Component> DriveAbility;  // the VehicleRider on this entity when empty
    bool Enabled = true;
    bool FootPlacer = false;
    bh::Handle<bh::Transform> LeftFootTargetPosition;
    bh::Handle<bh::Transform> RightFootTargetPosition;
    uint32_t GroundLayer = 0;
    bool SpineLean = true;
    float LeanDirection = 0.2f;
    LeanAxis ForwardLeanAxis = LeanAxis::X;
    LeanAxis SidesLeanAxis = LeanAxis::Z;
    bool InvertForwardLean = false;
    bool InvertSideLean = false;

    // Right, up or forward (negated when inverted); zero for any other value.
    static bh::Vec3 AxisVector(LeanAxis axis, bool invert);

    virtual void DoProceduralDrivingAnimation(Vehicle* vehicle, bh::VehicleSeat* vehicleCharacterIK);
    void HeadLookAtAnimation(Vehicle* vehicle, bh::VehicleSeat* vehicleCharacterIK);
    VehicleRider* rider() const;

    void OnFirstFrame() override;
    void OnIKPass(int layer) override;

private:
    bh::Animator* PoseAnimator() const;
    void PlaceFoot(Vehicle& vehicle, bh::Transform& pedal, bh::Transform& working, float side, float s);

    VehicleRider* rider_ = nullptr;  // valid while DriveAbility reads alive
};

}  // namespace barnhold
