// The exact shape tests behind triggers and queries, checked against brute force.
#include "platform/physics/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace bh::geom {
namespace {

// The rotation must be of unit length, or the three axes would not be unit vectors and the half
// sizes would no longer be true distances.
WorldShape MakeBox(const Vec3& c, const Quat& r, const Vec3& half) {
    WorldShape s;
    s.kind = ShapeKind::Box;
    s.center = c;
    s.axis[0] = r * Vec3(1, 0, 0);
    s.axis[1] = r * Vec3(0, 1, 0);
    s.axis[2] = r * Vec3(0, 0, 1);
    s.half = half;
    return s;
}
WorldShape MakeSphere(const Vec3& c, float r) {
    WorldShape s;
    s.kind = ShapeKind::Sphere;
    s.center = c;
    s.radius = r;
    return s;
}
WorldShape MakeCapsule(const Vec3& c, const Quat& r, float radius, float halfSegment) {
    // Borrows the box builder for the rotated axes. The rounded ends add the radius beyond the
    // segment, so the capsule's half length is halfSegment + radius.
    WorldShape s = MakeBox(c, r, Vec3(0));
    s.kind = ShapeKind::Capsule;
    s.radius = radius;
    s.halfSegment = halfSegment;
    return s;
}

struct Rng {
    // The fixed seed makes a reported case number repeatable, as each test starts its own
    // generator. Inserting or removing a draw shifts the shapes that follow it.
    std::mt19937 gen{1234};
    float Uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(gen); }
    Vec3 Point(float extent) { return Vec3(Uniform(-extent, extent), Uniform(-extent, extent), Uniform(-extent, extent)); }
    Quat Rotation() { return glm::normalize(Quat(Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1))); }
    WorldShape Shape() {
        switch (gen() % 3) {
            case 0:
                return MakeBox(Point(2), Rotation(), Vec3(Uniform(0.1f, 1), Uniform(0.1f, 1), Uniform(0.1f, 1)));
            case 1:
                return MakeSphere(Point(2), Uniform(0.1f, 1));
            default:
                return MakeCapsule(Point(2), Rotation(), Uniform(0.1f, 0.8f), Uniform(0, 1));
        }
    }
};

// Signed distance between two shapes by sampling points on the surface of the first.
float BruteDistance(const WorldShape& a, const WorldShape& b) {
    float best = INFINITY;
    if (a.kind == ShapeKind::Sphere || a.kind == ShapeKind::Capsule) {
        // Distance from the core (point or segment) minus the radius.
        for (int i = 0; i <= 400; ++i) {
            float t = i / 400.0f;
            // Sampling the core makes the result negative when the shapes overlap, down to minus
            // the radius once a core point lies inside the other shape. Box samples below cannot
            // go under zero.
            Vec3 p = a.kind == ShapeKind::Sphere ? a.center : a.SegmentA() + (a.SegmentB() - a.SegmentA()) * t;
            best = std::min(best, std::sqrt(SqrDistance(b, p)) - a.radius);
        }
        return best;
    }
    // A box: points on its faces.
    const int n = 40;
    for (int f = 0; f < 3; ++f)
        for (float sign : {-1.0f, 1.0f})
            for (int i = 0; i <= n; ++i)
                for (int j = 0; j <= n; ++j) {
                    Vec3 l;
                    l[f] = sign * a.half[f];
                    // Maps i = 0, 20, 40 to -1, 0, 1 times the half size, while the remainder by 3
                    // picks the two axes that span the face.
                    l[(f + 1) % 3] = (2.0f * i / n - 1) * a.half[(f + 1) % 3];
                    l[(f + 2) % 3] = (2.0f * j / n - 1) * a.half[(f + 2) % 3];
                    Vec3 p = a.center + a.axis[0] * l.x + a.axis[1] * l.y + a.axis[2] * l.z;
                    best = std::min(best, std::sqrt(SqrDistance(b, p)));
                }
    return best;
}

TEST(Geometry, OverlapAgreesWithBruteForce) {
    Rng rng;
    int decided = 0, overlapping = 0;
    for (int k = 0; k < 1500; ++k) {
        WorldShape a = rng.Shape(), b = rng.Shape();
        // Sampled both ways because each direction can miss what the other sees: the surface of a
        // large box is far from a small shape inside it, but that shape's own samples lie within
        // the box.
        float d = std::min(BruteDistance(a, b), BruteDistance(b, a));
        bool inside = SqrDistance(b, a.center) == 0 || SqrDistance(a, b.center) == 0;
        // A box face has samples at most 2 * 1 / 40 = 0.05 apart, so the nearest one can be about
        // 0.035 off. Closer results could go either way.
        if (!inside && std::abs(d) < 0.05f) continue;  // too close to call by sampling
        bool expected = inside || d <= 0;
        ++decided;
        overlapping += expected;
        ASSERT_EQ(Overlap(a, b), expected) << "case " << k << " kinds " << int(a.kind) << "," << int(b.kind)
                                           << " distance " << d;
        ASSERT_EQ(Overlap(b, a), expected) << "case " << k;
    }
    // These three bounds keep the test meaningful: fewer than 300 pairs may be skipped, and
    // overlapping and separate pairs must each number more than 100.
    EXPECT_GT(decided, 1200);
    EXPECT_GT(overlapping, 100);
    EXPECT_LT(overlapping, decided - 100);
}

