/*
 * Tests the scalar helpers for rounding, wrapping, interpolation and damping, with one vector
 * damping case at the end. Pure functions are checked from tables of inputs and expected values,
 * many of them chosen at the edge where a simpler formula would go wrong. Damping keeps its state
 * in a velocity passed by reference, so those tests call it in a loop with a fixed step of 1/64
 * second and look at the whole course as well as the end value.
 */
#include "platform/math/vector.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace bh {
namespace {

TEST(Rounding, HalvesGoToEvenOthersToNearest) {
    struct Case {
        float value;
        int rounded;
    };
    // Two entries defeat adding 0.5 and taking the floor. For 0.49999997 the float sum rounds up
    // to 1, and for 10000001 it rounds to 10000002, because floats of that size are 1 apart.
    const Case cases[] = {{2.5f, 2},  {3.5f, 4},   {-2.5f, -2}, {-3.5f, -4}, {0.5f, 0},   {1.5f, 2},
                          {-0.5f, 0}, {-1.5f, -2}, {2.4f, 2},   {2.6f, 3},   {-2.6f, -3}, {0.49999997f, 0},
                          {7.f, 7},   {-7.f, -7},  {1e7f + 1.f, 10000001}};
    for (const Case& c : cases) {
        EXPECT_EQ(RoundToInt(c.value), c.rounded) << c.value;
        // Round may return negative zero for -0.5, and that compares equal to 0.
        EXPECT_EQ(Round(c.value), static_cast<float>(c.rounded)) << c.value;
    }
}

TEST(Rounding, IntConversionsSaturateAndFloorAndCeilGoTheRightWay) {
    // Converting an out-of-range float to int is undefined in C++, so the helpers must clamp
    // first. NaN has no nearest end and becomes 0.
    EXPECT_EQ(RoundToInt(1e10f), INT_MAX);
    EXPECT_EQ(RoundToInt(-1e10f), INT_MIN);
    EXPECT_EQ(RoundToInt(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(FloorToInt(std::numeric_limits<float>::infinity()), INT_MAX);
    // A plain cast truncates toward zero and would give 0 here, so negative fractions are what
    // tell floor from truncation.
    EXPECT_EQ(FloorToInt(-0.5f), -1);
    EXPECT_EQ(CeilToInt(-0.5f), 0);
    EXPECT_EQ(FloorToInt(2.99f), 2);
    EXPECT_EQ(CeilToInt(2.01f), 3);
}

TEST(Wrapping, RepeatPingPongAndDeltaAngle) {
    struct Case {
        const char* name;
        float got;
        float expected;
    };
    // PingPong with length 2 has period 4, so 5.5 becomes 1.5, and -1 becomes 3 and folds back to
    // 1. DeltaAngle gives results above -180 and up to 180, so a half turn in either direction
    // reads as +180. LerpAngle clamps t but does not wrap its result: from 350 to 10 the
    // difference is 20, and halfway is 360.
    const Case cases[] = {
        {"Repeat(5.5, 2)", Repeat(5.5f, 2.f), 1.5f},
        {"Repeat(-0.5, 2)", Repeat(-0.5f, 2.f), 1.5f},
        {"Repeat(4, 2)", Repeat(4.f, 2.f), 0.f},
        // Just below a multiple rounds onto the length itself, which must read as 0.
        {"Repeat(-1e-9, 360)", Repeat(-1e-9f, 360.f), 0.f},
        {"Repeat(3, 0)", Repeat(3.f, 0.f), 0.f},
        {"PingPong(0, 2)", PingPong(0.f, 2.f), 0.f},
        {"PingPong(1, 2)", PingPong(1.f, 2.f), 1.f},
        {"PingPong(2, 2)", PingPong(2.f, 2.f), 2.f},
        {"PingPong(3, 2)", PingPong(3.f, 2.f), 1.f},
        {"PingPong(4, 2)", PingPong(4.f, 2.f), 0.f},
        {"PingPong(5.5, 2)", PingPong(5.5f, 2.f), 1.5f},
        {"PingPong(-1, 2)", PingPong(-1.f, 2.f), 1.f},
        {"DeltaAngle(0, 90)", DeltaAngle(0.f, 90.f), 90.f},
        {"DeltaAngle(0, 270)", DeltaAngle(0.f, 270.f), -90.f},
        {"DeltaAngle(350, 10)", DeltaAngle(350.f, 10.f), 20.f},
        {"DeltaAngle(10, 350)", DeltaAngle(10.f, 350.f), -20.f},
        {"DeltaAngle(0, 180)", DeltaAngle(0.f, 180.f), 180.f},
        {"DeltaAngle(180, 0)", DeltaAngle(180.f, 0.f), 180.f},
        {"DeltaAngle(0, -180)", DeltaAngle(0.f, -180.f), 180.f},
        {"DeltaAngle(0, 540)", DeltaAngle(0.f, 540.f), 180.f},
        {"DeltaAngle(720, 0)", DeltaAngle(720.f, 0.f), 0.f},
        {"DeltaAngle(-90, 90)", DeltaAngle(-90.f, 90.f), 180.f},
        {"LerpAngle(350, 10, 0.5)", LerpAngle(350.f, 10.f, 0.5f), 360.f},
        {"LerpAngle(10, 350, 2)", LerpAngle(10.f, 350.f, 2.f), -10.f},
        {"MoveTowardsAngle(350, 10, 5)", MoveTowardsAngle(350.f, 10.f, 5.f), 355.f},
        {"MoveTowardsAngle(350, 10, 30)", MoveTowardsAngle(350.f, 10.f, 30.f), 10.f},
    };
    // The comparison is not modulo 360, so 10 and 370 count as different. The last table entry
    // depends on this: a step that reaches the target returns the target as given.
    for (const Case& c : cases) EXPECT_NEAR(c.got, c.expected, 1e-4f) << c.name;
}

TEST(Interpolation, LerpClampsAndInverseLerpHandlesEqualEnds) {
    EXPECT_FLOAT_EQ(Lerp(0.f, 10.f, 1.5f), 10.f);
    EXPECT_FLOAT_EQ(Lerp(0.f, 10.f, -1.f), 0.f);
    EXPECT_FLOAT_EQ(LerpUnclamped(0.f, 10.f, 1.5f), 15.f);
    EXPECT_FLOAT_EQ(InverseLerp(10.f, 20.f, 15.f), 0.5f);
    // The ends may run downward: (12 - 20) / (10 - 20) is 0.8.
    EXPECT_FLOAT_EQ(InverseLerp(20.f, 10.f, 12.f), 0.8f);
    EXPECT_FLOAT_EQ(InverseLerp(10.f, 20.f, 25.f), 1.f);
    // Equal ends would divide by zero, so the answer is fixed at 0.
    EXPECT_FLOAT_EQ(InverseLerp(10.f, 10.f, 10.f), 0.f);
}

TEST(Interpolation, MoveTowardsLandsExactlyAndNeverOvershoots) {
    float v = 0.f;
    const float expected[] = {0.3f, 0.6f, 0.9f, 1.f, 1.f};
    for (float e : expected) {
        // The result feeds the next call. After 0.9 only 0.1 is left, less than the step of 0.3,
        // so the fourth call returns the target and the fifth stays there.
        v = MoveTowards(v, 1.f, 0.3f);
        EXPECT_NEAR(v, e, 1e-6f);
    }
    EXPECT_EQ(v, 1.f);
    EXPECT_EQ(MoveTowards(5.f, 1.f, 10.f), 1.f);
    EXPECT_FLOAT_EQ(MoveTowards(5.f, 1.f, 1.f), 4.f);
}

TEST(Approximately, RelativeToMagnitudeAndExactNearZero) {
    EXPECT_TRUE(Approximately(1.f, 1.f + 1e-7f));
    EXPECT_FALSE(Approximately(1.f, 1.00001f));
    // At a million a gap of 0.5 passes and 2 does not, so the tolerance grows with the values.
    // Near zero it shrinks to almost nothing, and even 1e-30 differs from 0.
    EXPECT_TRUE(Approximately(1e6f, 1e6f + 0.5f));
    EXPECT_FALSE(Approximately(1e6f, 1e6f + 2.f));
    EXPECT_TRUE(Approximately(0.f, -0.f));
    EXPECT_FALSE(Approximately(0.f, 1e-30f));
}

// Steps a SmoothDamp at 64 frames a second and records what it did.
struct DampRun {
    // Must stay the first member: RunDamp starts a run with DampRun r{from}, which fills this
    // field and leaves the others at their defaults.
    float value;
    float velocity = 0.f;
    bool overshot = false;
    bool monotonic = true;
};

DampRun RunDamp(float from, float to, float smoothTime, float maxSpeed, float seconds) {
    DampRun r{from};
    const float dt = 1.f / 64.f;
    float previous = from;
    for (int i = 0; i < static_cast<int>(seconds / dt); ++i) {
        r.value = SmoothDamp(r.value, to, r.velocity, smoothTime, maxSpeed, dt);
        // Multiplying by the direction of travel makes one test serve both ways. Going from 5 to
        // -5, a value of -5.1 gives -10 * -0.1 = 1, which is positive and so past the target.
        if ((to - from) * (r.value - to) > 0.f) r.overshot = true;
        // A step of zero size is allowed; only movement away from the target clears the flag.
        if ((to - from) * (r.value - previous) < 0.f) r.monotonic = false;
        previous = r.value;
    }
    return r;
}

TEST(SmoothDamp, ApproachesWithoutOvershootAndHonoursMaxSpeed) {
    DampRun up = RunDamp(0.f, 10.f, 0.3f, std::numeric_limits<float>::infinity(), 3.f);
    EXPECT_FALSE(up.overshot);
    EXPECT_TRUE(up.monotonic);
    EXPECT_NEAR(up.value, 10.f, 1e-3f);
    EXPECT_NEAR(up.velocity, 0.f, 1e-2f);

    DampRun down = RunDamp(5.f, -5.f, 0.1f, std::numeric_limits<float>::infinity(), 2.f);
    EXPECT_FALSE(down.overshot);
    EXPECT_NEAR(down.value, -5.f, 1e-3f);

    DampRun capped = RunDamp(0.f, 10.f, 0.3f, 1.f, 1.f);
    // One second at a speed limit of 1 can cover about 1 unit of the 10, with 0.05 spare for
    // rounding.
    EXPECT_LE(capped.value, 1.05f);
    EXPECT_GT(capped.value, 0.5f);

    float velocity = 3.f;
    // A zero time step must return the current value and leave the velocity alone. Working out
    // velocity as distance over time would divide by zero here.
    EXPECT_EQ(SmoothDamp(2.f, 10.f, velocity, 0.3f, 100.f, 0.f), 2.f);
    EXPECT_EQ(velocity, 3.f);
}

TEST(SmoothDamp, AngleTakesTheShortWayAcrossZero) {
    float angle = 350.f, velocity = 0.f;
    // The angle is fed back unwrapped, so it climbs from 350 toward 370. The 128 steps make 2
    // seconds, ten times the smoothing time.
    for (int i = 0; i < 128; ++i) angle = SmoothDampAngle(angle, 10.f, velocity, 0.2f, 1e9f, 1.f / 64.f);
    EXPECT_GT(angle, 360.f);  // went up through 360, not down through 180
    EXPECT_NEAR(DeltaAngle(angle, 10.f), 0.f, 1e-2f);
}

TEST(SmoothDamp, VectorVersionStopsOnTarget) {
    Vec3 p(0.f), velocity(0.f);
    const Vec3 target(4.f, -2.f, 1.f);
    float farthest = 0.f;
    for (int i = 0; i < 256; ++i) {
        p = SmoothDamp(p, target, velocity, 0.25f, 1e9f, 1.f / 64.f);
        // The walk starts at the origin, so the projection onto the target direction is the
        // progress made. A value above the target's length, about 4.58, would mean it overshot.
        farthest = std::max(farthest, Dot(p, Normalize(target)));
    }
    EXPECT_LE(farthest, Magnitude(target) + 1e-4f);
    EXPECT_NEAR(Distance(p, target), 0.f, 1e-3f);
}

}  // namespace
}  // namespace bh
