/*
 * Does the arithmetic behind the scalar, vector and rotation helpers, and keeps no state of its
 * own: the velocity that SmoothDamp updates belongs to the caller, who passes it back on the next
 * step. Most direction and rotation work widens its input to double, computes there and narrows
 * the result to float, while the plain scalar and component-wise helpers stay in float. The
 * clamped interpolations limit t and hand over to their unclamped forms. Lengths are tested before
 * they divide, often as !(len > limit), so that NaN takes the fallback branch as well.
 */
#include "platform/math/vector.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace bh {
namespace {

constexpr double kPi = 3.14159265358979323846;
// A plain length, unlike the next constant, which is a squared distance: 1e-10 is the square of
// 1e-5.
constexpr double kNormalizeMin = 1e-5;
constexpr float kEqualSqr = 1e-10f;
// Squared lengths below this have no usable direction (projections, angles).
constexpr double kTinySqr = 1e-15;

using DVec3 = glm::dvec3;
using DQuat = glm::dquat;

// D widens and F narrows. The product of two floats is exact in double, so the dot and cross
// products lose little before the result is rounded once.
DVec3 D(const Vec3& v) { return DVec3(v); }
Vec3 F(const DVec3& v) { return Vec3(v); }
Quat F(const DQuat& q) { return Quat(q); }

// Converting a double outside the int range is undefined, hence the tests before the cast. NaN
// goes first because it fails both range comparisons and would otherwise reach the cast.
int SaturatingInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// Works from the floor, so negative halves need no case of their own: -2.5 has floor -3 and diff
// 0.5, -3 is odd, and the result is -2. NaN and infinities come out unchanged.
double RoundHalfEven(double v) {
    double f = std::floor(v);
    double diff = v - f;
    if (diff > 0.5) return f + 1.0;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

// q and the limit are compared as plain lengths; a NaN length fails the test too and gives the
// identity.
DQuat NormalizedOrIdentity(const DQuat& q) {
    double len = std::sqrt(glm::dot(q, q));
    if (!(len > 1e-9)) return DQuat(1.0, 0.0, 0.0, 0.0);
    return q / len;
}

// Unit vector perpendicular to the unit vector a, as close to +Y as possible, else to +X:
// a half turn about it keeps level directions level.
DVec3 PerpendicularTo(const DVec3& a) {
    // Takes away the part of +Y that lies along a. For a = (0,0,1) that leaves (0,1,0); for a =
    // (0,1,0) nothing is left to normalise, so +X is used and gives (1,0,0).
    DVec3 p = DVec3(0, 1, 0) - a * a.y;
    if (glm::dot(p, p) < 1e-6) p = DVec3(1, 0, 0) - a * a.x;
    return glm::normalize(p);
}

// A quaternion stores the cosine and sine of half the angle: 90 degrees about Y becomes about
// (0.707, 0, 0.707, 0). The axis must have unit length, or the result has not.
DQuat AxisAngleRad(const DVec3& unitAxis, double radians) {
    double h = radians * 0.5;
    double s = std::sin(h);
    return DQuat(std::cos(h), unitAxis.x * s, unitAxis.y * s, unitAxis.z * s);
}

float Wrap360(double degrees) {
    // fmod keeps the sign of its input, so negatives are lifted by 360. Narrowing can then round
    // up: -1e-9 becomes 359.999999999, which is 360 as a float and is turned into 0 to stay below
    // the upper limit.
    double r = std::fmod(degrees, 360.0);
    if (r < 0) r += 360.0;
    float f = static_cast<float>(r);
    if (f >= 360.f) f = 0.f;
    return f + 0.f;  // turns -0 into 0
}

template <class V>
V MoveTowardsT(const V& current, const V& target, float maxDelta) {
    V d = target - current;
    float sq = glm::dot(d, d);
    // Squaring hides the sign of maxDelta, so a negative one must skip the reach test to step away
    // from the target. The zero test keeps the division below from dividing by zero.
    if (sq == 0.f || (maxDelta >= 0.f && sq <= maxDelta * maxDelta)) return target;
    return current + d * (maxDelta / std::sqrt(sq));
}

template <class V>
V ClampMagnitudeT(const V& v, float maxLength) {
    // Once maxLength is at least 0, a vector that gets past the test has a positive squared
    // length, so the division is defined.
    maxLength = std::max(maxLength, 0.f);
    float sq = glm::dot(v, v);
    if (sq <= maxLength * maxLength) return v;
    return v * (maxLength / std::sqrt(sq));
}

template <class V>
V NormalizeT(const V& v) {
    // Summed in double because float squares overflow or vanish early: a component of 1e30 squares
    // to 1e60, far beyond a float.
    double sq = 0;
    for (int i = 0; i < V::length(); ++i) sq += static_cast<double>(v[i]) * v[i];
    double len = std::sqrt(sq);
    if (!(len > kNormalizeMin)) return V(0.f);
    V out;
    for (int i = 0; i < V::length(); ++i) out[i] = static_cast<float>(v[i] / len);
    return out;
}

}  // namespace

// ---- Scalars ----------------------------------------------------------------------------
float Clamp(float value, float min, float max) {
    // NaN fails both comparisons and is returned as it came. With min above max, a value below min
    // gives min, since that test runs first.
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

int Clamp(int value, int min, int max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
}

float Clamp01(float value) { return Clamp(value, 0.f, 1.f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }

float InverseLerp(float a, float b, float value) {
    // Avoids 0 / 0. A descending range works as it stands: a = 10, b = 0, value = 7.5 gives -2.5 /
    // -10 = 0.25.
    if (a == b) return 0.f;
    return Clamp01((value - a) / (b - a));
}

float MoveTowards(float current, float target, float maxDelta) {
    // A negative maxDelta can't pass this test, so the step below goes backwards: from 3 toward 5
    // with -1 gives 2.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}

float Repeat(float t, float length) {
    if (!(length > 0.f)) return 0.f;
    double l = length;
    // Floor rather than truncation makes negatives wrap upward: t = -30 with length 360 has floor
    // -1 and gives 330.
    double r = t - std::floor(t / l) * l;
    float f = static_cast<float>(r);
    // Rounding can land on length itself (t just below a multiple), which is 0 again.
    if (!(f >= 0.f) || f >= length) return 0.f;
    return f;
}

float PingPong(float t, float length) {
    if (!(length > 0.f)) return 0.f;
    // One full bounce lasts twice the length: t = 7 with length 5 stays 7 within the period of 10,
    // and 5 - |7 - 5| gives 3.
    float r = Repeat(t, length * 2.f);
    return length - std::fabs(r - length);
}

float DeltaAngle(float a, float b) {
    // From 350 to 10 the difference -340 wraps to 20; from 10 to 350 it wraps to 340 and then
    // becomes -20. Exactly 180 stays positive.
    float d = Repeat(b - a, 360.f);
    if (d > 180.f) d -= 360.f;
    return d;
}

float LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * Clamp01(t); }

float MoveTowardsAngle(float current, float target, float maxDelta) {
    float delta = DeltaAngle(current, target);
    // Within reach the target comes back as the caller wrote it. Otherwise the result continues
    // from current and may leave [0, 360): from 350 toward 10 by at most 15 gives 365.
    if (-maxDelta < delta && delta < maxDelta) return target;
    return MoveTowards(current, current + delta, maxDelta);
}

bool Approximately(float a, float b) {
    // The comparison is strict, so without the small floor two zeros would have tolerance 0 and
    // count as different.
    float tolerance = std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)),
                               std::numeric_limits<float>::denorm_min() * 8.f);
    return std::fabs(b - a) < tolerance;
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime) {
    if (!(deltaTime > 0.f)) return current;
    smoothTime = std::max(1e-4f, smoothTime);
    maxSpeed = std::max(0.f, maxSpeed);
    // Critically damped spring, integrated with a rational approximation of exp(-omega dt).
    float omega = 2.f / smoothTime;
    float x = omega * deltaTime;
    float decay = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    float originalTarget = target;
    // Pulling the target in to this distance is what limits the speed: a gap larger than maxSpeed
    // * smoothTime is treated as exactly that large.
    float maxChange = maxSpeed * smoothTime;
    float change = Clamp(current - target, -maxChange, maxChange);
    target = current - change;
    // Uses the old velocity, so it must be computed before the next line overwrites it.
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float output = target + (change + temp) * decay;
    // True when the output has reached or gone past the real target, seen from current: going from
    // 0 to 10, an output of 10.2 makes both sides true. The velocity is cleared so the next step
    // doesn't carry on beyond it.
    if ((originalTarget - current > 0.f) == (output > originalTarget)) {
        output = originalTarget;
        velocity = 0.f;
    }
    return output;
}

