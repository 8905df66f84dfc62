// Keyed curves: values at key times joined by cubic Hermite segments, each key with its own
// incoming and outgoing slope (value units per time unit). Keys are kept sorted by time
// (equal times keep their insertion order). Guarantees: Evaluate never fails; an empty
// curve reads 0, a single key reads its value everywhere, and before the first key or
// after the last the curve holds that key's value. A non-finite slope at either end of a
// segment makes the segment a step that holds the earlier key's value. The JSON forms
// are in platform/math/json.h.
#pragma once

#include <cstddef>
#include <vector>

namespace bh {

struct CurveKey {
    float time = 0.f;
    float value = 0.f;
    float inTangent = 0.f;
    float outTangent = 0.f;
};

class Curve {
public:
    Curve() = default;
    explicit Curve(std::vector<CurveKey> keys);

    float Evaluate(float t) const;

    // Inserts after any key with the same time; returns the new key's index.
    std::size_t AddKey(const CurveKey& key);
    void Clear() { keys_.clear(); }

    const std::vector<CurveKey>& keys() const { return keys_; }
    bool empty() const { return keys_.empty(); }
    // Time of the last key; 0 for an empty curve.
    float duration() const { return keys_.empty() ? 0.f : keys_.back().time; }

    // A straight line from (t0, v0) to (t1, v1); a flat line at v0 when t0 == t1.
    static Curve Linear(float t0, float v0, float t1, float v1);
    // From (t0, v0) to (t1, v1) with flat ends (smoothstep-shaped).
    static Curve EaseInOut(float t0, float v0, float t1, float v1);
    // v everywhere, keyed at times 0 and 1.
    static Curve Constant(float v);

private:
    std::vector<CurveKey> keys_;
};

}  // namespace bh