TEST(Geometry, ClosestPointIsOnTheSurfaceOrThePointItself) {
    Rng rng;
    for (int k = 0; k < 500; ++k) {
        WorldShape s = rng.Shape();
        Vec3 p = rng.Point(4);
        Vec3 c = ClosestPoint(s, p);
        if (SqrDistance(s, p) == 0) {
            // A point inside the shape must come back unchanged, so exact equality is intended.
            EXPECT_EQ(c, p);
            continue;
        }
        EXPECT_NEAR(SqrDistance(s, c), 0, 1e-6f) << "on the shape";
        // No sampled surface point is nearer.
        WorldShape probe = MakeSphere(p, glm::length(c - p) - 1e-3f);
        // The probe's radius stops 0.001 short of the claimed closest point, so any overlap proves
        // that some part of the shape is nearer.
        EXPECT_FALSE(Overlap(probe, s)) << "case " << k;
    }
}

// First distance along the ray at which the (inflated) shape is reached, by bisection on
// a fine march.
float BruteCast(const WorldShape& s, const Vec3& o, const Vec3& d, float radius, float maxDistance) {
    auto touching = [&](float t) { return SqrDistance(s, o + d * t) <= radius * radius; };
    // A start that already touches gives the same -1 as a miss, so the caller treats both as
    // having no expected distance.
    if (touching(0)) return -1;
    const int steps = 4000;
    for (int i = 1; i <= steps; ++i) {
        float t = maxDistance * i / steps;
        if (!touching(t)) continue;
        float lo = maxDistance * (i - 1) / steps, hi = t;
        // The march, 0.003 per step over a distance of 12, has bracketed the first touch: lo is
        // free and hi touches. Each halving moves one end and keeps that true, so hi is returned.
        for (int j = 0; j < 30; ++j) (touching(0.5f * (lo + hi)) ? hi : lo) = 0.5f * (lo + hi);
        return hi;
    }
    return -1;
}

TEST(Geometry, RaysAndSphereSweepsAgreeWithBruteForce) {
    Rng rng;
    int hits = 0;
    for (int k = 0; k < 600; ++k) {
        WorldShape s = rng.Shape();
        Vec3 o = rng.Point(5);
        Vec3 target = s.center + rng.Point(1.2f);
        Vec3 d = glm::normalize(target - o);
        // Odd cases are plain rays with radius 0, even ones are sphere sweeps.
        float radius = k % 2 ? 0.0f : rng.Uniform(0.05f, 0.6f);
        float expected = BruteCast(s, o, d, radius, 12);
        CastResult r;
        bool hit = radius > 0 ? SphereSweep(s, o, radius, d, 12, r) : Raycast(s, o, d, 12, r);
        if (expected < 0) {
            // A grazing miss by the march may still be a true touch: only a clear miss counts.
            if (hit) {
                EXPECT_LT(std::sqrt(SqrDistance(s, o + d * r.distance)), radius + 1e-3f);
            }
            continue;
        }
        ++hits;
        ASSERT_TRUE(hit) << "case " << k << " kind " << int(s.kind) << " radius " << radius;
        EXPECT_NEAR(r.distance, expected, 2e-3f) << "case " << k;
        EXPECT_NEAR(glm::length(r.normal), 1, 1e-4f);
        Vec3 centre = o + d * r.distance;
        // For a sweep the caster's centre stops one radius from the touched point; for a ray the
        // two coincide.
        EXPECT_NEAR(glm::length(centre - r.point), radius, 2e-3f) << "the point is where it touches";
        EXPECT_LE(glm::dot(r.normal, d), 1e-4f) << "the normal faces the caster";
    }
    EXPECT_GT(hits, 200);
}

TEST(Geometry, BoundsEncloseTheShapeTightly) {
    Rng rng;
    for (int k = 0; k < 200; ++k) {
        WorldShape s = rng.Shape();
        Aabb b = Bounds(s);
        for (int axis = 0; axis < 3; ++axis)
            for (float sign : {-1.0f, 1.0f}) {
                // The farthest point of the shape along this axis lies on the box face.
                Vec3 dir(0);
                dir[axis] = sign;
                Vec3 far = s.center + dir * 10.0f;
                Vec3 p = ClosestPoint(s, far);
                float face = sign > 0 ? b.max[axis] : b.min[axis];
                EXPECT_LE(sign * p[axis], sign * face + 1e-4f);
                // A slab just inside the face reaches the shape, one just outside does not.
                WorldShape slab = MakeBox(Vec3(0), QuatIdentity(), Vec3(10));
                // The slab reaches 10 either way, so its near side lies at the face minus 0.001,
                // just inside the bounds. It is also wide enough to cover the shape along the
                // other two axes.
                slab.center[axis] = face + sign * (10.0f - 1e-3f);
                EXPECT_TRUE(Overlap(slab, s)) << "reaches face " << axis;
                // Shifting by 0.002 puts the near side 0.001 beyond the face, so together the two
                // checks pin the bound to within 0.001.
                slab.center[axis] += sign * 2e-3f;
                EXPECT_FALSE(Overlap(slab, s)) << "not beyond face " << axis;
            }
    }
}

}  // namespace
}  // namespace bh::geom