float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                      float deltaTime) {
    // Aims at the copy of target nearest to current, so the result isn't wrapped: 350 toward 10
    // runs to 370.
    return SmoothDamp(current, current + DeltaAngle(current, target), velocity, smoothTime, maxSpeed, deltaTime);
}

float Round(float value) { return static_cast<float>(RoundHalfEven(value)); }
int RoundToInt(float value) { return SaturatingInt(RoundHalfEven(value)); }
int FloorToInt(float value) { return SaturatingInt(std::floor(static_cast<double>(value))); }
int CeilToInt(float value) { return SaturatingInt(std::ceil(static_cast<double>(value))); }
float Sign(float value) { return value >= 0.f ? 1.f : -1.f; }

// ---- Vectors ----------------------------------------------------------------------------
Vec3 Normalize(const Vec3& v) { return NormalizeT(v); }
Vec2 Normalize(const Vec2& v) { return NormalizeT(v); }
float Magnitude(const Vec3& v) { return std::sqrt(glm::dot(v, v)); }
float Magnitude(const Vec2& v) { return std::sqrt(glm::dot(v, v)); }
float SqrMagnitude(const Vec3& v) { return glm::dot(v, v); }
float SqrMagnitude(const Vec2& v) { return glm::dot(v, v); }
float Distance(const Vec3& a, const Vec3& b) { return Magnitude(a - b); }
float Distance(const Vec2& a, const Vec2& b) { return Magnitude(a - b); }
float Dot(const Vec3& a, const Vec3& b) { return glm::dot(a, b); }
float Dot(const Vec2& a, const Vec2& b) { return glm::dot(a, b); }
Vec3 Cross(const Vec3& a, const Vec3& b) { return glm::cross(a, b); }
bool Equal(const Vec3& a, const Vec3& b) { return SqrMagnitude(a - b) < kEqualSqr; }
bool Equal(const Vec2& a, const Vec2& b) { return SqrMagnitude(a - b) < kEqualSqr; }
Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }
Vec2 Lerp(const Vec2& a, const Vec2& b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }
Vec4 Lerp(const Vec4& a, const Vec4& b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }
Vec3 LerpUnclamped(const Vec3& a, const Vec3& b, float t) { return a + (b - a) * t; }
Vec2 LerpUnclamped(const Vec2& a, const Vec2& b, float t) { return a + (b - a) * t; }
Vec4 LerpUnclamped(const Vec4& a, const Vec4& b, float t) { return a + (b - a) * t; }
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta) {
    return MoveTowardsT(current, target, maxDelta);
}
Vec2 MoveTowards(const Vec2& current, const Vec2& target, float maxDelta) {
    return MoveTowardsT(current, target, maxDelta);
}
Vec3 ClampMagnitude(const Vec3& v, float maxLength) { return ClampMagnitudeT(v, maxLength); }
Vec2 ClampMagnitude(const Vec2& v, float maxLength) { return ClampMagnitudeT(v, maxLength); }

