// What every fuzz target shares. A target gets one input at a time from libFuzzer; each
// input meets a game state of its own (FreshState), so no run leans on what an earlier
// input left behind and whatever an input allocates is gone when it ends, which lets the
// leak checker see real leaks only.
//
// Assumes: one thread; libFuzzer calls LLVMFuzzerTestOneInput again and again in one
// process (and several target processes run side by side, so each process keeps its own
// scratch folder, named after its pid).
// Guarantees: the console log is off (the loaders warn on nearly every mutated input, and
// printing would cost more than loading); the scratch folder is emptied before every
// input and removed when the process exits.
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/core/world.h"
#include "platform/storage/files.h"
#include "platform/storage/settings_store.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace bh::fuzz {

// The input as text (libFuzzer's bytes are not NUL-terminated; a view never reads past).
inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// This process's scratch folder, made (empty) on first use.
const std::filesystem::path& ScratchFolder();

// One input's world: an empty data folder (the scratch folder), an in-memory settings
// store, an empty asset database and a new world, each made current for the object's
// life; afterwards every entity is destroyed and each current one reset to none.
class FreshState {
public:
    static constexpr float kFrameTime = 1.0f / 64.0f;

    FreshState();
    ~FreshState();
    FreshState(const FreshState&) = delete;
    FreshState& operator=(const FreshState&) = delete;

    World& world() { return world_; }
    AssetDatabase& assets() { return db_; }
    SettingsStore& settings() { return settings_; }
    const DataFolder& data() const { return data_; }

    // Creates every scene and every template the database holds in the world.
    void CreateAllContent();
    void Step(int frames) { world_.StepFrames(frames, kFrameTime); }

private:
    DataFolder data_;
    SettingsStore settings_;
    AssetDatabase db_;
    World world_;
};

// Writes `bytes` to `name` in the scratch folder (for loaders that read files).
void WriteScratchFile(std::string_view name, std::string_view bytes);

}  // namespace bh::fuzz
