/*
 * Pins down how JSON text is parsed and written: which input is refused and why, how floats turn
 * into numbers and back, and what the dump does with bad UTF-8. Floats are followed through
 * FloatToJson, DumpJson, ParseJson and FloatFromJson and must come out unchanged.
 */
#include "platform/storage/json_file.h"

#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace bh {
namespace {

// Nested(3) gives "[[[]]]", a valid document with exactly that many levels.
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ParseJson, RefusesBadInputWithAReason) {
    struct Case {
        std::string text;
        const char* reason;
    } cases[] = {
        {"", ""},
        {"{\"a\": }", ""},
        {"{\"a\": 1} {}", ""},
        {"\"\xc3\x28\"", ""},
        {Nested(kMaxJsonDepth + 1), "nesting"},
        {"{\"a\":" + Nested(kMaxJsonDepth) + "}", "nesting"},
        {"[18446744073709551616]", "out of range"},
        {"-9223372036854775809", "out of range"},
        {"1e400", ""},
    };
    // An empty reason is found in any string, so those rows just ask for some message. The object
    // around kMaxJsonDepth arrays adds the one level too many. The two large integers are 2^64 and
    // one below the smallest 64-bit value; they must be refused, not rounded to a double.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_EQ(ParseJson(c.text, &error), std::nullopt);
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(ParseJson, BuildsTheDocument) {
    auto doc = ParseJson(R"({"a": [1, -2, 18446744073709551615, 2.5, "x", null, true, {"b": {}}], "c": 0})");
    ASSERT_TRUE(doc);
    EXPECT_EQ(*doc, nlohmann::json::parse(R"({"a": [1, -2, 18446744073709551615, 2.5, "x", null, true, {"b": {}}], "c": 0})"));
    // Exactly kMaxJsonDepth levels still parse; one more is refused above.
    EXPECT_TRUE(ParseJson(Nested(kMaxJsonDepth)));
    EXPECT_EQ(ParseJson("7"), nlohmann::json(7));
}

TEST(FloatJson, WritesTheShortestTextAndWholeValuesWithoutAFraction) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {20.0f, "20"}, {-3.0f, "-3"}, {0.0f, "0"}, {2.5f, "2.5"}, {0.1f, "0.1"}, {1.0f / 3.0f, "0.33333334"},
        {16777216.0f, "16777216"}, {1e30f, "1e+30"}, {std::numeric_limits<float>::max(), "3.4028235e+38"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const nlohmann::json j = FloatToJson(c.value);
        // An indent of -1 gives compact text without the final newline that indented output
        // carries.
        EXPECT_EQ(DumpJson(j, -1), c.text);
        EXPECT_EQ(FloatFromJson(*ParseJson(DumpJson(j, -1))), c.value) << "reads back as the same float";
    }
    // JSON has no infinity or NaN, so both become null.
    EXPECT_TRUE(FloatToJson(std::numeric_limits<float>::infinity()).is_null());
    EXPECT_TRUE(FloatToJson(std::nanf("")).is_null());
    // The double form keeps 1.0 apart from the integer 1 (the settings store relies on it).
    EXPECT_EQ(DumpJson(nlohmann::json(ShortestDoubleOf(1.0f)), -1), "1.0");
    // Plain widening of 0.1f to double would print 0.10000000149011612.
    EXPECT_EQ(DumpJson(nlohmann::json(ShortestDoubleOf(0.1f)), -1), "0.1");
}

TEST(FloatJson, ReadsAnyNumberThatFitsAFloat) {
    struct Case {
        const char* text;
        std::optional<float> value;
    } cases[] = {
        {"5", 5.0f}, {"-7", -7.0f}, {"18446744073709551615", 18446744073709551615.0f}, {"2.5", 2.5f},
        {"3.4028235e38", std::numeric_limits<float>::max()}, {"1e39", std::nullopt}, {"-1e39", std::nullopt},
        {"\"x\"", std::nullopt}, {"null", std::nullopt}, {"true", std::nullopt}, {"[1]", std::nullopt},
    };
    // 1e39 is a fine double, so it parses, but it lies beyond the largest float, about 3.4e38, and
    // gives no value rather than infinity. Booleans are not taken for 0 or 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto doc = ParseJson(c.text);
        ASSERT_TRUE(doc);
        EXPECT_EQ(FloatFromJson(*doc), c.value);
    }
}

TEST(DumpJson, ReplacesInvalidUtf8InsteadOfThrowing) {
    LogCapture cap;
    const std::string text = DumpJson(nlohmann::json{{"k", "bad \xff"}}, -1);
    // The bytes ef bf bd are U+FFFD, the replacement character. The library's dump throws on such
    // input by default.
    EXPECT_EQ(text, "{\"k\":\"bad \xef\xbf\xbd\"}");
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "UTF-8"));
    EXPECT_EQ(DumpJson(nlohmann::json::object(), 2), "{}\n");
}

}  // namespace
}  // namespace bh
