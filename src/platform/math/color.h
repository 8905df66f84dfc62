// Colours: four floats r, g, b, a, nominally in 0..1 but never clamped (brighter-than-white
// emission colours are legal). A default colour is opaque white. Equality is the vectors'
// rule: squared distance of the four channels below 1e-10. Hex text is "#RRGGBB" or
// "#RRGGBBAA" (either case); anything else is refused and leaves the output untouched.
#pragma once

#include <string>
#include <string_view>

namespace bh {

struct Color {
    float r = 1.f, g = 1.f, b = 1.f, a = 1.f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.f) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color White() { return {1.f, 1.f, 1.f, 1.f}; }
    static constexpr Color Black() { return {0.f, 0.f, 0.f, 1.f}; }
    static constexpr Color Red() { return {1.f, 0.f, 0.f, 1.f}; }
    static constexpr Color Green() { return {0.f, 1.f, 0.f, 1.f}; }
    static constexpr Color Blue() { return {0.f, 0.f, 1.f, 1.f}; }
    static constexpr Color Yellow() { return {1.f, 0.92156863f, 0.015686275f, 1.f}; }
    static constexpr Color Cyan() { return {0.f, 1.f, 1.f, 1.f}; }
    static constexpr Color Magenta() { return {1.f, 0.f, 1.f, 1.f}; }
    static constexpr Color Gray() { return {0.5f, 0.5f, 0.5f, 1.f}; }
    static constexpr Color Clear() { return {0.f, 0.f, 0.f, 0.f}; }

    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }

    constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color operator*(float f) const { return {r * f, g * f, b * f, a * f}; }
    constexpr Color operator/(float f) const { return {r / f, g / f, b / f, a / f}; }
    constexpr Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    constexpr Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    Color& operator*=(const Color& o) { return *this = *this * o; }
    Color& operator*=(float f) { return *this = *this * f; }
    Color& operator+=(const Color& o) { return *this = *this + o; }
    Color& operator-=(const Color& o) { return *this = *this - o; }
};

constexpr Color operator*(float f, const Color& c) { return c * f; }

constexpr bool Equal(const Color& x, const Color& y) {
    float dr = x.r - y.r, dg = x.g - y.g, db = x.b - y.b, da = x.a - y.a;
    return dr * dr + dg * dg + db * db + da * da < 1e-10f;
}
constexpr bool operator==(const Color& x, const Color& y) { return Equal(x, y); }

constexpr Color LerpUnclamped(const Color& x, const Color& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
constexpr Color Lerp(const Color& x, const Color& y, float t) {
    return LerpUnclamped(x, y, t < 0.f ? 0.f : (t > 1.f ? 1.f : t));
}

namespace detail {
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace detail

inline bool ColorFromHex(std::string_view text, Color& out) {
    if (text.size() != 7 && text.size() != 9) return false;
    if (text[0] != '#') return false;
    float channels[4] = {0.f, 0.f, 0.f, 1.f};
    for (std::size_t i = 0; i * 2 + 1 < text.size(); ++i) {
        int hi = detail::HexDigit(text[1 + i * 2]);
        int lo = detail::HexDigit(text[2 + i * 2]);
        if (hi < 0 || lo < 0) return false;
        channels[i] = static_cast<float>(hi * 16 + lo) / 255.f;
    }
    out = Color(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

// "#RRGGBBAA" in upper case (alpha left out when withAlpha is false); channels are
// clamped to 0..1 and rounded to the nearest step of 1/255.
inline std::string ColorToHex(const Color& c, bool withAlpha = true) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    auto byte = [](float v) {
        if (!(v > 0.f)) return 0;  // also NaN
        if (v >= 1.f) return 255;
        return static_cast<int>(v * 255.f + 0.5f);
    };
    int values[4] = {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
    std::string out = "#";
    for (int i = 0; i < (withAlpha ? 4 : 3); ++i) {
        out += kDigits[values[i] / 16];
        out += kDigits[values[i] % 16];
    }
    return out;
}

}  // namespace bh
