/*
 * Computes easing curves and translates eases to and from names and scene data. EaseValue settles
 * both ends first, then picks one formula, with the power and bounce families sharing small
 * helpers. One name table, indexed by the enum's value, serves EaseName and ParseEase, and the
 * codec's Read goes through ParseEase for text. Read assigns its output only on success, which is
 * how a bad entry keeps the field's earlier value.
 */
#include "platform/tween/ease.h"

#include <array>
#include <cmath>
#include <string>

namespace bh {
namespace {

constexpr float kPi = 3.14159265358979f;

float OutBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// In, out and in-out of t^n.
float PowIn(float t, int n) { return std::pow(t, static_cast<float>(n)); }
float PowOut(float t, int n) { return 1 - std::pow(1 - t, static_cast<float>(n)); }
float PowInOut(float t, int n) {
    return t < 0.5f ? std::pow(2.0f, static_cast<float>(n - 1)) * std::pow(t, static_cast<float>(n))
                    : 1 - std::pow(-2 * t + 2, static_cast<float>(n)) / 2;
}

// The order must match the enum, since the position is the value. A forgotten name still compiles:
// later names shift and the last entry is left empty. Inserting an ease in the middle also changes
// the meaning of numbers in scene data.
constexpr std::array<std::string_view, kEaseCount> kNames = {
    "Linear",
    "InSine", "OutSine", "InOutSine",
    "InQuad", "OutQuad", "InOutQuad",
    "InCubic", "OutCubic", "InOutCubic",
    "InQuart", "OutQuart", "InOutQuart",
    "InQuint", "OutQuint", "InOutQuint",
    "InExpo", "OutExpo", "InOutExpo",
    "InCirc", "OutCirc", "InOutCirc",
    "InBack", "OutBack", "InOutBack",
    "InElastic", "OutElastic", "InOutElastic",
    "InBounce", "OutBounce", "InOutBounce",
};

}  // namespace

float EaseValue(Ease ease, float t) {
    // The ends are returned directly because some formulas miss them: InExpo at t = 0 would give
    // 2^-10, about 0.001.
    if (!(t > 0)) return 0;  // also NaN
    if (t >= 1) return 1;
    constexpr float c1 = kBackOvershoot;
    constexpr float c2 = kBackOvershoot * 1.525f;
    // c3 - c1 = 1 is what brings InBack to exactly 1 at the end. c4 and c5 set the elastic period:
    // 0.3 of the duration where the sine takes 10t, 0.225 where it takes 20t.
    constexpr float c3 = kBackOvershoot + 1;
    constexpr float c4 = 2 * kPi / 3;
    constexpr float c5 = 2 * kPi / 4.5f;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine: return std::sin(t * kPi / 2);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad: return PowIn(t, 2);
        case Ease::OutQuad: return PowOut(t, 2);
        case Ease::InOutQuad: return PowInOut(t, 2);
        case Ease::InCubic: return PowIn(t, 3);
        case Ease::OutCubic: return PowOut(t, 3);
        case Ease::InOutCubic: return PowInOut(t, 3);
        case Ease::InQuart: return PowIn(t, 4);
        case Ease::OutQuart: return PowOut(t, 4);
        case Ease::InOutQuart: return PowInOut(t, 4);
        case Ease::InQuint: return PowIn(t, 5);
        case Ease::OutQuint: return PowOut(t, 5);
        case Ease::InOutQuint: return PowInOut(t, 5);
        case Ease::InExpo: return std::pow(2.0f, 10 * t - 10);
        case Ease::OutExpo: return 1 - std::pow(2.0f, -10 * t);
        case Ease::InOutExpo:
            return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
        case Ease::InCirc: return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc: return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc:
            return t < 0.5f ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                            : (std::sqrt(1 - (-2 * t + 2) * (-2 * t + 2)) + 1) / 2;
        case Ease::InBack: return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack: {
            // u runs from -1 to 0, which mirrors InBack; the curve peaks near t = 0.58 at about
            // 1.1 and then settles back.
            float u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
        case Ease::InOutBack:
            return t < 0.5f ? (4 * t * t * ((c2 + 1) * 2 * t - c2)) / 2
                            : ((2 * t - 2) * (2 * t - 2) * ((c2 + 1) * (2 * t - 2) + c2) + 2) / 2;
        case Ease::InElastic: return -std::pow(2.0f, 10 * t - 10) * std::sin((10 * t - 10.75f) * c4);
        case Ease::OutElastic: return std::pow(2.0f, -10 * t) * std::sin((10 * t - 0.75f) * c4) + 1;
        case Ease::InOutElastic:
            return t < 0.5f ? -(std::pow(2.0f, 20 * t - 10) * std::sin((20 * t - 11.125f) * c5)) / 2
                            : (std::pow(2.0f, -20 * t + 10) * std::sin((20 * t - 11.125f) * c5)) / 2 + 1;
        case Ease::InBounce: return 1 - OutBounce(1 - t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce:
            // Each half runs a full bounce at double speed and half height: t = 0.25 gives (1 -
            // OutBounce(0.5)) / 2 = (1 - 0.765625) / 2, about 0.117.
            return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
    }
    return PowOut(t, 2);  // an out-of-range value cast to Ease: the default ease
}

std::string_view EaseName(Ease ease) {
    int i = static_cast<int>(ease);
    // An out-of-range value is named after the same ease EaseValue falls back to, so writing and
    // reloading it keeps the motion.
    return i >= 0 && i < kEaseCount ? kNames[i] : std::string_view("OutQuad");
}

std::optional<Ease> ParseEase(std::string_view name) {
    // The match is exact and case-sensitive, so "outquad" is not found.
    for (int i = 0; i < kEaseCount; ++i)
        if (kNames[i] == name) return static_cast<Ease>(i);
    return std::nullopt;
}

bool FieldCodec<Ease>::Read(const Json& j, Ease& out, FieldLoadContext& ctx) {
    if (j.is_string()) {
        auto e = ParseEase(j.get<std::string>());
        if (!e) {
            ctx.Warn("unknown ease \"" + j.get<std::string>() + "\"");
            return false;
        }
        out = *e;
        return true;
    }
    if (j.is_number_integer()) {
        // Read into a wide type and checked before the cast: 4294967297 squeezed into 32 bits
        // would become 1 and pass as InSine. A number such as 3.0 is not an integer to nlohmann
        // and ends at the last warning.
        long long v = j.get<long long>();
        if (v < 0 || v >= kEaseCount) {
            ctx.Warn("ease number " + std::to_string(v) + " is out of range");
            return false;
        }
        out = static_cast<Ease>(v);
        return true;
    }
    ctx.Warn("expected an ease name");
    return false;
}

}  // namespace bh
