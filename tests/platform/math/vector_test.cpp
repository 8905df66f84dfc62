/*
 * Tests the vector helpers: axis conventions, tolerances, stepping, projection, angles and
 * turning. Expected values are small enough to check by hand, such as 3-4-5 triangles and quarter
 * turns. EXPECT_EQ marks results that must be exact, such as a target reached or a zero vector
 * returned, and Near allows for rounding elsewhere. Degenerate input such as zero vectors,
 * opposite directions and negative limits is tested beside the ordinary cases.
 */
#include "platform/math/vector.h"

#include "print.h"

#include <gtest/gtest.h>

#include <cmath>

namespace bh {
namespace {

// Needed because the vector RotateTowards takes its limit in radians, while Angle and SignedAngle
// return degrees.
constexpr float kPi = 3.14159265358979f;

bool Near(const Vec3& a, const Vec3& b, float tolerance = 1e-5f) { return Distance(a, b) <= tolerance; }

TEST(VectorConventions, AxesFormALeftHandedBasis) {
    // Swapping the arguments of a cross product flips its sign, so the argument order here is part
    // of the convention.
    EXPECT_EQ(Cross(Vec3Right(), Vec3Up()), Vec3Forward());
    EXPECT_EQ(Cross(Vec3Up(), Vec3Forward()), Vec3Right());
    EXPECT_EQ(Cross(Vec3Forward(), Vec3Right()), Vec3Up());
}

TEST(Normalize, LengthsUpTo1e5GiveZero) {
    // The limit itself still counts as zero, while twice the limit is scaled to full length. Tiny
    // vectors therefore give no direction made of rounding noise.
    EXPECT_EQ(Normalize(Vec3(1e-5f, 0.f, 0.f)), Vec3(0.f));
    EXPECT_EQ(Normalize(Vec3(0.f, -0.9e-5f, 0.f)), Vec3(0.f));
    EXPECT_EQ(Normalize(Vec3(0.f)), Vec3(0.f));
    EXPECT_TRUE(Near(Normalize(Vec3(2e-5f, 0.f, 0.f)), Vec3(1.f, 0.f, 0.f)));
    EXPECT_TRUE(Near(Normalize(Vec3(0.f, 3.f, -4.f)), Vec3(0.f, 0.6f, -0.8f)));
    EXPECT_EQ(Normalize(Vec2(1e-5f, 0.f)), Vec2(0.f));
    EXPECT_NEAR(Magnitude(Normalize(Vec2(2e-5f, 2e-5f))), 1.f, 1e-6f);
}

TEST(Equal, SquaredDistanceBelow1e10) {
    const Vec3 origin(0.f);
    // Squared, 0.99e-5 is about 0.98e-10 and 1.01e-5 about 1.02e-10, one on each side of the
    // limit.
    EXPECT_TRUE(Equal(origin, Vec3(0.99e-5f, 0.f, 0.f)));
    EXPECT_FALSE(Equal(origin, Vec3(1.01e-5f, 0.f, 0.f)));
    EXPECT_TRUE(VecEqual(Vec3(1.f, 2.f, 3.f), Vec3(1.f, 2.f, 3.f + 5e-6f)));
    // The tolerance is absolute: a gap of 1e-4 counts as different even beside a component of 100.
    EXPECT_FALSE(VecEqual(Vec3(100.f, 0.f, 0.f), Vec3(100.f, 0.f, 0.0001f)));
    EXPECT_TRUE(Equal(Vec2(1.f, 1.f), Vec2(1.f, 1.f + 5e-6f)));
}

TEST(MoveTowards, StepsByMaxDeltaAndLandsExactlyOnTarget) {
    const Vec3 target(3.f, 0.f, 4.f);  // 5 away
    Vec3 p(0.f);
    for (int i = 1; i <= 3; ++i) {
        // The steps cover 2, 2 and then the remaining 1, so the third call must return the target
        // exactly.
        p = MoveTowards(p, target, 2.f);
        EXPECT_LE(Distance(p, Vec3(0.f)), 5.f);
    }
    EXPECT_EQ(p, target);
    EXPECT_EQ(MoveTowards(Vec3(1.f), Vec3(1.f), -1.f), Vec3(1.f));  // no NaN for a zero step
    EXPECT_TRUE(Near(MoveTowards(Vec3(0.f), target, 1.f), Vec3(0.6f, 0.f, 0.8f)));
}

TEST(ClampMagnitude, ShortensOnlyLongVectors) {
    EXPECT_TRUE(Near(ClampMagnitude(Vec3(3.f, 4.f, 0.f), 2.5f), Vec3(1.5f, 2.f, 0.f)));
    EXPECT_EQ(ClampMagnitude(Vec3(0.3f, 0.4f, 0.f), 2.5f), Vec3(0.3f, 0.4f, 0.f));
    // A negative limit acts as 0; scaling by it would turn the vector round.
    EXPECT_EQ(ClampMagnitude(Vec3(3.f, 4.f, 0.f), -1.f), Vec3(0.f));
}

TEST(Projection, OntoNormalsPlanesAndReflections) {
    // The normal need not be of unit length: 10 / 25 times 5 gives 2.
    EXPECT_TRUE(Near(Project(Vec3(1.f, 2.f, 3.f), Vec3(0.f, 5.f, 0.f)), Vec3(0.f, 2.f, 0.f)));
    EXPECT_EQ(Project(Vec3(1.f, 2.f, 3.f), Vec3(0.f)), Vec3(0.f));
    EXPECT_TRUE(Near(ProjectOnPlane(Vec3(1.f, 2.f, 3.f), Vec3Up()), Vec3(1.f, 0.f, 3.f)));
    EXPECT_TRUE(Near(Reflect(Vec3(1.f, -1.f, 0.f), Vec3Up()), Vec3(1.f, 1.f, 0.f)));
}

TEST(Angle, UnsignedAndSigned) {
    EXPECT_NEAR(Angle(Vec3Forward(), Vec3Right()), 90.f, 1e-4f);
    EXPECT_NEAR(Angle(Vec3Forward(), Vec3Back()), 180.f, 1e-4f);
    EXPECT_NEAR(Angle(Vec3Forward(), Vec3(0.f, 0.f, 7.f)), 0.f, 1e-4f);
    EXPECT_NEAR(Angle(Vec3(1.f, 0.f, 0.f), Vec3(1.f, 1.f, 0.f)), 45.f, 1e-4f);
    EXPECT_EQ(Angle(Vec3(0.f), Vec3Forward()), 0.f);

    // Positive about up turns forward toward right, as a positive yaw does.
    EXPECT_NEAR(SignedAngle(Vec3Forward(), Vec3Right(), Vec3Up()), 90.f, 1e-4f);
    EXPECT_NEAR(SignedAngle(Vec3Forward(), Vec3Left(), Vec3Up()), -90.f, 1e-4f);
    const Vec3 from(1.f, 0.f, 2.f), to(-2.f, 0.f, 0.5f);
    float signedAngle = SignedAngle(from, to, Vec3Up());
    // Turning from by the signed angle must land on to, which checks size and sign together. Here
    // the angle is about -102.5 degrees, toward the left.
    EXPECT_TRUE(Near(Normalize(AngleAxis(signedAngle, Vec3Up()) * from), Normalize(to)));
}

TEST(RotateTowards, TurnsByAtMostTheAngleAndMovesTheLength) {
    Vec3 r = RotateTowards(Vec3Forward() * 2.f, Vec3Right() * 4.f, kPi / 4.f, 1.f);
    // The turn and the length have separate limits: 45 of the 90 degrees, and 1 of the 2 units
    // between lengths 2 and 4.
    EXPECT_NEAR(Magnitude(r), 3.f, 1e-5f);
    EXPECT_NEAR(Angle(r, Vec3Forward()), 45.f, 1e-3f);
    EXPECT_NEAR(Angle(r, Vec3Right()), 45.f, 1e-3f);

    // Both limits exceed what is left, so the result stops at the target and does not turn on to
    // 180 degrees.
    EXPECT_TRUE(Near(RotateTowards(Vec3Forward(), Vec3Right() * 2.f, kPi, 10.f), Vec3Right() * 2.f));

    // Opposite directions still turn, about some perpendicular axis.
    Vec3 half = RotateTowards(Vec3Forward(), Vec3Back(), kPi / 2.f, 0.f);
    EXPECT_NEAR(Magnitude(half), 1.f, 1e-5f);
    EXPECT_NEAR(Angle(half, Vec3Forward()), 90.f, 1e-3f);
}

TEST(Slerp, VectorsFollowTheArcAndBlendTheLength) {
    Vec3 mid = Slerp(Vec3Forward(), Vec3Right() * 3.f, 0.5f);
    // The length blends from 1 to 3, giving 2. A straight blend would cut the corner at (1.5, 0,
    // 0.5), about 1.58 long.
    EXPECT_NEAR(Magnitude(mid), 2.f, 1e-5f);
    EXPECT_NEAR(Angle(mid, Vec3Forward()), 45.f, 1e-3f);
    EXPECT_TRUE(Near(Slerp(Vec3Forward(), Vec3Right(), 2.f), Vec3Right()));
    EXPECT_TRUE(Near(SlerpUnclamped(Vec3Forward(), Vec3Right(), 2.f), Vec3Back()));
    // The straight midpoint of opposite vectors is zero, so only a path along an arc keeps the
    // length at 1.
    EXPECT_NEAR(Magnitude(Slerp(Vec3Forward(), Vec3Back(), 0.5f)), 1.f, 1e-5f);
}

}  // namespace
}  // namespace bh
