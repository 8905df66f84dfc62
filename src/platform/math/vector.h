// Vectors, rotations and scalar helpers of the engine layer, on glm (single precision).
// Assumes the game's coordinate conventions: left-handed, Y up, Z forward, X right, angles
// in degrees. A positive angle about an axis turns as glm's quaternions do, so a positive
// yaw about Y turns forward (0,0,1) toward right (1,0,0) and a positive pitch about X turns
// it downward. Euler angles apply Z first, then X, then Y: Euler(x, y, z) = Ry * Rx * Rz.
// Guarantees: nothing here throws or logs. Degenerate input (zero vectors, zero lengths,
// parallel directions) gives the documented value rather than NaN, silently, since these
// run every frame for many objects and the caller knows what a zero direction means.
// Rotations are computed in double precision and returned normalised.
// Thresholds the content relies on: Normalize gives zero at length <= 1e-5, Equal means a
// squared distance below 1e-10, RoundToInt/Round send exact halves to the even neighbour.
#pragma once

// Colours travel with the vector types everywhere a component carries them.
#include "platform/math/color.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace bh {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;  // constructor order is (w, x, y, z)

inline constexpr float Deg2Rad = 0.017453292519943295f;
inline constexpr float Rad2Deg = 57.29577951308232f;

inline Vec3 Vec3Zero() { return Vec3(0.f, 0.f, 0.f); }
inline Vec3 Vec3One() { return Vec3(1.f, 1.f, 1.f); }
inline Vec3 Vec3Forward() { return Vec3(0.f, 0.f, 1.f); }
inline Vec3 Vec3Back() { return Vec3(0.f, 0.f, -1.f); }
inline Vec3 Vec3Up() { return Vec3(0.f, 1.f, 0.f); }
inline Vec3 Vec3Down() { return Vec3(0.f, -1.f, 0.f); }
inline Vec3 Vec3Right() { return Vec3(1.f, 0.f, 0.f); }
inline Vec3 Vec3Left() { return Vec3(-1.f, 0.f, 0.f); }
inline Quat QuatIdentity() { return Quat(1.f, 0.f, 0.f, 0.f); }

// ---- Scalars ----------------------------------------------------------------------------
float Clamp(float value, float min, float max);
int Clamp(int value, int min, int max);
float Clamp01(float value);
float Lerp(float a, float b, float t);  // t clamped to [0, 1]
float LerpUnclamped(float a, float b, float t);
// Where value lies between a and b, clamped to [0, 1]; 0 when a == b.
float InverseLerp(float a, float b, float value);
// Steps toward target by at most maxDelta without passing it (a negative delta moves away).
float MoveTowards(float current, float target, float maxDelta);
// t wrapped into [0, length); 0 when length <= 0.
float Repeat(float t, float length);
// t bouncing between 0 and length; 0 when length <= 0.
float PingPong(float t, float length);
// Shortest signed difference from a to b in degrees, in (-180, 180].
float DeltaAngle(float a, float b);
float LerpAngle(float a, float b, float t);
float MoveTowardsAngle(float current, float target, float maxDelta);
// |a - b| below 1e-6 of the larger magnitude; near zero, below 8 x the smallest positive
// float, i.e. practically only exact equality.
bool Approximately(float a, float b);
// Critically damped approach to target, reaching it in about smoothTime seconds, never
// faster than maxSpeed and never overshooting. velocity is the caller's state. A
// deltaTime <= 0 changes nothing; smoothTime is at least 1e-4.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime);
float SmoothDampAngle(float current, float target, float& velocity, float smoothTime, float maxSpeed,
                      float deltaTime);
// Halves go to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
float Round(float value);
// The *ToInt functions saturate at the int range; NaN gives 0.
int RoundToInt(float value);
int FloorToInt(float value);
int CeilToInt(float value);
// 1 for zero and positive values (including -0), -1 for negative ones.
float Sign(float value);

