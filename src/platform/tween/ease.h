// Eases: how a tween's progress in time maps to progress in value.
//
// Assumes: t is the fraction of the tween's duration that has passed; values outside
// 0..1 are clamped first.
// Guarantees: every ease gives 0 at t = 0 and 1 at t = 1. Back and elastic eases leave
// 0..1 in between (they overshoot); the others stay inside it. Back eases use the
// overshoot 1.70158, whose back-out peaks about 10% past the end. Scene data names an
// ease by its name ("OutQuad") or by its number in this list; an unknown name is a
// warning and keeps the field's value.
#pragma once

#include "platform/core/registry.h"

#include <optional>
#include <string_view>

namespace bh {

enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

inline constexpr Ease kDefaultEase = Ease::OutQuad;
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;
inline constexpr float kBackOvershoot = 1.70158f;

float EaseValue(Ease ease, float t);
std::string_view EaseName(Ease ease);
std::optional<Ease> ParseEase(std::string_view name);

template <>
struct FieldCodec<Ease> {
    static bool Read(const Json& j, Ease& out, FieldLoadContext& ctx);
    static Json Write(const Ease& v) { return std::string(EaseName(v)); }
    static void Copy(const Ease& s, Ease& d, const CloneMap&) { d = s; }
};

}  // namespace bh
