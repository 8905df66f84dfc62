// JSON text in and out without exceptions, for every loader and writer of the game.
// Assumes: text comes from outside (files on disk, content) and may be anything.
// Guarantees: ParseJson never throws; it fails on malformed JSON, invalid UTF-8, nesting
// deeper than the limit and integer literals outside the 64-bit range (which nlohmann would
// otherwise turn silently into inexact floats). DumpJson never throws: invalid UTF-8 in
// strings is written as U+FFFD with a warning, non-finite floats as null.
//
// 32-bit floats in JSON (the settings store and the upgrade file share one rule):
//  - written as the shortest decimal that reads back as the same float, so 0.1f is 0.1 and
//    not 0.10000000149011612; FloatToJson also writes a whole value as an integer (20, not
//    20.0), while a store that must tell floats from ints keeps the double form
//    (ShortestDoubleOf) and lets the serialiser write 1.0;
//  - read from any JSON number whose magnitude rounds to a finite float; anything else
//    (beyond the float range, a text, null) is refused, never turned into infinity.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace bh {

inline constexpr int kMaxJsonDepth = 64;

// On failure returns nullopt and, when `error` is given, a message naming the line and column or the limit broken.
std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* error = nullptr,
                                        int maxDepth = kMaxJsonDepth);

// The double whose shortest decimal text reads back as `f` (exactly `f` widened should that
// decimal ever round elsewhere). `f` must be finite.
double ShortestDoubleOf(float f);
// ShortestDoubleOf as a JSON number, a whole value within 64 bits as an integer; null for a
// non-finite `f`, which has no JSON form.
nlohmann::json FloatToJson(float f);
// The float a JSON number stands for; nullopt for anything else or a number that would
// round to infinity as a float.
std::optional<float> FloatFromJson(const nlohmann::json& value);

// indent < 0 gives one line; otherwise pretty text ending in a newline.
std::string DumpJson(const nlohmann::json& value, int indent = 2);

}  // namespace bh