Vec3 Project(const Vec3& v, const Vec3& onNormal) {
    DVec3 n = D(onNormal);
    double sq = glm::dot(n, n);
    // The direction need not be unit length, because the division by sq cancels it: (3,4,0) on
    // (2,0,0) is n * 6/4 = (3,0,0).
    if (sq < kTinySqr) return Vec3(0.f);
    return F(n * (glm::dot(D(v), n) / sq));
}

// With a nearly zero normal Project gives zero, and v comes back unchanged.
Vec3 ProjectOnPlane(const Vec3& v, const Vec3& planeNormal) { return v - Project(v, planeNormal); }

Vec3 Reflect(const Vec3& direction, const Vec3& planeNormal) {
    return direction - 2.f * glm::dot(direction, planeNormal) * planeNormal;
}

float Angle(const Vec3& from, const Vec3& to) {
    DVec3 a = D(from), b = D(to);
    double denom = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
    if (denom < kTinySqr) return 0.f;
    // Rounding can push the cosine of parallel vectors just past 1, where acos gives NaN.
    double c = std::clamp(glm::dot(a, b) / denom, -1.0, 1.0);
    return static_cast<float>(std::acos(c) * 180.0 / kPi);
}

float SignedAngle(const Vec3& from, const Vec3& to, const Vec3& axis) {
    // Forward (0,0,1) to right (1,0,0) about up has the cross product (0,1,0), hence +90. Exactly
    // opposite vectors have a zero cross product, and Sign(0) makes that +180.
    return Angle(from, to) * Sign(Dot(axis, Cross(from, to)));
}

