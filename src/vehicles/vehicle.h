// The wheeled vehicle model.
//  - Vehicle: a rigid body carried by wheel colliders. Three raw controls (steer,
//    throttle, brake, each -1 to 1) are smoothed every frame into FinalSteer,
//    FinalThrottle and FinalBrake; each wheel then gets a motor torque from the
//    acceleration curve over the speed fraction, a steering angle that shrinks with speed
//    (SteerVsSpeed), and a brake torque (service brake, the automatic brake against the
//    direction of travel, and a holding brake while the throttle is released). Meshes
//    follow their colliders; IsGrounded tells whether any wheel touched the ground; while
//    airborne each fixed step turns the body back toward world up.
//  - CarController: wheels in axles of a left and a right wheel; while on it reads the
//    player's stick (MoveX, MoveY) and Jump (brake), and tests its roof for an overturn.
//  - The body-check records: a roof box (overturn), a plain box, and a ray ahead (what the
//    kit's AutoDriver asks through DrivenVehicle).
//
// Assumes: the rigid body is on the vehicle's own entity; wheel colliders sit below it.
// Guarantees:
//  - A vehicle is off (IsOn false) until a driver switches it on. While off it keeps
//    smoothing its raw controls and applying brake torque, with no torque or steering. The
//    raw controls are never reset here.
//  - Releasing a control ends at exactly 0: a smoothed value inside the dead zone snaps to
//    0, and one that would step past 0 in a long frame stops at 0 rather than swinging to
//    the other side for ever (at 10 fps a released steer goes 0.6, 0.2, 0).
//  - A negative brake (a raw brake below 0 smooths below 0) is applied as brake torque 0:
//    a wheel collider has no use for a pulling brake.
//  - No rigid body: one warning naming the entity; the frame update does nothing and the
//    centre of mass is not applied; the fixed step still turns the object toward world up.
//  - Engine speeds that are 0 or less or not finite: one warning naming the entity and the
//    field, and the default (30 forward, 20 rear) is used in their place; no NaN reaches a
//    wheel.
//  - A wheel without a collider is skipped everywhere and adds neither contact nor axle
//    direction; an axle missing a collider is named once in a warning when the vehicle
//    starts (code that builds a vehicle fills its axles after adding it). GetWheel with a
//    bad index logs "Invalid wheel index: N" and returns null.
//  - Ahead of its driver a vehicle offers ObstacleCheck, a ray record of its own (2 ahead
//    of its origin, 0.5 up, 2 long by default; set its mask in content): the kit's
//    AutoDriver brakes while it hits. Players never use it.
//  - The airborne turn and AlignVehicleToNormal take the world's current step time: the
//    fixed step's inside the fixed step, the frame's elsewhere.
//  - Up estimate from wheel pairs (0,1), (2,3), ...: an odd list's last wheel is left out;
//    a pair with coincident wheels adds nothing; with no usable pair it is world up.
//  - The overturn recovery turns toward the normal in the check's GroundHit, which nothing
//    fills: with its zero normal the vehicle keeps its rotation.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/kit/auto_driver.h"
#include "platform/math/curve.h"
#include "platform/math/vector.h"
#include "platform/physics/physics.h"

#include <cstdint>
#include <vector>

namespace bh {
class VehicleSeat;
}

namespace barnhold {

class Vehicle : public bh::Component, public bh::DrivenVehicle {
public:
    static constexpr float INPUTS_DEATH_ZONE = 0.1f;

    struct EngineSettings {
        float MaxForwardSpeed = 30;
        float MaxRearSpeed = 20;
        float TorqueForce = 600;
        float BrakeForce = 1200;
        float AutoBrakeForce = 100;
        bh::Curve AccelerationCurve = bh::Curve::EaseInOut(0, 1, 1, 0);
        bh::Vec3 CenterOfMass{0, 0, 0};
    };

    // Rates per second.
    struct PadSmooth {
        float RiseRateThrottle = 2;
        float FallRateThrotte = 2;
        float RiseRateSteer = 4;
        float FallRateSteer = 4;
        float RiseRateBrake = 2;
        float RiseFallBrake = 2;
    };

