/*
 * Holds typed values in a map and mirrors them to one JSON file. Construction with a path loads
 * the file, the getters answer from the map alone, and the setters funnel through Set, which
 * raises the dirty flag that Save turns into a single write. Load either fills the map, drops
 * single bad values, or gives up on the whole document and starts empty; the last two leave the
 * store dirty so that the next Save rewrites the file.
 */
#include "platform/storage/settings_store.h"

#include "platform/core/log.h"
#include "platform/storage/files.h"
#include "platform/storage/json_file.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>

namespace bh {
namespace fs = std::filesystem;
namespace {

SettingsStore* g_current = nullptr;

std::optional<std::variant<int, float, std::string>> ReadValue(const nlohmann::json& v) {
    // Unsigned is tested first because is_number_integer is true for it as well. 2147483647 loads
    // as an int; 2147483648 falls through to nullopt and is not turned into a float.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT_MAX)) return static_cast<int>(u);
    } else if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i >= INT_MIN && i <= INT_MAX) return static_cast<int>(i);
    } else if (v.is_number_float()) {
        if (std::optional<float> f = FloatFromJson(v)) return *f;
    } else if (v.is_string()) {
        return v.get<std::string>();
    }
    return std::nullopt;
}

// Floats are compared by their bits, so replacing 0.0f with -0.0f counts as a change although ==
// calls them equal. The index test comes first, which keeps std::get<float>(b) from throwing.
bool SameValue(const std::variant<int, float, std::string>& a, const std::variant<int, float, std::string>& b) {
    if (a.index() != b.index()) return false;
    if (const float* fa = std::get_if<float>(&a)) {
        return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    }
    return a == b;
}

}  // namespace

SettingsStore::SettingsStore() = default;

SettingsStore::SettingsStore(fs::path file) : file_(std::move(file)) { Load(); }

SettingsStore& SettingsStore::Current() {
    if (g_current) return *g_current;
    // Built on first use and kept for the rest of the process, so values set in it are still there
    // when a later SetCurrent(nullptr) brings it back.
    static SettingsStore memoryOnly;
    return memoryOnly;
}

void SettingsStore::SetCurrent(SettingsStore* store) { g_current = store; }

void SettingsStore::Load() {
    if (file_.empty()) return;

    RemoveUnfinishedSave(file_);

    std::optional<nlohmann::json> doc;
    std::string problem;
    // A missing file is no problem to report: the store stays empty and clean, and Save creates
    // nothing until a key changes.
    if (ReadJsonFile(file_, doc, problem) == ReadStatus::Missing) return;

    // Each failing branch leaves its reason in `problem`, and an empty `problem` afterwards means
    // the document was accepted. A file without "format" passes; one with 2, 1.0 or "1" there does
    // not.
    if (!doc) {
        // ReadJsonFile said why.
    } else if (!doc->is_object()) {
        problem = "the top level is not an object";
    } else if (auto fmtIt = doc->find("format");
               fmtIt != doc->end() && !(fmtIt->is_number_integer() && *fmtIt == kFormat)) {
        problem = "unsupported format " + fmtIt->dump();
    } else if (auto it = doc->find("values"); it == doc->end() || !it->is_object()) {
        problem = "no \"values\" object";
    } else {
        bool dropped = false;
        for (const auto& [key, v] : it->items()) {
            if (std::optional<Value> value = ReadValue(v)) {
                values_[key] = std::move(*value);
            } else {
                // The value is cut to 80 bytes because it may be a whole nested array or object.
                Log::Warning("Setting '{}' in '{}' is dropped: {} is not a whole number in range, a "
                             "finite number or a text",
                             key, file_.string(), DumpJson(v, -1).substr(0, 80));
                dropped = true;
            }
        }
        // Runs after the loop, so several bad values cost one copy, and before any Save can
        // replace the file that still holds them.
        if (dropped) KeepCopyOfDropped();
    }
    if (problem.empty()) return;

    values_.clear();
    // The next save must write a fresh file even if the player changes nothing.
    dirty_ = true;
    unreadable_.KeepAside(file_, problem);
}