Vec3 Scale(const Vec3& a, const Vec3& b) { return a * b; }
Vec2 Scale(const Vec2& a, const Vec2& b) { return a * b; }
Vec3 Min(const Vec3& a, const Vec3& b) { return glm::min(a, b); }
Vec3 Max(const Vec3& a, const Vec3& b) { return glm::max(a, b); }
Vec2 Min(const Vec2& a, const Vec2& b) { return glm::min(a, b); }
Vec2 Max(const Vec2& a, const Vec2& b) { return glm::max(a, b); }

Vec3 RotateTowards(const Vec3& current, const Vec3& target, float maxRadiansDelta, float maxMagnitudeDelta) {
    DVec3 c = D(current), t = D(target);
    double lc = glm::length(c), lt = glm::length(t);
    if (lc <= kNormalizeMin || lt <= kNormalizeMin) return MoveTowards(current, target, maxMagnitudeDelta);
    DVec3 dc = c / lc, dt = t / lt;
    // Length and direction step independently. The floor of 0 matters for a negative
    // maxMagnitudeDelta, which would otherwise shrink the length past zero and flip the vector.
    double len = std::max(0.f, MoveTowards(static_cast<float>(lc), static_cast<float>(lt), maxMagnitudeDelta));
    double angle = std::acos(std::clamp(glm::dot(dc, dt), -1.0, 1.0));
    if (angle <= maxRadiansDelta) return F(dt * len);
    DVec3 axis = glm::cross(dc, dt);
    // Parallel or opposite directions have no usable cross product, so a perpendicular axis is
    // chosen instead.
    axis = glm::dot(axis, axis) < 1e-18 ? PerpendicularTo(dc) : glm::normalize(axis);
    return F((AxisAngleRad(axis, maxRadiansDelta) * dc) * len);
}

Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime, float maxSpeed,
                float deltaTime) {
    if (!(deltaTime > 0.f)) return current;
    smoothTime = std::max(1e-4f, smoothTime);
    maxSpeed = std::max(0.f, maxSpeed);
    float omega = 2.f / smoothTime;
    float x = omega * deltaTime;
    float decay = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
    // The gap is clamped as a whole vector, which limits the speed along the path; clamping each
    // axis would let diagonals run faster.
    Vec3 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
    Vec3 limitedTarget = current - change;
    Vec3 temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    Vec3 output = limitedTarget + (change + temp) * decay;
    // Positive when the output lies beyond the target in the direction of travel. Standing exactly
    // on the target gives 0 and leaves the spring's result alone.
    if (glm::dot(target - current, output - target) > 0.f) {
        output = target;
        velocity = Vec3(0.f);
    }
    return output;
}

Vec3 SlerpUnclamped(const Vec3& a, const Vec3& b, float t) {
    DVec3 da = D(a), db = D(b);
    double la = glm::length(da), lb = glm::length(db);
    if (la <= kNormalizeMin || lb <= kNormalizeMin) return LerpUnclamped(a, b, t);
    da /= la;
    db /= lb;
    double len = la + (lb - la) * t;
    double angle = std::acos(std::clamp(glm::dot(da, db), -1.0, 1.0));
    // With nearly equal directions there is no axis to turn about, and the direction hardly
    // changes; the interpolated length still applies.
    if (angle < 1e-9) return F(da * len);
    DVec3 axis = glm::cross(da, db);
    axis = glm::dot(axis, axis) < 1e-18 ? PerpendicularTo(da) : glm::normalize(axis);
    return F((AxisAngleRad(axis, angle * t) * da) * len);
}

