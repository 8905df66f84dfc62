// Editor-only drawing aids (outlines of aim points, trigger spheres, ...). The game calls
// them from its debug-drawing hooks; there is no editor here, so at run time every one of
// them does nothing and costs nothing.
#pragma once

#include "platform/math/vector.h"

namespace bh::Gizmos {

inline void SetColor(const Color&) {}
inline void Line(const Vec3&, const Vec3&) {}
inline void Ray(const Vec3&, const Vec3&) {}
inline void WireBox(const Vec3&, const Vec3&) {}
inline void Box(const Vec3&, const Vec3&) {}
inline void WireSphere(const Vec3&, float) {}
inline void Sphere(const Vec3&, float) {}

}  // namespace bh::Gizmos
