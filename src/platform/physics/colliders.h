// Colliders: the box, sphere and capsule shapes that entities collide, trigger and are
// found by queries with.
//
// A collider takes the pose of its entity, offset by `center` in the entity's own axes,
// and the entity's lossy scale scales its shape (a sphere by the largest axis, a capsule's
// radius by the larger of its two cross axes and its height by its own axis). It moves
// with the nearest RigidBody on its entity or a parent; with no body anywhere above it,
// it is static. Layer: the entity's layer (0-31).
// Assumes: sizes are not negative (a negative size is used as its magnitude, with a
// warning).
// Guarantees: switching a collider on (component enabled, entity active) puts it into the
// physics world at once at its entity's current pose; switching it off takes it out at once
// and reports no exit for what it touched (see physics.h). A collider whose scaled shape has
// no size takes no part in contacts or queries until it grows.
#pragma once

#include "platform/core/entity.h"
#include "platform/physics/geometry.h"

#include <memory>

namespace bh {

class RigidBody;
class PhysicsWorld;
template <class T>
class TypeBuilder;
namespace detail {
struct ColliderSlot;
struct Engine;
}  // namespace detail

class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    // A trigger reports overlaps (OnTriggerEnter/Stay/Exit) and never pushes anything.
    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger);
    const Vec3& center() const { return center_; }
    void SetCenter(const Vec3& center);
    // Friction coefficient of the surface; a contact's friction is the product of its two
    // colliders' (0 on either side slides freely), fixed when the contact begins. Kept at
    // 0 or more.
    float friction() const { return friction_; }
    void SetFriction(float friction);
    static constexpr float kDefaultFriction = 0.6f;

    // The body this collider moves with; null for a static collider and while it is off.
    RigidBody* attachedBody() const;
    // The world box around the shape as the entity's transform places it now (whether the
    // collider is on or not).
    Aabb bounds() const;
    // The point of the shape nearest to `point` (the point itself when it is inside), from
    // the entity's transform now.
    Vec3 ClosestPoint(const Vec3& point) const;
    // The shape in world space, from the entity's transform now.
    geom::WorldShape worldShape() const;
    virtual geom::ShapeKind shapeKind() const = 0;

    void OnCreate() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

    static void RegisterFields(TypeBuilder<Collider>& r);

protected:
    // Fills kind and sizes of `s` for the given absolute lossy scale.
    virtual void FillShape(geom::WorldShape& s, const Vec3& scale) const = 0;
    // Scene data may hold bad sizes: made valid (and logged) when the collider is created.
    virtual void ValidateSizes() {}
    // Called by the setters of the shape's sizes.
    void ShapeChanged();

    bool isTrigger_ = false;
    Vec3 center_{0, 0, 0};
    float friction_ = kDefaultFriction;

private:
    friend class PhysicsWorld;
    friend struct detail::Engine;
    std::unique_ptr<detail::ColliderSlot> slot_;
};

class BoxCollider : public Collider {
public:
    const Vec3& size() const { return size_; }
    void SetSize(const Vec3& size);
    geom::ShapeKind shapeKind() const override { return geom::ShapeKind::Box; }
    static void RegisterFields(TypeBuilder<BoxCollider>& r);

protected:
    void FillShape(geom::WorldShape& s, const Vec3& scale) const override;
    void ValidateSizes() override;

private:
    Vec3 size_{1, 1, 1};
};

class SphereCollider : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float radius);
    geom::ShapeKind shapeKind() const override { return geom::ShapeKind::Sphere; }
    static void RegisterFields(TypeBuilder<SphereCollider>& r);

protected:
    void FillShape(geom::WorldShape& s, const Vec3& scale) const override;
    void ValidateSizes() override;

private:
    float radius_ = 0.5f;
};

// The axis a capsule lies along, in its entity's own axes.
enum class CapsuleAxis : int { X = 0, Y = 1, Z = 2 };

class CapsuleCollider : public Collider {
public:
    float radius() const { return radius_; }
    void SetRadius(float radius);
    // Total height, caps included; a height below twice the radius makes a sphere.
    float height() const { return height_; }
    void SetHeight(float height);
    CapsuleAxis direction() const { return direction_; }
    void SetDirection(CapsuleAxis axis);
    geom::ShapeKind shapeKind() const override { return geom::ShapeKind::Capsule; }
    static void RegisterFields(TypeBuilder<CapsuleCollider>& r);

protected:
    void FillShape(geom::WorldShape& s, const Vec3& scale) const override;
    void ValidateSizes() override;

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    CapsuleAxis direction_ = CapsuleAxis::Y;
};

}  // namespace bh
