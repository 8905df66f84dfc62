/*
 * Loads and checks the settings of a ray-cast wheel and turns them, once per step, into forces on
 * its chassis. Setters pass most numbers through NonNegative, while loaded fields go straight into
 * the members and are looked at in OnCreate. OnEnabled and OnDisabled add the wheel to the physics
 * world and take it off again. Simulate casts the ray, updates suspension and spin, and leaves the
 * results in the last-step members, which GetGroundHit, GetWorldPose and the inline getters then
 * report without casting again.
 */
#include "platform/physics/wheel_collider.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>

namespace bh {

// "suspensionSpring": {"spring": .., "damper": .., "targetPosition": ..}; missing keys keep
// their defaults.
template <>
struct FieldCodec<SuspensionSpring> {
    // Works on a copy and assigns it at the end, so a value that is not an object leaves `out`
    // untouched. An unknown key or unreadable number costs just that key; the others still apply.
    static bool Read(const Json& j, SuspensionSpring& out, FieldLoadContext& ctx) {
        if (!j.is_object()) {
            ctx.Warn("expected {\"spring\", \"damper\", \"targetPosition\"}");
            return false;
        }
        SuspensionSpring s = out;
        for (auto it = j.begin(); it != j.end(); ++it) {
            float* f = it.key() == "spring" ? &s.spring
                       : it.key() == "damper" ? &s.damper
                       : it.key() == "targetPosition" ? &s.targetPosition
                                                      : nullptr;
            if (!f) {
                ctx.Warn("unknown key \"" + it.key() + "\"");
                continue;
            }
            double v;
            if (detail::ReadFloat(it.value(), v, ctx)) *f = static_cast<float>(v);
        }
        out = s;
        return true;
    }
    static Json Write(const SuspensionSpring& v) {
        return Json{{"spring", v.spring}, {"damper", v.damper}, {"targetPosition", v.targetPosition}};
    }
    static void Copy(const SuspensionSpring& s, SuspensionSpring& d, const CloneMap&) { d = s; }
};

namespace {

constexpr float kPi = 3.14159265358979f;

// Setters mostly pass the current value as the fallback, so bad input changes nothing:
// SetRadius(-1) on a radius of 0.5 warns and keeps 0.5. The isfinite test also turns away NaN and
// infinity. The fallback itself is returned unchecked.
float NonNegative(float v, float fallback, const WheelCollider& w, const char* what) {
    if (std::isfinite(v) && v >= 0) return v;
    Log::Warning("WheelCollider of \"{}\": {} {} is not a number of 0 or more; {} used", w.name(), what, v, fallback);
    return fallback;
}

}  // namespace

WheelCollider::WheelCollider() = default;

WheelCollider::~WheelCollider() {
    if (physics_) physics_->RemoveWheel(*this);
}

void WheelCollider::SetRadius(float r) { radius_ = NonNegative(r, radius_, *this, "radius"); }
void WheelCollider::SetSuspensionDistance(float d) {
    suspensionDistance_ = NonNegative(d, suspensionDistance_, *this, "suspension distance");
}
// Each part is checked separately, so a bad damper does not discard a good spring. A target above
// 1 is clamped without a warning: 1.4 becomes 1.
void WheelCollider::SetSuspensionSpring(const SuspensionSpring& s) {
    spring_.spring = NonNegative(s.spring, spring_.spring, *this, "spring");
    spring_.damper = NonNegative(s.damper, spring_.damper, *this, "damper");
    spring_.targetPosition = std::clamp(NonNegative(s.targetPosition, spring_.targetPosition, *this, "target"), 0.0f, 1.0f);
}
// Zero passes NonNegative, so it is raised to a tiny positive mass afterwards.
void WheelCollider::SetMass(float m) {
    mass_ = NonNegative(m, mass_, *this, "mass");
    if (mass_ <= 0) mass_ = 1e-4f;
}
void WheelCollider::SetDampingRate(float r) { dampingRate_ = NonNegative(r, dampingRate_, *this, "damping rate"); }
void WheelCollider::SetForwardFriction(float s) { forwardFriction_ = NonNegative(s, forwardFriction_, *this, "friction"); }
void WheelCollider::SetSidewaysFriction(float s) {
    sidewaysFriction_ = NonNegative(s, sidewaysFriction_, *this, "friction");
}
// Falls back to 0 rather than to the current torque, so a bad value releases the brake.
void WheelCollider::SetBrakeTorque(float t) { brakeTorque_ = NonNegative(t, 0, *this, "brake torque"); }
void WheelCollider::SetRollingResistance(float share) {
    rollingResistance_ = NonNegative(share, rollingResistance_, *this, "rolling resistance");
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    hit = grounded_ ? hit_ : WheelHit{};
    return grounded_;
}

void WheelCollider::GetWorldPose(Vec3& position, Quat& rotation) const {
    const Transform& t = transform();
    Quat r = t.rotation();
    // Before the first step extension_ is negative, and the wheel is shown hanging at full travel.
    // The offset is in world units along the rotated up axis, as in Simulate.
    float extension = extension_ < 0 ? suspensionDistance_ : extension_;
    position = t.TransformPoint(center_) - (r * Vec3(0, 1, 0)) * extension;
    // Read from right to left: spin about the axle, then steering about the up axis, then the
    // entity's own rotation. Another order would tilt the axle as the wheel spins.
    rotation = r * glm::angleAxis(glm::radians(steerAngle_), Vec3(0, 1, 0)) *
               glm::angleAxis(glm::radians(spinDegrees_), Vec3(1, 0, 0));
}

RigidBody* WheelCollider::attachedBody() const {
    for (const Entity* e = &entity(); e; e = e->parentEntity())
        if (auto* b = e->GetComponent<RigidBody>()) return b;
    return nullptr;
}

void WheelCollider::OnCreate() {
    // Loading has already overwritten the member, so the default is repeated here as the fallback.
    // Keep it equal to the initialiser in the header.
    radius_ = NonNegative(radius_, 0.5f, *this, "radius");
    suspensionDistance_ = NonNegative(suspensionDistance_, 0.3f, *this, "suspension distance");
    SetSuspensionSpring(spring_);
    if (!(mass_ > 0)) SetMass(mass_);
    brakeTorque_ = NonNegative(brakeTorque_, 0, *this, "brake torque");
    rollingResistance_ = NonNegative(rollingResistance_, 0.015f, *this, "rolling resistance");
}

void WheelCollider::OnEnabled() { world().Service<PhysicsWorld>().AddWheel(*this); }

void WheelCollider::OnDisabled() {
    if (physics_) physics_->RemoveWheel(*this);
    // Makes isGrounded and GetGroundHit report a wheel in the air while it is off. The extension
    // and spin stay, so the pose does not jump.
    grounded_ = false;
}

// Needs dt above 0, since speeds and force limits are divided by it. The chassis is taken from
// body_, which must be up to date before the call.
void WheelCollider::Simulate(PhysicsWorld& physics, float dt, int wheelsOnBody) {
    const Transform& t = transform();
    Quat rot = t.rotation();
    Vec3 up = rot * Vec3(0, 1, 0);
    Vec3 origin = t.TransformPoint(center_);
    RigidBody* body = body_.Get();
    // A radius of 0 is a valid setting, but the torques and the rolling speed below are divided by
    // r.
    float r = std::max(radius_, 1e-4f);
    float travel = suspensionDistance_;
    RayHit ray;
    grounded_ = physics.RayQuery(origin, -up, travel + r, physics.CollisionMask(entity().layer()),
                                 TriggerPolicy::Ignore, body, &ray, nullptr);
    // Inertia of a solid disc: mass 20 and radius 0.5 give 2.5. The floor keeps the divisions
    // below finite for tiny wheels.
    float inertia = std::max(0.5f * mass_ * r * r, 1e-4f);
    if (!grounded_) {
        // A free wheel: the motor spins it up, brake and bearing damping slow it down.
        angularSpeed_ += motorTorque_ / inertia * dt;
        float slow = (brakeTorque_ + dampingRate_ * std::abs(angularSpeed_)) / inertia * dt;
        // Stops at 0 from either side, so a strong brake cannot make the wheel spin the other way.
        angularSpeed_ = angularSpeed_ > 0 ? std::max(0.0f, angularSpeed_ - slow) : std::min(0.0f, angularSpeed_ + slow);
        extension_ = travel;
        compression_ = 0;
        hit_ = WheelHit{};
    } else {
        // With travel 0.3, radius 0.5 and a hit at 0.7, the extension is 0.2 and the compression
        // 0.1. A hit nearer than the radius would give a negative extension, hence the clamp.
        float extension = std::clamp(ray.distance - r, 0.0f, travel);
        float compression = travel - extension;
        // Must be read before the two members are overwritten below. The first step has no earlier
        // compression to compare with, so the damper adds nothing then.
        float compressionSpeed = extension_ < 0 ? 0.0f : (compression - compression_) / dt;
        extension_ = extension;
        compression_ = compression;
        Quat steer = glm::angleAxis(glm::radians(steerAngle_), Vec3(0, 1, 0));
        Vec3 n = ray.normal;
        Vec3 rolling = rot * steer * Vec3(0, 0, 1);
        // Drops the part along the ground normal so that drive and brake act in the plane of the
        // ground; on a slope the rest is shorter than 1 and is scaled back.
        Vec3 forward = rolling - n * glm::dot(rolling, n);
        float fl = glm::length(forward);
        forward = fl > 1e-5f ? forward / fl : rolling;
        Vec3 side = glm::normalize(glm::cross(n, forward));
        WheelHit h;
        h.point = ray.point;
        h.normal = n;
        h.forwardDir = forward;
        h.sidewaysDir = side;
        h.collider = ray.collider;
        if (body && !body->isKinematic()) {
            // A chassis of mass 1200 on four wheels gives 300 each. At gravity 9.81 the load below
            // is then 2943 at the target, and 0.05 of further compression adds 1750 with a spring
            // of 35000.
            float sprung = body->mass() / static_cast<float>(std::max(1, wheelsOnBody));
            // The spring carries the wheel's share of the weight at its target position.
            float load = sprung * glm::length(physics.gravity()) +
                         spring_.spring * (compression - spring_.targetPosition * travel) +
                         spring_.damper * compressionSpeed;
            // Past full compression the clamped extension no longer grows the spring force, so the
            // overlap gets a spring four times as stiff.
            float bottomedOut = r - ray.distance;
            if (bottomedOut > 0) load += 4 * spring_.spring * bottomedOut;
            // The suspension may push the chassis up but not pull it to the ground on rebound.
            load = std::max(0.0f, load);
            Vec3 v = body->PointVelocity(ray.point);
            float vLong = glm::dot(v, forward);
            float vLat = glm::dot(v, side);
            // Brake and rolling resistance only ever stop the wheel, never turn it back.
            float brake = std::min(brakeTorque_ / r + rollingResistance_ * load, std::abs(vLong) * sprung / dt);
            // The brake opposes the direction of travel. Its cap is the force that stops the
            // wheel's share in one step: 300 at speed 0.1 and dt 0.02 gives 1500. At rest the cap
            // is 0, so the sign chosen there has no effect.
            float longForce = (motorTorque_ / r - (vLong > 0 ? brake : -brake)) * forwardFriction_;
            // Half the sideways slip per step: full cancellation rocks the body on its
            // roll axis, since the contact sits below the centre of mass.
            float latForce = -0.5f * vLat * sprung / dt * std::min(1.0f, sidewaysFriction_);
            float grip = load * std::max(forwardFriction_, sidewaysFriction_);
            float total = std::sqrt(longForce * longForce + latForce * latForce);
            // Both parts shrink by one ratio, which keeps the direction of the force: 4000 along
            // and 3000 across with a grip of 3000 become 2400 and 1800.
            if (total > grip && total > 0) {
                longForce *= grip / total;
                latForce *= grip / total;
            }
            body->ApplyForceAt(up * load + forward * longForce + side * latForce, ray.point, ForceKind::Force);
            // On the ground the wheel rolls exactly with the chassis, so the motor acts through
            // the force above and the forward slip is 0.
            angularSpeed_ = vLong / r;
            h.force = load;
            h.sidewaysSlip = vLat;
            h.forwardSlip = 0;
        } else {
            angularSpeed_ = 0;
        }
        hit_ = h;
    }
    rpm_ = angularSpeed_ * 60.0f / (2 * kPi);
    spinDegrees_ = std::fmod(spinDegrees_ + glm::degrees(angularSpeed_) * dt, 360.0f);
    // fmod keeps the sign of its input, so a wheel rolling backwards at -10 degrees is stored as
    // 350.
    if (spinDegrees_ < 0) spinDegrees_ += 360.0f;
}

// A static member because the registration block below has no access to the private fields.
void WheelCollider::RegisterFields(TypeBuilder<WheelCollider>& r) {
    r.Field("center", &WheelCollider::center_);
    r.Field("radius", &WheelCollider::radius_);
    r.Field("suspensionDistance", &WheelCollider::suspensionDistance_);
    r.Field("suspensionSpring", &WheelCollider::spring_);
    r.Field("mass", &WheelCollider::mass_);
    r.Field("dampingRate", &WheelCollider::dampingRate_);
    r.Field("forwardFriction", &WheelCollider::forwardFriction_);
    r.Field("sidewaysFriction", &WheelCollider::sidewaysFriction_);
    r.Field("motorTorque", &WheelCollider::motorTorque_);
    r.Field("brakeTorque", &WheelCollider::brakeTorque_);
    r.Field("steerAngle", &WheelCollider::steerAngle_);
    r.Field("rollingResistance", &WheelCollider::rollingResistance_);
}

BH_REGISTER_COMPONENT(WheelCollider, "WheelCollider") { WheelCollider::RegisterFields(r); }

}  // namespace bh
