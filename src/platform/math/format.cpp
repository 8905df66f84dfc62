/*
 * Turns numbers into text and back under a culture that supplies the decimal and group separators.
 * Formatting a fraction first takes it apart into a Decimal, its shortest round-trip digits and a
 * point position, then rounds and lays out those digits as text, so rounding does no binary
 * arithmetic. FormatComposite fills placeholders through FormatNumber, which picks a layout from
 * the parsed format. An unsupported format is logged and read as general, a bad placeholder is
 * logged and kept as text, and the parsers return an empty optional. The current culture is the
 * one state shared between calls.
 */
#include "platform/math/format.h"

#include "platform/core/log.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

namespace bh {
namespace {

constexpr int kMaxPrecision = 99;
constexpr int kMaxWidth = 1000;
constexpr int kGeneralPrecision = 15;

// The slot is built on first use, so it is ready even for callers that run during static
// initialisation. The culture is stored and loaded whole, so a reader never sees one separator
// from the old culture and one from the new.
std::atomic<NumberCulture>& CultureSlot() {
    static std::atomic<NumberCulture> slot{NumberCulture::Invariant()};
    return slot;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only, independent of the C locale.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// True for empty text: ParseSpec relies on that for a bare letter such as "F", while the parsers
// check for emptiness themselves.
bool AllDigits(std::string_view s) { return std::all_of(s.begin(), s.end(), IsDigit); }

// A finite value as decimal digits: value = 0.digits x 10^point. digits has no leading or
// trailing zeros and is empty for zero.
struct Decimal {
    // Kept even for a zero that came from a float or double, so general text can write "-0"; Sign
    // ignores it once no digits are left.
    bool negative = false;
    std::string digits;
    // 125 has digits "125" and point 3, 0.125 has point 0, and 0.00125 has point -2.
    int point = 0;
};

void StripTrailingZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits.empty()) d.point = 0;
}

// Reads the scientific text of the fewest digits that round-trip for T: 1234.5 gives "1.2345e+03",
// so digits "12345", exponent 3 and point 4. T matters: 0.1f yields the single digit 1, while the
// same value widened to double would yield 0.10000000149011612. The value must be finite.
template <class T>
Decimal FromShortest(T value) {
    Decimal d;
    d.negative = std::signbit(value);
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    const char* p = buf;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.') d.digits += *p;
    int exponent = 0;
    if (p < r.ptr) {
        ++p;
        bool negativeExponent = p < r.ptr && *p == '-';
        // The sign is stepped over by hand because from_chars does not accept a leading '+'.
        if (p < r.ptr && (*p == '+' || *p == '-')) ++p;
        std::from_chars(p, r.ptr, exponent);
        if (negativeExponent) exponent = -exponent;
    }
    d.point = exponent + 1;
    StripTrailingZeros(d);
    return d;
}

std::string IntegerDigits(unsigned long long magnitude) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, magnitude);
    return std::string(buf, r.ptr);
}

