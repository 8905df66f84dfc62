// JSON forms of the math types, as scene, template and configuration files write them:
//   Vec2/3/4  [x, y(, z(, w))], or {"x":.., "y":.., ...}; a single number n means (n, n, ...)
//   Quat      [x, y, z] or {"x","y","z"}: Euler degrees (Z, then X, then Y);
//             [x, y, z, w] or {"x","y","z","w"}: a raw quaternion, normalised on reading
//   Color     [r, g, b] or [r, g, b, a] (alpha 1 when left out), {"r","g","b"(,"a")},
//             or hex text "#RRGGBB" / "#RRGGBBAA"
//   Curve     an array of keys, each [t, v], [t, v, in, out], or
//             {"time":.., "value":.., "inTangent":.., "outTangent":..} (slopes default 0)
// In the object forms a missing member keeps the output's current value (so a field's
// default survives) and an unknown member is an error. Readers accept only finite numbers
// that fit a float; on failure they return false with a short problem text and leave the
// output untouched, so the caller can log it with the file and key it knows.
// Writers emit the array forms with each float's shortest text (0.1f is written 0.1); a
// rotation is written as Euler degrees, which reads back as the same rotation.
#pragma once

#include "platform/math/color.h"
#include "platform/math/curve.h"
#include "platform/math/vector.h"

#include <nlohmann/json.hpp>

#include <string>

namespace bh {

bool Vec2FromJson(const nlohmann::json& j, Vec2& out, std::string& error);
bool Vec3FromJson(const nlohmann::json& j, Vec3& out, std::string& error);
bool Vec4FromJson(const nlohmann::json& j, Vec4& out, std::string& error);
bool QuatFromJson(const nlohmann::json& j, Quat& out, std::string& error);
bool ColorFromJson(const nlohmann::json& j, Color& out, std::string& error);
bool CurveFromJson(const nlohmann::json& j, Curve& out, std::string& error);

nlohmann::json ToJson(const Vec2& v);
nlohmann::json ToJson(const Vec3& v);
nlohmann::json ToJson(const Vec4& v);
nlohmann::json ToJson(const Quat& q);
nlohmann::json ToJson(const Color& c);
nlohmann::json ToJson(const Curve& c);

}  // namespace bh
