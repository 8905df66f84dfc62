/*
 * Turns UTF-8 bytes into code points and back. Utf8Decode holds the validity rules, and the
 * counting, listing and prefix functions are loops that advance by the length it returns, so they
 * agree on where a code point ends. A bad byte advances them by one, and decoding resumes at the
 * byte after it.
 */
#include "platform/ui/utf8.h"

namespace bh {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }
}  // namespace

size_t Utf8Decode(std::string_view text, size_t at, char32_t& out) {
    // Set first, so that the early returns below leave U+FFFD in the output.
    out = kReplacement;
    if (at >= text.size()) return 0;
    auto b0 = static_cast<unsigned char>(text[at]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    size_t len;
    char32_t cp;
    char32_t minimum;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        return 1;
    }
    if (at + len > text.size()) return 1;
    for (size_t i = 1; i < len; ++i) {
        auto b = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(b)) return 1;
        // A continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 yields 0, below 0x80, so it counts as two bad
    // bytes.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 1;
    out = cp;
    return len;
}

std::vector<char32_t> Utf8CodePoints(std::string_view text) {
    std::vector<char32_t> out;
    // A code point takes at least one byte, so the byte count is enough room.
    out.reserve(text.size());
    char32_t cp;
    for (size_t at = 0; at < text.size();) {
        at += Utf8Decode(text, at, cp);
        out.push_back(cp);
    }
    return out;
}

size_t Utf8Length(std::string_view text) {
    size_t n = 0;
    char32_t cp;
    for (size_t at = 0; at < text.size(); ++n) at += Utf8Decode(text, at, cp);
    return n;
}

std::string_view Utf8Prefix(std::string_view text, size_t count) {
    size_t at = 0;
    char32_t cp;
    for (size_t n = 0; n < count && at < text.size(); ++n) at += Utf8Decode(text, at, cp);
    // A view into the caller's bytes, not a copy.
    return text.substr(0, at);
}

void Utf8Append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC becomes E2 82 AC: the top four bits, then six and six.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace bh
