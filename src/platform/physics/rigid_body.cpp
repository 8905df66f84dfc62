/*
 * Implements the body component as a layer between stored settings and a Bullet body. Setters
 * check a value, store it in a field and then pass it on: Settings updates the live Bullet body,
 * while Rebuild takes it out of the world and marks it dirty. Velocities go straight to Bullet
 * when the body is there, and forces and pose moves wait in the slot. The codecs at the top read
 * and write the field types in scene data, and OnCreate checks the numbers loaded that way. A slot
 * with a world belongs to that world until RemoveBody is called.
 */
#include "platform/physics/rigid_body.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/physics/physics_detail.h"

#include <algorithm>
#include <cmath>

namespace bh {

// ---- Scene data codecs ----

// Axes as [x, y, z] of bools or 0/1, {"x": .., "y": .., "z": ..}, or one bool for all three.
template <>
struct FieldCodec<AxisFlags> {
    // The result is assigned after everything has been read, so a failure leaves out as it was.
    static bool Read(const Json& j, AxisFlags& out, FieldLoadContext& ctx) {
        if (j.is_boolean()) {
            bool b = j.get<bool>();
            out = {b, b, b};
            return true;
        }
        // Axes an object does not mention stay false: {"y": true} gives false, true, false.
        bool v[3] = {false, false, false};
        if (j.is_array() && j.size() == 3) {
            for (int i = 0; i < 3; ++i)
                if (!detail::ReadBool(j[static_cast<size_t>(i)], v[i], ctx)) return false;
        } else if (j.is_object()) {
            for (auto it = j.begin(); it != j.end(); ++it) {
                int k = it.key() == "x" ? 0 : it.key() == "y" ? 1 : it.key() == "z" ? 2 : -1;
                if (k < 0) {
                    ctx.Warn("unknown axis \"" + it.key() + "\"");
                    // An unknown key costs a warning and the remaining axes are still read,
                    // whereas a value that is not a bool fails the whole field.
                    continue;
                }
                if (!detail::ReadBool(it.value(), v[k], ctx)) return false;
            }
        } else {
            ctx.Warn("expected three booleans (or 0/1), an {x, y, z} object or one boolean");
            return false;
        }
        out = {v[0], v[1], v[2]};
        return true;
    }
    // Written in the array form, which Read accepts, so a saved value loads back unchanged.
    static Json Write(const AxisFlags& v) { return Json::array({v.x, v.y, v.z}); }
    static void Copy(const AxisFlags& s, AxisFlags& d, const CloneMap&) { d = s; }
};

template <>
struct FieldCodec<OptionalVec3> {
    // Null stands for unset in both directions, which keeps an automatic value automatic through a
    // save and load. A vector that fails to read leaves out unchanged.
    static bool Read(const Json& j, OptionalVec3& out, FieldLoadContext& ctx) {
        if (j.is_null()) {
            out = {};
            return true;
        }
        Vec3 v;
        if (!FieldCodec<Vec3>::Read(j, v, ctx)) return false;
        out = {true, v};
        return true;
    }
    static Json Write(const OptionalVec3& v) { return v.set ? FieldCodec<Vec3>::Write(v.value) : Json(nullptr); }
    static void Copy(const OptionalVec3& s, OptionalVec3& d, const CloneMap&) { d = s; }
};

// "discrete", "continuous", "continuousDynamic", "continuousSpeculative" or 0-3.
template <>
struct FieldCodec<CollisionDetection> {
    static bool Read(const Json& j, CollisionDetection& out, FieldLoadContext& ctx) {
        // The position of a name is its enum value, so this order must match CollisionDetection
        // and the table in Write. "continuousDynamic" is at index 2 and becomes ContinuousDynamic.
        static const char* names[4] = {"discrete", "continuous", "continuousDynamic", "continuousSpeculative"};
        if (j.is_string()) {
            std::string s = j.get<std::string>();
            for (int i = 0; i < 4; ++i)
                if (s == names[i]) {
                    out = static_cast<CollisionDetection>(i);
                    return true;
                }
            ctx.Warn("unknown collision detection \"" + s + "\"");
            return false;
        }
        long long v;
        if (!detail::ReadInt(j, v, ctx)) return false;
        // Checked on the wide integer before the cast, so a large number cannot wrap into a valid
        // mode.
        if (v < 0 || v > 3) {
            ctx.Warn("collision detection must be 0-3");
            return false;
        }
        out = static_cast<CollisionDetection>(v);
        return true;
    }
    static Json Write(const CollisionDetection& v) {
        static const char* names[4] = {"discrete", "continuous", "continuousDynamic", "continuousSpeculative"};
        // Indexes without a check and relies on the mode being 0-3, which Read and
        // SetCollisionDetection both enforce.
        return names[static_cast<int>(v)];
    }
    static void Copy(const CollisionDetection& s, CollisionDetection& d, const CloneMap&) { d = s; }
};

namespace {

// One NaN or infinite component would spread through velocities and force sums, so the vector
// setters refuse the whole vector.
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Returns v if it is finite and at least 0, else logs and returns the fallback. The explicit
// isfinite is needed for infinity, which would pass the comparison.
float CheckNonNegative(float v, float fallback, const RigidBody& b, const char* what) {
    if (std::isfinite(v) && v >= 0) return v;
    Log::Warning("RigidBody of \"{}\": {} {} is not a number of 0 or more; {} used", b.name(), what, v, fallback);
    return fallback;
}

}  // namespace

// ---- RigidBody ----

RigidBody::RigidBody() : slot_(std::make_unique<detail::BodySlot>()) {}

// Defined here, like the constructor, because the header just forward-declares BodySlot and
// unique_ptr needs the full type to delete it. The world is told before slot_ is destroyed.
RigidBody::~RigidBody() {
    if (slot_->world) slot_->world->RemoveBody(*this);
}

// Loaded fields are written directly to the members and bypass the setters, so the same limits are
// applied here before the body is first used.
void RigidBody::OnCreate() {
    if (!(mass_ >= 1e-7f) || !std::isfinite(mass_)) {
        Log::Warning("RigidBody of \"{}\": mass {} is below 1e-7; 1e-7 used", name(), mass_);
        mass_ = std::isfinite(mass_) && mass_ > 1e-7f ? mass_ : 1e-7f;
    }
    drag_ = CheckNonNegative(drag_, 0, *this, "drag");
    angularDrag_ = CheckNonNegative(angularDrag_, 0, *this, "angular drag");
    maxAngularVelocity_ = CheckNonNegative(maxAngularVelocity_, 7, *this, "max angular velocity");
}

void RigidBody::OnEnabled() { world().Service<PhysicsWorld>().AddBody(*this); }

void RigidBody::OnDisabled() {
    if (slot_->world) slot_->world->RemoveBody(*this);
}

// For changes to mass, kinematic state and centre of mass, which are not handled by Settings.
// Without a world there is nothing to redo and the stored field carries the change.
void RigidBody::Rebuild() {
    if (!slot_->world) return;
    slot_->world->MarkDirty(*this);
    slot_->world->RemoveBodyFromWorld(*this);
}

// Pushes the stored settings to a body that is live in Bullet. Otherwise it does nothing, and the
// field keeps the value.
void RigidBody::Settings() {
    if (slot_->world && slot_->inBullet) slot_->world->ApplyBodySettings(*this);
}

void RigidBody::SetMass(float mass) {
    if (!(mass >= 1e-7f) || !std::isfinite(mass)) {
        Log::Warning("RigidBody of \"{}\": mass {} is below 1e-7; 1e-7 used", name(), mass);
        mass = 1e-7f;
    }
    // Compared after clamping, so repeating a bad value does not rebuild again: SetMass(0) stores
    // 1e-7, and a second SetMass(0) finds it equal and returns.
    if (mass == mass_) return;
    mass_ = mass;
    Rebuild();
}

void RigidBody::SetDrag(float drag) {
    drag_ = CheckNonNegative(drag, 0, *this, "drag");
    Settings();
}

void RigidBody::SetAngularDrag(float drag) {
    angularDrag_ = CheckNonNegative(drag, 0, *this, "angular drag");
    Settings();
}

void RigidBody::SetUseGravity(bool use) {
    useGravity_ = use;
    Settings();
    // A sleeping body would otherwise hang in place after gravity is switched on.
    if (use) WakeUp();
}

void RigidBody::SetKinematic(bool kinematic) {
    // Setting the same state again must not take the body out of the world for nothing.
    if (kinematic == isKinematic_) return;
    isKinematic_ = kinematic;
    Rebuild();
}

void RigidBody::SetFreezePosition(AxisFlags axes) {
    freezePosition_ = axes;
    Settings();
}

void RigidBody::SetFreezeRotation(AxisFlags axes) {
    freezeRotation_ = axes;
    Settings();
}

void RigidBody::SetCollisionDetection(CollisionDetection mode) {
    int m = static_cast<int>(mode);
    // A cast integer can put any number in the enum, and Write would use it as an array index.
    if (m < 0 || m > 3) {
        Log::Warning("RigidBody of \"{}\": collision detection {} is unknown; kept", name(), m);
        return;
    }
    collisionDetection_ = mode;
    Settings();
}

void RigidBody::SetMaxAngularVelocity(float limit) {
    // A bad limit keeps the current one, unlike in OnCreate, where the fallback is 7.
    maxAngularVelocity_ = CheckNonNegative(limit, maxAngularVelocity_, *this, "max angular velocity");
}

// Flushes first so that pending changes are reflected. Outside Bullet the answer is the set value,
// or zero while it is automatic.
Vec3 RigidBody::centerOfMass() const {
    if (slot_->world) slot_->world->Flush();
    if (!slot_->inBullet) return centerOfMass_.set ? centerOfMass_.value : Vec3(0);
    Vec3 s = transform().lossyScale();
    const Vec3& c = slot_->com;
    // The slot holds the centre with the entity's scale already applied, so it is divided out
    // again: 2 along x at scale 2 gives 1. An axis scaled to 0 reports 0 instead of dividing by
    // it.
    return Vec3(s.x != 0 ? c.x / s.x : 0, s.y != 0 ? c.y / s.y : 0, s.z != 0 ? c.z / s.z : 0);
}

void RigidBody::SetCenterOfMass(const Vec3& local) {
    if (!Finite(local)) {
        Log::Warning("RigidBody of \"{}\": centre of mass is not a number; kept", name());
        return;
    }
    centerOfMass_ = {true, local};
    Rebuild();
}

void RigidBody::ResetCenterOfMass() {
    centerOfMass_ = {};
    Rebuild();
}

Vec3 RigidBody::worldCenterOfMass() const {
    if (slot_->world) slot_->world->Flush();
    const Transform& t = transform();
    // Both branches give a scaled but unrotated offset, which is then turned and moved. A set
    // centre of (1, 0, 0) at scale 2 on an unturned entity at (10, 0, 0) gives (12, 0, 0).
    Vec3 com = slot_->inBullet ? slot_->com : (centerOfMass_.set ? centerOfMass_.value * t.lossyScale() : Vec3(0));
    return t.position() + t.rotation() * com;
}

// Bullet's value is read while the body is live there, as the simulation changes it; the slot
// answers at other times.
Vec3 RigidBody::velocity() const {
    if (slot_->inBullet) return detail::FromBt(slot_->rb->getLinearVelocity());
    return slot_->velocity;
}

void RigidBody::SetVelocity(const Vec3& v) {
    if (!Finite(v)) {
        Log::Warning("RigidBody of \"{}\": velocity is not a number; kept", name());
        return;
    }
    if (isKinematic_) return;
    const AxisFlags& f = freezePosition_;
    // Frozen axes are zeroed before storing: with y frozen, (1, 2, 3) becomes (1, 0, 3). The slot
    // keeps the value even when the body is not in Bullet.
    slot_->velocity = Vec3(f.x ? 0 : v.x, f.y ? 0 : v.y, f.z ? 0 : v.z);
    if (slot_->inBullet) {
        slot_->rb->setLinearVelocity(detail::ToBt(slot_->velocity));
        // Setting a velocity does not wake a Bullet body by itself, so a sleeping one would stay
        // put without this.
        slot_->rb->activate(true);
    }
}

Vec3 RigidBody::angularVelocity() const {
    if (slot_->inBullet) return detail::FromBt(slot_->rb->getAngularVelocity());
    return slot_->angularVelocity;
}

void RigidBody::SetAngularVelocity(const Vec3& w) {
    if (!Finite(w)) {
        Log::Warning("RigidBody of \"{}\": angular velocity is not a number; kept", name());
        return;
    }
    if (isKinematic_) return;
    const AxisFlags& f = freezeRotation_;
    // The same masking as for linear velocity, per world axis of spin.
    slot_->angularVelocity = Vec3(f.x ? 0 : w.x, f.y ? 0 : w.y, f.z ? 0 : w.z);
    if (slot_->inBullet) {
        slot_->rb->setAngularVelocity(detail::ToBt(slot_->angularVelocity));
        slot_->rb->activate(true);
    }
}

// Adds the part due to spin to the linear velocity. With velocity (2, 0, 0), spin (0, 0, 1) and a
// point 1 along x from the centre, the result is (2, 1, 0).
Vec3 RigidBody::PointVelocity(const Vec3& worldPoint) const {
    return velocity() + glm::cross(angularVelocity(), worldPoint - worldCenterOfMass());
}

Vec3 RigidBody::position() const { return transform().position(); }
void RigidBody::SetPosition(const Vec3& p) {
    if (Finite(p)) transform().SetPosition(p);
    else Log::Warning("RigidBody of \"{}\": position is not a number; kept", name());
}
Quat RigidBody::rotation() const { return transform().rotation(); }
void RigidBody::SetRotation(const Quat& q) { transform().SetRotation(q); }

// Records the target without touching the transform, so a later call before it is used replaces
// it. Position and rotation have separate flags and can be requested independently.
void RigidBody::MovePosition(const Vec3& p) {
    if (!Finite(p)) {
        Log::Warning("RigidBody of \"{}\": position is not a number; kept", name());
        return;
    }
    slot_->hasMovePosition = true;
    slot_->movePosition = p;
}

void RigidBody::MoveRotation(const Quat& q) {
    slot_->hasMoveRotation = true;
    slot_->moveRotation = q;
}

// Sums are kept per kind because each kind treats mass and time differently when applied. The kind
// is the array index, hence the range check.
void RigidBody::Accumulate(const Vec3& linear, const Vec3& angular, ForceKind kind) {
    int k = static_cast<int>(kind);
    if (k < 0 || k > 3) {
        Log::Warning("RigidBody of \"{}\": unknown force kind {}; force dropped", name(), k);
        return;
    }
    // Both vectors are checked before either is added, so a force with a bad torque is dropped
    // whole and the running sums stay finite.
    if (!Finite(linear) || !Finite(angular)) {
        Log::Warning("RigidBody of \"{}\": force is not a number; dropped", name());
        return;
    }
    if (isKinematic_) return;
    slot_->linear[k] += linear;
    slot_->angular[k] += angular;
    slot_->forcesPending = true;
}

void RigidBody::ApplyForce(const Vec3& force, ForceKind kind) { Accumulate(force, Vec3(0), kind); }
void RigidBody::ApplyTorque(const Vec3& torque, ForceKind kind) { Accumulate(Vec3(0), torque, kind); }
void RigidBody::ApplyForceAt(const Vec3& force, const Vec3& worldPoint, ForceKind kind) {
    // The lever arm runs from the centre of mass to the point: 1 along x with a force of (0, 5, 0)
    // gives a torque of (0, 0, 5). A force through the centre gives none.
    Accumulate(force, glm::cross(worldPoint - worldCenterOfMass(), force), kind);
}

// Velocities are cleared so that the body does not resume its old motion when woken. Kinematic
// bodies and those not in Bullet are left alone.
void RigidBody::Sleep() {
    if (!slot_->inBullet || isKinematic_) return;
    btRigidBody& rb = *slot_->rb;
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    rb.setActivationState(ISLAND_SLEEPING);
}

void RigidBody::WakeUp() {
    if (slot_->inBullet) slot_->rb->activate(true);
}

bool RigidBody::IsSleeping() const {
    return slot_->inBullet && !isKinematic_ && slot_->rb->getActivationState() == ISLAND_SLEEPING;
}

// The strings are the keys in scene data, so renaming one stops existing scenes from loading that
// field. A new field also needs a codec for its type and, if its range is limited, a check in
// OnCreate.
void RigidBody::RegisterFields(TypeBuilder<RigidBody>& r) {
    r.Field("mass", &RigidBody::mass_);
    r.Field("drag", &RigidBody::drag_);
    r.Field("angularDrag", &RigidBody::angularDrag_);
    r.Field("useGravity", &RigidBody::useGravity_);
    r.Field("isKinematic", &RigidBody::isKinematic_);
    r.Field("freezePosition", &RigidBody::freezePosition_);
    r.Field("freezeRotation", &RigidBody::freezeRotation_);
    r.Field("collisionDetection", &RigidBody::collisionDetection_);
    r.Field("maxAngularVelocity", &RigidBody::maxAngularVelocity_);
    r.Field("centerOfMass", &RigidBody::centerOfMass_);
    r.Op("WakeUp", &RigidBody::WakeUp);
    r.Op("Sleep", &RigidBody::Sleep);
}

BH_REGISTER_COMPONENT(RigidBody, "RigidBody") { RigidBody::RegisterFields(r); }

}  // namespace bh
