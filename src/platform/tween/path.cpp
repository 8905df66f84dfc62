/*
 * Runs a Catmull-Rom curve through given points and finds positions by distance travelled, so
 * equal steps in fraction cover equal lengths of curve. The constructor drops repeated points and
 * measures the curve into a table of running distances. PointAt searches that table, refines the
 * curve parameter with Newton steps, and leaves the position to Evaluate. Control invents the
 * neighbours beyond both ends.
 */
#include "platform/tween/path.h"

#include "platform/core/log.h"

#include <algorithm>

namespace bh {

namespace {
// Five-point Gauss-Legendre on [0, 1]: exact for the speed of a cubic to well below what a
// frame can show, and cheap.
constexpr float kNodes[5] = {0.0469100770f, 0.2307653449f, 0.5f, 0.7692346551f, 0.9530899230f};
// The weights add up to 1, so ArcLength has to scale its sum by the width of the interval.
constexpr float kWeights[5] = {0.1184634425f, 0.2393143352f, 0.2844444444f, 0.2393143352f, 0.1184634425f};
}  // namespace

CatmullRomPath::CatmullRomPath(std::vector<Vec3> points, int resolution) {
    if (resolution < 1) {
        Log::Warning("Path resolution {} is below 1; using {}", resolution, kDefaultResolution);
        resolution = kDefaultResolution;
    }
    // A repeated point would make its neighbours' tangents fold the curve back on itself.
    for (const Vec3& p : points)
        if (points_.empty() || glm::distance(points_.back(), p) > 1e-5f) points_.push_back(p);
    // Without two distinct points there is no section to measure. samples_ stays empty, and
    // PointAt answers such paths before it looks there.
    if (points_.size() < 2) return;
    const int sections = static_cast<int>(points_.size()) - 1;
    // One entry per step plus the start: 3 points at resolution 10 give 2 * 10 + 1 = 21. A
    // section's start is not stored again, because the previous section's entry at u = 1 is the
    // same place.
    samples_.reserve(static_cast<size_t>(sections * resolution + 1));
    samples_.push_back({0, 0, 0});
    float distance = 0;
    for (int s = 0; s < sections; ++s)
        for (int k = 1; k <= resolution; ++k) {
            float u0 = static_cast<float>(k - 1) / static_cast<float>(resolution);
            float u1 = static_cast<float>(k) / static_cast<float>(resolution);
            distance += ArcLength(s, u0, u1);
            samples_.push_back({s, u1, distance});
        }
    length_ = distance;
}

// The derivative in u of the polynomial in Evaluate; the two must change together, or the measured
// lengths no longer fit the curve.
Vec3 CatmullRomPath::Derivative(int section, float u) const {
    const Vec3 p0 = Control(section - 1);
    const Vec3 p1 = Control(section);
    const Vec3 p2 = Control(section + 1);
    const Vec3 p3 = Control(section + 2);
    return 0.5f * ((p2 - p0) + 2.0f * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u +
                   3.0f * (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * (u * u));
}

float CatmullRomPath::ArcLength(int section, float u0, float u1) const {
    float sum = 0;
    for (int i = 0; i < 5; ++i) sum += kWeights[i] * glm::length(Derivative(section, u0 + (u1 - u0) * kNodes[i]));
    return sum * (u1 - u0);
}

Vec3 CatmullRomPath::Control(int index) const {
    const int n = static_cast<int>(points_.size());
    // Mirrors the second point through the first: for 0 and 10 the neighbour is -10, so the curve
    // leaves the first point with the tangent (10 - -10) / 2 = 10, the chord itself. Needs at
    // least two points.
    if (index < 0) return 2.0f * points_[0] - points_[1];
    if (index >= n) return 2.0f * points_[n - 1] - points_[n - 2];
    return points_[static_cast<size_t>(index)];
}

Vec3 CatmullRomPath::Evaluate(int section, float u) const {
    if (points_.empty()) return Vec3(0);
    if (points_.size() == 1) return points_[0];
    const int sections = static_cast<int>(points_.size()) - 1;
    section = std::clamp(section, 0, sections - 1);
    const Vec3 p0 = Control(section - 1);
    const Vec3 p1 = Control(section);
    const Vec3 p2 = Control(section + 1);
    const Vec3 p3 = Control(section + 2);
    const float u2 = u * u;
    const float u3 = u2 * u;
    return 0.5f * (2.0f * p1 + (p2 - p0) * u + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * u3);
}

Vec3 CatmullRomPath::PointAt(float fraction) const {
    if (points_.empty()) return Vec3(0);
    if (points_.size() == 1 || length_ <= 0) return points_[0];
    if (!(fraction > 0)) return points_.front();
    if (fraction >= 1) return points_.back();
    const float target = fraction * length_;
    // The search relies on distances that never decrease along the table, and finds the first
    // sample at or past the target.
    auto it = std::lower_bound(samples_.begin(), samples_.end(), target,
                               [](const Sample& s, float d) { return s.distance < d; });
    // The first sample lies at distance 0, so this is reached only if the target rounds to 0; it
    // keeps it - 1 valid.
    if (it == samples_.begin()) return points_.front();
    if (it == samples_.end()) return points_.back();
    const Sample& b = *it;
    const Sample& a = *(it - 1);
    // a is the step before b in b's section (or that section's start, u = 0).
    const float ua = a.section == b.section ? a.u : 0.0f;
    const float want = target - a.distance;
    const float span = b.distance - a.distance;
    // First guess by proportion: with a at 2, b at 3 and a target of 2.25, u starts a quarter of
    // the way from ua to b.u.
    float u = ua + (b.u - ua) * (span > 0 ? want / span : 0);
    // Newton on the arc length from ua: a few steps land well within a millimetre.
    for (int i = 0; i < 4; ++i) {
        float speed = glm::length(Derivative(b.section, u));
        // Near a standstill the division would throw u far off, so the current guess is kept.
        if (speed < 1e-6f) break;
        // Speed is the derivative of arc length, which makes this a Newton step; the clamp keeps a
        // poor one between the two samples.
        u = std::clamp(u - (ArcLength(b.section, ua, u) - want) / speed, ua, b.u);
    }
    return Evaluate(b.section, u);
}

}  // namespace bh