Vec3 Slerp(const Vec3& a, const Vec3& b, float t) { return SlerpUnclamped(a, b, Clamp01(t)); }

// ---- Rotations --------------------------------------------------------------------------
Quat Euler(float x, float y, float z) {
    constexpr double k = kPi / 180.0;
    DQuat qx = AxisAngleRad(DVec3(1, 0, 0), x * k);
    DQuat qy = AxisAngleRad(DVec3(0, 1, 0), y * k);
    DQuat qz = AxisAngleRad(DVec3(0, 0, 1), z * k);
    // The rightmost factor acts first on a vector, so this product turns about Z, then X, then Y.
    return F(qy * qx * qz);
}

Quat Euler(const Vec3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }

Vec3 ToEuler(const Quat& q) {
    DQuat d = NormalizedOrIdentity(DQuat(q));
    double x = d.x, y = d.y, z = d.z, w = d.w;
    // Entries of the rotation matrix Ry(b) * Rx(a) * Rz(c) (row, column):
    //   m12 = -sin a, m02 = sin b cos a, m22 = cos b cos a, m10 = cos a sin c, m11 = cos a cos c.
    double m12 = 2 * (y * z - w * x);
    double m02 = 2 * (x * z + w * y);
    double m22 = 1 - 2 * (x * x + y * y);
    double m10 = 2 * (x * y + w * z);
    double m11 = 1 - 2 * (x * x + z * z);
    // Never negative, so the pitch lands in [-90, 90], and yaw and roll take up the rest of the
    // turn.
    double cosA = std::hypot(m10, m11);
    double a = std::atan2(-m12, cosA);
    double b, c;
    if (cosA > 1e-4) {
        b = std::atan2(m02, m22);
        c = std::atan2(m10, m11);
    } else {
        // Gimbal lock: with c = 0, m00 = cos b and m20 = -sin b.
        double m00 = 1 - 2 * (y * y + z * z);
        double m20 = 2 * (x * z - w * y);
        // Euler(90, 30, 10) comes back as about (90, 20, 0): at that pitch the two other turns
        // share one axis and only their difference can be recovered.
        b = std::atan2(-m20, m00);
        c = 0;
    }
    constexpr double k = 180.0 / kPi;
    return Vec3(Wrap360(a * k), Wrap360(b * k), Wrap360(c * k));
}

Quat AngleAxis(float degrees, const Vec3& axis) {
    DVec3 a = D(axis);
    double len = glm::length(a);
    if (!(len > kNormalizeMin)) return QuatIdentity();
    return F(AxisAngleRad(a / len, degrees * kPi / 180.0));
}

void ToAngleAxis(const Quat& q, float& degrees, Vec3& axis) {
    DQuat d = NormalizedOrIdentity(DQuat(q));
    // q and -q are the same rotation; choosing w >= 0 keeps the angle at or below 180. With w =
    // 0.5 the half angle is 60 degrees and the result 120.
    if (d.w < 0) d = -d;
    double s = std::sqrt(std::max(0.0, 1.0 - d.w * d.w));
    if (s < 1e-9) {
        degrees = 0.f;
        axis = Vec3Right();
        return;
    }
    degrees = static_cast<float>(2.0 * std::acos(std::min(1.0, d.w)) * 180.0 / kPi);
    axis = F(DVec3(d.x, d.y, d.z) / s);
}

