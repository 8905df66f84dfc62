// WheelCollider: a ray-cast wheel for vehicles. Each fixed step, before the simulation,
// it casts a ray down its entity's -up axis from its centre, over suspension distance +
// radius, against every layer its own layer collides with, ignoring triggers and every
// collider of its chassis (the nearest RigidBody on its entity or a parent). On a hit it
// pushes the chassis at the contact point with a spring-damper suspension (which holds the
// wheel's share of the chassis weight at the spring's target position), drive and brake
// forces along the wheel's rolling direction and a sideways grip force, all bounded by the
// suspension load (friction coefficient 1, scaled by the stiffness factors). Rolling
// resistance (`rollingResistance` x the load, 0.015 by default) opposes rolling like a
// light brake, so a wheel left without torque or brake comes to rest instead of rolling on
// for ever; neither it nor the brake ever pushes the wheel backwards.
//
// It is not a Collider: queries and contacts never see it.
// Assumes: the entity's up axis is the suspension axis and its forward axis the rolling
// direction at steer angle 0.
// Guarantees: the chassis stays awake while it has a wheel on; without a chassis the wheel
// only casts (no forces). Values read (rpm, ground hit, pose) are those of the last fixed
// step.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"

#include <memory>

namespace bh {

class Collider;
class PhysicsWorld;
class RigidBody;
template <class T>
class TypeBuilder;

struct SuspensionSpring {
    float spring = 35000;        // force per unit of compression beyond the target
    float damper = 4500;         // force per unit of compression speed
    float targetPosition = 0.5f; // 0 = fully extended, 1 = fully compressed
};

struct WheelHit {
    Vec3 point{0, 0, 0};
    Vec3 normal{0, 0, 0};
    Vec3 forwardDir{0, 0, 0};
    Vec3 sidewaysDir{0, 0, 0};
    float force = 0;         // suspension force
    float forwardSlip = 0;   // rolling speed minus ground speed along forwardDir
    float sidewaysSlip = 0;  // ground speed along sidewaysDir
    Handle<Collider> collider;
};

class WheelCollider : public Component {
public:
    WheelCollider();
    ~WheelCollider() override;

    const Vec3& center() const { return center_; }
    void SetCenter(const Vec3& c) { center_ = c; }
    float radius() const { return radius_; }
    void SetRadius(float r);
    float suspensionDistance() const { return suspensionDistance_; }
    void SetSuspensionDistance(float d);
    const SuspensionSpring& suspensionSpring() const { return spring_; }
    void SetSuspensionSpring(const SuspensionSpring& s);
    float mass() const { return mass_; }
    void SetMass(float m);
    float dampingRate() const { return dampingRate_; }
    void SetDampingRate(float r);
    // Grip factors (1 = full grip).
    float forwardFriction() const { return forwardFriction_; }
    void SetForwardFriction(float stiffness);
    float sidewaysFriction() const { return sidewaysFriction_; }
    void SetSidewaysFriction(float stiffness);

    float motorTorque() const { return motorTorque_; }
    void SetMotorTorque(float t) { motorTorque_ = t; }
    float brakeTorque() const { return brakeTorque_; }
    void SetBrakeTorque(float t);
    // Share of the suspension load that opposes rolling.
    float rollingResistance() const { return rollingResistance_; }
    void SetRollingResistance(float share);
    // Degrees about the entity's up axis.
    float steerAngle() const { return steerAngle_; }
    void SetSteerAngle(float degrees) { steerAngle_ = degrees; }

    // Revolutions per minute, positive rolling forward.
    float rpm() const { return rpm_; }
    bool isGrounded() const { return grounded_; }
    // False, with `hit` emptied, when the wheel is in the air.
    bool GetGroundHit(WheelHit& hit) const;
    // Wheel centre on its suspension, and its rotation with steering and spin.
    void GetWorldPose(Vec3& position, Quat& rotation) const;
    RigidBody* attachedBody() const;

    void OnCreate() override;
    void OnEnabled() override;
    void OnDisabled() override;

    static void RegisterFields(TypeBuilder<WheelCollider>& r);

private:
    friend class PhysicsWorld;
    void Simulate(PhysicsWorld& physics, float dt, int wheelsOnBody);

    Vec3 center_{0, 0, 0};
    float radius_ = 0.5f;
    float suspensionDistance_ = 0.3f;
    SuspensionSpring spring_;
    float mass_ = 20;
    float dampingRate_ = 0.25f;
    float forwardFriction_ = 1;
    float sidewaysFriction_ = 1;
    float motorTorque_ = 0;
    float brakeTorque_ = 0;
    float steerAngle_ = 0;
    float rollingResistance_ = 0.015f;

    // Last step's state.
    float rpm_ = 0;
    float angularSpeed_ = 0;  // radians per second
    float spinDegrees_ = 0;
    float extension_ = -1;    // wheel centre below its origin; < 0 before the first step
    float compression_ = 0;
    bool grounded_ = false;
    WheelHit hit_;
    Handle<RigidBody> body_;  // the chassis found at the last step
    PhysicsWorld* physics_ = nullptr;  // set while registered
};

}  // namespace bh
