// Readable gtest output for glm values and colours in the math tests.
#pragma once

#include "platform/math/color.h"
#include "platform/math/vector.h"

#include <ostream>

namespace glm {
inline void PrintTo(const vec2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
inline void PrintTo(const vec3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
inline void PrintTo(const vec4& v, std::ostream* os) {
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
}
inline void PrintTo(const quat& q, std::ostream* os) {
    *os << "quat(x " << q.x << ", y " << q.y << ", z " << q.z << ", w " << q.w << ")";
}
}  // namespace glm

namespace bh {
inline void PrintTo(const Color& c, std::ostream* os) {
    *os << "Color(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
}  // namespace bh
