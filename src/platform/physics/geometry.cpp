/*
 * Answers closest-point, overlap, ray, sphere-sweep and bounds questions about one or two
 * world-space shapes. The public functions at the end switch on the shape kind and hand the work
 * to the helpers in the unnamed namespace. Box helpers first project points and directions onto
 * the box's axes, where the box is centred on zero; capsule helpers reduce the capsule to its
 * centre segment plus a radius. A sphere sweep becomes a ray against a fatter sphere or capsule,
 * while for a box it follows the squared distance along the path. No state is kept between calls,
 * and a CastResult is written only on a hit.
 */
#include "platform/physics/geometry.h"

#include <algorithm>
#include <cmath>

namespace bh::geom {
namespace {

// Compared with squared lengths as well as with direction components, so a segment shorter than
// about 0.0003 already counts as a point.
constexpr float kEps = 1e-7f;

inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Sqr(float v) { return v * v; }

Vec3 ToLocal(const WorldShape& s, const Vec3& p) {
    Vec3 d = p - s.center;
    return Vec3(Dot(d, s.axis[0]), Dot(d, s.axis[1]), Dot(d, s.axis[2]));
}
// Unlike ToLocal this leaves the centre out, so it suits directions and differences of points, not
// positions.
Vec3 DirToLocal(const WorldShape& s, const Vec3& d) { return Vec3(Dot(d, s.axis[0]), Dot(d, s.axis[1]), Dot(d, s.axis[2])); }

Vec3 ClosestOnSegment(const Vec3& a, const Vec3& b, const Vec3& p) {
    Vec3 ab = b - a;
    float len2 = Dot(ab, ab);
    // Guards the division below; a capsule whose halfSegment is 0 comes through here and behaves
    // as a sphere.
    if (len2 < kEps) return a;
    // The clamp keeps the result on the segment: with a at x = 0, b at x = 4 and p at x = 6, 24 /
    // 16 = 1.5 becomes 1 and the answer is b.
    float t = std::clamp(Dot(p - a, ab) / len2, 0.0f, 1.0f);
    return a + ab * t;
}

Vec3 ClosestOnBox(const WorldShape& s, const Vec3& p) {
    Vec3 l = ToLocal(s, p);
    // An inside point is returned as given, not rebuilt from local coordinates, so rounding cannot
    // move it.
    if (std::abs(l.x) <= s.half.x && std::abs(l.y) <= s.half.y && std::abs(l.z) <= s.half.z) return p;
    Vec3 r = s.center;
    for (int i = 0; i < 3; ++i) r += s.axis[i] * std::clamp(l[i], -s.half[i], s.half[i]);
    return r;
}

// Adds up the squared overshoot past each pair of faces, which is 0 inside. With half extents of
// 1, the local point (3, 0, 2) gives 4 + 0 + 1 = 5.
float BoxPointSqrDistance(const WorldShape& s, const Vec3& p) {
    Vec3 l = ToLocal(s, p);
    float d = 0;
    for (int i = 0; i < 3; ++i) {
        float excess = std::abs(l[i]) - s.half[i];
        if (excess > 0) d += excess * excess;
    }
    return d;
}

// Squared distance from the box (in its own frame, half extents h) to the points
// o + t d for t in [t0, t1], as a sequence of quadratic pieces split where a coordinate
// crosses a face plane. The callback gets each piece (A t^2 + B t + C on [lo, hi]) in
// order of t and returns false to stop.
template <class F>
void BoxDistancePieces(const Vec3& o, const Vec3& d, const Vec3& h, float t0, float t1, F&& piece) {
    // Room for both ends of the range plus two face crossings on each of three axes: 2 + 6 = 8.
    float cuts[8];
    int n = 0;
    cuts[n++] = t0;
    for (int i = 0; i < 3; ++i) {
        // A coordinate that hardly changes crosses no face, and dividing by it would give a
        // useless t.
        if (std::abs(d[i]) < kEps) continue;
        for (float face : {h[i], -h[i]}) {
            float t = (face - o[i]) / d[i];
            if (t > t0 && t < t1) cuts[n++] = t;
        }
    }
    cuts[n++] = t1;
    // Only the crossings are sorted; t0 and t1 are already first and last.
    std::sort(cuts + 1, cuts + n - 1);
    for (int k = 0; k + 1 < n; ++k) {
        float lo = cuts[k], hi = cuts[k + 1];
        if (hi < lo) continue;
        // No face is crossed inside a piece, so the side its midpoint lies on holds for the whole
        // piece.
        float mid = 0.5f * (lo + hi);
        float A = 0, B = 0, C = 0;
        for (int i = 0; i < 3; ++i) {
            float x = o[i] + mid * d[i];
            float face;
            if (x > h[i]) face = h[i];
            else if (x < -h[i]) face = -h[i];
            else continue;
            // Expands (o + t d - face)^2 for this axis. With h = 1, o = -3 and d = 1 the face is
            // -1 and e = -2, which adds t^2 - 4t + 4, zero at t = 2 where the face is reached. An
            // axis between its faces adds nothing.
            float e = o[i] - face;
            A += d[i] * d[i];
            B += 2 * d[i] * e;
            C += e * e;
        }
        if (!piece(lo, hi, A, B, C)) return;
    }
}

// Takes the minimum over the quadratic pieces, with t running from 0 at a to 1 at b. Once a value
// at or below stopBelow turns up the search ends, so the result is then only known to be that low
// and need not be the true minimum.
float SegmentBoxSqrDistance(const WorldShape& box, const Vec3& a, const Vec3& b, float stopBelow) {
    Vec3 o = ToLocal(box, a);
    Vec3 d = DirToLocal(box, b - a);
    float best = INFINITY;
    BoxDistancePieces(o, d, box.half, 0.0f, 1.0f, [&](float lo, float hi, float A, float B, float C) {
        // The lowest point of the parabola, kept within the piece. A nearly flat piece has no
        // usable vertex, so its two ends are compared instead.
        float t = A > kEps ? std::clamp(-B / (2 * A), lo, hi) : lo;
        float f = std::max(0.0f, (A * t + B) * t + C);
        if (A <= kEps) f = std::min(f, std::max(0.0f, (A * hi + B) * hi + C));
        best = std::min(best, f);
        return best > stopBelow;
    });
    return best;
}

// Separating axis test: the boxes are apart exactly when their projections leave a gap on a face
// normal of either box or on a cross product of two edges. One gap is enough to return false; true
// needs all fifteen axes to pass.
bool BoxBox(const WorldShape& a, const WorldShape& b) {
    float R[3][3], AbsR[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            R[i][j] = Dot(a.axis[i], b.axis[j]);
            // For parallel edges the cross product nearly vanishes and both sides of its test are
            // close to 0, where rounding could show a false gap. The small addition tips such
            // cases towards overlap.
            AbsR[i][j] = std::abs(R[i][j]) + 1e-6f;
        }
    Vec3 tw = b.center - a.center;
    float t[3] = {Dot(tw, a.axis[0]), Dot(tw, a.axis[1]), Dot(tw, a.axis[2])};
    const Vec3& ha = a.half;
    const Vec3& hb = b.half;
    for (int i = 0; i < 3; ++i) {
        float ra = ha[i];
        float rb = hb[0] * AbsR[i][0] + hb[1] * AbsR[i][1] + hb[2] * AbsR[i][2];
        // The strict comparison keeps touching boxes overlapping: two aligned boxes with half
        // extents of 1 and centres 2 apart compare 2 with slightly more than 2.
        if (std::abs(t[i]) > ra + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        float ra = ha[0] * AbsR[0][j] + ha[1] * AbsR[1][j] + ha[2] * AbsR[2][j];
        float rb = hb[j];
        if (std::abs(t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j]) > ra + rb) return false;
    }
    // The nine edge-edge axes A_i x B_j.
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The cross products are not normalised; both sides of the comparison carry the same
            // scale, so the outcome is unaffected.
            float ra = ha[i1] * AbsR[i2][j] + ha[i2] * AbsR[i1][j];
            float rb = hb[j1] * AbsR[i][j2] + hb[j2] * AbsR[i][j1];
            if (std::abs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) return false;
        }
    }
    return true;
}

