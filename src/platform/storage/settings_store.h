// The engine's key-value settings store: player progress and options by key, kept in one
// JSON file in the data folder.
// Assumes: used from the main thread only; one store per file.
// Guarantees:
//  - A key holds one value of one kind (int, float or string); setting another kind replaces
//    it. Reading a key of another kind gives the default, except that a float read of an int
//    key gives the int as a float.
//  - Changes stay in memory until Save, which writes atomically and only when something changed
//    since the last load or save.
//  - File: {"format": 1, "values": {"SavedLevel": 4, "gems": "12.5", "volume": 0.5}}. JSON
//    integers are ints (32-bit), JSON numbers with a fraction or exponent are floats (json_file.h's
//    float rule, except that a whole float keeps its ".0" so it reloads as a float, not an
//    int), strings are strings. Other top-level
//    members are ignored.
//  - A file that cannot be read or has another shape is kept aside (KeepAsideCorrupt:
//    settings.json.corrupt, or .corrupt.2 and up when an older copy is there) with one warning, the store starts empty (callers' defaults apply) and the next Save writes a
//    fresh file. A leftover temporary file from an interrupted save is removed at load.
//  - One bad value in a readable file (an array, an object, true, null, an integer outside 32
//    bits, a float beyond the float range) drops that key alone, one warning naming it; the
//    rest loads and the next Save rewrites the file without it. The file as it was is copied
//    to settings.json.corrupt unless a kept copy is already there: the first copy is the one
//    most likely to hold what the player lost, so a second bad start never replaces it.
//  - Non-finite floats have no JSON form: SetFloat refuses them with a warning, keeping the key.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace bh {

class SettingsStore {
public:
    static constexpr const char* kDefaultFileName = "settings.json";
    static constexpr int kFormat = 1;

    // In memory only: no file, Save never writes.
    SettingsStore();
    // Loads `file` at once.
    explicit SettingsStore(std::filesystem::path file);

    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // The store the game uses; an in-memory store when none was set. SetCurrent(nullptr) goes
    // back to it. The caller keeps ownership and must reset it before the store dies.
    static SettingsStore& Current();
    static void SetCurrent(SettingsStore* store);

    enum class Kind { None, Int, Float, String };
    // What `key` holds; None when it is not set.
    Kind KindOf(std::string_view key) const;

    int GetInt(std::string_view key, int def = 0) const;
    float GetFloat(std::string_view key, float def = 0.0f) const;
    std::string GetString(std::string_view key, std::string def = "") const;
    bool HasKey(std::string_view key) const;

    void SetInt(std::string_view key, int value);
    void SetFloat(std::string_view key, float value);
    void SetString(std::string_view key, std::string value);
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // True when the file holds the store's contents afterwards (also when nothing changed, and
    // always for an in-memory store). On failure the changes stay pending for the next Save.
    bool Save();
    bool IsDirty() const { return dirty_; }
    // Empty for an in-memory store.
    const std::filesystem::path& File() const { return file_; }

private:
    using Value = std::variant<int, float, std::string>;

    void Load();
    void KeepCopyOfDropped();
    void Set(std::string_view key, Value value);
    std::string Serialize() const;

    std::filesystem::path file_;
    std::map<std::string, Value, std::less<>> values_;
    bool dirty_ = false;
    // An unreadable file is still where a save would go; Save must move it aside first.
    bool unreadableInPlace_ = false;
    std::string unreadableReason_;
};

}  // namespace bh
