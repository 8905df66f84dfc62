// A fresh temporary data folder made the current one (DataFolder::Current) for the
// object's life, so whatever the game saves during a test lands there and nowhere else.
#pragma once

#include "platform/storage/files.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <string>

namespace bh::test {

class TempDataFolder {
public:
    TempDataFolder() = default;
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;

    const DataFolder& folder() const { return data_; }
    const std::filesystem::path& Path() const { return temp_.Path(); }
    std::filesystem::path operator/(const std::string& name) const { return temp_ / name; }

private:
    TempFolder temp_;
    DataFolder data_{temp_.Path()};
    UseDataFolder use_{data_};
};

}  // namespace bh::test
