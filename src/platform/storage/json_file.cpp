/*
 * Turns JSON text into a nlohmann document and back, and moves 32-bit floats in and out of JSON
 * numbers. ParseJson drives the parser with a DomBuilder, whose callbacks grow the document in
 * place and return false to stop at the first problem, leaving the reason in its error text.
 * FloatToJson builds on ShortestDoubleOf, and FloatFromJson is the reading side. Nothing is kept
 * between calls.
 */
#include "platform/storage/json_file.h"

#include "platform/core/log.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bh {
namespace {

using Json = nlohmann::json;

// Builds the document itself so that depth and huge integers stop the parse cleanly,
// without exceptions thrown through the parser.
class DomBuilder final : public Json::json_sax_t {
public:
    explicit DomBuilder(int maxDepth) : maxDepth_(maxDepth) {}

    Json& Root() { return root_; }
    const std::string& Error() const { return error_; }

    bool null() override { return Put(nullptr) != nullptr; }
    bool boolean(bool v) override { return Put(v) != nullptr; }
    bool number_integer(number_integer_t v) override { return Put(v) != nullptr; }
    bool number_unsigned(number_unsigned_t v) override { return Put(v) != nullptr; }
    // The literal's own text tells a real float from an overflowed integer: 18446744073709551616
    // (2^64) has no point or exponent and is refused, while 1e20 passes.
    bool number_float(number_float_t v, const string_t& text) override {
        // nlohmann falls back to a float when an integer literal overflows 64 bits.
        if (text.find_first_of(".eE") == string_t::npos) {
            return Fail("integer " + text + " is out of range");
        }
        return Put(v) != nullptr;
    }
    bool string(string_t& v) override { return Put(std::move(v)) != nullptr; }
    bool binary(binary_t& v) override { return Put(Json::binary(std::move(v))) != nullptr; }

    bool start_object(std::size_t) override { return Open(Json::object()); }
    bool key(string_t& k) override {
        // operator[] creates the member when it is new, so Put has a slot to fill; a repeated key
        // gets the same slot and the last value wins. One slot is enough: a nested object
        // overwrites it, but the outer object sees a new key before its next value.
        keySlot_ = &(*stack_.back())[k];
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override { return Open(Json::array()); }
    bool end_array() override { return Close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        // nlohmann's message already names the line and column.
        if (error_.empty()) error_ = ex.what();
        return false;
    }

private:
    template <class V>
    Json* Put(V&& v) {
        if (stack_.empty()) {
            root_ = Json(std::forward<V>(v));
            return &root_;
        }
        Json* top = stack_.back();
        if (top->is_array()) {
            top->emplace_back(std::forward<V>(v));
            return &top->back();
        }
        *keySlot_ = Json(std::forward<V>(v));
        return keySlot_;
    }

    bool Open(Json container) {
        // Checked before the push, so with maxDepth 2 the text [[1]] passes and a third bracket
        // finds two open containers and fails. A bare number never counts as a level.
        if (static_cast<int>(stack_.size()) >= maxDepth_) {
            return Fail("nesting deeper than " + std::to_string(maxDepth_) + " levels");
        }
        // A child's address stays valid while it is open: its parent only grows after it closes.
        stack_.push_back(Put(std::move(container)));
        return true;
    }

    bool Close() {
        stack_.pop_back();
        return true;
    }

    bool Fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

    int maxDepth_;
    Json root_;
    std::vector<Json*> stack_;
    Json* keySlot_ = nullptr;
    std::string error_;
};

// Halfway between the largest float and 2^128: anything at or beyond it would round to
// infinity, and converting it to float is undefined.
constexpr double kFloatLimit = 0x1.ffffffp127;

}  // namespace

double ShortestDoubleOf(float f) {
    const std::string text = fmt::format("{}", f);
    double d = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    // Going through a double can round differently from reading the decimal straight into a float,
    // so the result is cast back and compared. The fallback is exact, because every finite float
    // fits a double.
    if (ec != std::errc() || end != text.data() + text.size() || static_cast<float>(d) != f) {
        return static_cast<double>(f);
    }
    return d;
}

// 20.0f becomes the integer 20 and 0.5f stays a double. 1e30f is whole but beyond 2^63, so it
// stays a double too, since the cast to int64_t would be undefined.
nlohmann::json FloatToJson(float f) {
    if (!std::isfinite(f)) return nullptr;
    const double d = ShortestDoubleOf(f);
    // 2^63 is exact as a double, so the bounds test itself cannot round.
    if (d == std::trunc(d) && d >= -0x1p63 && d < 0x1p63) return static_cast<std::int64_t>(d);
    return d;
}

std::optional<float> FloatFromJson(const nlohmann::json& value) {
    // is_number_integer is also true for unsigned values, so this test must come first; a value
    // above 2^63 - 1 would otherwise be read as a signed number. No 64-bit integer comes near the
    // float limit, so only the float branch checks it.
    if (value.is_number_unsigned()) return static_cast<float>(value.get<std::uint64_t>());
    if (value.is_number_integer()) return static_cast<float>(value.get<std::int64_t>());
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && std::abs(d) < kFloatLimit) return static_cast<float>(d);
    }
    return std::nullopt;
}

std::optional<nlohmann::json> ParseJson(std::string_view text, std::string* error, int maxDepth) {
    DomBuilder builder(maxDepth);
    bool ok = false;
    try {
        ok = Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
    if (!ok) {
        if (error) *error = builder.Error().empty() ? std::string("malformed JSON") : builder.Error();
        return std::nullopt;
    }
    // Root() returns a reference, so without the move the whole document would be copied.
    return std::move(builder.Root());
}

std::string DumpJson(const nlohmann::json& value, int indent) {
    std::string text;
    try {
        // The strict dump runs first, so the warning appears only when some text really needs
        // replacing.
        text = value.dump(indent);
    } catch (const nlohmann::json::type_error&) {
        Log::Warning("JSON text holds invalid UTF-8; it is written with replacement characters");
        text = value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    if (indent >= 0) text += '\n';
    return text;
}

}  // namespace bh