void SettingsStore::KeepCopyOfDropped() {
    // The rest of the file loaded, so the next save rewrites it without the dropped keys.
    dirty_ = true;
    fs::path aside = file_;
    aside += ".corrupt";
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link under this name counts as an
    // existing copy and is left alone.
    if (fs::exists(fs::symlink_status(aside, ec))) return;  // the first copy is the one worth keeping
    // Copied rather than moved, because the file remains the live settings until the next Save. A
    // failed copy is only logged; the values already loaded stay in use.
    if (!CopyFileAtomic(file_, aside)) {
        Log::Error("Settings file '{}' could not be copied to '{}'", file_.string(), aside.string());
        return;
    }
    Log::Warning("Settings file '{}' as it was is kept as '{}'", file_.string(), aside.string());
}

SettingsStore::Kind SettingsStore::KindOf(std::string_view key) const {
    // The map's std::less<> lets find take the string_view directly, without building a
    // std::string for each lookup.
    auto it = values_.find(key);
    if (it == values_.end()) return Kind::None;
    if (std::holds_alternative<int>(it->second)) return Kind::Int;
    if (std::holds_alternative<float>(it->second)) return Kind::Float;
    return Kind::String;
}

int SettingsStore::GetInt(std::string_view key, int def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : def;
}

float SettingsStore::GetFloat(std::string_view key, float def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    if (const float* f = std::get_if<float>(&it->second)) return *f;
    // Large ints lose precision here: 16777217 (2^24 + 1) reads as 16777216.
    if (const int* i = std::get_if<int>(&it->second)) return static_cast<float>(*i);
    return def;
}

std::string SettingsStore::GetString(std::string_view key, std::string def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const std::string* s = std::get_if<std::string>(&it->second);
    return s ? *s : def;
}

bool SettingsStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void SettingsStore::Set(std::string_view key, Value value) {
    auto it = values_.find(key);
    if (it != values_.end()) {
        // Writing the value already held leaves dirty_ alone, so code may set a key every frame
        // without causing a save. The kind counts too: 1.0f over the int 1 is a change.
        if (SameValue(it->second, value)) return;
        it->second = std::move(value);
    } else {
        values_.emplace(std::string(key), std::move(value));
    }
    dirty_ = true;
}

void SettingsStore::SetInt(std::string_view key, int value) { Set(key, value); }

void SettingsStore::SetFloat(std::string_view key, float value) {
    // Refused before Set, because a NaN would be written as null and ReadValue would then drop the
    // key on the next load.
    if (!std::isfinite(value)) {
        Log::Warning("Setting '{}' not changed: {} cannot be saved", key, value);
        return;
    }
    Set(key, value);
}

void SettingsStore::SetString(std::string_view key, std::string value) { Set(key, std::move(value)); }

void SettingsStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_ = true;
}

void SettingsStore::DeleteAll() {
    if (values_.empty()) return;
    values_.clear();
    dirty_ = true;
}

std::string SettingsStore::Serialize() const {
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [key, v] : values_) {
        if (const int* i = std::get_if<int>(&v)) values[key] = *i;
        else if (const float* f = std::get_if<float>(&v)) values[key] = ShortestDoubleOf(*f);  // a double, so 1.0 stays a float on reload
        else values[key] = std::get<std::string>(v);
    }
    nlohmann::json doc = nlohmann::json::object();
    // Load checks both members, so a change to this shape or to kFormat must be matched there, or
    // the store rejects its own file.
    doc["format"] = kFormat;
    doc["values"] = std::move(values);
    return DumpJson(doc, 2);
}

bool SettingsStore::Save() {
    if (!dirty_) return true;
    if (file_.empty()) {
        // Clearing the flag makes IsDirty behave as it does after a real save.
        dirty_ = false;
        return true;
    }
    // Asked before the write, because an unreadable file may still sit at this path. dirty_ is
    // cleared only after a successful write, so either failure leaves the changes pending.
    if (!unreadable_.MayWrite(file_, "Settings")) return false;
    if (!WriteFileAtomic(file_, Serialize())) return false;
    dirty_ = false;
    return true;
}

}  // namespace bh
