// JSON text in and out without exceptions, for every loader and writer of the game.
// Assumes: text comes from outside (files on disk, content) and may be anything.
// Guarantees: ParseJson never throws; it fails on malformed JSON, invalid UTF-8, nesting
// deeper than the limit and integer literals outside the 64-bit range (which nlohmann would
// otherwise turn silently into inexact floats). DumpJson never throws: invalid UTF-8 in
// strings is written as U+FFFD with a warning, non-finite floats as null.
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

// indent < 0 gives one line; otherwise pretty text ending in a newline.
std::string DumpJson(const nlohmann::json& value, int indent = 2);

}  // namespace bh
