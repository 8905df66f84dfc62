// Exact tests on the three collider shapes (box, sphere, capsule) placed in the world:
// closest points, overlap of two shapes, rays and sphere sweeps, bounds.
//
// The physics service answers trigger overlaps and every query with these functions, not
// with the physics library's margin-rounded convex tests, so that a query or a trigger
// reports exactly what the shapes cover.
// Assumes: shape axes are unit and orthogonal; sizes are not negative; ray and sweep
// directions are unit vectors.
// Guarantees: touching counts as overlapping; a ray or sweep that starts inside (or
// overlapping) a shape does not hit it; no function allocates.
#pragma once

#include "platform/math/vector.h"

#include <cstdint>

namespace bh {

// An axis-aligned box in world space.
struct Aabb {
    Vec3 min{0, 0, 0};
    Vec3 max{0, 0, 0};

    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
    Vec3 extents() const { return (max - min) * 0.5f; }
    bool Contains(const Vec3& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
    bool Intersects(const Aabb& o) const {
        return min.x <= o.max.x && max.x >= o.min.x && min.y <= o.max.y && max.y >= o.min.y && min.z <= o.max.z &&
               max.z >= o.min.z;
    }
};

namespace geom {

enum class ShapeKind : uint8_t { Box, Sphere, Capsule };

// A shape in world space. Boxes use axis and half; spheres radius; capsules radius and
// halfSegment (half the distance between the centres of their caps), along axis[capsuleAxis].
struct WorldShape {
    ShapeKind kind = ShapeKind::Sphere;
    uint8_t capsuleAxis = 1;
    Vec3 center{0, 0, 0};
    Vec3 axis[3] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
    Vec3 half{0, 0, 0};
    float radius = 0;
    float halfSegment = 0;

    Vec3 SegmentA() const { return center - axis[capsuleAxis] * halfSegment; }
    Vec3 SegmentB() const { return center + axis[capsuleAxis] * halfSegment; }
};

struct CastResult {
    float distance = 0;
    Vec3 point{0, 0, 0};   // on the shape's surface
    Vec3 normal{0, 0, 0};  // the surface normal there
};

// The point itself when it is inside.
Vec3 ClosestPoint(const WorldShape& s, const Vec3& p);
float SqrDistance(const WorldShape& s, const Vec3& p);
bool Overlap(const WorldShape& a, const WorldShape& b);
// A ray from origin along dir (unit) up to maxDistance.
bool Raycast(const WorldShape& s, const Vec3& origin, const Vec3& dir, float maxDistance, CastResult& out);
// A sphere of the given radius moved from origin along dir (unit) up to maxDistance; the
// point is where it first touches the shape.
bool SphereSweep(const WorldShape& s, const Vec3& origin, float radius, const Vec3& dir, float maxDistance,
                 CastResult& out);
Aabb Bounds(const WorldShape& s);

// Squared distance between segments p1-q1 and p2-q2; s and t are the parameters of the
// closest points.
float SegmentSegmentSqrDistance(const Vec3& p1, const Vec3& q1, const Vec3& p2, const Vec3& q2, float& s, float& t);

}  // namespace geom
}  // namespace bh