// The point is taken before the zeros are stripped, so 1200 becomes digits "12" with point 4 and
// keeps its size.
Decimal FromInteger(bool negative, unsigned long long magnitude) {
    Decimal d;
    d.negative = negative && magnitude != 0;
    d.digits = IntegerDigits(magnitude);
    d.point = static_cast<int>(d.digits.size());
    StripTrailingZeros(d);
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero. Exact because the digits
// are the value's own decimal text: a '5' at the cut is a true half or more.
void RoundToDigits(Decimal& d, int keep) {
    if (keep >= static_cast<int>(d.digits.size())) return;
    // A negative count means that the value is below a tenth of the last step kept, so it rounds
    // to zero.
    if (keep < 0) {
        d.digits.clear();
        d.point = 0;
        return;
    }
    bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    // A carry drops the trailing nines, which would become zeros. When none but nines were kept, a
    // 1 moves in front: 9.996 cut to three digits becomes "1" with point 2, which is 10. With keep
    // 0, 0.5 becomes 1 the same way.
    if (up) {
        while (!d.digits.empty() && d.digits.back() == '9') d.digits.pop_back();
        if (d.digits.empty()) {
            d.digits = "1";
            d.point += 1;
        } else {
            ++d.digits.back();
        }
    }
    StripTrailingZeros(d);
}

std::string IntegerPart(const Decimal& d) {
    if (d.point <= 0 || d.digits.empty()) return "0";
    size_t n = d.digits.size();
    size_t point = static_cast<size_t>(d.point);
    std::string s = d.digits.substr(0, std::min(point, n));
    // Restores the zeros that stripping removed: digits "12" with point 4 give "1200".
    if (point > n) s.append(point - n, '0');
    return s;
}

// Positions outside the digits read as '0': 0.05 has digits "5" and point -1, so two places give
// "05". Further digits are cut, not rounded, so callers round first.
std::string FractionDigits(const Decimal& d, int count) {
    std::string s;
    s.reserve(static_cast<size_t>(count));
    int n = static_cast<int>(d.digits.size());
    for (int i = 0; i < count; ++i) {
        int index = d.point + i;
        s += (index >= 0 && index < n) ? d.digits[static_cast<size_t>(index)] : '0';
    }
    return s;
}

std::string Grouped(const std::string& digits, char separator) {
    std::string out;
    size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        out += digits[i];
        // A separator goes in wherever a multiple of three digits remains: "1234567" gets one
        // after the 1 and one after the 4.
        size_t left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += separator;
    }
    return out;
}

// Called after rounding, so -0.001 with two decimals reads "0.00" and not "-0.00".
std::string Sign(const Decimal& d) { return d.negative && !d.digits.empty() ? "-" : ""; }

// Needs at least one digit. The point sits before the first digit in a Decimal but after it here,
// hence the exponent is one less: digits "15" with point 21 give "1.5E+20". The exponent has at
// least two digits.
std::string Scientific(const Decimal& d, char separator) {
    std::string out(1, d.digits[0]);
    if (d.digits.size() > 1) {
        out += separator;
        out.append(d.digits, 1);
    }
    int exponent = d.point - 1;
    out += exponent < 0 ? "E-" : "E+";
    std::string e = IntegerDigits(static_cast<unsigned long long>(exponent < 0 ? -exponent : exponent));
    if (e.size() < 2) e.insert(0, 1, '0');
    return out + e;
}

// precision 0: the shortest text as it is; otherwise that many significant digits.
std::string GeneralText(Decimal d, int precision, const NumberCulture& c) {
    if (d.digits.empty()) return d.negative ? "-0" : "0";
    // Without a precision, plain notation holds up to 15 integer digits, or as many as the value
    // has digits if that is more. So 1e15, with point 16, reads "1E+15", while a 17-digit whole
    // number stays plain.
    int limit = std::max(kGeneralPrecision, static_cast<int>(d.digits.size()));
    if (precision > 0) {
        // With at least one digit kept, rounding cannot leave the digits empty, which Scientific
        // depends on. The precision is also the new limit: 1234.5 at precision 2 has point 4 and
        // reads "1.2E+03".
        RoundToDigits(d, precision);
        limit = precision;
    }
    std::string out = d.negative ? "-" : "";
    // At the small end 0.0001 has point -3 and stays plain; 0.00001 has point -4 and reads
    // "1E-05".
    if (d.point > limit || d.point < -3) return out + Scientific(d, c.decimalSeparator);
    int n = static_cast<int>(d.digits.size());
    if (d.point <= 0) {
        out += '0';
        out += c.decimalSeparator;
        out.append(static_cast<size_t>(-d.point), '0');
        out += d.digits;
    } else if (d.point >= n) {
        out += d.digits;
        out.append(static_cast<size_t>(d.point - n), '0');
    } else {
        out.append(d.digits, 0, static_cast<size_t>(d.point));
        out += c.decimalSeparator;
        out.append(d.digits, static_cast<size_t>(d.point));
    }
    return out;
}