Quat FromToRotation(const Vec3& from, const Vec3& to) {
    DVec3 a = D(from), b = D(to);
    double la = glm::length(a), lb = glm::length(b);
    if (!(la > kNormalizeMin) || !(lb > kNormalizeMin)) return QuatIdentity();
    a /= la;
    b /= lb;
    double d = glm::dot(a, b);
    DVec3 c = glm::cross(a, b);
    // For opposite vectors 1 + d and the cross product both shrink to nothing, so the half-way
    // formula below has no axis. A quaternion with w = 0 is a half turn about the chosen one.
    if (d < 0 && glm::dot(c, c) < 1e-14) {
        DVec3 axis = PerpendicularTo(a);
        return F(DQuat(0.0, axis.x, axis.y, axis.z));
    }
    // The half-way quaternion: (1 + cos t, sin t * axis), normalised.
    return F(NormalizedOrIdentity(DQuat(1.0 + d, c.x, c.y, c.z)));
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
    DVec3 f = D(forward);
    double lf = glm::length(f);
    if (!(lf > kNormalizeMin)) return QuatIdentity();
    f /= lf;
    DVec3 u = D(up);
    double lu = glm::length(u);
    // Up cross forward gives right in these conventions: (0,1,0) x (0,0,1) = (1,0,0). A zero or
    // parallel up leaves no length here and takes the fallback.
    DVec3 r = lu > kNormalizeMin ? glm::cross(u / lu, f) : DVec3(0.0);
    double lr = glm::length(r);
    if (lr < 1e-6) return FromToRotation(Vec3Forward(), F(f));
    r /= lr;
    // The given up may lean toward forward; recomputing it makes the three columns perpendicular,
    // which quat_cast needs.
    DVec3 trueUp = glm::cross(f, r);
    glm::dmat3 basis(r, trueUp, f);  // columns: where +X, +Y and +Z go
    return F(NormalizedOrIdentity(glm::quat_cast(basis)));
}

Quat Inverse(const Quat& q) {
    float sq = glm::dot(q, q);
    if (!(sq > 1e-20f)) return QuatIdentity();
    // Dividing by the squared length makes q * Inverse(q) the identity even when q isn't unit
    // length.
    return glm::conjugate(q) / sq;
}

Quat SlerpUnclamped(const Quat& a, const Quat& b, float t) {
    DQuat qa = NormalizedOrIdentity(DQuat(a)), qb = NormalizedOrIdentity(DQuat(b));
    double c = glm::dot(qa, qb);
    // The negated quaternion is the same rotation but lies on the nearer side, so the path taken
    // is the short one.
    if (c < 0) {
        qb = -qb;
        c = -c;
    }
    // For nearly equal rotations sin(theta) goes to zero and the weights below would divide by it;
    // a straight blend is as good at this distance.
    if (c > 1.0 - 1e-9) return F(NormalizedOrIdentity(qa * (1.0 - t) + qb * static_cast<double>(t)));
    double theta = std::acos(std::min(c, 1.0));
    double s = std::sin(theta);
    double wa = std::sin((1.0 - t) * theta) / s;
    double wb = std::sin(t * theta) / s;
    return F(NormalizedOrIdentity(qa * wa + qb * wb));
}

Quat Slerp(const Quat& a, const Quat& b, float t) { return SlerpUnclamped(a, b, Clamp01(t)); }

Quat LerpUnclamped(const Quat& a, const Quat& b, float t) {
    DQuat qa(a), qb(b);
    if (glm::dot(qa, qb) < 0) qb = -qb;
    return F(NormalizedOrIdentity(qa * (1.0 - t) + qb * static_cast<double>(t)));
}

Quat Lerp(const Quat& a, const Quat& b, float t) { return LerpUnclamped(a, b, Clamp01(t)); }

float Dot(const Quat& a, const Quat& b) { return glm::dot(a, b); }

float Angle(const Quat& a, const Quat& b) {
    double d = std::fabs(glm::dot(NormalizedOrIdentity(DQuat(a)), NormalizedOrIdentity(DQuat(b))));
    // This cut-off corresponds to about 0.16 degrees, so smaller turns report 0, and Equal and
    // RotateTowards treat them as no difference.
    if (d > 1.0 - 1e-6) return 0.f;
    return static_cast<float>(2.0 * std::acos(std::min(d, 1.0)) * 180.0 / kPi);
}

bool Equal(const Quat& a, const Quat& b) { return Angle(a, b) == 0.f; }

Quat RotateTowards(const Quat& from, const Quat& to, float maxDegreesDelta) {
    float angle = Angle(from, to);
    if (angle == 0.f) return to;
    // Steps by a share of the whole turn: 30 of 90 degrees is t = 1/3. The zero test above keeps
    // this division defined.
    return SlerpUnclamped(from, to, std::min(1.f, maxDegreesDelta / angle));
}

Quat QuatNormalize(const Quat& q) { return F(NormalizedOrIdentity(DQuat(q))); }

}  // namespace bh