    struct WheelData {
        float _wheelRotationX = 0;
        bh::Handle<bh::WheelCollider> WheelCollider;
        bh::Handle<bh::Transform> WheelMesh;
        bool JustRotateWheelXAxis = false;
        float ThrottleInfluence = 1;
        float MaxSteerAngle = 0;
        float BrakeIncluence = 1;
        bh::Vec3 WheelPosition{0, 0, 0};
        bh::Quat WheelRotation{1, 0, 0, 0};
        bh::Vec3 WheelForward{0, 0, 1};
        bool IsGrounded = false;
        bh::WheelHit WheelHit;

        WheelData() = default;
        WheelData(bh::Handle<bh::WheelCollider> collider, bh::Handle<bh::Transform> mesh, bool justRotateWheelXAxis,
                  float throttleIntensity, float brakeIntensity, float maxSteer);

        void UpdateData();
        void ApplyControl(float throttle, float steer, float brake);
        void SyncWheelTransform(float frameTime);
    };

    struct VehicleOverturnCheck {
        bh::Vec3 CheckboxPosition{0, 1.5f, 0};
        bh::Vec3 CheckboxScale{0.4f, 0.3f, 1.5f};
        uint32_t CheckboxLayerMask = bh::kAllLayers;
        bool EnableAntiOverturn = false;
        float AntiOverturnSpeed = 1;
        bool IsOverturned = false;
        bh::RayHit GroundHit;

        void OverturnCheck(const bh::Transform& vehicle);
        void AntiOverturn(bh::Transform& vehicle, float frameTime);
    };

    struct VehicleOverlapBoxCheck {
        bh::Vec3 CheckboxPosition{0, 0, 0};
        bh::Vec3 CheckboxScale{0.4f, 0.4f, 0.4f};
        uint32_t CheckboxLayerMask = bh::kAllLayers;
        bool Collided = false;
        bh::RayHit GroundHit;

        void Check(const bh::Transform& vehicle);
    };

    struct VehicleRaycastCheck {
        bh::Vec3 OriginPosition{0, 0, 0};
        float RayMaxDistance = 1;
        uint32_t RayLayerMask = bh::kAllLayers;
        bool IsCollided = false;
        bh::RayHit raycastHit;

        bool Check(const bh::Transform& vehicle, const bh::Vec3& direction);
    };

    struct Bounds {
        bh::Vec3 center{0, 0, 0};
        bh::Vec3 extents{0, 0, 0};
    };

    // ---- Fields, in declaration order ----
    float _steer = 0;
    float _throttle = 0;
    float _brake = 0;
    std::vector<WheelData> WheelsData;
    bool CanTurnToUpInAir = true;
    bool UseDefaultInputs = true;
    EngineSettings Engine;
    PadSmooth DrivePadSmooth;
    bh::Curve SteerVsSpeed = bh::Curve::EaseInOut(10, 1, 35, 0.3f);
    float RotateToUpInAirSpeed = 1;
    bool IsOn = false;
    bool ControlsEnabled = true;
    float FinalSteer = 0;
    float FinalThrottle = 0;
    float FinalBrake = 0;
    bool IsGrounded = false;
    bh::WheelHit WheelHit;
    bh::Vec3 LocalVelocity{0, 0, 0};
    bh::Vec3 Velocity{0, 0, 0};
    bh::Vec3 WheelsUpDirection{0, 0, 0};
    float CurrentSteerVsSpeed = 0;
    bh::Handle<bh::RigidBody> RigidBody;
    Bounds CollisionBounds;
    // What the kit's AutoDriver asks before it drives on: a ray ahead of the vehicle.
    VehicleRaycastCheck ObstacleCheck = AheadCheck();

    static VehicleRaycastCheck AheadCheck() {
        VehicleRaycastCheck c;
        c.OriginPosition = bh::Vec3(0, 0.5f, 2);
        c.RayMaxDistance = 2;
        return c;
    }