std::string FixedText(Decimal d, int decimals, bool grouped, const NumberCulture& c) {
    // The digits to keep are those before the point plus the decimals: 2.675 with two decimals
    // keeps three and gives 2.68, though the nearest double lies slightly below 2.675.
    RoundToDigits(d, d.point + decimals);
    std::string ip = IntegerPart(d);
    std::string out = Sign(d) + (grouped ? Grouped(ip, c.groupSeparator) : ip);
    if (decimals > 0) {
        out += c.decimalSeparator;
        out += FractionDigits(d, decimals);
    }
    return out;
}

std::string DigitsText(bool negative, unsigned long long magnitude, int minDigits) {
    std::string s = IntegerDigits(magnitude);
    // Turns the -1 of a missing precision into no padding. The zeros do not count the sign: -5
    // with three digits reads "-005".
    minDigits = std::clamp(minDigits, 0, kMaxPrecision);
    if (static_cast<int>(s.size()) < minDigits) s.insert(0, static_cast<size_t>(minDigits) - s.size(), '0');
    return negative && magnitude != 0 ? "-" + s : s;
}

struct CustomPattern {
    int minInt = 0;
    int minFrac = 0;
    int maxFrac = 0;
};

// Accepts '0', '#' and at most one '.', with at least one digit mark. "0.0#" gives minInt 1,
// minFrac 1 and maxFrac 2, so 1.5 reads "1.5" and 1.256 reads "1.26".
bool ParseCustom(std::string_view f, CustomPattern& p) {
    if (f.empty() || f.find_first_not_of("0#.") != std::string_view::npos) return false;
    if (std::count(f.begin(), f.end(), '.') > 1 || f.find_first_of("0#") == std::string_view::npos) return false;
    size_t dot = f.find('.');
    std::string_view ip = f.substr(0, dot);
    std::string_view fp = dot == std::string_view::npos ? std::string_view() : f.substr(dot + 1);
    p.minInt = static_cast<int>(std::count(ip.begin(), ip.end(), '0'));
    p.maxFrac = std::min(static_cast<int>(fp.size()), kMaxPrecision);
    size_t lastZero = fp.rfind('0');
    // The last '0' forces every place before it, so a fraction of "#0" always shows two digits.
    p.minFrac = lastZero == std::string_view::npos ? 0 : std::min(static_cast<int>(lastZero) + 1, kMaxPrecision);
    return true;
}

std::string CustomText(Decimal d, const CustomPattern& p, const NumberCulture& c) {
    RoundToDigits(d, d.point + p.maxFrac);
    std::string ip = IntegerPart(d);
    // A zero integer part shows only if the pattern asks for it: "#.##" writes 0.5 as ".5", and 0
    // as empty text.
    if (ip == "0") ip.clear();
    if (static_cast<int>(ip.size()) < p.minInt) ip.insert(0, static_cast<size_t>(p.minInt) - ip.size(), '0');
    std::string fp = FractionDigits(d, p.maxFrac);
    while (static_cast<int>(fp.size()) > p.minFrac && fp.back() == '0') fp.pop_back();
    std::string out = Sign(d) + ip;
    if (!fp.empty()) {
        out += c.decimalSeparator;
        out += fp;
    }
    return out;
}

struct FormatSpec {
    enum Type { General, GeneralDigits, Fixed, Number, Digits, Custom, Unsupported } type = General;
    int precision = -1;  // -1: none given
    CustomPattern custom;
};

// Tries a letter with optional digits first, then a custom pattern. An unknown letter is
// Unsupported at once, and "G0" means the same as "G".
FormatSpec ParseSpec(std::string_view f) {
    FormatSpec s;
    if (f.empty() || EqualsIgnoringCase(f, "general")) return s;
    char kind = f[0];
    std::string_view rest = f.substr(1);
    bool letter = (kind >= 'A' && kind <= 'Z') || (kind >= 'a' && kind <= 'z');
    if (letter && AllDigits(rest)) {
        if (!rest.empty()) {
            // Long digit runs saturate rather than overflow.
            s.precision = rest.size() > 3 ? kMaxPrecision : std::min(std::stoi(std::string(rest)), kMaxPrecision);
        }
        switch (kind) {
            case 'G': case 'g': s.type = s.precision > 0 ? FormatSpec::GeneralDigits : FormatSpec::General; return s;
            case 'R': case 'r': s.type = FormatSpec::General; return s;
            case 'F': case 'f': s.type = FormatSpec::Fixed; return s;
            case 'N': case 'n': s.type = FormatSpec::Number; return s;
            case 'D': case 'd': s.type = FormatSpec::Digits; return s;
            default: s.type = FormatSpec::Unsupported; return s;
        }
    }
    if (ParseCustom(f, s.custom)) {
        s.type = FormatSpec::Custom;
        return s;
    }
    s.type = FormatSpec::Unsupported;
    return s;
}

