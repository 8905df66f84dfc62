#include "fuzz_support.h"

#include "platform/assets/instantiate.h"
#include "platform/core/log.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace bh::fuzz {
namespace {

namespace fs = std::filesystem;

void RemoveScratch() {
    std::error_code ec;
    fs::remove_all(ScratchFolder(), ec);
}

void EmptyScratch() {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(ScratchFolder(), ec)) fs::remove_all(e.path(), ec);
}

}  // namespace

const fs::path& ScratchFolder() {
    static const fs::path folder = [] {
        Log::SetConsoleLevel(LogLevel::Off);
        // Saves sync the file and its folder; on a memory file system that costs nothing,
        // on a disk it would cost more than the whole rest of an input.
        std::error_code ec;
        const fs::path shm = "/dev/shm";
        const fs::path base = fs::is_directory(shm, ec) && ::access(shm.c_str(), W_OK) == 0 ? shm : fs::temp_directory_path();
        fs::path p = base / ("barnhold-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(p, ec);
        fs::create_directories(p, ec);
        std::atexit(RemoveScratch);
        return p;
    }();
    return folder;
}

void WriteScratchFile(std::string_view name, std::string_view bytes) {
    std::ofstream out(ScratchFolder() / std::string(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

FreshState::FreshState() : data_((EmptyScratch(), ScratchFolder())) {
    DataFolder::SetCurrent(&data_);
    SettingsStore::SetCurrent(&settings_);
    AssetDatabase::SetCurrent(&db_);
    world_.MakeCurrent();
}

FreshState::~FreshState() {
    // Entities may still reach for the database and the store while they are destroyed.
    world_.DestroyAllNow();
    AssetDatabase::SetCurrent(nullptr);
    SettingsStore::SetCurrent(nullptr);
    DataFolder::SetCurrent(nullptr);
}

void FreshState::CreateAllContent() {
    for (const std::string& name : db_.NamesOf(AssetDatabase::kSceneKind))
        if (const SceneAsset* scene = db_.FindScene(name)) CreateScene(world_, db_, *scene);
    for (const std::string& name : db_.NamesOf(AssetDatabase::kTemplateKind))
        if (const Template* t = db_.FindTemplate(name)) Instantiate(world_, *t);
}

}  // namespace bh::fuzz