// Solves t^2 + 2bt + cc = 0, which has a leading 1 only because d is a unit vector. From 5 units
// before the centre of a sphere of radius 1, b = -5, cc = 24, the discriminant is 1 and t = 4.
bool RaySphere(const Vec3& c, float r, const Vec3& o, const Vec3& d, float maxDistance, float& t) {
    Vec3 m = o - c;
    float b = Dot(m, d);
    float cc = Dot(m, m) - r * r;
    // cc at or below 0 means the start is inside or on the surface; a positive b means the ray is
    // heading away from the centre.
    if (cc <= 0 || b > 0) return false;
    float disc = b * b - cc;
    if (disc < 0) return false;
    t = -b - std::sqrt(disc);
    if (t < 0) t = 0;
    return t <= maxDistance;
}

// First entry of the ray into the capsule a-b of radius r; false when it starts inside.
bool RayCapsule(const Vec3& a, const Vec3& b, float r, const Vec3& o, const Vec3& d, float maxDistance, float& tOut,
                Vec3& normal) {
    Vec3 fromAxis = o - ClosestOnSegment(a, b, o);
    if (Dot(fromAxis, fromAxis) <= r * r) return false;
    float best = INFINITY;
    Vec3 ba = b - a, oa = o - a;
    float baba = Dot(ba, ba);
    if (baba > kEps) {
        float bard = Dot(ba, d), baoa = Dot(ba, oa), rdoa = Dot(d, oa), oaoa = Dot(oa, oa);
        float A = baba - bard * bard;
        float B = baba * rdoa - baoa * bard;
        float C = baba * oaoa - baoa * baoa - r * r * baba;
        float h = B * B - A * C;
        // A is close to 0 when the ray runs along the capsule's axis; it cannot enter through the
        // side then, and the caps below decide.
        if (A > kEps && h >= 0) {
            float t = (-B - std::sqrt(h)) / A;
            // y is the position along the axis times baba, so 0 < y < baba keeps only side hits
            // between the two cap centres.
            float y = baoa + t * bard;
            if (t >= 0 && y > 0 && y < baba) {
                best = t;
                normal = (oa + d * t - ba * (y / baba)) / r;
            }
        }
    }
    // The caps are tested as whole spheres. The half buried in the cylinder does no harm, since a
    // ray reaching it has entered the capsule earlier and the smaller t wins. The distance limit
    // is left to the check on the final best.
    for (const Vec3* c : {&a, &b}) {
        float t;
        if (RaySphere(*c, r, o, d, INFINITY, t) && t < best) {
            best = t;
            normal = (o + d * t - *c) / r;
        }
    }
    if (best > maxDistance) return false;
    tOut = best;
    return true;
}

