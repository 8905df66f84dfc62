/*
 * Drives wheeled vehicles: stored throttle, steer and brake demands are smoothed each frame,
 * turned into motor torque, steer angle and brake torque, and written to the wheel colliders,
 * whose poses then place the wheel meshes. The same frame pass derives ground contact and an up
 * direction from the wheels, which the alignment helpers use afterwards. The car variant builds
 * its wheel list from axles and reads player input after the base pass, so a key press acts on the
 * wheels one frame later. A vehicle without a body skips the frame pass.
 */
#include "vehicles/vehicle.h"

#include "platform/core/world.h"
#include "platform/input/input.h"

#include <algorithm>
#include <cmath>

namespace barnhold {

using bh::Quat;
using bh::Vec3;

namespace {

// These stand in for engine speeds that cannot be used, since both speeds serve as divisors.
constexpr float kDefaultMaxForwardSpeed = 30;
constexpr float kDefaultMaxRearSpeed = 20;

bool Usable(float speed) { return std::isfinite(speed) && speed > 0; }

// The test point of a body check: an offset in the vehicle's current axes.
Vec3 TestPoint(const bh::Transform& vehicle, const Vec3& offset) {
    // Only the axes and position are used, so the vehicle's scale does not stretch the offset.
    return vehicle.position() + vehicle.right() * offset.x + vehicle.up() * offset.y + vehicle.forward() * offset.z;
}

// halfExtents reach from the centre to each side: a CheckboxScale of 1 on an axis tests a box 2
// wide. Only the number of colliders found matters, so the shared list can be overwritten by the
// next check.
bool BoxTouches(const bh::Transform& vehicle, const Vec3& offset, const Vec3& halfExtents, uint32_t mask) {
    // One scratch list for every check: the box tests run each frame on every vehicle.
    static thread_local std::vector<bh::Collider*> found;
    auto& physics = vehicle.entity().world().Service<bh::PhysicsWorld>();
    return physics.CollidersInBox(TestPoint(vehicle, offset), halfExtents, vehicle.rotation(), found, mask,
                                  bh::TriggerPolicy::Ignore) > 0;
}

// Turns `rotation` toward the one whose up is `normal`, by the fraction t.
Quat TowardUp(const Quat& rotation, const Vec3& normal, float t) {
    // The turn is applied in world space and is the shortest one onto the normal, so the heading
    // changes as little as possible.
    const Quat target = bh::FromToRotation(bh::Up(rotation), normal) * rotation;
    return bh::Lerp(rotation, target, std::clamp(t, 0.0f, 1.0f));
}

}  // namespace

// ---- Wheels ----

Vehicle::WheelData::WheelData(bh::Handle<bh::WheelCollider> collider, bh::Handle<bh::Transform> mesh,
                              bool justRotateWheelXAxis, float throttleIntensity, float brakeIntensity,
                              float maxSteer)
    : WheelCollider(std::move(collider)),
      WheelMesh(std::move(mesh)),
      JustRotateWheelXAxis(justRotateWheelXAxis),
      ThrottleInfluence(throttleIntensity),
      MaxSteerAngle(maxSteer),
      BrakeIncluence(brakeIntensity) {}

// Without a collider the earlier ground state and direction stay as they are, so readers of
// IsGrounded must test the collider too, as OnFrame does.
void Vehicle::WheelData::UpdateData() {
    bh::WheelCollider* c = WheelCollider.Get();
    if (!c) return;
    IsGrounded = c->GetGroundHit(WheelHit);
    // This is still the angle set in the previous frame, because ApplyControl runs after this
    // step.
    const Quat steer = bh::AngleAxis(c->steerAngle(), Vec3(0, 1, 0));
    WheelForward = (c->transform().rotation() * steer) * Vec3(0, 0, 1);
}

void Vehicle::WheelData::ApplyControl(float throttle, float steer, float brake) {
    bh::WheelCollider* c = WheelCollider.Get();
    if (!c) return;
    c->SetMotorTorque(ThrottleInfluence * throttle);
    // Steer is a share of the wheel's own limit: 0.5 with MaxSteerAngle 30 gives 15 degrees. An
    // axle with 0 never steers.
    c->SetSteerAngle(MaxSteerAngle * steer);
    // A wheel cannot pull with its brake: a negative demand is no brake at all.
    const float torque = BrakeIncluence * brake;
    c->SetBrakeTorque(std::isfinite(torque) ? std::max(0.0f, torque) : 0.0f);
}

void Vehicle::WheelData::SyncWheelTransform(float frameTime) {
    bh::WheelCollider* c = WheelCollider.Get();
    if (!c) return;
    Vec3 position;
    Quat rotation;
    c->GetWorldPose(position, rotation);
    // One turn a minute is 360 / 60 = 6 degrees a second, so 100 rpm over 0.02 s adds 12 degrees.
    // The wrap below keeps the angle small so it does not lose precision on a long ride.
    _wheelRotationX += frameTime * c->rpm() * 6.0f;
    if (_wheelRotationX > 360) _wheelRotationX -= 360;
    else if (_wheelRotationX < 0) _wheelRotationX += 360;
    bh::Transform* mesh = WheelMesh.Get();
    // In this mode the mesh spins only about its parent's x axis and takes no steering from the
    // collider, though its position still follows the suspension. A mesh without a parent falls
    // back to the collider's full rotation.
    if (JustRotateWheelXAxis && mesh && mesh->parent())
        rotation = mesh->parent()->rotation() * bh::AngleAxis(_wheelRotationX, Vec3(1, 0, 0));
    WheelPosition = position;
    WheelRotation = rotation;
    if (mesh) mesh->SetPositionAndRotation(position, rotation);
}

// ---- Body checks ----

void Vehicle::VehicleOverturnCheck::OverturnCheck(const bh::Transform& vehicle) {
    IsOverturned = BoxTouches(vehicle, CheckboxPosition, CheckboxScale, CheckboxLayerMask);
}

void Vehicle::VehicleOverturnCheck::AntiOverturn(bh::Transform& vehicle, float frameTime) {
    // Nothing fills GroundHit: with its zero normal there is no way up to turn toward.
    if (!IsOverturned || bh::SqrMagnitude(GroundHit.normal) < 1e-10f) return;
    vehicle.SetRotation(TowardUp(vehicle.rotation(), GroundHit.normal, AntiOverturnSpeed * frameTime));
}

void Vehicle::VehicleOverlapBoxCheck::Check(const bh::Transform& vehicle) {
    Collided = BoxTouches(vehicle, CheckboxPosition, CheckboxScale, CheckboxLayerMask);
    if (Collided) bh::Log::Info("collided");
}

bool Vehicle::VehicleRaycastCheck::Check(const bh::Transform& vehicle, const Vec3& direction) {
    auto& physics = vehicle.entity().world().Service<bh::PhysicsWorld>();
    auto hit = physics.CastRay(TestPoint(vehicle, OriginPosition), direction, RayMaxDistance, RayLayerMask,
                               bh::TriggerPolicy::Ignore);
    IsCollided = hit.has_value();
    // A miss clears the stored hit, so raycastHit never describes an obstacle from an earlier
    // check.
    raycastHit = hit ? *hit : bh::RayHit{};
    return IsCollided;
}

// ---- Vehicle ----

void Vehicle::SetThrottle(float v) { _throttle = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }
void Vehicle::SetSteer(float v) { _steer = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }
// Negative values are kept here down to -1; the brake force is cut off at 0 later, so they end as
// no brake.
void Vehicle::SetBrake(float v) { _brake = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; }

// Anything that divides by top speed should ask here rather than read Engine: the result is always
// finite and above 0.
float Vehicle::UsableMaxForwardSpeed() const {
    return Usable(Engine.MaxForwardSpeed) ? Engine.MaxForwardSpeed : kDefaultMaxForwardSpeed;
}
float Vehicle::UsableMaxRearSpeed() const {
    return Usable(Engine.MaxRearSpeed) ? Engine.MaxRearSpeed : kDefaultMaxRearSpeed;
}

// Runs at creation and again in each driven frame, so a speed spoiled later is reported as well.
// The flag is asked only after the value proves bad, which leaves the one warning unspent until it
// is needed.
void Vehicle::CheckEngineSpeeds() {
    if (!Usable(Engine.MaxForwardSpeed) && told_.First(kForwardSpeed))
        bh::Log::Warning("{} on \"{}\": Engine.MaxForwardSpeed {} is not a speed above 0; {} used", TypeName(), name(),
                         Engine.MaxForwardSpeed, kDefaultMaxForwardSpeed);
    if (!Usable(Engine.MaxRearSpeed) && told_.First(kRearSpeed))
        bh::Log::Warning("{} on \"{}\": Engine.MaxRearSpeed {} is not a speed above 0; {} used", TypeName(), name(),
                         Engine.MaxRearSpeed, kDefaultMaxRearSpeed);
}

void Vehicle::OnCreate() {
    CanTurnToUpInAir = true;
    RigidBody = GetComponent<bh::RigidBody>();
    if (!RigidBody && told_.First(kNoBody))
        bh::Log::Warning("{} on \"{}\" has no RigidBody on its entity; it will not drive", TypeName(), name());
    CheckEngineSpeeds();
    UpdateWheelsData();
}

// Later changes to Engine.CenterOfMass reach the body only through another call of
// UpdateCenterOfMass.
void Vehicle::OnFirstFrame() { UpdateCenterOfMass(); }

void Vehicle::UpdateCenterOfMass() {
    if (bh::RigidBody* body = RigidBody.Get()) body->SetCenterOfMass(Engine.CenterOfMass);
}

void Vehicle::OnFixedStep() {
    // IsGrounded is the result of the last frame pass, not of this physics step.
    if (!IsGrounded && CanTurnToUpInAir) AlignVehicleToNormal(Vec3(0, 1, 0), RotateToUpInAirSpeed);
}

// The order matters: the local velocity comes first because braking and torque depend on it, and
// the wheels are updated before the ground test, which reads the contact they have just stored.
void Vehicle::OnFrame() {
    bh::RigidBody* body = RigidBody.Get();
    if (!body) return;
    Velocity = body->velocity();
    LocalVelocity = transform().InverseTransformDirection(Velocity);
    // Taking the absolute speed gives reverse the same steering limit as forward. After the clamp
    // the curve can only reduce steering, never add to it.
    CurrentSteerVsSpeed = std::clamp(SteerVsSpeed.Evaluate(std::abs(LocalVelocity.z)), 0.0f, 1.0f);
    ProcessInputs();
    UpdateWheels();

    IsGrounded = false;
    WheelHit = bh::WheelHit{};
    // One wheel on the ground is enough, and the first in list order supplies WheelHit.
    for (const WheelData& w : WheelsData) {
        if (w.WheelCollider && w.IsGrounded) {
            WheelHit = w.WheelHit;
            IsGrounded = true;
            break;
        }
    }

    const Vec3 worldUp(0, 1, 0);
    Vec3 up = worldUp;
    // Wheels are read in pairs, left then right: 0 and 1, 2 and 3. An odd last wheel is left out,
    // and writing i + 1 on the left keeps an empty list from wrapping below zero.
    for (size_t i = 0; i + 1 < WheelsData.size(); i += 2) {
        const WheelData& left = WheelsData[i];
        const WheelData& right = WheelsData[i + 1];
        if (!left.WheelCollider || !right.WheelCollider) continue;
        const Vec3 axle = bh::Normalize(right.WheelPosition - left.WheelPosition);
        if (bh::SqrMagnitude(axle) == 0) continue;
        // Adds the upward direction square to the axle. Since the sum starts at world up, the
        // result leans less than the axles do: one axle tilted 30 degrees gives 15, two give about
        // 20. Pitch does not show, because a level axle yields plain world up.
        up += bh::Normalize(worldUp - axle * bh::Dot(worldUp, axle));
    }
    WheelsUpDirection = bh::Normalize(up);
    if (bh::SqrMagnitude(WheelsUpDirection) == 0) WheelsUpDirection = worldUp;
}

void Vehicle::ProcessInputs() {
    const float v = LocalVelocity.z;
    // Throttle against the direction of travel asks for full braking: throttle 1 while rolling at
    // -3 sets the brake target to 1. The 0.1 margins keep tiny inputs and near standstill from
    // triggering it. The raw throttle is tested, so this reacts before the smoothed value has
    // changed sign.
    const bool againstTravel = (_throttle > 0.1f && v < -0.1f) || (_throttle < -0.1f && v > 0.1f);
    FinalSteer = ProcessInput(_steer, FinalSteer, DrivePadSmooth.RiseRateSteer, DrivePadSmooth.FallRateSteer, 0.1f);
    FinalThrottle = ProcessInput(_throttle, FinalThrottle, DrivePadSmooth.RiseRateThrottle,
                                 DrivePadSmooth.FallRateThrotte, 0.1f);
    FinalBrake = ProcessInput(againstTravel ? 1.0f : _brake, FinalBrake, DrivePadSmooth.RiseRateBrake,
                              DrivePadSmooth.RiseFallBrake, 0.1f);
}

// Moves a control toward its target by at most rate times frame time. Target 1 from 0.5 at rise
// rate 5 over 0.02 s gives 0.6. Reversing, say from 0.5 toward -1, also uses the rise rate; the
// fall rate serves only a released control.
float Vehicle::ProcessInput(float targetInput, float currentInput, float riseRate, float fallRate,
                            float deathZone) const {
    const float dt = world().time().deltaTime;
    float target = std::isfinite(targetInput) ? std::clamp(targetInput, -1.0f, 1.0f) : 0.0f;
    if (std::abs(target) <= deathZone) target = 0;
    // A broken earlier value restarts from 0 instead of passing itself on from frame to frame.
    float current = std::isfinite(currentInput) ? currentInput : 0.0f;
    float result;
    if (target != 0) {
        const float step = dt * riseRate;
        // The limit at the target stops a long frame from overshooting it.
        result = target > current ? std::min(current + step, target) : std::max(current - step, target);
    } else if (std::abs(current) <= deathZone) {
        // Close to rest the value snaps to 0: falling in steps of 0.04 it goes 0.15, 0.11, 0.07
        // and then 0.
        result = 0;
    } else {
        // Toward zero, and no further: a long frame would otherwise swing it past 0 and
        // back for ever.
        const float step = dt * fallRate;
        result = current > 0 ? std::max(current - step, 0.0f) : std::min(current + step, 0.0f);
    }
    return std::clamp(result, -1.0f, 1.0f);
}

void Vehicle::UpdateWheels() {
    if (!ControlsEnabled) {
        // With controls disabled the wheels roll free: even the automatic brake is released.
        UpdateWheels(0, 0, 0);
        return;
    }
    // With the throttle released the automatic brake applies whatever FinalBrake says; BrakeForce
    // counts only from a throttle of 0.1 upward in either direction.
    float brake = std::abs(_throttle) < 0.1f ? Engine.AutoBrakeForce : Engine.BrakeForce * FinalBrake;
    brake = std::isfinite(brake) ? std::max(0.0f, brake) : 0.0f;
    if (!IsOn) {
        // A vehicle that is switched off gets no torque or steering but keeps its brake, so with
        // the throttle at rest AutoBrakeForce holds it.
        UpdateWheels(0, 0, brake);
        return;
    }
    CheckEngineSpeeds();
    const float maxForward = UsableMaxForwardSpeed();
    const float maxRear = UsableMaxRearSpeed();
    const float v = LocalVelocity.z;
    // The curve is read at the share of top speed in the direction of travel: 15 of 30 forward
    // gives 0.5, and -5 with a rear limit of 20 gives 0.25. Above the limit the share stays at 1,
    // so only the curve's end value holds the speed back.
    float fraction = std::clamp(v, 0.0f, maxForward) / maxForward;
    if (!(fraction > 0)) fraction = std::abs(std::clamp(v, -maxRear, 0.0f)) / maxRear;
    // Direction comes from FinalThrottle alone, so reverse uses the same torque and curve.
    const float torque = Engine.TorqueForce * Engine.AccelerationCurve.Evaluate(fraction) * FinalThrottle;
    UpdateWheels(torque, FinalSteer * CurrentSteerVsSpeed, brake);
}

void Vehicle::UpdateWheels(float throttle, float steer, float brake) {
    const float dt = world().time().deltaTime;
    // The torque is not divided among the wheels: 400 on four wheels with influence 1 makes 1600
    // in total, so adding a driven axle makes the vehicle stronger.
    for (WheelData& w : WheelsData) {
        w.UpdateData();
        w.ApplyControl(throttle, steer, brake);
        w.SyncWheelTransform(dt);
    }
}

void Vehicle::AlignVehicleToNormal(const Vec3& Normal, float alignmentSpeed) {
    // This is a share of the angle still left, so the turn eases out: speed 2 over 0.02 s covers 4
    // percent. At 1 it reaches the normal at once.
    const float t = std::clamp(world().time().deltaTime * alignmentSpeed, 0.0f, 1.0f);
    if (bh::RigidBody* body = RigidBody.Get()) {
        // The body is turned where there is one, since physics owns its pose; the transform is
        // written directly only without it.
        body->SetRotation(TowardUp(body->rotation(), Normal, t));
        return;
    }
    transform().SetRotation(TowardUp(transform().rotation(), Normal, t));
}

// The pointer leads into WheelsData and is invalid once the wheel list is rebuilt, so it must not
// be kept.
Vehicle::WheelData* Vehicle::GetWheel(int index) {
    if (index < 0 || index >= WheelsCount()) {
        bh::Log::Error("Invalid wheel index: {}", index);
        return nullptr;
    }
    return &WheelsData[static_cast<size_t>(index)];
}

void Vehicle::AddForwardAcceleration(float AccelerationForce) {
    bh::RigidBody* body = RigidBody.Get();
    if (!IsOn || !body) return;
    // As an acceleration the push does not depend on mass. A negative value pushes backward.
    body->ApplyForce(transform().forward() * AccelerationForce, bh::ForceKind::Acceleration);
}

// Resists body roll by comparing how far the two suspensions are extended, 0 being fully pressed
// in and 1 fully out. It lifts the more compressed side and presses the other down.
void Vehicle::SimulateAntiRollBar(float antiRollForce, bh::WheelCollider* leftWheel, bh::WheelCollider* rightWheel) {
    bh::RigidBody* body = RigidBody.Get();
    if (!leftWheel || !rightWheel || !body) return;
    bh::WheelHit hit;
    auto travel = [&hit](bh::WheelCollider& w, bool& grounded) {
        grounded = w.GetGroundHit(hit);
        // A wheel in the air counts as fully extended, and so does one without suspension travel,
        // which would otherwise divide by 0.
        if (!grounded || w.suspensionDistance() <= 0) return 1.0f;
        // A contact 0.5 below the wheel's origin with radius 0.35 and suspension distance 0.3
        // gives 0.15 / 0.3 = 0.5.
        return (-w.transform().InverseTransformPoint(hit.point).y - w.radius()) / w.suspensionDistance();
    };
    bool leftGrounded = false, rightGrounded = false;
    const float leftTravel = travel(*leftWheel, leftGrounded);
    const float rightTravel = travel(*rightWheel, rightGrounded);
    if (!leftGrounded && !rightGrounded) return;
    // With travel 0.2 left and 0.6 right, antiRollForce 1 and a 0.02 s step this is 2000 * -0.4 =
    // -800: 800 up on the left, 800 down on the right.
    const float force = world().time().fixedDeltaTime * 100000.0f * antiRollForce * (leftTravel - rightTravel);
    // Force goes only through wheels that touch the ground, so with one wheel lifted just the
    // other side is pushed.
    if (leftGrounded)
        body->ApplyForceAt(leftWheel->transform().up() * -force, leftWheel->transform().position());
    if (rightGrounded)
        body->ApplyForceAt(rightWheel->transform().up() * force, rightWheel->transform().position());
}

void Vehicle::SimulateGroundAlignment(float alignmentSpeed) {
    // The grounded counterpart of the turn in OnFixedStep: that one rights the vehicle in the air,
    // this one follows the wheels.
    if (IsGrounded) AlignVehicleToNormal(WheelsUpDirection, alignmentSpeed);
}

Vec3 Vehicle::DriverPosition() const { return transform().position(); }
Quat Vehicle::DriverRotation() const { return transform().rotation(); }

void Vehicle::SetDriverControls(float throttle, float steer, float brake) {
    SetThrottle(throttle);
    SetSteer(steer);
    SetBrake(brake);
}

bool Vehicle::DriverObstacleAhead() {
    // The ray looks backward once the vehicle rolls back faster than 0.1; standing still counts as
    // forward. Its origin stays the same for both directions.
    const float sign = LocalVelocity.z < -0.1f ? -1.0f : 1.0f;
    return ObstacleCheck.Check(transform(), transform().forward() * sign);
}

// ---- CarController ----

void CarController::SetWheelAxles(std::vector<WheelAxle> axles) {
    _wheelAxles = std::move(axles);
    // The wheel entries are rebuilt from scratch, so spin angles and ground contact start over.
    UpdateWheelsData();
    if (started()) CheckAxles();
}

// Judged once the vehicle starts: code that builds a vehicle sets its axles after adding it.
void CarController::CheckAxles() {
    for (size_t i = 0; i < _wheelAxles.size(); ++i) {
        const WheelAxle& a = _wheelAxles[i];
        // The flag is spent on the first incomplete axle, so later ones go unreported. An axle
        // lacking both colliders is named by its left one.
        if ((a.LeftWheelCollider && a.RightWheelCollider) || !told_.First(kAxles)) continue;
        bh::Log::Warning("CarController on \"{}\": WheelAxles[{}] lacks its {}; that wheel is skipped", name(), i,
                         a.LeftWheelCollider ? "RightWheelCollider" : "LeftWheelCollider");
    }
}

// Each axle adds its left wheel and then its right, the order the pair loop in OnFrame relies on.
// A missing collider still gets its entry; dropping it would shift every later pair.
void CarController::UpdateWheelsData() {
    WheelsData.clear();
    WheelsData.reserve(_wheelAxles.size() * 2);
    for (const WheelAxle& a : _wheelAxles) {
        WheelsData.emplace_back(a.LeftWheelCollider, a.LeftWheelMesh, false, a.ThrottleInfluence, a.BrakeInfluence,
                                a.MaxSteerAngle);
        WheelsData.emplace_back(a.RightWheelCollider, a.RightWheelMesh, false, a.ThrottleInfluence,
                                a.BrakeInfluence, a.MaxSteerAngle);
    }
}

void CarController::UpdatePlayerControls() {
    bh::Input* in = world().FindService<bh::Input>();
    // Without an input service the last demands stay in force.
    if (!in) return;
    SetSteer(in->ActionValue("MoveX"));
    SetThrottle(in->ActionValue("MoveY"));
    _brake = in->ActionPressed("Jump") ? 1.0f : 0.0f;
}

void CarController::OnFirstFrame() {
    Vehicle::OnFirstFrame();
    CheckAxles();
}

// The base pass also runs while the vehicle is off, so a parked car keeps its brake, wheel poses
// and ground state up to date. Input and overturn checks need it switched on.
void CarController::OnFrame() {
    if (!RigidBody) return;
    Vehicle::OnFrame();
    if (!IsOn) return;
    if (UseDefaultInputs) UpdatePlayerControls();
    OverturnCheck.OverturnCheck(transform());
    OverturnCheck.AntiOverturn(transform(), world().time().deltaTime);
}

// ---- Registration ----

BH_REGISTER_PLAIN_RECORD(Vehicle::EngineSettings, "Vehicle.EngineSettings", "engine settings") {
    r.Field("MaxForwardSpeed", &Vehicle::EngineSettings::MaxForwardSpeed);
    r.Field("MaxRearSpeed", &Vehicle::EngineSettings::MaxRearSpeed);
    r.Field("TorqueForce", &Vehicle::EngineSettings::TorqueForce);
    r.Field("BrakeForce", &Vehicle::EngineSettings::BrakeForce);
    r.Field("AutoBrakeForce", &Vehicle::EngineSettings::AutoBrakeForce);
    r.Field("AccelerationCurve", &Vehicle::EngineSettings::AccelerationCurve);
    r.Field("CenterOfMass", &Vehicle::EngineSettings::CenterOfMass);
}

BH_REGISTER_PLAIN_RECORD(Vehicle::PadSmooth, "Vehicle.PadSmooth", "pad smoothing") {
    r.Field("RiseRateThrottle", &Vehicle::PadSmooth::RiseRateThrottle);
    // The registered names are what content refers to, so correcting a spelling here would cut
    // existing content off from its field.
    r.Field("FallRateThrotte", &Vehicle::PadSmooth::FallRateThrotte);
    r.Field("RiseRateSteer", &Vehicle::PadSmooth::RiseRateSteer);
    r.Field("FallRateSteer", &Vehicle::PadSmooth::FallRateSteer);
    r.Field("RiseRateBrake", &Vehicle::PadSmooth::RiseRateBrake);
    // ProcessInputs passes this as the rate at which the brake falls after release.
    r.Field("RiseFallBrake", &Vehicle::PadSmooth::RiseFallBrake);
}

BH_REGISTER_PLAIN_RECORD(Vehicle::VehicleOverturnCheck, "Vehicle.VehicleOverturnCheck", "overturn check") {
    r.Field("CheckboxPosition", &Vehicle::VehicleOverturnCheck::CheckboxPosition);
    r.Field("CheckboxScale", &Vehicle::VehicleOverturnCheck::CheckboxScale);
    r.Field("CheckboxLayerMask", &Vehicle::VehicleOverturnCheck::CheckboxLayerMask);
    r.Field("EnableAntiOverturn", &Vehicle::VehicleOverturnCheck::EnableAntiOverturn);
    r.Field("AntiOverturnSpeed", &Vehicle::VehicleOverturnCheck::AntiOverturnSpeed);
}

BH_REGISTER_PLAIN_RECORD(Vehicle::VehicleOverlapBoxCheck, "Vehicle.VehicleOverlapBoxCheck", "overlap box check") {
    r.Field("CheckboxPosition", &Vehicle::VehicleOverlapBoxCheck::CheckboxPosition);
    r.Field("CheckboxScale", &Vehicle::VehicleOverlapBoxCheck::CheckboxScale);
    r.Field("CheckboxLayerMask", &Vehicle::VehicleOverlapBoxCheck::CheckboxLayerMask);
}

BH_REGISTER_PLAIN_RECORD(Vehicle::VehicleRaycastCheck, "Vehicle.VehicleRaycastCheck", "ray check") {
    r.Field("OriginPosition", &Vehicle::VehicleRaycastCheck::OriginPosition);
    r.Field("RayMaxDistance", &Vehicle::VehicleRaycastCheck::RayMaxDistance);
    r.Field("RayLayerMask", &Vehicle::VehicleRaycastCheck::RayLayerMask);
}

BH_REGISTER_PLAIN_RECORD(CarController::WheelAxle, "CarController.WheelAxle", "wheel axle") {
    r.Field("ThrottleInfluence", &CarController::WheelAxle::ThrottleInfluence);
    r.Field("BrakeInfluence", &CarController::WheelAxle::BrakeInfluence);
    r.Field("MaxSteerAngle", &CarController::WheelAxle::MaxSteerAngle);
    r.Field("LeftWheelCollider", &CarController::WheelAxle::LeftWheelCollider);
    r.Field("LeftWheelMesh", &CarController::WheelAxle::LeftWheelMesh);
    r.Field("RightWheelCollider", &CarController::WheelAxle::RightWheelCollider);
    r.Field("RightWheelMesh", &CarController::WheelAxle::RightWheelMesh);
}

BH_REGISTER_COMPONENT(Vehicle, "Vehicle") {
    // The three demands are registered as plain fields, so a value from content bypasses the
    // setters; ProcessInput limits its target again for that reason.
    r.Field("_steer", &Vehicle::_steer);
    r.Field("_throttle", &Vehicle::_throttle);
    r.Field("_brake", &Vehicle::_brake);
    r.Field("UseDefaultInputs", &Vehicle::UseDefaultInputs);
    r.Field("Engine", &Vehicle::Engine);
    r.Field("DrivePadSmooth", &Vehicle::DrivePadSmooth);
    r.Field("SteerVsSpeed", &Vehicle::SteerVsSpeed);
    r.Field("RotateToUpInAirSpeed", &Vehicle::RotateToUpInAirSpeed);
    r.Field("IsOn", &Vehicle::IsOn);
    r.Field("ControlsEnabled", &Vehicle::ControlsEnabled);
    r.Field("ObstacleCheck", &Vehicle::ObstacleCheck);
}

BH_REGISTER_COMPONENT(CarController, "CarController") {
    r.Base<Vehicle>();
    r.Field("_wheelAxles", &CarController::_wheelAxles);
    r.Field("OverturnCheck", &CarController::OverturnCheck);
}

}  // namespace barnhold
