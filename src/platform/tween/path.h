// A Catmull-Rom curve through a list of points, walked at constant speed.
//
// Assumes: at least two distinct points (fewer gives a path that stays at its only point,
// or at the origin for none). Consecutive repeated points count once: a doubled point
// would fold the curve back on itself.
// Guarantees: the curve passes through every point in order, starting at the first and
// ending at the last. The end tangents come from extrapolated end points (2*p0 - p1 before
// the start, 2*pn - pn-1 after the end: each end's neighbour mirrored through it), so the
// curve leaves its first point heading along the chord to the second and arrives along
// the chord from the one before last. Each section between two points is measured in a
// fixed number of parts (`resolution`, 10 by default) by exact integration of the
// curve's speed; PointAt(f) finds the point at the fraction f of the length, refining
// within its part, so equal steps of f are equal distances along the curve itself.
#pragma once

#include "platform/math/vector.h"

#include <vector>

namespace bh {

class CatmullRomPath {
public:
    static constexpr int kDefaultResolution = 10;

    CatmullRomPath() = default;
    explicit CatmullRomPath(std::vector<Vec3> points, int resolution = kDefaultResolution);

    const std::vector<Vec3>& points() const { return points_; }
    float length() const { return length_; }
    // f in 0..1 (clamped): the point at that fraction of the length.
    Vec3 PointAt(float fraction) const;
    // The raw curve: section i (0-based) at its own parameter u in 0..1.
    Vec3 Evaluate(int section, float u) const;

private:
    struct Sample {
        int section;
        float u;
        float distance;  // from the start of the path
    };
    Vec3 Control(int index) const;
    Vec3 Derivative(int section, float u) const;
    float ArcLength(int section, float u0, float u1) const;

    std::vector<Vec3> points_;
    std::vector<Sample> samples_;
    float length_ = 0;
};

}  // namespace bh
