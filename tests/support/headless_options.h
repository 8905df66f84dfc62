// The options a test runs the game with: the shipped content, a data folder of the test's
// own, no pacing and no console log; and the shipped build list, by which tests find their
// levels (levels move as levels are added).
#pragma once

#include "options.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bh::test {

inline barnhold::Options HeadlessOptions(const std::filesystem::path& dataDir) {
    barnhold::Options o;
    o.dataDir = dataDir.string();
    o.assetsDir = BARNHOLD_ASSETS_DIR;
    o.maxSpeed = true;
    o.logLevel = LogLevel::Off;
    return o;
}

inline std::vector<std::string> ShippedBuildList() {
    std::ifstream in(std::filesystem::path(BARNHOLD_ASSETS_DIR) / "build.json");
    return nlohmann::json::parse(in).at("scenes").get<std::vector<std::string>>();
}

// A shipped scene's build index, -1 when the build list lacks it.
inline int ShippedBuildIndex(const std::string& scene) {
    const std::vector<std::string> list = ShippedBuildList();
    auto at = std::find(list.begin(), list.end(), scene);
    return at == list.end() ? -1 : static_cast<int>(at - list.begin());
}

}  // namespace bh::test