std::string SpecialText(double v) {
    if (std::isnan(v)) return "NaN";
    return v > 0 ? "Infinity" : "-Infinity";
}

Decimal ToDecimal(const FormatArg& v) {
    switch (v.kind()) {
        case FormatArg::Kind::Integer: return FromInteger(v.negative(), v.magnitude());
        // A float is read as a float, not widened, so its digits stay short.
        case FormatArg::Kind::Float: return FromShortest(v.floatValue());
        default: return FromShortest(v.doubleValue());
    }
}

template <class T>
std::optional<T> ParseReal(std::string_view text, const NumberCulture& culture) {
    // The sign is taken off here, because from_chars accepts no '+' and the words below may carry
    // a sign too. A sign before "nan" is dropped.
    std::string_view t = Trim(text);
    if (t.empty()) return std::nullopt;
    bool negative = t[0] == '-';
    if (t[0] == '+' || t[0] == '-') t.remove_prefix(1);
    if (t.empty()) return std::nullopt;
    if (EqualsIgnoringCase(t, "nan")) return std::numeric_limits<T>::quiet_NaN();
    if (EqualsIgnoringCase(t, "infinity") || t == "\xE2\x88\x9E") {
        return negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    }
    // Rewritten for from_chars, which only knows '.': digits, the culture's separator,
    // and an exponent with its own optional sign. Everything else is refused here.
    std::string buf;
    buf.reserve(t.size());
    for (char c : t) {
        // Group separators are refused, and so is '.' when the culture's decimal separator is
        // another character: with ',' the text "1,5" parses and "1.5" does not.
        if (IsDigit(c)) buf += c;
        else if (c == culture.decimalSeparator) buf += '.';
        else if (c == 'e' || c == 'E') buf += 'e';
        else if ((c == '+' || c == '-') && !buf.empty() && buf.back() == 'e') buf += c;
        else return std::nullopt;
    }
    // The buffer has at least one character here, since t was not empty and each accepted
    // character adds one. This test refuses text that starts with an exponent.
    if (!IsDigit(buf[0]) && buf[0] != '.') return std::nullopt;
    T v{};
    auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::general);
    // The whole buffer must be used, so "1.2.3" is refused; a value out of T's range, such as
    // "1e999", is refused and not turned into infinity.
    if (r.ec != std::errc() || r.ptr != buf.data() + buf.size()) return std::nullopt;
    return negative ? -v : v;
}

// These characters already have a meaning inside a number, so as separators they would make its
// text ambiguous.
bool BadSeparator(char c) { return c == '\0' || IsDigit(c) || c == '+' || c == '-' || c == 'e' || c == 'E'; }

}  // namespace

NumberCulture CurrentCulture() { return CultureSlot().load(); }

void SetCurrentCulture(const NumberCulture& c) {
    // A whitespace decimal separator is refused because trimming would eat it at either end of a
    // number; as a group separator a space is allowed. A bad culture is refused whole, never taken
    // in part.
    if (BadSeparator(c.decimalSeparator) || IsSpace(c.decimalSeparator) || BadSeparator(c.groupSeparator) ||
        c.decimalSeparator == c.groupSeparator) {
        Log::Warning("Number culture with decimal separator '{}' and group separator '{}' refused; keeping the current one",
                     c.decimalSeparator, c.groupSeparator);
        return;
    }
    CultureSlot().store(c);
}

