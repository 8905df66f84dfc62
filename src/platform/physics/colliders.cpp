/*
 * Keeps the shape, friction and trigger settings of colliders and tells the physics world when
 * they change. Setters check a value, store it and then notify the world through slot_, whose
 * world pointer is null while the collider belongs to none; in that case the value is just stored.
 * Loaded fields bypass the setters, so OnCreate checks them instead. World-space geometry is
 * worked out on request from the transform, with each concrete shape supplying its sizes through
 * FillShape.
 */
#include "platform/physics/colliders.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/physics/physics_detail.h"

#include <algorithm>
#include <cmath>

namespace bh {

// "direction": 0, 1, 2 or "X", "Y", "Z".
template <>
struct FieldCodec<CapsuleAxis> {
    // out is written only after the value has proved valid, so a failed read leaves the old
    // direction in place.
    static bool Read(const Json& j, CapsuleAxis& out, FieldLoadContext& ctx) {
        if (j.is_string()) {
            std::string s = j.get<std::string>();
            if (s == "X" || s == "x") out = CapsuleAxis::X;
            else if (s == "Y" || s == "y") out = CapsuleAxis::Y;
            else if (s == "Z" || s == "z") out = CapsuleAxis::Z;
            else {
                ctx.Warn("expected 0, 1, 2, \"X\", \"Y\" or \"Z\"");
                return false;
            }
            return true;
        }
        long long v;
        if (!detail::ReadInt(j, v, ctx)) return false;
        // Checked while still a long long, so that a large number is refused rather than cut down
        // to a valid one.
        if (v < 0 || v > 2) {
            ctx.Warn("expected 0, 1 or 2");
            return false;
        }
        out = static_cast<CapsuleAxis>(v);
        return true;
    }
    // Writes the number even if the direction was read as a letter.
    static Json Write(const CapsuleAxis& v) { return static_cast<int>(v); }
    static void Copy(const CapsuleAxis& s, CapsuleAxis& d, const CloneMap&) { d = s; }
};

namespace {

// Mirrored objects have negative scale; sizes need its magnitude.
Vec3 AbsScale(const Vec3& s) { return Vec3(std::abs(s.x), std::abs(s.y), std::abs(s.z)); }

// A size from code or scene data: a negative one is used as its magnitude, a non-finite
// one keeps the old value; both are logged.
bool CheckSize(float& value, float previous, const Collider& c, const char* what) {
    // False means that the value was not finite and was replaced by previous. A negative size is
    // corrected in place and still returns true: with previous 0.5, -2 becomes 2 and NaN becomes
    // 0.5.
    if (!std::isfinite(value)) {
        Log::Warning("{} of \"{}\": {} is not a number; kept at {}", c.TypeName(), c.name(), what, previous);
        value = previous;
        return false;
    }
    if (value < 0) {
        Log::Warning("{} of \"{}\": negative {} {} used as {}", c.TypeName(), c.name(), what, value, -value);
        value = -value;
    }
    return true;
}

}  // namespace

// ---- Collider ----

Collider::Collider() : slot_(std::make_unique<detail::ColliderSlot>()) { slot_->owner = this; }

Collider::~Collider() {
    if (slot_->world) slot_->world->RemoveCollider(*this);
}

void Collider::SetTrigger(bool trigger) {
    if (trigger == isTrigger_) return;
    isTrigger_ = trigger;
    if (slot_->world) slot_->world->ColliderChanged(*this);
}

void Collider::SetCenter(const Vec3& center) {
    // One bad component rejects the whole vector, so the old centre is never mixed with the new
    // one.
    if (!std::isfinite(center.x) || !std::isfinite(center.y) || !std::isfinite(center.z)) {
        Log::Warning("{} of \"{}\": centre is not a number; kept", TypeName(), name());
        return;
    }
    center_ = center;
    ShapeChanged();
}

void Collider::ShapeChanged() {
    // Only marks the collider; the update itself waits for a flush, so several changes in a row
    // can share one.
    if (slot_->world) slot_->world->MarkDirty(*this);
}

RigidBody* Collider::attachedBody() const {
    if (!slot_->world) return nullptr;
    // The body link may be out of date while the collider is dirty, so this getter can set off a
    // flush of the whole world.
    if (slot_->dirty) slot_->world->Flush();
    return slot_->body;
}

geom::WorldShape Collider::worldShape() const {
    const Transform& t = transform();
    geom::WorldShape s;
    // Sizes use the magnitude of the scale, while the centre below goes through the full
    // transform, so mirroring moves an offset centre to the other side without turning the shape
    // inside out.
    FillShape(s, AbsScale(t.lossyScale()));
    s.center = t.TransformPoint(center_);
    Quat r = t.rotation();
    s.axis[0] = r * Vec3(1, 0, 0);
    s.axis[1] = r * Vec3(0, 1, 0);
    s.axis[2] = r * Vec3(0, 0, 1);
    return s;
}

Aabb Collider::bounds() const { return geom::Bounds(worldShape()); }

Vec3 Collider::ClosestPoint(const Vec3& point) const { return geom::ClosestPoint(worldShape(), point); }

void Collider::SetFriction(float friction) {
    // Unlike a size, a negative friction is refused, not turned positive.
    if (!std::isfinite(friction) || friction < 0) {
        Log::Warning("{} of \"{}\": friction {} is not 0 or more; kept at {}", TypeName(), name(), friction, friction_);
        return;
    }
    friction_ = friction;
}

// No earlier good value exists at this point, so bad loaded values fall back to fixed defaults.
void Collider::OnCreate() {
    if (!std::isfinite(friction_) || friction_ < 0) {
        Log::Warning("{} of \"{}\": friction {} is not 0 or more; {} used", TypeName(), name(), friction_,
                     kDefaultFriction);
        friction_ = kDefaultFriction;
    }
    ValidateSizes();
}

void Collider::OnEnabled() { world().Service<PhysicsWorld>().AddCollider(*this); }

void Collider::OnDisabled() {
    if (slot_->world) slot_->world->RemoveCollider(*this);
}

void Collider::OnDestroyed() {
    // Asks for the service instead of using slot_->world, so the destruction is reported even when
    // the collider is in no world. The lookup may find nothing, hence the test.
    if (auto* p = world().FindService<PhysicsWorld>()) p->ColliderDestroyed(*this);
}

void Collider::RegisterFields(TypeBuilder<Collider>& r) {
    r.Field("isTrigger", &Collider::isTrigger_);
    r.Field("center", &Collider::center_);
    r.Field("friction", &Collider::friction_);
}

// ---- Box ----

void BoxCollider::SetSize(const Vec3& size) {
    // Works on a copy, so size_ changes only if all three components pass: (1, NaN, 2) leaves it
    // untouched, while (1, -2, 2) is stored as (1, 2, 2).
    Vec3 v = size;
    for (int i = 0; i < 3; ++i)
        if (!CheckSize(v[i], size_[i], *this, "size")) return;
    size_ = v;
    ShapeChanged();
}

void BoxCollider::ValidateSizes() {
    // Here each component is repaired on its own: (2, NaN, -3) becomes (2, 1, 3).
    for (int i = 0; i < 3; ++i) CheckSize(size_[i], 1.0f, *this, "size");
}

void BoxCollider::FillShape(geom::WorldShape& s, const Vec3& scale) const {
    s.kind = geom::ShapeKind::Box;
    // size_ holds full edge lengths and the shape wants half of them: size 2 at scale 3 gives 3.
    s.half = size_ * scale * 0.5f;
}

void BoxCollider::RegisterFields(TypeBuilder<BoxCollider>& r) {
    r.Base<Collider>();
    r.Field("size", &BoxCollider::size_);
}

// ---- Sphere ----

void SphereCollider::SetRadius(float radius) {
    if (!CheckSize(radius, radius_, *this, "radius")) return;
    radius_ = radius;
    ShapeChanged();
}

void SphereCollider::ValidateSizes() { CheckSize(radius_, 0.5f, *this, "radius"); }

void SphereCollider::FillShape(geom::WorldShape& s, const Vec3& scale) const {
    s.kind = geom::ShapeKind::Sphere;
    // A sphere cannot stretch, so the largest scale applies to all directions: radius 0.5 at scale
    // (1, 2, 3) gives 1.5.
    s.radius = radius_ * std::max({scale.x, scale.y, scale.z});
}

void SphereCollider::RegisterFields(TypeBuilder<SphereCollider>& r) {
    r.Base<Collider>();
    r.Field("radius", &SphereCollider::radius_);
}

// ---- Capsule ----

void CapsuleCollider::SetRadius(float radius) {
    if (!CheckSize(radius, radius_, *this, "radius")) return;
    radius_ = radius;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
    if (!CheckSize(height, height_, *this, "height")) return;
    height_ = height;
    ShapeChanged();
}

void CapsuleCollider::SetDirection(CapsuleAxis axis) {
    int a = static_cast<int>(axis);
    // An enum can hold any number through a cast, and FillShape uses this one as an index into the
    // scale.
    if (a < 0 || a > 2) {
        Log::Warning("CapsuleCollider of \"{}\": direction {} is not 0, 1 or 2; kept", name(), a);
        return;
    }
    direction_ = axis;
    ShapeChanged();
}

void CapsuleCollider::ValidateSizes() {
    CheckSize(radius_, 0.5f, *this, "radius");
    CheckSize(height_, 2.0f, *this, "height");
    int a = static_cast<int>(direction_);
    if (a < 0 || a > 2) {
        Log::Warning("CapsuleCollider of \"{}\": direction {} is not 0, 1 or 2; Y used", name(), a);
        direction_ = CapsuleAxis::Y;
    }
}

void CapsuleCollider::FillShape(geom::WorldShape& s, const Vec3& scale) const {
    int a = static_cast<int>(direction_);
    // The radius follows the larger scale of the two axes across the capsule; for a = 1 these are
    // z and x.
    float cross = std::max(scale[(a + 1) % 3], scale[(a + 2) % 3]);
    s.kind = geom::ShapeKind::Capsule;
    s.capsuleAxis = static_cast<uint8_t>(a);
    s.radius = radius_ * cross;
    // The height includes both round caps. At scale 1, height 2 and radius 0.5 leave a half
    // segment of 0.5; height 0.5 would give -0.25, so it is held at 0 and the capsule becomes a
    // sphere.
    s.halfSegment = std::max(0.0f, 0.5f * height_ * scale[a] - s.radius);
}

void CapsuleCollider::RegisterFields(TypeBuilder<CapsuleCollider>& r) {
    r.Base<Collider>();
    r.Field("radius", &CapsuleCollider::radius_);
    r.Field("height", &CapsuleCollider::height_);
    r.Field("direction", &CapsuleCollider::direction_);
}

BH_REGISTER_COMPONENT(Collider, "Collider") { Collider::RegisterFields(r); }
BH_REGISTER_COMPONENT(BoxCollider, "BoxCollider") { BoxCollider::RegisterFields(r); }
BH_REGISTER_COMPONENT(SphereCollider, "SphereCollider") { SphereCollider::RegisterFields(r); }
BH_REGISTER_COMPONENT(CapsuleCollider, "CapsuleCollider") { CapsuleCollider::RegisterFields(r); }

}  // namespace bh
