/*
 * Tests the quaternion helpers mostly by what they do to vectors, since a quaternion and its
 * negative describe one rotation and comparing components would tell them apart. Angles go in as
 * degrees in x, y, z order, and results are compared through Near for points and SameRotation for
 * rotations. Exact EXPECT_EQ is kept for results that must be one particular value, such as the
 * identity returned for zero-length input. The Euler tests come first and pin down axis directions
 * and order, and later tests then use Euler to build their expected rotations.
 */
#include "platform/math/vector.h"

#include "print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace bh {
namespace {

// Measures straight-line distance, so the tolerance covers the three components together. A NaN in
// either vector makes the comparison false, so it fails the test.
bool Near(const Vec3& a, const Vec3& b, float tolerance = 1e-5f) { return Distance(a, b) <= tolerance; }
// The same rotation (q and -q included) when two axes land in the same place.
bool SameRotation(const Quat& a, const Quat& b) {
    // Two axes are enough because a rotation keeps the third at right angles to them with the same
    // handedness. One axis would not do: any roll about Vec3Right leaves that axis in place.
    return Near(a * Vec3Right(), b * Vec3Right(), 2e-5f) && Near(a * Vec3Up(), b * Vec3Up(), 2e-5f);
}

TEST(Euler, EachAxisTurnsTheWayTheGameExpects) {
    struct Case {
        const char* name;
        Quat q;
        Vec3 v, expected;
    };
    const Case cases[] = {
        {"pitch +90 turns forward down", Euler(90.f, 0.f, 0.f), Vec3Forward(), Vec3Down()},
        {"pitch -90 turns forward up", Euler(-90.f, 0.f, 0.f), Vec3Forward(), Vec3Up()},
        {"yaw +90 turns forward right", Euler(0.f, 90.f, 0.f), Vec3Forward(), Vec3Right()},
        {"yaw -90 turns forward left", Euler(0.f, -90.f, 0.f), Vec3Forward(), Vec3Left()},
        {"roll +90 turns right up", Euler(0.f, 0.f, 90.f), Vec3Right(), Vec3Up()},
        {"roll +90 turns up left", Euler(0.f, 0.f, 90.f), Vec3Up(), Vec3Left()},
    };
    // The product is worked out again in the message because a bare EXPECT_TRUE would print only
    // false, without the vector that missed.
    for (const Case& c : cases) EXPECT_TRUE(Near(c.q * c.v, c.expected)) << c.name << ": " << testing::PrintToString(c.q * c.v);
}

TEST(Euler, AppliesZThenXThenY) {
    // Each pair would land elsewhere in any other order.
    EXPECT_TRUE(Near(Euler(90.f, 90.f, 0.f) * Vec3Forward(), Vec3Down()));
    // Roll runs first and takes right to up, which the yaw about up then leaves alone. With yaw
    // first, right would go to back and stay there under the roll.
    EXPECT_TRUE(Near(Euler(0.f, 90.f, 90.f) * Vec3Right(), Vec3Up()));
    EXPECT_TRUE(Near(Euler(90.f, 0.f, 90.f) * Vec3Right(), Vec3Forward()));
    // In a quaternion product the rightmost factor acts first, so this spells out Z by 45, then X
    // by 30, then Y by 60.
    Quat composed = AngleAxis(60.f, Vec3Up()) * AngleAxis(30.f, Vec3Right()) * AngleAxis(45.f, Vec3Forward());
    EXPECT_TRUE(SameRotation(Euler(30.f, 60.f, 45.f), composed));
    EXPECT_TRUE(SameRotation(Euler(Vec3(30.f, 60.f, 45.f)), composed));
}

TEST(ToEuler, InvertsEulerOverTheUsualRange) {
    // Pitch stays inside -90 to 90 because only there do the three angles come back as given.
    // Beyond it another triple describes the same rotation: pitch 120 equals pitch 60 with 180
    // added to both yaw and roll.
    const float xs[] = {-89.f, -60.f, -10.f, 0.f, 0.5f, 45.f, 80.f, 89.9f};
    const float ys[] = {-170.f, -90.f, 0.f, 30.f, 135.f, 180.f, 270.f, 400.f};
    const float zs[] = {-120.f, -1.f, 0.f, 15.f, 90.f, 179.f, 359.f};
    for (float x : xs)
        for (float y : ys)
            for (float z : zs) {
                Vec3 e = ToEuler(Euler(x, y, z));
                for (int i = 0; i < 3; ++i) {
                    // The range is half open, so an input of -10 has to come back as 350 and a
                    // full turn as 0.
                    EXPECT_GE(e[i], 0.f);
                    EXPECT_LT(e[i], 360.f);
                }
                // DeltaAngle compares modulo 360: a yaw of 400 returns as about 40, and the
                // difference of 360 counts as 0.
                EXPECT_NEAR(DeltaAngle(e.x, x), 0.f, 2e-3f) << x << " " << y << " " << z;
                EXPECT_NEAR(DeltaAngle(e.y, y), 0.f, 2e-3f) << x << " " << y << " " << z;
                EXPECT_NEAR(DeltaAngle(e.z, z), 0.f, 2e-3f) << x << " " << y << " " << z;
            }
    EXPECT_EQ(ToEuler(QuatIdentity()), Vec3(0.f));  // never 360, never -0
}

TEST(ToEuler, AnyRotationComesBackAsTheSameRotation) {
    std::mt19937 rng(7);
    // Two full turns either way take pitch past 90, where the returned angles may differ from the
    // drawn ones. For that reason the loop compares rotations, not angles.
    std::uniform_real_distribution<float> angle(-720.f, 720.f);
    for (int i = 0; i < 500; ++i) {
        // C++ leaves the order of the three draws open, so which axis gets which number can vary
        // between compilers. The check holds for any assignment.
        Quat q = Euler(angle(rng), angle(rng), angle(rng));
        EXPECT_TRUE(SameRotation(Euler(ToEuler(q)), q)) << i;
    }
}

TEST(ToEuler, GimbalLockPutsTheTurnInY) {
    for (float x : {90.f, -90.f}) {
        Quat q = Euler(x, 30.f, 20.f);
        Vec3 e = ToEuler(q);
        EXPECT_NEAR(DeltaAngle(e.x, x), 0.f, 1e-2f);
        // At pitch 90 or -90, yaw and roll turn about the same line, so only their combination can
        // be recovered and z is set to exactly 0. For yaw 30 and roll 20 that leaves y at 10 when
        // x is 90, and at 50 when x is -90.
        EXPECT_EQ(e.z, 0.f);
        EXPECT_TRUE(SameRotation(Euler(e), q)) << testing::PrintToString(e);
    }
}

TEST(AngleAxis, AcceptsAnyAxisLengthAndZeroGivesIdentity) {
    EXPECT_TRUE(SameRotation(AngleAxis(90.f, Vec3(0.f, 2.f, 0.f)), Euler(0.f, 90.f, 0.f)));
    // A zero axis has no direction to turn about, so the 45 degrees are dropped.
    EXPECT_TRUE(SameRotation(AngleAxis(45.f, Vec3(0.f)), QuatIdentity()));
    float degrees = 0.f;
    Vec3 axis;
    ToAngleAxis(AngleAxis(-30.f, Vec3(1.f, 1.f, 0.f)), degrees, axis);
    // Turning -30 about an axis equals turning +30 about its opposite. The angle is reported as
    // positive and the axis carries the sign.
    EXPECT_NEAR(degrees, 30.f, 1e-3f);
    EXPECT_TRUE(Near(axis, -Normalize(Vec3(1.f, 1.f, 0.f))));
}

TEST(LookRotation, ForwardMapsToTheDirectionAndUpStaysNearTheHint) {
    const Vec3 directions[] = {Vec3Forward(), Vec3Right(), Vec3Back(), Vec3(1.f, 0.f, 1.f), Vec3(-2.f, 1.f, 0.5f),
                               Vec3(0.f, -3.f, 0.1f)};
    for (const Vec3& d : directions) {
        Quat q = LookRotation(d);
        EXPECT_TRUE(Near(Forward(q), Normalize(d))) << testing::PrintToString(d);
        EXPECT_NEAR(Right(q).y, 0.f, 1e-5f) << "no roll for " << testing::PrintToString(d);
        // Strictly positive even for the steepest entry: (0, -3, 0.1) leaves up.y at about 0.1 /
        // 3.0 = 0.033. A vertical direction would give 0, so those are tested separately below.
        EXPECT_GT(Up(q).y, 0.f);
        EXPECT_NEAR(Dot(q, q), 1.f, 1e-5f);
    }
    EXPECT_TRUE(SameRotation(LookRotation(Vec3Right()), Euler(0.f, 90.f, 0.f)));
    EXPECT_TRUE(SameRotation(LookRotation(Vec3Back()), Euler(0.f, 180.f, 0.f)));
}

TEST(LookRotation, UpHintIsOrthonormalised) {
    Quat rolled = LookRotation(Vec3Forward(), Vec3Right());
    EXPECT_TRUE(Near(Up(rolled), Vec3Right()));
    EXPECT_TRUE(SameRotation(rolled, AngleAxis(-90.f, Vec3Forward())));

    // The hint is deliberately not perpendicular to forward. Removing its share along forward
    // leaves (-0.25, 1, 0.25), which is the direction up should take.
    const Vec3 forward(1.f, 0.f, 1.f), hint(0.f, 1.f, 0.5f);
    Quat q = LookRotation(forward, hint);
    EXPECT_TRUE(Near(Forward(q), Normalize(forward)));
    EXPECT_NEAR(Dot(Up(q), Forward(q)), 0.f, 1e-5f);
    EXPECT_NEAR(Dot(Right(q), hint), 0.f, 1e-5f);  // up lies in the plane of hint and forward
    // Rules out the upside-down answer, which would pass the two perpendicularity checks as well.
    EXPECT_GT(Dot(Up(q), hint), 0.f);
}

TEST(LookRotation, DegenerateInputStillGivesARotation) {
    EXPECT_EQ(LookRotation(Vec3(0.f)), QuatIdentity());
    // With the hint parallel to the direction, their cross product is zero and gives no right
    // axis. The checks ask for a unit rotation with the correct forward and leave the roll open.
    for (const Vec3& d : {Vec3Up(), Vec3Down() * 4.f}) {
        Quat q = LookRotation(d, Vec3Up());
        EXPECT_TRUE(Near(Forward(q), Normalize(d)));
        EXPECT_NEAR(Dot(q, q), 1.f, 1e-5f);
        EXPECT_NEAR(Dot(Up(q), Forward(q)), 0.f, 1e-5f);
    }
    Quat noUp = LookRotation(Vec3Right(), Vec3(0.f));
    EXPECT_TRUE(Near(Forward(noUp), Vec3Right()));
}

TEST(FromToRotation, TurnsOneDirectionOntoTheOther) {
    struct Case {
        Vec3 from, to;
    };
    // The fifth pair differs only in length and needs no turn. The last four are exact opposites,
    // where the cross product vanishes and an axis has to be chosen some other way.
    const Case cases[] = {
        {Vec3Forward(), Vec3Right()},
        {Vec3Forward(), Vec3Up()},
        {Vec3Right(), Vec3(1.f, 1.f, 0.f)},
        {Vec3(1.f, 2.f, 3.f), Vec3(-3.f, 0.5f, 2.f)},
        {Vec3Forward(), Vec3Forward() * 3.f},
        {Vec3Forward(), Vec3Back()},
        {Vec3Up(), Vec3Down()},
        {Vec3Right(), Vec3Left()},
        {Vec3(1.f, 2.f, 3.f), Vec3(-1.f, -2.f, -3.f)},
    };
    for (const Case& c : cases) {
        Quat q = FromToRotation(c.from, c.to);
        EXPECT_NEAR(Dot(q, q), 1.f, 1e-5f);
        EXPECT_TRUE(Near(q * Normalize(c.from), Normalize(c.to)))
            << testing::PrintToString(c.from) << " -> " << testing::PrintToString(c.to);
    }
    // A level half turn happens about the vertical, so the top stays up.
    EXPECT_TRUE(Near(Up(FromToRotation(Vec3Forward(), Vec3Back())), Vec3Up()));
    EXPECT_EQ(FromToRotation(Vec3(0.f), Vec3Up()), QuatIdentity());
}

TEST(QuatAngle, DegreesBetweenRotations) {
    EXPECT_NEAR(Angle(QuatIdentity(), Euler(0.f, 90.f, 0.f)), 90.f, 1e-3f);
    EXPECT_NEAR(Angle(Euler(0.f, 10.f, 0.f), Euler(0.f, -10.f, 0.f)), 20.f, 1e-3f);
    EXPECT_NEAR(Angle(QuatIdentity(), Euler(0.f, 180.f, 0.f)), 180.f, 1e-3f);
    Quat q = Euler(20.f, 30.f, 40.f);
    EXPECT_EQ(Angle(q, -q), 0.f);
    // A turn of 0.1 degrees puts the dot product only about 4e-7 below 1, close to float
    // precision. One degree puts it about 4e-5 below, which must still be measured.
    EXPECT_EQ(Angle(q, q * AngleAxis(0.1f, Vec3Up())), 0.f);  // nearly equal counts as equal
    EXPECT_NEAR(Angle(q, q * AngleAxis(1.f, Vec3Up())), 1.f, 1e-2f);
}

TEST(QuatInterpolation, SlerpLerpAndRotateTowards) {
    const Quat a = QuatIdentity(), b = Euler(0.f, 90.f, 0.f);
    EXPECT_TRUE(SameRotation(Slerp(a, b, 0.5f), Euler(0.f, 45.f, 0.f)));
    EXPECT_TRUE(SameRotation(Slerp(a, b, 0.25f), Euler(0.f, 22.5f, 0.f)));
    // Lerp is checked only at the midpoint, where symmetry makes a normalised straight blend agree
    // with the arc. At 0.25 the two would differ.
    EXPECT_TRUE(SameRotation(Lerp(a, b, 0.5f), Euler(0.f, 45.f, 0.f)));
    EXPECT_TRUE(SameRotation(Slerp(a, b, 2.f), b));
    EXPECT_TRUE(SameRotation(SlerpUnclamped(a, b, 2.f), Euler(0.f, 180.f, 0.f)));
    // The short way round: from 10 to 350 passes through 0, not 180.
    EXPECT_TRUE(SameRotation(Slerp(Euler(0.f, 10.f, 0.f), Euler(0.f, 350.f, 0.f), 0.5f), a));
    EXPECT_TRUE(SameRotation(Lerp(Euler(0.f, 10.f, 0.f), Euler(0.f, 350.f, 0.f), 0.5f), a));

    Quat step = RotateTowards(a, b, 30.f);
    EXPECT_NEAR(Angle(a, step), 30.f, 1e-2f);
    EXPECT_NEAR(Angle(step, b), 60.f, 1e-2f);
    // The step of 100 exceeds the 90 degrees left, so the target itself must come back, bit for
    // bit.
    EXPECT_EQ(RotateTowards(a, b, 100.f), b);
}

TEST(QuatInverse, UndoesTheRotation) {
    const Quat q = Euler(10.f, 200.f, -35.f);
    const Vec3 v(1.f, -2.f, 3.f);
    EXPECT_TRUE(Near(Inverse(q) * (q * v), v));
    EXPECT_TRUE(SameRotation(q * Inverse(q), QuatIdentity()));
    // Dividing by a zero length would give NaN, so identity stands in.
    EXPECT_EQ(QuatNormalize(Quat(0.f, 0.f, 0.f, 0.f)), QuatIdentity());
    EXPECT_TRUE(Equal(q, -q));
    EXPECT_FALSE(Equal(q, QuatIdentity()));
}

}  // namespace
}  // namespace bh
