/*
 * Checks the maths types that data files carry: curves, colours, vectors and rotations, both as
 * values and as JSON. The curve and colour tests fix the evaluation and arithmetic rules by
 * hand-worked numbers. The JSON tests run tables of accepted and refused texts through the
 * readers, which return success, fill an output argument and explain a refusal in an error string.
 * A refused text must leave the output as it was, so those tests start from a recognisable value
 * and compare against it. The last test sends written values back through the readers.
 */
#include "platform/math/color.h"
#include "platform/math/curve.h"
#include "platform/math/json.h"

#include "print.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bh {
namespace {

using Json = nlohmann::json;

TEST(Curve, HermiteBetweenKeysScalesSlopesByTheSegmentLength) {
    // Slope +1 out of the first key and -1 into the second over a segment of length 2: at
    // the middle each end contributes 0.125 * 2 = 0.25.
    Curve hill({{0.f, 0.f, 0.f, 1.f}, {2.f, 0.f, -1.f, 0.f}});
    EXPECT_NEAR(hill.Evaluate(1.f), 0.5f, 1e-6f);

    // The slope is 10 / 2 = 5 per unit of time, so time 0.5 gives 2.5. Forgetting to scale the
    // tangents by the segment length of 2 would bend the line.
    Curve line = Curve::Linear(0.f, 0.f, 2.f, 10.f);
    EXPECT_NEAR(line.Evaluate(0.5f), 2.5f, 1e-5f);
    EXPECT_NEAR(line.Evaluate(1.f), 5.f, 1e-5f);

    // With flat tangents at both ends the curve is 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 =
    // 0.15625.
    Curve ease = Curve::EaseInOut(0.f, 0.f, 1.f, 1.f);
    EXPECT_NEAR(ease.Evaluate(0.25f), 0.15625f, 1e-6f);  // smoothstep
    EXPECT_NEAR(ease.Evaluate(0.5f), 0.5f, 1e-6f);
}

TEST(Curve, HoldsTheEndValuesOutsideTheKeys) {
    Curve line = Curve::Linear(1.f, 3.f, 2.f, 7.f);
    EXPECT_EQ(line.Evaluate(-5.f), 3.f);
    EXPECT_EQ(line.Evaluate(1.f), 3.f);
    EXPECT_EQ(line.Evaluate(2.f), 7.f);
    EXPECT_EQ(line.Evaluate(100.f), 7.f);
    // NaN is neither before nor after a key; it yields the first key's value instead of spreading
    // into the result.
    EXPECT_EQ(line.Evaluate(std::numeric_limits<float>::quiet_NaN()), 3.f);
}

TEST(Curve, DegenerateCurves) {
    // A curve without keys evaluates to 0, and a lone key gives its value at any time, whatever
    // its tangents.
    EXPECT_EQ(Curve().Evaluate(0.5f), 0.f);
    Curve single({{4.f, 2.5f, 9.f, 9.f}});
    EXPECT_EQ(single.Evaluate(-1.f), 2.5f);
    EXPECT_EQ(single.Evaluate(10.f), 2.5f);
    for (float t : {-3.f, 0.5f, 7.f}) EXPECT_EQ(Curve::Constant(4.f).Evaluate(t), 4.f);
    // Both ends at the same time leave a segment of length zero, which must not be divided by; the
    // start value is the answer.
    EXPECT_EQ(Curve::Linear(1.f, 5.f, 1.f, 9.f).Evaluate(1.f), 5.f);

    // An infinite slope is a step holding the earlier value.
    Curve step({{0.f, 1.f, 0.f, std::numeric_limits<float>::infinity()}, {1.f, 2.f, 0.f, 0.f}});
    EXPECT_EQ(step.Evaluate(0.99f), 1.f);
    EXPECT_EQ(step.Evaluate(1.f), 2.f);
}

TEST(Curve, KeysAreSortedAndTheRightSegmentIsUsed) {
    // The keys are given out of order on purpose. Evaluation at 1.5 and 0.5 then shows that each
    // time is matched to the segment around it in sorted order.
    Curve c({{2.f, 20.f}, {0.f, 0.f}, {1.f, 10.f}});
    ASSERT_EQ(c.keys().size(), 3u);
    EXPECT_EQ(c.keys()[0].time, 0.f);
    EXPECT_EQ(c.duration(), 2.f);
    EXPECT_EQ(c.Evaluate(1.f), 10.f);
    EXPECT_NEAR(c.Evaluate(1.5f), 15.f, 1e-5f);
    EXPECT_NEAR(c.Evaluate(0.5f), 5.f, 1e-5f);

    // AddKey returns the index at which the key lands: among times 0, 1, 1.5 and 2 that is 2. A
    // second key at 1.5 goes behind the first, at 3.
    EXPECT_EQ(c.AddKey({1.5f, -1.f}), 2u);
    EXPECT_EQ(c.Evaluate(1.5f), -1.f);
    // At a repeated time the later key is the one that holds from then on.
    EXPECT_EQ(c.AddKey({1.5f, -2.f}), 3u);
    EXPECT_EQ(c.Evaluate(1.5f), -2.f);
}

TEST(Color, DefaultsConstantsAndArithmetic) {
    EXPECT_EQ(Color(), Color::White());
    EXPECT_EQ(Color(1.f, 0.f, 0.f).a, 1.f);
    EXPECT_EQ(Color::Clear().a, 0.f);
    EXPECT_EQ(Lerp(Color::Black(), Color::White(), 0.5f), Color(0.5f, 0.5f, 0.5f, 1.f));
    // The blend factor is clamped, so 3 stops at the end colour instead of overshooting.
    EXPECT_EQ(Lerp(Color::Black(), Color::White(), 3.f), Color::White());
    EXPECT_EQ(Color::Red() * Color::Gray(), Color(0.5f, 0.f, 0.f, 1.f));
    // Scaling by a number includes the alpha, unlike a product with an opaque colour, which leaves
    // it at 1.
    EXPECT_EQ(Color::White() * 0.5f, Color(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(Color(0.2f, 0.4f, 0.6f), Color(0.2f, 0.4f, 0.6f + 5e-6f));  // tolerance
    EXPECT_NE(Color(0.2f, 0.4f, 0.6f), Color(0.2f, 0.4f, 0.61f));
}

TEST(Color, HexText) {
    Color c;
    ASSERT_TRUE(ColorFromHex("#FF000080", c));
    // 80 in hex is 128, and six digits without an alpha pair give an alpha of 1. Upper and lower
    // case are both read.
    EXPECT_EQ(c, Color(1.f, 0.f, 0.f, 128.f / 255.f));
    ASSERT_TRUE(ColorFromHex("#00ff7f", c));
    EXPECT_EQ(c, Color(0.f, 1.f, 127.f / 255.f, 1.f));
    const Color before = c;
    // Refused are a missing '#', five or seven digits, digits outside hex, a trailing space and
    // colour names.
    for (const char* bad : {"", "#", "00FF7F", "#00FF7", "#00FF7FF", "#GG0000", "#00FF7F80 ", "red"}) {
        EXPECT_FALSE(ColorFromHex(bad, c)) << bad;
        EXPECT_EQ(c, before) << bad;
    }
    // Channels round to the nearest byte: 0.5 * 255 = 127.5 becomes 128, or 80 in hex, and 0.25 *
    // 255 = 63.75 becomes 64, or 40.
    EXPECT_EQ(ColorToHex(Color(1.f, 0.5f, 0.f, 0.25f)), "#FF800040");
    // Channels out of range are clamped before conversion; the false argument leaves the alpha
    // pair off.
    EXPECT_EQ(ColorToHex(Color(2.f, -1.f, 0.f), false), "#FF0000");
}

TEST(MathJson, VectorsReadTheirFormsAndRefuseTheRest) {
    struct Case {
        const char* text;
        bool ok;
        Vec3 expected;
    };
    const Vec3 start(7.f, 8.f, 9.f);
    // A single number fills each component, while an array must have exactly the right length.
    // 1e39 is a valid double but exceeds the float range, so it is refused rather than turned into
    // infinity. The object with a valid x and an unknown q shows that nothing is stored before the
    // whole value has been accepted.
    const Case cases[] = {
        {"[1, 2, 3]", true, {1.f, 2.f, 3.f}},
        {"[1.5, -2, 0.25]", true, {1.5f, -2.f, 0.25f}},
        {R"({"x": 1, "z": 3})", true, {1.f, 8.f, 3.f}},  // missing members keep their value
        {"2", true, {2.f, 2.f, 2.f}},
        {"[1, 2]", false, start},
        {"[1, 2, 3, 4]", false, start},
        {R"([1, "2", 3])", false, start},
        {R"({"x": 1, "q": 2})", false, start},
        {R"({"x": true})", false, start},
        {"[1e39, 0, 0]", false, start},
        {"null", false, start},
        {R"("1, 2, 3")", false, start},
    };
    for (const Case& c : cases) {
        Vec3 v = start;
        std::string error;
        EXPECT_EQ(Vec3FromJson(Json::parse(c.text), v, error), c.ok) << c.text;
        EXPECT_EQ(v, c.expected) << c.text;
        // The error text is set exactly when the read fails.
        EXPECT_EQ(error.empty(), c.ok) << c.text << ": " << error;
    }
    Vec2 v2;
    std::string error;
    EXPECT_TRUE(Vec2FromJson(Json::parse("[3, 4]"), v2, error));
    EXPECT_EQ(v2, Vec2(3.f, 4.f));
    Vec4 v4;
    EXPECT_FALSE(Vec4FromJson(Json::parse("[1, 2, 3]"), v4, error));
}

TEST(MathJson, RotationsAreEulerDegreesOrRawQuaternions) {
    std::string error;
    Quat q = QuatIdentity();
    // Three numbers are angles and four are a quaternion; in the object form the presence of w
    // makes the same choice.
    ASSERT_TRUE(QuatFromJson(Json::parse("[0, 90, 0]"), q, error));
    EXPECT_TRUE(Equal(q, Euler(0.f, 90.f, 0.f)));
    ASSERT_TRUE(QuatFromJson(Json::parse(R"({"y": 90})"), q, error));
    EXPECT_TRUE(Equal(q, Euler(0.f, 90.f, 0.f)));
    ASSERT_TRUE(QuatFromJson(Json::parse("[0, 0, 0, 2]"), q, error));  // normalised
    EXPECT_EQ(q, QuatIdentity());
    // A turn of 90 degrees about y has sin 45° and cos 45°, both 0.70710678, as its y and w.
    ASSERT_TRUE(QuatFromJson(Json::parse(R"({"x": 0, "y": 0.70710678, "z": 0, "w": 0.70710678})"), q, error));
    EXPECT_TRUE(Equal(q, Euler(0.f, 90.f, 0.f)));

    const Quat before = Euler(10.f, 20.f, 30.f);
    // A quaternion of length zero has no direction to normalise, so it is an error and does not
    // become the identity.
    for (const char* bad : {"[0, 0, 0, 0]", "[1, 2]", "[1, 2, 3, 4, 5]", R"({"w": 1, "v": 0})", "\"up\""}) {
        Quat r = before;
        error.clear();
        EXPECT_FALSE(QuatFromJson(Json::parse(bad), r, error)) << bad;
        EXPECT_EQ(r, before) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(MathJson, ColoursFromArraysObjectsAndHex) {
    struct Case {
        const char* text;
        bool ok;
        Color expected;
    };
    const Color start(0.1f, 0.2f, 0.3f, 0.4f);
    // An array without alpha sets it to 1, but an object without "a" keeps the previous 0.4. The
    // three-digit hex form is not accepted.
    const Case cases[] = {
        {"[1, 0, 0]", true, {1.f, 0.f, 0.f, 1.f}},  // alpha 1 when left out
        {"[0.5, 0.5, 0.5, 0.25]", true, {0.5f, 0.5f, 0.5f, 0.25f}},
        {R"("#0000FF")", true, Color::Blue()},
        {R"({"g": 1})", true, {0.1f, 1.f, 0.3f, 0.4f}},
        {"[1, 0]", false, start},
        {R"("#00F")", false, start},
        {R"({"h": 1})", false, start},
        {"true", false, start},
    };
    for (const Case& c : cases) {
        Color col = start;
        std::string error;
        EXPECT_EQ(ColorFromJson(Json::parse(c.text), col, error), c.ok) << c.text;
        EXPECT_EQ(col, c.expected) << c.text;
    }
}

TEST(MathJson, CurvesFromAnyKeyForm) {
    Curve c;
    std::string error;
    // A key is a pair of time and value, a four-number array that adds the in and out tangents, or
    // an object. The keys are sorted on reading, so the one at time 0 comes first, and an omitted
    // tangent is 0.
    ASSERT_TRUE(CurveFromJson(
        Json::parse(R"([[1, 10], [0, 0, 0, 5], {"time": 2, "value": 4, "inTangent": -1}])"), c, error))
        << error;
    ASSERT_EQ(c.keys().size(), 3u);
    EXPECT_EQ(c.keys()[0].outTangent, 5.f);
    EXPECT_EQ(c.keys()[1].value, 10.f);
    EXPECT_EQ(c.keys()[2].inTangent, -1.f);
    EXPECT_EQ(c.keys()[2].outTangent, 0.f);
    // An empty array is a valid curve and replaces the three keys read before.
    ASSERT_TRUE(CurveFromJson(Json::parse("[]"), c, error));
    EXPECT_TRUE(c.empty());

    const Curve before = Curve::Linear(0.f, 0.f, 1.f, 1.f);
    // Three numbers are refused because a lone tangent is ambiguous between in and out; unknown
    // members and a missing value are errors too.
    for (const char* bad : {R"({"time": 0})", "[[0, 1], [1]]", R"([[0, 1], {"time": 1}])",
                            R"([{"time": 0, "value": 1, "speed": 2}])", R"([[0, "a"]])", "[[0, 1, 2]]"}) {
        Curve r = before;
        error.clear();
        EXPECT_FALSE(CurveFromJson(Json::parse(bad), r, error)) << bad;
        EXPECT_EQ(r.keys().size(), before.keys().size()) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    CurveFromJson(Json::parse("[[0, 1], [1, 2], [2]]"), c, error);
    // The message names the faulty key by its index counted from 0, so the third key is "key 2".
    EXPECT_NE(error.find("key 2"), std::string::npos) << error;
}

TEST(MathJson, WritersUseShortFloatTextAndReadBack) {
    // 0.1f must be written as a float's shortest text; widened to double it would print as
    // 0.10000000149011612.
    EXPECT_EQ(ToJson(Vec3(0.1f, -2.f, 1e-3f)).dump(), "[0.1,-2.0,0.001]");
    EXPECT_EQ(ToJson(Color(1.f, 0.5f, 0.f, 1.f)).dump(), "[1.0,0.5,0.0,1.0]");

    std::string error;
    const Quat q = Euler(30.f, 200.f, -45.f);
    Quat back;
    ASSERT_TRUE(QuatFromJson(ToJson(q), back, error));
    // A quaternion and its negation are the same rotation, so the absolute dot product is
    // compared, not the components.
    EXPECT_GT(std::fabs(Dot(back, q)), 0.99999f);

    Curve curve({{0.f, 1.f}, {0.5f, 2.f, 0.25f, -3.f}, {1.f, 0.1f}});
    Curve read;
    ASSERT_TRUE(CurveFromJson(ToJson(curve), read, error));
    ASSERT_EQ(read.keys().size(), 3u);
    // Exact comparison is intended: the short text must still identify each float completely.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.keys()[i].time, curve.keys()[i].time);
        EXPECT_EQ(read.keys()[i].value, curve.keys()[i].value);
        EXPECT_EQ(read.keys()[i].inTangent, curve.keys()[i].inTangent);
        EXPECT_EQ(read.keys()[i].outTangent, curve.keys()[i].outTangent);
    }
}

}  // namespace
}  // namespace bh