std::string FormatGeneral(double value, const NumberCulture& culture) {
    if (!std::isfinite(value)) return SpecialText(value);
    return GeneralText(FromShortest(value), 0, culture);
}

// Separate from the double overload so that 0.1f reads "0.1".
std::string FormatGeneral(float value, const NumberCulture& culture) {
    if (!std::isfinite(value)) return SpecialText(value);
    return GeneralText(FromShortest(value), 0, culture);
}

std::string FormatFixed(double value, int decimals, const NumberCulture& culture) {
    if (!std::isfinite(value)) return SpecialText(value);
    return FixedText(FromShortest(value), std::clamp(decimals, 0, kMaxPrecision), false, culture);
}

std::string FormatFixed(float value, int decimals, const NumberCulture& culture) {
    if (!std::isfinite(value)) return SpecialText(value);
    return FixedText(FromShortest(value), std::clamp(decimals, 0, kMaxPrecision), false, culture);
}

std::string FormatDigits(long long value, int minDigits) {
    FormatArg a(value);
    return DigitsText(a.negative(), a.magnitude(), minDigits);
}

std::string FormatNumber(std::string_view format, const FormatArg& value, const NumberCulture& culture) {
    // Text arguments pass through unchanged, whatever the format says.
    if (value.kind() == FormatArg::Kind::Text) return value.text();
    FormatSpec fs = ParseSpec(format);
    if (fs.type == FormatSpec::Unsupported) {
        Log::Warning("Number format \"{}\" is not supported; using general", format);
        fs.type = FormatSpec::General;
    }
    bool integer = value.kind() == FormatArg::Kind::Integer;
    double real = value.kind() == FormatArg::Kind::Float ? value.floatValue() : value.doubleValue();
    if (fs.type == FormatSpec::Digits) {
        if (integer) return DigitsText(value.negative(), value.magnitude(), fs.precision);
        // Whole numbers up to 2^63 convert exactly; anything else has no digit form.
        if (std::isfinite(real) && real == std::trunc(real) && std::fabs(real) < 9.2233720368547758e18) {
            // The bound tested above keeps the cast within long long; 3.0 with "D" reads "3",
            // while 3.5 goes on to the warning and general text.
            return FormatDigits(static_cast<long long>(real), fs.precision);
        }
        Log::Warning("Number format \"{}\" needs a whole number, not {}; using general", format, real);
        fs.type = FormatSpec::General;
    }
    // Comes after the digit branch, so an infinity with "D" is warned about first and then written
    // here. Other formats write it without a warning.
    if (!integer && !std::isfinite(real)) return SpecialText(real);
    // Plain general integers skip the Decimal route, so they never turn to an exponent however
    // long they are. With a precision they can: 12345 with "G3" reads "1.23E+04".
    if (integer && fs.type == FormatSpec::General) return DigitsText(value.negative(), value.magnitude(), 0);
    Decimal d = ToDecimal(value);
    switch (fs.type) {
        case FormatSpec::GeneralDigits: return GeneralText(d, fs.precision, culture);
        // "F" and "N" without a number mean two decimals.
        case FormatSpec::Fixed: return FixedText(d, fs.precision < 0 ? 2 : fs.precision, false, culture);
        case FormatSpec::Number: return FixedText(d, fs.precision < 0 ? 2 : fs.precision, true, culture);
        case FormatSpec::Custom: return CustomText(d, fs.custom, culture);
        default: return GeneralText(d, 0, culture);
    }
}

