// The settings file: loaded from the data folder, read, changed and saved, then loaded
// again. Whatever the file held, the saved change must come back.
#include "fuzz_support.h"

#include <climits>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bh::fuzz::FreshState state;
    bh::fuzz::WriteScratchFile(bh::SettingsStore::kDefaultFileName, bh::fuzz::AsText(data, size));
    const std::filesystem::path file = bh::fuzz::ScratchFolder() / bh::SettingsStore::kDefaultFileName;
    int level = 0;
    {
        bh::SettingsStore store(file);
        const int saved = store.GetInt("SavedLevel", 3);
        level = saved == INT_MAX ? 0 : saved + 1;
        (void)store.GetFloat("gems");
        (void)store.GetString("gems");
        (void)store.GetFloat("volume", 1);
        store.SetInt("SavedLevel", level);
        store.SetFloat("volume", 0.25f);
        if (!store.Save()) std::abort();
    }
    bh::SettingsStore again(file);
    if (again.GetInt("SavedLevel") != level || again.GetFloat("volume") != 0.25f) std::abort();
    return 0;
}
