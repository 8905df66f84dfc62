// UTF-8 helpers for labels: walking a text by code points, for typing effects and counts.
//
// Assumes: texts are meant to be UTF-8 but may not be.
// Guarantees: never reads past the text and never fails. A byte that does not start a
// valid sequence (a stray continuation byte, a truncated, overlong or surrogate sequence,
// a value above U+10FFFF) counts as one code point on its own and decodes as U+FFFD, so
// prefixes of any text are always byte ranges of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bh {

// The length in bytes of the code point starting at `at` (1 for an invalid byte), and
// the code point itself in `out`.
size_t Utf8Decode(std::string_view text, size_t at, char32_t& out);

std::vector<char32_t> Utf8CodePoints(std::string_view text);
size_t Utf8Length(std::string_view text);
// The first `count` code points (all of the text when it has fewer).
std::string_view Utf8Prefix(std::string_view text, size_t count);
// Appends the UTF-8 form of a code point (U+FFFD for a value that has none).
void Utf8Append(std::string& out, char32_t codePoint);

}  // namespace bh
