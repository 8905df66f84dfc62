/*
 * Builds time-sorted keys and evaluates the cubic between the two keys around a time. Both ways of
 * adding keys keep the order, because Evaluate finds its segment by binary search.
 */
#include "platform/math/curve.h"

#include <algorithm>
#include <cmath>

namespace bh {
namespace {

bool EarlierThan(float t, const CurveKey& key) { return t < key.time; }

}  // namespace

Curve::Curve(std::vector<CurveKey> keys) : keys_(std::move(keys)) {
    std::stable_sort(keys_.begin(), keys_.end(), [](const CurveKey& a, const CurveKey& b) { return a.time < b.time; });
}

std::size_t Curve::AddKey(const CurveKey& key) {
    auto it = std::upper_bound(keys_.begin(), keys_.end(), key.time, EarlierThan);
    auto inserted = keys_.insert(it, key);
    return static_cast<std::size_t>(inserted - keys_.begin());
}

float Curve::Evaluate(float t) const {
    if (keys_.empty()) return 0.f;
    if (std::isnan(t) || t <= keys_.front().time) return keys_.front().value;
    if (t >= keys_.back().time) return keys_.back().value;
    // The checks above leave t strictly between the first and last times, so both neighbours
    // exist; the key found is strictly later than t, so dt is above 0 even among keys with equal
    // times.
    auto next = std::upper_bound(keys_.begin(), keys_.end(), t, EarlierThan);
    const CurveKey& a = *(next - 1);
    const CurveKey& b = *next;
    if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
    float dt = b.time - a.time;
    float s = (t - a.time) / dt;
    float s2 = s * s;
    float s3 = s2 * s;
    float h00 = 2.f * s3 - 3.f * s2 + 1.f;
    float h10 = s3 - 2.f * s2 + s;
    float h01 = -2.f * s3 + 3.f * s2;
    float h11 = s3 - s2;
    // Tangents are slopes per time unit, so dt scales them to the 0..1 segment. With flat ends
    // from 0 to 1, s = 0.25 gives h01 = 0.15625.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

Curve Curve::Linear(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return Curve({{t0, v0, 0.f, 0.f}});
    float slope = (v1 - v0) / (t1 - t0);
    return Curve({{t0, v0, 0.f, slope}, {t1, v1, slope, 0.f}});
}

Curve Curve::EaseInOut(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return Curve({{t0, v0, 0.f, 0.f}});
    return Curve({{t0, v0, 0.f, 0.f}, {t1, v1, 0.f, 0.f}});
}

Curve Curve::Constant(float v) { return Curve({{0.f, v, 0.f, 0.f}, {1.f, v, 0.f, 0.f}}); }

}  // namespace bh
