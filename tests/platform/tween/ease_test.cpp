#include "platform/tween/ease.h"

#include <gtest/gtest.h>

#include <cmath>

namespace bh {
namespace {

struct EaseCase {
    Ease ease;
    double atHalf;  // closed form at t = 0.5
};

const double kS = 1.70158;            // back overshoot
const double kS2 = kS * 1.525;        // its in-out form
const double kRoot2 = std::sqrt(2.0);

const EaseCase kEases[] = {
    {Ease::Linear, 0.5},
    {Ease::InSine, 1 - kRoot2 / 2}, {Ease::OutSine, kRoot2 / 2}, {Ease::InOutSine, 0.5},
    {Ease::InQuad, 0.25}, {Ease::OutQuad, 0.75}, {Ease::InOutQuad, 0.5},
    {Ease::InCubic, 0.125}, {Ease::OutCubic, 0.875}, {Ease::InOutCubic, 0.5},
    {Ease::InQuart, 0.0625}, {Ease::OutQuart, 0.9375}, {Ease::InOutQuart, 0.5},
    {Ease::InQuint, 0.03125}, {Ease::OutQuint, 0.96875}, {Ease::InOutQuint, 0.5},
    {Ease::InExpo, 1.0 / 32}, {Ease::OutExpo, 1 - 1.0 / 32}, {Ease::InOutExpo, 0.5},
    {Ease::InCirc, 1 - std::sqrt(0.75)}, {Ease::OutCirc, std::sqrt(0.75)}, {Ease::InOutCirc, 0.5},
    // (s + 1) t^3 - s t^2 at 1/2, and its mirror.
    {Ease::InBack, (kS + 1) / 8 - kS / 4}, {Ease::OutBack, 1 - (kS + 1) / 8 + kS / 4}, {Ease::InOutBack, 0.5},
    // -2^-5 sin(-5.75 * 2pi/3) = -2^-5 * 1/2.
    {Ease::InElastic, -1.0 / 64}, {Ease::OutElastic, 1 + 1.0 / 64}, {Ease::InOutElastic, 0.5},
    // 7.5625 (1/2 - 1.5/2.75)^2 + 0.75 = 49/64.
    {Ease::InBounce, 1 - 49.0 / 64}, {Ease::OutBounce, 49.0 / 64}, {Ease::InOutBounce, 0.5},
};

TEST(EaseTest, KnownValuesAtStartMiddleAndEnd) {
    ASSERT_EQ(std::size(kEases), static_cast<size_t>(kEaseCount));
    for (const EaseCase& c : kEases) {
        SCOPED_TRACE(std::string(EaseName(c.ease)));
        EXPECT_FLOAT_EQ(EaseValue(c.ease, 0), 0);
        EXPECT_NEAR(EaseValue(c.ease, 0.5f), c.atHalf, 2e-6);
        EXPECT_FLOAT_EQ(EaseValue(c.ease, 1), 1);
        // Out of range and NaN clamp to the ends.
        EXPECT_FLOAT_EQ(EaseValue(c.ease, -3), 0);
        EXPECT_FLOAT_EQ(EaseValue(c.ease, 7), 1);
        EXPECT_FLOAT_EQ(EaseValue(c.ease, std::nanf("")), 0);
        EXPECT_EQ(ParseEase(EaseName(c.ease)), c.ease);
    }
}

// Away from the middle: every out ease mirrors its in ease, every in-out ease is
// point-symmetric about the middle, and (but for back and elastic, whose in-out forms use
// their own constants) its first half is the in ease at double speed.
TEST(EaseTest, OutMirrorsInAndInOutIsSymmetric) {
    for (int i = 1; i < kEaseCount; i += 3) {
        const Ease in = static_cast<Ease>(i);
        const Ease out = static_cast<Ease>(i + 1);
        const Ease inOut = static_cast<Ease>(i + 2);
        SCOPED_TRACE(std::string(EaseName(in)));
        for (float t : {0.1f, 0.23f, 0.4f, 0.77f, 0.9f}) {
            EXPECT_NEAR(EaseValue(out, t), 1 - EaseValue(in, 1 - t), 2e-5) << t;
            EXPECT_NEAR(EaseValue(inOut, t), 1 - EaseValue(inOut, 1 - t), 2e-5) << t;
            if (in != Ease::InBack && in != Ease::InElastic) {
                EXPECT_NEAR(EaseValue(inOut, t / 2), EaseValue(in, t) / 2, 2e-5) << t;
            }
        }
    }
}

TEST(EaseTest, BackOutPeaksAboutTenPercentPast) {
    float peak = 0;
    for (int i = 0; i <= 1000; ++i) peak = std::max(peak, EaseValue(Ease::OutBack, i / 1000.0f));
    EXPECT_NEAR(peak, 1.1, 0.002);
    EXPECT_EQ(ParseEase("outquad"), std::nullopt);
    EXPECT_EQ(kDefaultEase, Ease::OutQuad);
}

}  // namespace
}  // namespace bh
