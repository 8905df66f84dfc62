// RigidBody: makes an entity and the colliders under it move as one body, either
// simulated (dynamic: gravity, forces, contacts push it) or kinematic (it follows its
// transform, and pushes dynamic bodies and raises trigger events as it goes).
//
// Assumes: one body per entity; colliders on the entity and on children without a body
// of their own make up the body's shape (a compound when there are several).
// Guarantees:
//  - A dynamic body writes its pose to its transform after every fixed step; a write to
//    its transform (or to an ancestor's) moves it to the new pose at the next fixed step,
//    keeping its velocity. A kinematic body takes its transform's pose at every fixed step
//    (its velocity is the motion that implies).
//  - Forces, torques and impulses are summed until the next fixed step and applied there,
//    whether they were added from frame code or from a fixed step; a kinematic body
//    ignores them. Velocity writes apply at once (ignored on a kinematic body).
//  - Mass, drag, gravity, freezing and the other settings apply at once; mass is kept at
//    1e-7 or more, drags at 0 or more (bad values are logged and clamped).
//  - MovePosition/MoveRotation place the body at the next fixed step (no interpolation).
//  - Frozen axes are world axes.
//  - A body switched off (component or entity) leaves the simulation; it comes back at
//    rest, with no pending forces.
#pragma once

#include "platform/core/entity.h"

#include <memory>

namespace bh {

class PhysicsWorld;
template <class T>
class TypeBuilder;
namespace detail {
struct BodySlot;
struct Engine;
}  // namespace detail

// How ApplyForce and friends interpret their vector.
enum class ForceKind {
    Force,           // mass x distance / s^2, acting over one fixed step
    Acceleration,    // distance / s^2, acting over one fixed step, whatever the mass
    Impulse,         // mass x distance / s, added whole at the next fixed step
    VelocityChange,  // distance / s, added whole at the next fixed step, whatever the mass
};

enum class CollisionDetection { Discrete, Continuous, ContinuousDynamic, ContinuousSpeculative };

struct AxisFlags {
    bool x = false, y = false, z = false;
    bool any() const { return x || y || z; }
    bool all() const { return x && y && z; }
    static AxisFlags All() { return {true, true, true}; }
    bool operator==(const AxisFlags&) const = default;
};

// A vector that scene data may leave unset (the body then keeps its automatic value).
struct OptionalVec3 {
    bool set = false;
    Vec3 value{0, 0, 0};
};

class RigidBody : public Component {
public:
    RigidBody();
    ~RigidBody() override;

    float mass() const { return mass_; }
    void SetMass(float mass);
    // Linear and angular drag: the velocity loses the fraction drag x dt / (1 + drag x dt)
    // per step.
    float drag() const { return drag_; }
    void SetDrag(float drag);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float drag);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool use);
    bool isKinematic() const { return isKinematic_; }
    void SetKinematic(bool kinematic);
    AxisFlags freezePosition() const { return freezePosition_; }
    void SetFreezePosition(AxisFlags axes);
    AxisFlags freezeRotation() const { return freezeRotation_; }
    void SetFreezeRotation(AxisFlags axes);
    CollisionDetection collisionDetection() const { return collisionDetection_; }
    void SetCollisionDetection(CollisionDetection mode);
    // Radians per second; the spin is clamped to it after each step.
    float maxAngularVelocity() const { return maxAngularVelocity_; }
    void SetMaxAngularVelocity(float limit);

    // Centre of mass in the entity's local space (scaled with the entity). Automatic until
    // set: the volume-weighted centre of the body's solid colliders.
    Vec3 centerOfMass() const;
    void SetCenterOfMass(const Vec3& local);
    void ResetCenterOfMass();
    bool automaticCenterOfMass() const { return !centerOfMass_.set; }
    Vec3 worldCenterOfMass() const;

    // World velocity; angular velocity in radians per second about world axes.
    Vec3 velocity() const;
    void SetVelocity(const Vec3& v);
    Vec3 angularVelocity() const;
    void SetAngularVelocity(const Vec3& w);
    // Velocity of a world point moving with the body.
    Vec3 PointVelocity(const Vec3& worldPoint) const;

    // The entity's world pose; a write moves the entity now and the body with it.
    Vec3 position() const;
    void SetPosition(const Vec3& p);
    Quat rotation() const;
    void SetRotation(const Quat& q);
    // Placed at the next fixed step.
    void MovePosition(const Vec3& p);
    void MoveRotation(const Quat& q);

    void ApplyForce(const Vec3& force, ForceKind kind = ForceKind::Force);
    void ApplyTorque(const Vec3& torque, ForceKind kind = ForceKind::Force);
    // A force at a world point: the force and the torque it makes about the centre of mass.
    void ApplyForceAt(const Vec3& force, const Vec3& worldPoint, ForceKind kind = ForceKind::Force);

    // A body at rest for 2 s falls asleep; a sleeping body does not move until woken by a
    // contact, a force, a velocity or pose write, or WakeUp.
    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    void OnCreate() override;
    void OnEnabled() override;
    void OnDisabled() override;

    static void RegisterFields(TypeBuilder<RigidBody>& r);

private:
    friend class PhysicsWorld;
    friend struct detail::Engine;
    void Rebuild();
    void Settings();
    void Accumulate(const Vec3& linear, const Vec3& angular, ForceKind kind);

    float mass_ = 1;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    AxisFlags freezePosition_;
    AxisFlags freezeRotation_;
    CollisionDetection collisionDetection_ = CollisionDetection::Discrete;
    float maxAngularVelocity_ = 7;
    OptionalVec3 centerOfMass_;
    std::unique_ptr<detail::BodySlot> slot_;
};

}  // namespace bh
