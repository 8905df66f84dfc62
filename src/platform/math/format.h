// Number texts with the conventions the game's texts were written for (the invariant
// culture of a managed runtime), plus tolerant, locale-free parsing.
//
// Every number is first turned into its shortest decimal text: the fewest significant
// digits that read back as the same value, as a float for float arguments and as a double
// for double arguments (so 0.1f is "0.1", not "0.100000001"). All rounding below works on
// those decimal digits, never on the binary value: 0.125 rounds to "0.13", 2.675 to "2.68".
//
// Formats:
//   general  "", "G", "R", "general": the shortest text; '.' separator; no ".0" on whole
//            numbers ("12.5", "3", "-0.25"); "-0" stays "-0"; "NaN", "Infinity",
//            "-Infinity". Scientific ("1E+15", "1.5E-05", exponent signed, 2 digits or
//            more) when the decimal exponent E of the first digit is below -4, or when
//            E + 1 is above max(15, number of digits): 1e14 is "100000000000000", 1e15 is
//            "1E+15", 0.0001 is "0.0001", 0.00001 is "1E-05". Integers print all digits.
//   G<n>     n significant digits (halves away from zero), trailing zeros dropped;
//            scientific when E + 1 > n or E < -4.
//   F<n>     n decimals (F alone: 2), halves away from zero ("F0": 2.5 -> "3",
//            -2.5 -> "-3"); a result that reads as zero has no minus ("-0.4" -> "0").
//   N<n>     as F<n> with the culture's group separator every three integer digits
//            ("1,234.50" for N2).
//   D<n>     integers with at least n digits, minus in front ("-05"); a double or float
//            argument must hold a whole number, otherwise general with a warning.
//   custom   digits-only patterns of '0' and '#' with at most one '.': the count of '0's
//            before the point is the minimum of integer digits, a '#'-only integer part
//            drops a lone leading zero ("#.##": 0.5 -> ".5"); after the point '0' is a
//            kept decimal and '#' an optional one ("0.0#": 2 -> "2.0", 2.125 -> "2.13").
//            Rounding and the minus rule are those of F.
//   Precisions above 99 count as 99. Anything else (E, P, X, C, group or percent
//   characters in custom patterns, literal text) is unsupported: general text and a
//   warning in the log.
// Composite patterns: "{index[,width][:format]}" with "{{" and "}}" for braces; width
// pads with spaces (negative: on the right), at most 1000. A placeholder whose index has no
// argument, or that is malformed, stays in the text as written and logs a warning; a lone
// '}' is kept and warned about. Text arguments ignore the format; booleans print
// "True"/"False".
//
// Cultures: formatting uses the invariant culture unless one is passed; CurrentCulture()
// is the process-wide "device" format that the game passes where it means the player's
// locale (tests set a comma culture to simulate a device change). It is safe to read from
// any thread.
//
// Parsing (ParseDouble/ParseFloat/ParseInt): surrounding white space, one leading '+' or
// '-', digits with at most one decimal separator (the culture's; the other culture's
// separator and group separators are refused), an optional exponent ("1e5", "2.5E-3"),
// and "NaN"/"Infinity" in any case. Anything else is nullopt: empty text, junk before or
// after, a value beyond the type's range (no silent infinity, no wrap-around). Parsing
// never uses the C locale. Nothing in this file throws.
#pragma once

#include <concepts>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace bh {

struct NumberCulture {
    char decimalSeparator = '.';
    char groupSeparator = ',';
    static constexpr NumberCulture Invariant() { return {}; }
};

NumberCulture CurrentCulture();
// Refused with a warning, keeping the culture as it was: a separator that is a digit, a
// sign, 'e'/'E' or NUL, a decimal separator that is white space, or both separators equal.
// (A space is a legal group separator.)
void SetCurrentCulture(const NumberCulture& culture);

template <class T>
concept FormatInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

// One value for formatting: an integer (any width), a float, a double or a text.
class FormatArg {
public:
    enum class Kind { Integer, Float, Double, Text };

    template <FormatInteger T>
    FormatArg(T v) : kind_(Kind::Integer), negative_(v < 0), magnitude_(Magnitude(v)) {}
    FormatArg(float v) : kind_(Kind::Float), float_(v) {}
    FormatArg(double v) : kind_(Kind::Double), double_(v) {}
    FormatArg(bool v) : kind_(Kind::Text), text_(v ? "True" : "False") {}
    FormatArg(char c) : kind_(Kind::Text), text_(1, c) {}
    FormatArg(const char* s) : kind_(Kind::Text), text_(s ? s : "") {}
    FormatArg(std::string_view s) : kind_(Kind::Text), text_(s) {}
    FormatArg(std::string s) : kind_(Kind::Text), text_(std::move(s)) {}

    Kind kind() const { return kind_; }
    bool negative() const { return negative_; }
    unsigned long long magnitude() const { return magnitude_; }
    float floatValue() const { return float_; }
    double doubleValue() const { return double_; }
    const std::string& text() const { return text_; }

private:
    template <class T>
    static unsigned long long Magnitude(T v) {
        if constexpr (std::is_signed_v<T>) {
            // Negating in unsigned arithmetic keeps the most negative value exact.
            return v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        } else {
            return static_cast<unsigned long long>(v);
        }
    }

    Kind kind_;
    bool negative_ = false;
    unsigned long long magnitude_ = 0;
    float float_ = 0.f;
    double double_ = 0.0;
    std::string text_;
};

std::string FormatGeneral(double value, const NumberCulture& culture = NumberCulture::Invariant());
std::string FormatGeneral(float value, const NumberCulture& culture = NumberCulture::Invariant());
std::string FormatFixed(double value, int decimals, const NumberCulture& culture = NumberCulture::Invariant());
std::string FormatFixed(float value, int decimals, const NumberCulture& culture = NumberCulture::Invariant());
std::string FormatDigits(long long value, int minDigits);
// One value with one format text (see the list at the top).
std::string FormatNumber(std::string_view format, const FormatArg& value,
                         const NumberCulture& culture = NumberCulture::Invariant());

template <FormatInteger T>
std::string FormatGeneral(T value, const NumberCulture& culture = NumberCulture::Invariant()) {
    return FormatNumber({}, FormatArg(value), culture);
}
template <FormatInteger T>
std::string FormatFixed(T value, int decimals, const NumberCulture& culture = NumberCulture::Invariant()) {
    return FormatNumber("F" + std::to_string(decimals < 0 ? 0 : decimals), FormatArg(value), culture);
}

std::string FormatComposite(std::string_view pattern, std::span<const FormatArg> args, const NumberCulture& culture);
inline std::string FormatComposite(std::string_view pattern, std::initializer_list<FormatArg> args) {
    return FormatComposite(pattern, std::span<const FormatArg>(args.begin(), args.size()), NumberCulture::Invariant());
}
inline std::string FormatComposite(const NumberCulture& culture, std::string_view pattern,
                                   std::initializer_list<FormatArg> args) {
    return FormatComposite(pattern, std::span<const FormatArg>(args.begin(), args.size()), culture);
}

std::optional<double> ParseDouble(std::string_view text, const NumberCulture& culture = NumberCulture::Invariant());
std::optional<float> ParseFloat(std::string_view text, const NumberCulture& culture = NumberCulture::Invariant());
std::optional<long long> ParseInt(std::string_view text);

}  // namespace bh