// ---- Vectors ----------------------------------------------------------------------------
// Zero when the length is 1e-5 or less.
Vec3 Normalize(const Vec3& v);
Vec2 Normalize(const Vec2& v);
float Magnitude(const Vec3& v);
float Magnitude(const Vec2& v);
float SqrMagnitude(const Vec3& v);
float SqrMagnitude(const Vec2& v);
float Distance(const Vec3& a, const Vec3& b);
float Distance(const Vec2& a, const Vec2& b);
float Dot(const Vec3& a, const Vec3& b);
float Dot(const Vec2& a, const Vec2& b);
Vec3 Cross(const Vec3& a, const Vec3& b);
// True when the squared distance is below 1e-10.
bool Equal(const Vec3& a, const Vec3& b);
bool Equal(const Vec2& a, const Vec2& b);
inline bool VecEqual(const Vec3& a, const Vec3& b) { return Equal(a, b); }
inline bool VecEqual(const Vec2& a, const Vec2& b) { return Equal(a, b); }
Vec3 Lerp(const Vec3& a, const Vec3& b, float t);  // t clamped to [0, 1]
Vec2 Lerp(const Vec2& a, const Vec2& b, float t);
Vec4 Lerp(const Vec4& a, const Vec4& b, float t);
Vec3 LerpUnclamped(const Vec3& a, const Vec3& b, float t);
Vec2 LerpUnclamped(const Vec2& a, const Vec2& b, float t);
Vec4 LerpUnclamped(const Vec4& a, const Vec4& b, float t);
// Steps toward target by at most maxDelta, landing exactly on it when within reach.
Vec3 MoveTowards(const Vec3& current, const Vec3& target, float maxDelta);
Vec2 MoveTowards(const Vec2& current, const Vec2& target, float maxDelta);
// Shortened to maxLength when longer; a negative maxLength counts as 0.
Vec3 ClampMagnitude(const Vec3& v, float maxLength);
Vec2 ClampMagnitude(const Vec2& v, float maxLength);
// Zero when onNormal is (nearly) zero.
Vec3 Project(const Vec3& v, const Vec3& onNormal);
Vec3 ProjectOnPlane(const Vec3& v, const Vec3& planeNormal);
// planeNormal is expected to be unit length.
Vec3 Reflect(const Vec3& direction, const Vec3& planeNormal);
// Unsigned angle in degrees, [0, 180]; 0 when either vector is (nearly) zero.
float Angle(const Vec3& from, const Vec3& to);
// Angle with the sign of the turn about axis: AngleAxis(SignedAngle(a, b, n), n) * a points
// along b when n is perpendicular to both.
float SignedAngle(const Vec3& from, const Vec3& to, const Vec3& axis);
Vec3 Scale(const Vec3& a, const Vec3& b);
Vec2 Scale(const Vec2& a, const Vec2& b);
Vec3 Min(const Vec3& a, const Vec3& b);
Vec3 Max(const Vec3& a, const Vec3& b);
Vec2 Min(const Vec2& a, const Vec2& b);
Vec2 Max(const Vec2& a, const Vec2& b);
// Turns current's direction toward target's by at most maxRadiansDelta and moves its length
// toward target's by at most maxMagnitudeDelta. A (nearly) zero current or target moves
// straight, as MoveTowards with maxMagnitudeDelta.
Vec3 RotateTowards(const Vec3& current, const Vec3& target, float maxRadiansDelta, float maxMagnitudeDelta);
// SmoothDamp of each coordinate together: maxSpeed caps the speed along the path, and the
// result never passes the target.
Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime, float maxSpeed,
                float deltaTime);
// Direction interpolated along the great arc, length interpolated linearly; t clamped.
Vec3 Slerp(const Vec3& a, const Vec3& b, float t);
Vec3 SlerpUnclamped(const Vec3& a, const Vec3& b, float t);

// ---- Rotations --------------------------------------------------------------------------
// Degrees, applied Z first, then X, then Y.
Quat Euler(float x, float y, float z);
Quat Euler(const Vec3& degrees);
// Each angle in [0, 360). Inverts Euler for x in (-90, 90) (angles given outside [0, 360)
// come back wrapped). Near x = +-90 (within about 0.006 degrees) Z and Y turn about the
// same axis; the whole turn is then reported in y and z is 0.
Vec3 ToEuler(const Quat& q);
// Identity when the axis is (nearly) zero; the axis need not be unit length.
Quat AngleAxis(float degrees, const Vec3& axis);
// Degrees in [0, 180] and a unit axis; (0, Vec3Right()) for the identity.
void ToAngleAxis(const Quat& q, float& degrees, Vec3& axis);
// The rotation that maps +Z onto forward and +Y as near to up as possible. A zero forward
// gives the identity. When forward is parallel to up the result is the shortest turn of +Z
// onto forward (looking straight up or down with the top toward -Z or +Z).
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0.f, 1.f, 0.f));
// The shortest rotation taking from's direction onto to's. Opposite vectors turn 180
// degrees about an axis perpendicular to from, chosen as close to +Y as possible (so a
// level direction turns about the vertical). A zero vector gives the identity.
Quat FromToRotation(const Vec3& from, const Vec3& to);
Quat Inverse(const Quat& q);
inline Vec3 Rotate(const Quat& q, const Vec3& v) { return q * v; }
// Shortest path; t clamped to [0, 1] by Slerp and Lerp.
Quat Slerp(const Quat& a, const Quat& b, float t);
Quat SlerpUnclamped(const Quat& a, const Quat& b, float t);
// Normalised linear interpolation along the shortest path.
Quat Lerp(const Quat& a, const Quat& b, float t);
Quat LerpUnclamped(const Quat& a, const Quat& b, float t);
// The angle of the turn from a to b in degrees, [0, 180]; 0 when |Dot| > 1 - 1e-6.
float Angle(const Quat& a, const Quat& b);
// Steps from toward to by at most maxDegreesDelta, landing exactly on to when within reach.
Quat RotateTowards(const Quat& from, const Quat& to, float maxDegreesDelta);
float Dot(const Quat& a, const Quat& b);
// Same rotation (q and -q included) within the Angle threshold.
bool Equal(const Quat& a, const Quat& b);
// Unit length; the identity for a (nearly) zero quaternion.
Quat QuatNormalize(const Quat& q);
inline Vec3 Forward(const Quat& q) { return q * Vec3(0.f, 0.f, 1.f); }
inline Vec3 Up(const Quat& q) { return q * Vec3(0.f, 1.f, 0.f); }
inline Vec3 Right(const Quat& q) { return q * Vec3(1.f, 0.f, 0.f); }

}  // namespace bh