    // ---- Controls (clamped to -1..1 on write) ----
    float Throttle() const { return _throttle; }
    void SetThrottle(float v);
    float Steer() const { return _steer; }
    void SetSteer(float v);
    float Brake() const { return _brake; }
    void SetBrake(float v);

    float ForwardSpeed() const { return LocalVelocity.z; }
    int WheelsCount() const { return static_cast<int>(WheelsData.size()); }

    void UpdateCenterOfMass();
    void ProcessInputs();
    float ProcessInput(float targetInput, float currentInput, float riseRate, float fallRate, float deathZone) const;
    void UpdateWheels();
    void UpdateWheels(float throttle, float steer, float brake);
    virtual void UpdateWheelsData() {}
    // One step of the world's current step time (the fixed step's inside it).
    void AlignVehicleToNormal(const bh::Vec3& Normal, float alignmentSpeed);
    // Null (with an error line) for an index outside the list.
    WheelData* GetWheel(int index);
    void AddForwardAcceleration(float AccelerationForce);
    void SimulateAntiRollBar(float antiRollForce, bh::WheelCollider* leftWheel, bh::WheelCollider* rightWheel);
    void SimulateGroundAlignment(float alignmentSpeed);

    // The speeds actually used: the engine's, or their defaults when those are unusable.
    float UsableMaxForwardSpeed() const;
    float UsableMaxRearSpeed() const;

    // ---- DrivenVehicle ----
    bh::Vec3 DriverPosition() const override;
    bh::Quat DriverRotation() const override;
    float DriverForwardSpeed() const override { return ForwardSpeed(); }
    void SetDriverControls(float throttle, float steer, float brake) override;
    bool DriverObstacleAhead() override;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFixedStep() override;
    void OnFrame() override;

protected:
    bh::OnceFlags told_;
    enum Told : unsigned { kNoBody = 1, kForwardSpeed = 2, kRearSpeed = 4, kAxles = 8 };
    void CheckEngineSpeeds();
};

class CarController : public Vehicle {
public:
    struct WheelAxle {
        float ThrottleInfluence = 1;
        float BrakeInfluence = 1;
        float MaxSteerAngle = 35;
        bh::Handle<bh::WheelCollider> LeftWheelCollider;
        bh::Handle<bh::Transform> LeftWheelMesh;
        bh::Handle<bh::WheelCollider> RightWheelCollider;
        bh::Handle<bh::Transform> RightWheelMesh;
    };

    std::vector<WheelAxle> _wheelAxles{WheelAxle{1, 1, 35, {}, {}, {}, {}}, WheelAxle{1, 1, 0, {}, {}, {}, {}}};
    VehicleOverturnCheck OverturnCheck;

    const std::vector<WheelAxle>& WheelAxles() const { return _wheelAxles; }
    // Stores the axles and rebuilds the wheels at once (spin angles restart at 0).
    void SetWheelAxles(std::vector<WheelAxle> axles);

    void UpdateWheelsData() override;
    void UpdatePlayerControls();

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    void CheckAxles();
};

// What a rider's vehicle ability tells those that pose or follow the rider (the driving
// pose): the player's DriveVehicles implements it.
class VehicleRider {
public:
    virtual ~VehicleRider() = default;
    virtual bool RiderIsDriving() const = 0;
    // The rider's whole object is hidden while it drives (nothing to pose).
    virtual bool RiderHidden() const = 0;
    virtual bool RiderRagdolled() const = 0;
    virtual Vehicle* RiderVehicle() const = 0;
    virtual bh::VehicleSeat* RiderSeat() const = 0;
};

}  // namespace barnhold

BH_PLAIN_RECORD(barnhold::Vehicle::EngineSettings)
BH_PLAIN_RECORD(barnhold::Vehicle::PadSmooth)
BH_PLAIN_RECORD(barnhold::Vehicle::VehicleOverturnCheck)
BH_PLAIN_RECORD(barnhold::Vehicle::VehicleOverlapBoxCheck)
BH_PLAIN_RECORD(barnhold::Vehicle::VehicleRaycastCheck)
BH_PLAIN_RECORD(barnhold::CarController::WheelAxle)