// Copies text and replaces placeholders of the form index, optional width, optional format.
// "{0,-6:F1}|" with 2.25 gives "2.3", three spaces and the bar. What cannot be filled stays in the
// output as written, and scanning goes on after it.
std::string FormatComposite(std::string_view pattern, std::span<const FormatArg> args, const NumberCulture& culture) {
    std::string out;
    out.reserve(pattern.size() + 16);
    size_t i = 0;
    const size_t n = pattern.size();
    while (i < n) {
        char ch = pattern[i];
        if (ch == '}') {
            if (i + 1 < n && pattern[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            Log::Warning("Composite format \"{}\": lone '}}' at {} kept as text", pattern, i);
            out += '}';
            ++i;
            continue;
        }
        if (ch != '{') {
            out += ch;
            ++i;
            continue;
        }
        if (i + 1 < n && pattern[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }
        // The first '}' ends the placeholder, so a format inside it cannot contain one.
        size_t close = pattern.find('}', i + 1);
        if (close == std::string_view::npos) {
            Log::Warning("Composite format \"{}\": unclosed '{{' at {} kept as text", pattern, i);
            out.append(pattern.substr(i));
            break;
        }
        std::string_view whole = pattern.substr(i, close - i + 1);
        std::string_view item = pattern.substr(i + 1, close - i - 1);
        // Moved on before the checks below, so that their `continue` resumes after the placeholder
        // and the loop cannot stall on it.
        i = close + 1;

        std::string_view format;
        // The format is split off before the width, so a comma after the colon belongs to the
        // format.
        if (size_t colon = item.find(':'); colon != std::string_view::npos) {
            format = item.substr(colon + 1);
            item = item.substr(0, colon);
        }
        bool hasWidth = false;
        std::string_view widthText;
        if (size_t comma = item.find(','); comma != std::string_view::npos) {
            hasWidth = true;
            widthText = Trim(item.substr(comma + 1));
            item = item.substr(0, comma);
        }
        item = Trim(item);
        bool leftAlign = !widthText.empty() && widthText[0] == '-';
        if (leftAlign) widthText.remove_prefix(1);
        // At most nine digits each, so the stoul calls below cannot overflow or throw.
        bool wellFormed = !item.empty() && item.size() <= 9 && AllDigits(item) &&
                          (!hasWidth || (!widthText.empty() && widthText.size() <= 9 && AllDigits(widthText)));
        if (!wellFormed) {
            Log::Warning("Composite format \"{}\": malformed placeholder {} kept as text", pattern, whole);
            out += whole;
            continue;
        }
        size_t index = static_cast<size_t>(std::stoul(std::string(item)));
        if (index >= args.size()) {
            Log::Warning("Composite format \"{}\": no argument {} ({} given); placeholder kept as text", pattern, index,
                         args.size());
            out += whole;
            continue;
        }
        std::string text = FormatNumber(format, args[index], culture);
        // The cap keeps a huge width in a pattern from producing a huge string. Width counts bytes
        // and only pads; longer text is not cut.
        size_t width = hasWidth ? std::min<size_t>(std::stoul(std::string(widthText)), kMaxWidth) : 0;
        if (text.size() < width) {
            if (leftAlign) text.append(width - text.size(), ' ');
            else text.insert(0, width - text.size(), ' ');
        }
        out += text;
    }
    return out;
}

std::optional<double> ParseDouble(std::string_view text, const NumberCulture& culture) {
    return ParseReal<double>(text, culture);
}

std::optional<float> ParseFloat(std::string_view text, const NumberCulture& culture) {
    return ParseReal<float>(text, culture);
}

// Reads the magnitude as unsigned and applies the sign last, because LLONG_MIN has a magnitude
// that long long cannot hold. An inner sign, a point or a group separator refuses the text, and so
// does a value out of range.
std::optional<long long> ParseInt(std::string_view text) {
    std::string_view t = Trim(text);
    bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    if (t.empty() || !AllDigits(t)) return std::nullopt;
    unsigned long long magnitude = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), magnitude);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    constexpr unsigned long long kMax = static_cast<unsigned long long>(LLONG_MAX);
    // The negative side reaches one further: 9223372036854775808 is accepted only with a minus.
    if (magnitude > kMax + (negative ? 1ULL : 0ULL)) return std::nullopt;
    if (!negative) return static_cast<long long>(magnitude);
    // That one magnitude is answered directly, since converting it to long long before negating
    // would not fit.
    return magnitude == kMax + 1ULL ? LLONG_MIN : -static_cast<long long>(magnitude);
}

}  // namespace bh
