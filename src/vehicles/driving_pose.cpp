/*
 * Poses the rider on its vehicle from the animator's inverse-kinematics passes. The first frame
 * finds the vehicle ability and makes two working foot targets; from then on a pass asks the
 * ability whether it is driving and hands its vehicle and seat to the pose step. That step takes
 * head, hands, feet and spine in turn, steered by the vehicle's smoothed steering and throttle and
 * by one capped speed. The working foot targets are the only pose state kept from one pass to the
 * next.
 */
#include "vehicles/driving_pose.h"

#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>

namespace barnhold {

using bh::Quat;
using bh::Vec3;

namespace {

// Speed stops counting here, which bounds the pose: at 15 or faster the steered knee hint moves
// out by at most 15 * 6 / 20 = 4.5, the throttle lean reaches 15 * 0.25 = 3.75 and the side lean
// 15 / 5 = 3.
constexpr float kSpeedCap = 15;
constexpr float kFootRayLength = 0.8f;
constexpr float kFootLift = 0.15f;
constexpr float kFootSideStep = 0.2f;

}  // namespace

Vec3 ProceduralDrivingAnimation::AxisVector(LeanAxis axis, bool invert) {
    const float sign = invert ? -1.0f : 1.0f;
    switch (axis) {
        case LeanAxis::X: return Vec3(sign, 0, 0);
        case LeanAxis::Y: return Vec3(0, sign, 0);
        case LeanAxis::Z: return Vec3(0, 0, sign);
    }
    return Vec3(0, 0, 0);
}

// rider_ is a bare pointer into the component DriveAbility holds, so it is handed out only while
// that handle is alive; callers have to expect null.
VehicleRider* ProceduralDrivingAnimation::rider() const { return DriveAbility ? rider_ : nullptr; }

bh::Animator* ProceduralDrivingAnimation::PoseAnimator() const { return GetComponent<bh::Animator>(); }

void ProceduralDrivingAnimation::OnFirstFrame() {
    if (!DriveAbility) {
        for (auto& c : entity().components()) {
            if (dynamic_cast<VehicleRider*>(c.get())) {
                DriveAbility = c.get();
                break;
            }
        }
    }
    // This also judges an ability set by content: one that is not a VehicleRider is dropped, so
    // rider() answers null and OnIKPass poses nothing.
    rider_ = dynamic_cast<VehicleRider*>(DriveAbility.Get());
    if (!rider_) DriveAbility.Reset();

    auto makeTarget = [this](const char* name) {
        bh::Entity& e = world().CreateEntity(name, &transform());
        e.transform().SetPosition(transform().position());
        return bh::Handle<bh::Transform>(&e.transform());
    };
    LeftFootTargetPosition = makeTarget("LeftFootTargetPosition");
    RightFootTargetPosition = makeTarget("RightFootTargetPosition");
}

void ProceduralDrivingAnimation::OnIKPass(int) {
    VehicleRider* r = rider();
    if (!Enabled || !r || r->RiderHidden() || !r->RiderIsDriving()) return;
    DoProceduralDrivingAnimation(r->RiderVehicle(), r->RiderSeat());
}

void ProceduralDrivingAnimation::HeadLookAtAnimation(Vehicle* vehicle, bh::VehicleSeat* seat) {
    bh::Animator* animator = PoseAnimator();
    if (!vehicle || !seat || !animator) return;
    const bh::Transform& v = vehicle->transform();
    // Steering moves the look point sideways, by 8 at full lock: FinalSteer 0.5 puts it 4 to the
    // right and 10 ahead, a turn of about 22 degrees.
    const Vec3 point = transform().position() + v.forward() * 10.0f + v.up() * 0.6f +
                       v.right() * (vehicle->FinalSteer * 8.0f);
    bh::kit::LookAt(*animator, point, seat->lookAt, 0, 1);
}

// The capped speed s slides the foot from the ground (0) to the pedal (5 and above). At 2.5 the
// ray starts 0.5 ahead of the pedal and the foot ends halfway between ground point and pedal. side
// is -1 for left, 1 for right.
void ProceduralDrivingAnimation::PlaceFoot(Vehicle& vehicle, bh::Transform& pedal, bh::Transform& working, float side,
                                           float s) {
    const bh::Transform& v = vehicle.transform();
    const Vec3 pedalPosition = pedal.position();
    const Vec3 origin = pedalPosition + v.forward() * (s / 5) + v.right() * (side * kFootSideStep);
    auto& physics = world().Service<bh::PhysicsWorld>();
    auto hit = physics.CastRay(origin, -v.up(), kFootRayLength, GroundLayer);
    // Without a hit both ends of the later blend are the pedal, so the position comes out the same
    // at any speed.
    Vec3 placed = pedalPosition;
    Quat rotation = working.rotation();
    if (hit) {
        placed = hit->point + hit->normal * kFootLift;
        rotation = bh::FromToRotation(bh::Up(rotation), hit->normal) * rotation;
    }
    rotation = bh::Lerp(rotation, pedal.rotation(), std::clamp(s / 5, 0.0f, 1.0f));
    working.SetPositionAndRotation(placed + (pedalPosition - placed) * std::min(s / 5, 1.0f), rotation);
}

void ProceduralDrivingAnimation::DoProceduralDrivingAnimation(Vehicle* vehicle, bh::VehicleSeat* seat) {
    VehicleRider* r = rider();
    if (!vehicle || !seat || (r && r->RiderRagdolled())) return;
    bh::Animator* animator = PoseAnimator();
    if (!animator) return;
    HeadLookAtAnimation(vehicle, seat);
    const float s = std::min(std::abs(vehicle->ForwardSpeed()), kSpeedCap);

    bh::Transform* leftHand = seat->leftHandTarget.Get();
    bh::Transform* rightHand = seat->rightHandTarget.Get();
    if (leftHand && rightHand) {
        bh::kit::HandOnTarget(*animator, bh::IKGoal::LeftHand, *leftHand, 1);
        bh::kit::HandOnTarget(*animator, bh::IKGoal::RightHand, *rightHand, 1);
    }

    bh::Transform* leftFoot = seat->leftFootTarget.Get();
    bh::Transform* rightFoot = seat->rightFootTarget.Get();
    if (leftFoot && rightFoot) {
        // At most one of the two is above 0: FinalSteer -0.5 gives steerLeft 0.5 and steerRight 0,
        // so only the knee on the inside of the turn moves out.
        const float steerLeft = -std::clamp(vehicle->FinalSteer, -1.0f, 0.0f);
        const float steerRight = std::clamp(vehicle->FinalSteer, 0.0f, 1.0f);
        const float h = seat->kneeHint;
        // With h 1, speed 15 and full left steer the left hint lies at x -(3 + 4.5) = -7.5 while
        // the right one stays at 3.
        const Vec3 leftKnee(-(3 * h + s * 6 * steerLeft / 20), 0, 10);
        const Vec3 rightKnee(3 * h + s * 6 * steerRight / 20, 0, 10);
        bh::Transform* leftWorking = LeftFootTargetPosition.Get();
        bh::Transform* rightWorking = RightFootTargetPosition.Get();
        if (FootPlacer && seat->footPlacement && leftWorking && rightWorking) {
            PlaceFoot(*vehicle, *leftFoot, *leftWorking, -1, s);
            PlaceFoot(*vehicle, *rightFoot, *rightWorking, 1, s);
            bh::kit::FootOnTarget(*animator, transform(), bh::IKGoal::LeftFoot, *leftWorking, 1, leftKnee, h);
            bh::kit::FootOnTarget(*animator, transform(), bh::IKGoal::RightFoot, *rightWorking, 1, rightKnee, h);
        } else {
            bh::kit::FootOnTarget(*animator, transform(), bh::IKGoal::LeftFoot, *leftFoot, 1, leftKnee, h);
            bh::kit::FootOnTarget(*animator, transform(), bh::IKGoal::RightFoot, *rightFoot, 1, rightKnee, h);
        }
    }

    if (SpineLean) {
        bh::kit::InclineSpine(*animator, AxisVector(ForwardLeanAxis, InvertForwardLean),
                              s * 0.25f * vehicle->FinalThrottle, seat->frontalLean);
        const Vec3 up(0, 1, 0);
        // LeanDirection blends the axis from straight up (0) to the chosen one (1): 0.2 with Z
        // gives (0, 0.8, 0.2), mostly a twist with a little roll.
        const Vec3 sideAxis = up + (AxisVector(SidesLeanAxis, InvertSideLean) - up) * std::clamp(LeanDirection, 0.0f, 1.0f);
        bh::kit::InclineSpine(*animator, sideAxis, (s / -5) * vehicle->FinalSteer, seat->sideLean);
    }
}

// The two working foot targets are not registered, since the first frame makes them anew and would
// overwrite any value from content.
BH_REGISTER_COMPONENT(ProceduralDrivingAnimation, "ProceduralDrivingAnimation") {
    r.Field("DriveAbility", &ProceduralDrivingAnimation::DriveAbility);
    r.Field("Enabled", &ProceduralDrivingAnimation::Enabled);
    r.Field("FootPlacer", &ProceduralDrivingAnimation::FootPlacer);
    r.Field("GroundLayer", &ProceduralDrivingAnimation::GroundLayer);
    r.Field("SpineLean", &ProceduralDrivingAnimation::SpineLean);
    r.Field("LeanDirection", &ProceduralDrivingAnimation::LeanDirection);
    r.Field("ForwardLeanAxis", &ProceduralDrivingAnimation::ForwardLeanAxis);
    r.Field("SidesLeanAxis", &ProceduralDrivingAnimation::SidesLeanAxis);
    r.Field("InvertForwardLean", &ProceduralDrivingAnimation::InvertForwardLean);
    r.Field("InvertSideLean", &ProceduralDrivingAnimation::InvertSideLean);
}

}  // namespace barnhold
