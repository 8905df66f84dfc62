#include "platform/storage/json_file.h"

#include "platform/core/log.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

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
    EXPECT_TRUE(ParseJson(Nested(kMaxJsonDepth)));
    EXPECT_EQ(ParseJson("7"), nlohmann::json(7));
}

TEST(DumpJson, ReplacesInvalidUtf8InsteadOfThrowing) {
    LogCapture cap;
    const std::string text = DumpJson(nlohmann::json{{"k", "bad \xff"}}, -1);
    EXPECT_EQ(text, "{\"k\":\"bad \xef\xbf\xbd\"}");
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "UTF-8"));
    EXPECT_EQ(DumpJson(nlohmann::json::object(), 2), "{}\n");
}

}  // namespace
}  // namespace bh
