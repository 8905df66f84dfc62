/*
 * Checks a curve through three points in two ways: first directly, as geometry, then as the track
 * a tween moves a transform along. The curve is read through Evaluate, which takes a segment and
 * that segment's own parameter, and through PointAt, which takes a fraction of the whole length.
 * The tests depend on that difference, because constant speed holds only for the second.
 */
#include "platform/tween/path.h"
#include "platform/tween/tween.h"

#include "support/test_world.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace bh {
namespace {

// A missile's throw: start, raised middle, aim point, in full 3D.
const std::vector<Vec3> kThrow = {{0, 0, 0}, {1, 5, 2}, {6, 1, -3}};

TEST(CatmullRomPathTest, PassesThroughItsPointsAndLeavesAlongTheFirstChord) {
    CatmullRomPath path(kThrow);
    EXPECT_EQ(path.PointAt(0), kThrow[0]);
    EXPECT_EQ(path.PointAt(1), kThrow[2]);
    EXPECT_LT(glm::distance(path.Evaluate(0, 1), kThrow[1]), 1e-5f);
    // Where the middle point falls as a fraction of the length isn't known beforehand, so 2001
    // samples are scanned for the closest approach.
    float nearest = 1e9f;
    for (int i = 0; i <= 2000; ++i) nearest = std::min(nearest, glm::distance(path.PointAt(i / 2000.0f), kThrow[1]));
    EXPECT_LT(nearest, 0.01f);
    const Vec3 leave = glm::normalize(path.PointAt(0.001f) - kThrow[0]);
    EXPECT_GT(glm::dot(leave, glm::normalize(kThrow[1] - kThrow[0])), 0.999f);
    const Vec3 arrive = glm::normalize(kThrow[2] - path.PointAt(0.999f));
    EXPECT_GT(glm::dot(arrive, glm::normalize(kThrow[2] - kThrow[1])), 0.999f);
}

TEST(CatmullRomPathTest, EqualFractionsAreEqualDistances) {
    CatmullRomPath path(kThrow);
    CatmullRomPath fine(kThrow, 2000);
    EXPECT_NEAR(path.length(), fine.length(), fine.length() * 0.001f);
    const int steps = 200;
    float shortest = 1e9f, longest = 0;
    for (int i = 0; i < steps; ++i) {
        float d = glm::distance(path.PointAt(float(i) / steps), path.PointAt(float(i + 1) / steps));
        shortest = std::min(shortest, d);
        longest = std::max(longest, d);
    }
    EXPECT_LT(longest / shortest, 1.005f);  // chords: a little short where the curve bends
    // The curve's own parameter is far from constant speed here, so this is not free.
    float rawShortest = 1e9f, rawLongest = 0;
    // Three points make two segments, 0 and 1, each walked here in equal steps of its own
    // parameter.
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 100; ++i) {
            float d = glm::distance(path.Evaluate(s, i / 100.0f), path.Evaluate(s, (i + 1) / 100.0f));
            rawShortest = std::min(rawShortest, d);
            rawLongest = std::max(rawLongest, d);
        }
    EXPECT_GT(rawLongest / rawShortest, 1.3f);
}

TEST(CatmullRomPathTest, DegeneratePathsStayPut) {
    EXPECT_EQ(CatmullRomPath(std::vector<Vec3>{}).PointAt(0.5f), Vec3(0));
    EXPECT_EQ(CatmullRomPath(std::vector<Vec3>{Vec3(1, 2, 3)}).PointAt(0.5f), Vec3(1, 2, 3));
    // The doubled first point adds a segment of no length. The total stays 2, so half of it lies
    // at x = 1.
    CatmullRomPath repeated(std::vector<Vec3>{Vec3(0), Vec3(0), Vec3(2, 0, 0)});
    EXPECT_NEAR(repeated.length(), 2, 1e-4);
    EXPECT_LT(glm::distance(repeated.PointAt(0.5f), Vec3(1, 0, 0)), 0.02f);
}

TEST(PathTweenTest, EndsOnTheLastPointMovingAtConstantSpeed) {
    test::TestWorld tw;
    auto& tweens = tw.world().Service<TweenService>();
    Transform& t = tw.Create("Missile").transform();
    t.SetPosition(Vec3(50, 50, 50));
    bool done = false;
    tweens.PathTo(t, kThrow, 1.0f).WithEase(Ease::Linear).WhenDone([&] { done = true; });
    // Per frame the same length of curve; the straight step is up to 1% shorter at the bend.
    const float perFrame = CatmullRomPath(kThrow).length() / 64;
    tw.Step(1);
    // The first step is measured from the path's first point, not from (50, 50, 50): the
    // transform's earlier position plays no part.
    EXPECT_NEAR(glm::distance(t.position(), kThrow[0]), perFrame, perFrame * 0.015f);
    for (int i = 1; i < 64; ++i) {
        Vec3 before = t.position();
        tw.Step(1);
        EXPECT_NEAR(glm::distance(before, t.position()), perFrame, perFrame * 0.015f) << "frame " << i;
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(t.position(), kThrow[2]);
}

}  // namespace
}  // namespace bh
