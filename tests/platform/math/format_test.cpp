/*
 * Checks turning numbers into text and back: shortest round-trip text, fixed decimals, padded
 * integers, format strings, composite patterns and strict parsing. Formatters take an optional
 * culture that supplies the decimal and group separators and otherwise use the invariant one,
 * whatever the current culture is. The current culture is process-wide state, so the tests that
 * change it run in a fixture that puts it back. Formats and cultures that cannot be used are not
 * fatal; they produce a fallback and a warning, which the tests count through a log capture.
 */
#include "platform/math/format.h"

#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace bh {
namespace {

// Decimal comma and grouping point, the reverse of the invariant culture, so a mix-up of the two
// separators shows.
const NumberCulture kComma{',', '.'};

// Restores the process-wide culture whatever a test does to it.
class CultureFixture : public testing::Test {
protected:
    // TearDown also runs after a failed assertion, so a failing test cannot leak its separators
    // into the next one.
    void TearDown() override { SetCurrentCulture(NumberCulture::Invariant()); }
    LogCapture log_;
};

TEST(FormatGeneral, ShortestRoundTripText) {
    struct Case {
        double value;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Plain digits end between 1e14 and 1e15 at the large end and between 0.0001 and 0.00001 at
    // the small end; beyond that an exponent of at least two digits with its sign is written.
    // Negative zero keeps its sign here, unlike in fixed format.
    const Case cases[] = {
        {12.5, "12.5"},
        {3.0, "3"},
        {-0.25, "-0.25"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1234567.0, "1234567"},
        {1e14, "100000000000000"},
        {1e15, "1E+15"},
        {1e20, "1E+20"},
        {1.2345678901234568e17, "1.2345678901234568E+17"},
        {1234567890123456.8, "1234567890123456.8"},  // 17 digits: room for all of them
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {1.5e-5, "1.5E-05"},
        {-2.5e-7, "-2.5E-07"},
        {1e-300, "1E-300"},
        {0.0, "0"},
        {-0.0, "-0"},
        {std::nan(""), "NaN"},
        {inf, "Infinity"},
        {-inf, "-Infinity"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatGeneral(c.value), c.text);
}

TEST(FormatGeneral, FloatsRoundTripAsFloats) {
    struct Case {
        float value;
        const char* text;
    };
    // The float overload looks for the shortest text that identifies the float, so a third needs
    // eight digits rather than a double's sixteen or so.
    const Case cases[] = {
        {0.1f, "0.1"},           {1.f / 3.f, "0.33333334"},    {16777216.f, "16777216"},
        {2.675f, "2.675"},       {1e20f, "1E+20"},             {3.4028235e38f, "3.4028235E+38"},
        {-0.f, "-0"},            {1e-5f, "1E-05"},             {100.f, "100"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatGeneral(c.value), c.text);
    EXPECT_EQ(FormatGeneral(42), "42");
    EXPECT_EQ(FormatGeneral(1000000000000000000LL), "1000000000000000000");  // integers never go scientific
}

TEST(FormatGeneral, ParsesBackToTheSameBits) {
    // The fixed seed repeats the same sequence on each run. Using random bits as the number, not a
    // random value in a range, spreads the samples over the whole range of exponents.
    std::mt19937_64 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        // Infinity and NaN are left out, as the bits of a NaN cannot be recovered from the text
        // "NaN".
        if (!std::isfinite(d)) continue;
        auto back = ParseDouble(FormatGeneral(d));
        ASSERT_TRUE(back) << FormatGeneral(d);
        // Bytes are compared because == would take -0 and 0 for equal.
        ASSERT_EQ(std::memcmp(&*back, &d, sizeof d), 0) << FormatGeneral(d);

        // The upper half of the same random bits serves as a float, this time through the comma
        // culture in both directions.
        uint32_t fbits = static_cast<uint32_t>(bits >> 32);
        float f;
        std::memcpy(&f, &fbits, sizeof f);
        if (!std::isfinite(f)) continue;
        auto fback = ParseFloat(FormatGeneral(f, kComma), kComma);
        ASSERT_TRUE(fback) << FormatGeneral(f, kComma);
        ASSERT_EQ(std::memcmp(&*fback, &f, sizeof f), 0) << FormatGeneral(f, kComma);
    }
}

TEST(FormatFixed, HalvesAwayFromZeroOnTheDecimalText) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // Rounding works on the shortest decimal text, not the binary value: 1.005 is stored slightly
    // below 1.005, yet rounds to 1.01. A result whose digits are all zero loses its minus sign, so
    // -0.4 gives "0". A carry may lengthen the number, as 9.995 does to "10.00", and negative
    // decimals count as none.
    const Case cases[] = {
        {2.5, 0, "3"},      {-2.5, 0, "-3"},     {0.5, 0, "1"},         {1.5, 0, "2"},
        {-0.4, 0, "0"},     {-0.5, 0, "-1"},     {0.125, 2, "0.13"},    {1.005, 2, "1.01"},
        {2.675, 2, "2.68"}, {9.995, 2, "10.00"}, {123.456, 1, "123.5"}, {-0.004, 2, "0.00"},
        {-0.0, 1, "0.0"},   {0.0, 2, "0.00"},    {7.0, 2, "7.00"},      {-1e-10, 3, "0.000"},
        {0.0005, 3, "0.001"}, {0.00049, 3, "0.000"}, {1e20, 0, "100000000000000000000"},
        {12.3456, -1, "12"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.value << " F" << c.decimals;
    EXPECT_EQ(FormatFixed(2.675f, 2), "2.68");  // the float's own shortest text, not the double's
    // Decimals beyond the shortest text are filled with zeros, not with the digits of the stored
    // binary value.
    EXPECT_EQ(FormatFixed(0.1f, 20), "0.10000000000000000000");
    EXPECT_EQ(FormatFixed(5, 2), "5.00");
    EXPECT_EQ(FormatFixed(std::nan(""), 2), "NaN");
    EXPECT_EQ(FormatFixed(1.5, 1, kComma), "1,5");
}

TEST(FormatDigits, PadsWithZerosAfterTheSign) {
    struct Case {
        long long value;
        int digits;
        const char* text;
    };
    // The digit count is a minimum and leaves out the sign: -5 with 2 gives "-05", while 123 is
    // not cut. LLONG_MIN is included because its magnitude does not fit in a long long, so simply
    // negating it would overflow.
    const Case cases[] = {{5, 2, "05"}, {-5, 2, "-05"}, {123, 2, "123"}, {0, 2, "00"}, {7, 0, "7"},
                          {0, 0, "0"},  {42, -3, "42"}, {LLONG_MIN, 2, "-9223372036854775808"}};
    for (const Case& c : cases) EXPECT_EQ(FormatDigits(c.value, c.digits), c.text);
}

TEST(FormatNumber, StandardAndCustomFormats) {
    struct Case {
        const char* format;
        FormatArg value;
        const char* text;
    };
    // G takes significant digits: 1234.5 with three needs an exponent, 2.5 with four gets no
    // padding. F without a number means two decimals. D accepts a double if it is whole, and the
    // largest unsigned 64-bit value must not pass through a signed type. In custom formats 0
    // always prints a digit and # drops a needless zero, so 0.5 under "#.##" is ".5". Text and
    // booleans ignore the number format.
    const Case cases[] = {
        {"", 12.5, "12.5"},
        {"G", 0.1f, "0.1"},
        {"general", 3.0, "3"},
        {"R", 0.25, "0.25"},
        {"G3", 1234.5, "1.23E+03"},
        {"G3", 0.000123456, "0.000123"},
        {"G4", 2.5, "2.5"},
        {"F", 1.0, "1.00"},
        {"f1", 2.25, "2.3"},
        {"F0", 2.5f, "3"},
        {"D2", 5, "05"},
        {"D3", -7LL, "-007"},
        {"D2", 5.0, "05"},
        {"d", 18446744073709551615ULL, "18446744073709551615"},
        {"N2", 1234.5, "1,234.50"},
        {"N1", -1234567.891, "-1,234,567.9"},
        {"N2", 999.995, "1,000.00"},
        {"N0", 0.5, "1"},
        {"N0", 123, "123"},
        {"0", 2.5, "3"},
        {"0", -0.4, "0"},
        {"0.0", 2.25, "2.3"},
        {"0.00", 1, "1.00"},
        {"0.#", 2.0, "2"},
        {"0.#", 2.04, "2"},
        {"0.##", 2.345, "2.35"},
        {"0.0#", 2.0, "2.0"},
        {"0.0#", 2.125, "2.13"},
        {"#.##", 0.5, ".5"},
        {"00", 5, "05"},
        {"F2", "text", "text"},
        {"", true, "True"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatNumber(c.format, c.value), c.text) << "format " << c.format;
    // Both separators come from the culture, so grouping and decimals swap together.
    EXPECT_EQ(FormatNumber("N2", 1234.5, kComma), "1.234,50");
}

TEST(FormatNumber, UnsupportedFormatsFallBackToGeneralWithAWarning) {
    LogCapture log;
    EXPECT_EQ(FormatNumber("X4", 255), "255");
    EXPECT_EQ(FormatNumber("P0", 0.5), "0.5");
    EXPECT_EQ(FormatNumber("#,0", 1234.0), "1234");
    // D needs a whole number; 2.5 is printed in full with a warning rather than rounded without
    // notice.
    EXPECT_EQ(FormatNumber("D2", 2.5), "2.5");  // not a whole number
    EXPECT_EQ(log.Count(LogLevel::Warning), 4);
    EXPECT_TRUE(log.Contains("X4"));
}

TEST(FormatComposite, PlaceholdersFormatsAndEscapes) {
    struct Case {
        const char* pattern;
        std::vector<FormatArg> args;
        const char* text;
    };
    // The index picks the argument, so order is free. After the comma comes a minimum width:
    // positive aligns right, negative left. The format applies before the padding, so 7 under
    // "-4:D2" becomes "07" and then gains two spaces. Doubled braces print as one, hence "{{{0}}}"
    // is a brace, the placeholder and a brace.
    const Case cases[] = {
        {"{0:D2}:{1:D2}", {2, 5}, "02:05"},
        {"{0}", {12.5}, "12.5"},
        {"{0} sec to recover", {5}, "5 sec to recover"},
        {"{1}/{0}", {"a", "b"}, "b/a"},
        {"{0:F1} m", {2.25f}, "2.3 m"},
        {"{{{0}}}", {7}, "{7}"},
        {"{{0}}", {7}, "{0}"},
        {"[{0,5}]", {42}, "[   42]"},
        {"[{0,-4:D2}]", {7}, "[07  ]"},
        {"[{ 0 , 3 }]", {1}, "[  1]"},
        {"no placeholders", {}, "no placeholders"},
    };
    LogCapture log;
    for (const Case& c : cases)
        EXPECT_EQ(FormatComposite(c.pattern, c.args, NumberCulture::Invariant()), c.text) << c.pattern;
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    // The culture reaches placeholders with and without a format of their own.
    EXPECT_EQ(FormatComposite(kComma, "{0:F2} / {1}", {1.5, 0.25}), "1,50 / 0,25");
}

TEST(FormatComposite, BadPlaceholdersStayAsWrittenAndWarn) {
    struct Case {
        const char* pattern;
        const char* text;
    };
    // A bad placeholder does not spoil the rest: with one argument, {1} stays as text while {0} is
    // still filled in. An index too large for an int must be rejected, not wrapped into a valid
    // one.
    const Case cases[] = {
        {"{1} and {0}", "{1} and a"},
        {"{x}", "{x}"},
        {"{}", "{}"},
        {"{0,}", "{0,}"},
        {"{-1}", "{-1}"},
        {"{99999999999}", "{99999999999}"},
        {"tail {0", "tail {0"},
        {"a}b", "a}b"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each pattern keeps the count of one warning from adding up across
        // cases.
        LogCapture log;
        EXPECT_EQ(FormatComposite(c.pattern, {"a"}), c.text) << c.pattern;
        EXPECT_EQ(log.Count(LogLevel::Warning), 1) << c.pattern;
    }
}

TEST(Parse, InvariantTextTolerantOfSpaceAndSign) {
    struct Case {
        const char* text;
        double value;
    };
    // Surrounding whitespace, a leading plus and a missing digit group on one side of the point
    // are accepted.
    const Case good[] = {{"12.5", 12.5},   {"  -3 ", -3.0},  {"+4.25", 4.25}, {"1e3", 1000.0},
                         {"2.5E-3", 0.0025}, {".5", 0.5},      {"5.", 5.0},     {"\t7\n", 7.0},
                         {"-0", -0.0},     {"1E+15", 1e15},  {"0.30000000000000004", 0.1 + 0.2}};
    for (const Case& c : good) {
        auto v = ParseDouble(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(*v, c.value) << c.text;
    }
    EXPECT_TRUE(std::isnan(*ParseDouble("NaN")));
    EXPECT_EQ(*ParseDouble("-Infinity"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(*ParseDouble("infinity"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(*ParseFloat("0.1"), 0.1f);

    // The whole text must be one number. Group separators, hex and the short "inf" are refused,
    // and 1e400 is a failure instead of infinity.
    for (const char* bad : {"", "   ", "abc", "12,5", "1,234.5", "12.5x", "x12", "1.2.3", "+-1", "--1", "-", "1e",
                            "e5", "1 2", "0x10", "1e400", "inf", "nan(1)", "."}) {
        EXPECT_FALSE(ParseDouble(bad)) << '"' << bad << '"';
    }
    // This fits a double but exceeds the largest float, about 3.4028235e38, so the float parser
    // has to apply its own range.
    EXPECT_FALSE(ParseFloat("3.5e38"));
    EXPECT_FALSE(ParseFloat("12,5"));
}

TEST(Parse, IntegersWholeAndInRange) {
    struct Case {
        const char* text;
        long long value;
    };
    // Leading zeros do not mean octal, and both ends of the range are valid.
    const Case good[] = {{"42", 42},
                         {" -7 ", -7},
                         {"+8", 8},
                         {"007", 7},
                         {"9223372036854775807", LLONG_MAX},
                         {"-9223372036854775808", LLONG_MIN}};
    for (const Case& c : good) {
        auto v = ParseInt(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(*v, c.value) << c.text;
    }
    // One past either end is refused instead of wrapping or clamping. "1.0" and "1e3" are whole in
    // value but not written as integers, so they fail too.
    for (const char* bad : {"", "9223372036854775808", "-9223372036854775809", "99999999999999999999", "1.0", "1e3",
                            "12a", "-", "+-1", "0x1F", "1 000"}) {
        EXPECT_FALSE(ParseInt(bad)) << '"' << bad << '"';
    }
}

TEST_F(CultureFixture, DeviceCultureChangesTheSeparatorBothWays) {
    EXPECT_EQ(CurrentCulture().decimalSeparator, '.');
    SetCurrentCulture(kComma);
    EXPECT_EQ(CurrentCulture().decimalSeparator, ',');

    // A balance written in the device's format only reads back in that format.
    std::string text = FormatGeneral(12.5, CurrentCulture());
    EXPECT_EQ(text, "12,5");
    EXPECT_FALSE(ParseDouble(text));
    EXPECT_EQ(ParseDouble(text, CurrentCulture()), 12.5);
    // The point is this culture's group separator, and parsing accepts no grouping; reading it as
    // 125 would change the value tenfold.
    EXPECT_FALSE(ParseDouble("12.5", CurrentCulture()));
    EXPECT_EQ(ParseFloat("-0,25", CurrentCulture()), -0.25f);
    EXPECT_EQ(FormatGeneral(1.5e-5, CurrentCulture()), "1,5E-05");
    EXPECT_EQ(FormatGeneral(12.5), "12.5");  // formatting without a culture stays invariant
    EXPECT_EQ(log_.Count(LogLevel::Warning), 0);
}

TEST_F(CultureFixture, NonsenseCulturesAreRefused) {
    // Each of these would make number text ambiguous: a digit, two equal separators, a minus sign,
    // a space as decimal separator, and the letter of the exponent. A refused culture leaves the
    // current one in force, so the invariant separators remain.
    for (NumberCulture bad : {NumberCulture{'5', ','}, NumberCulture{'.', '.'}, NumberCulture{'-', ','},
                              NumberCulture{' ', ','}, NumberCulture{'.', 'e'}}) {
        SetCurrentCulture(bad);
        EXPECT_EQ(CurrentCulture().decimalSeparator, '.');
        EXPECT_EQ(CurrentCulture().groupSeparator, ',');
    }
    EXPECT_EQ(log_.Count(LogLevel::Warning), 5);
    SetCurrentCulture({',', ' '});  // a space between thousands is fine
    EXPECT_EQ(FormatNumber("N1", 1234.5, CurrentCulture()), "1 234,5");
}

}  // namespace
}  // namespace bh