// Narrows [tmin, tmax] to the stretch where the ray is between both faces of every axis. With half
// extents of 1 and a ray from x = -3 along +x, the x faces give 2 and 4, so the hit is at 2 with
// normal -x.
bool RayBox(const WorldShape& s, const Vec3& origin, const Vec3& dir, float maxDistance, CastResult& out) {
    Vec3 o = ToLocal(s, origin);
    Vec3 d = DirToLocal(s, dir);
    if (std::abs(o.x) <= s.half.x && std::abs(o.y) <= s.half.y && std::abs(o.z) <= s.half.z) return false;
    float tmin = 0, tmax = maxDistance;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < kEps) {
            if (std::abs(o[i]) > s.half[i]) return false;
            continue;
        }
        float inv = 1.0f / d[i];
        float t1 = (-s.half[i] - o[i]) * inv;
        float t2 = (s.half[i] - o[i]) * inv;
        if (t1 > t2) std::swap(t1, t2);
        if (t1 > tmin) {
            tmin = t1;
            // The face entered last is the one the ray hits, so its axis supplies the normal.
            axis = i;
        }
        tmax = std::min(tmax, t2);
        // tmax starts at maxDistance, so this also turns down a box that lies beyond reach.
        if (tmin > tmax) return false;
    }
    // No face was entered after the start; going on would index s.axis with -1.
    if (axis < 0) return false;
    out.distance = tmin;
    out.point = origin + dir * tmin;
    out.normal = s.axis[axis] * (d[axis] > 0 ? -1.0f : 1.0f);
    return true;
}

}  // namespace

// Finds the best s on the first segment, derives t from it, and when t has to be clamped to an end
// works out s again for that end. Segments shrunk to points are handled first, because a and e are
// divisors.
float SegmentSegmentSqrDistance(const Vec3& p1, const Vec3& q1, const Vec3& p2, const Vec3& q2, float& s, float& t) {
    Vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    float a = Dot(d1, d1), e = Dot(d2, d2), f = Dot(d2, r);
    if (a <= kEps && e <= kEps) {
        s = t = 0;
        return Dot(r, r);
    }
    if (a <= kEps) {
        s = 0;
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        float c = Dot(d1, r);
        if (e <= kEps) {
            t = 0;
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            float b = Dot(d1, d2);
            float denom = a * e - b * b;
            // For parallel segments the denominator vanishes and many pairs are equally close, so
            // s starts at 0 and the steps for t correct it if needed.
            s = denom > kEps ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            if (t < 0) {
                t = 0;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1) {
                t = 1;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    Vec3 diff = (p1 + d1 * s) - (p2 + d2 * t);
    return Dot(diff, diff);
}

Vec3 ClosestPoint(const WorldShape& s, const Vec3& p) {
    switch (s.kind) {
        case ShapeKind::Box:
            return ClosestOnBox(s, p);
        case ShapeKind::Sphere: {
            Vec3 d = p - s.center;
            float len2 = Dot(d, d);
            if (len2 <= s.radius * s.radius) return p;
            // len2 exceeds the squared radius here, so the root is never 0.
            return s.center + d * (s.radius / std::sqrt(len2));
        }
        case ShapeKind::Capsule: {
            Vec3 q = ClosestOnSegment(s.SegmentA(), s.SegmentB(), p);
            Vec3 d = p - q;
            float len2 = Dot(d, d);
            if (len2 <= s.radius * s.radius) return p;
            return q + d * (s.radius / std::sqrt(len2));
        }
    }
    return p;
}

float SqrDistance(const WorldShape& s, const Vec3& p) {
    if (s.kind == ShapeKind::Box) return BoxPointSqrDistance(s, p);
    Vec3 d = p - ClosestPoint(s, p);
    return Dot(d, d);
}

bool Overlap(const WorldShape& a, const WorldShape& b) {
    // Swapping the arguments leaves only six pairs of kinds to handle; the second call is already
    // in order, so this recurses at most once.
    if (a.kind > b.kind) return Overlap(b, a);
    // Now a.kind <= b.kind in the order Box, Sphere, Capsule.
    switch (a.kind) {
        case ShapeKind::Box:
            switch (b.kind) {
                case ShapeKind::Box:
                    return BoxBox(a, b);
                case ShapeKind::Sphere:
                    return BoxPointSqrDistance(a, b.center) <= b.radius * b.radius;
                case ShapeKind::Capsule: {
                    float r2 = b.radius * b.radius;
                    // Passing r2 as the stop value ends the search as soon as overlap is certain.
                    return SegmentBoxSqrDistance(a, b.SegmentA(), b.SegmentB(), r2) <= r2;
                }
            }
            break;
        case ShapeKind::Sphere:
            if (b.kind == ShapeKind::Sphere) {
                Vec3 d = a.center - b.center;
                return Dot(d, d) <= Sqr(a.radius + b.radius);
            } else {
                Vec3 q = ClosestOnSegment(b.SegmentA(), b.SegmentB(), a.center);
                Vec3 d = a.center - q;
                return Dot(d, d) <= Sqr(a.radius + b.radius);
            }
        case ShapeKind::Capsule: {
            // Demanded by the signature; only the distance matters here.
            float s, t;
            return SegmentSegmentSqrDistance(a.SegmentA(), a.SegmentB(), b.SegmentA(), b.SegmentB(), s, t) <=
                   Sqr(a.radius + b.radius);
        }
    }
    return false;
}

bool Raycast(const WorldShape& s, const Vec3& origin, const Vec3& dir, float maxDistance, CastResult& out) {
    switch (s.kind) {
        case ShapeKind::Box:
            return RayBox(s, origin, dir, maxDistance, out);
        case ShapeKind::Sphere: {
            float t;
            if (!RaySphere(s.center, s.radius, origin, dir, maxDistance, t)) return false;
            out.distance = t;
            out.point = origin + dir * t;
            out.normal = (out.point - s.center) / s.radius;
            return true;
        }
        case ShapeKind::Capsule: {
            float t;
            Vec3 n;
            if (!RayCapsule(s.SegmentA(), s.SegmentB(), s.radius, origin, dir, maxDistance, t, n)) return false;
            out.distance = t;
            out.point = origin + dir * t;
            out.normal = n;
            return true;
        }
    }
    return false;
}

bool SphereSweep(const WorldShape& s, const Vec3& origin, float radius, const Vec3& dir, float maxDistance,
                 CastResult& out) {
    switch (s.kind) {
        case ShapeKind::Sphere: {
            float t;
            if (!RaySphere(s.center, s.radius + radius, origin, dir, maxDistance, t)) return false;
            Vec3 c = origin + dir * t;
            Vec3 n = (c - s.center) / (s.radius + radius);
            // The centre stops at the sum of the radii, but the contact lies on the still sphere.
            // For radius 1 at the origin and a sphere of radius 0.5 coming from x = -5, t is 3.5,
            // the centre is at -1.5 and the point at -1.
            out = {t, s.center + n * s.radius, n};
            return true;
        }
        case ShapeKind::Capsule: {
            float t;
            Vec3 n;
            if (!RayCapsule(s.SegmentA(), s.SegmentB(), s.radius + radius, origin, dir, maxDistance, t, n)) return false;
            out = {t, origin + dir * t - n * radius, n};
            return true;
        }
        case ShapeKind::Box: {
            Vec3 o = ToLocal(s, origin);
            Vec3 d = DirToLocal(s, dir);
            float r2 = radius * radius;
            // Besides refusing a start in contact, this ensures that the squared distance begins
            // above r2, which the search below relies on.
            if (BoxPointSqrDistance(s, origin) <= r2) return false;
            float hit = -1;
            BoxDistancePieces(o, d, s.half, 0.0f, maxDistance, [&](float lo, float hi, float A, float B, float C) {
                if (A <= kEps) return true;  // constant on this piece, and above r^2 so far
                float disc = B * B - 4 * A * (C - r2);
                if (disc < 0) return true;
                // The smaller root is where the distance falls to the radius. With half extents of
                // 1, a start at x = -5 and radius 0.5, A = 1, B = -8, C = 16 and t = (8 - 1) / 2 =
                // 3.5.
                float t = (-B - std::sqrt(disc)) / (2 * A);
                // A root outside the piece belongs to a formula that does not hold there. Pieces
                // come in order of t, so the first accepted root is the first touch.
                if (t >= lo && t <= hi) {
                    hit = t;
                    return false;
                }
                return true;
            });
            if (hit < 0) return false;
            Vec3 c = origin + dir * hit;
            Vec3 p = ClosestOnBox(s, c);
            Vec3 n = c - p;
            float len = std::sqrt(Dot(n, n));
            // With a radius near 0 the centre sits on the surface and gives no direction, so the
            // normal falls back to facing against the sweep.
            out = {hit, p, len > kEps ? n / len : -dir};
            return true;
        }
    }
    return false;
}

Aabb Bounds(const WorldShape& s) {
    Vec3 e;
    switch (s.kind) {
        case ShapeKind::Sphere:
            e = Vec3(s.radius);
            break;
        case ShapeKind::Box:
            // Each world axis collects the absolute share of all three box axes: a box with half
            // extents of 1 turned 45 degrees about z reaches 0.707 + 0.707 = 1.414 along x.
            for (int j = 0; j < 3; ++j)
                e[j] = std::abs(s.axis[0][j]) * s.half.x + std::abs(s.axis[1][j]) * s.half.y +
                       std::abs(s.axis[2][j]) * s.half.z;
            break;
        case ShapeKind::Capsule: {
            const Vec3& a = s.axis[s.capsuleAxis];
            e = Vec3(std::abs(a.x), std::abs(a.y), std::abs(a.z)) * s.halfSegment + Vec3(s.radius);
            break;
        }
    }
    return {s.center - e, s.center + e};
}

}  // namespace bh::geom
