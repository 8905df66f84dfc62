// The options a test runs the game with: the shipped content, a data folder of the test's
// own, no pacing and no console log.
#pragma once

#include "options.h"

#include <filesystem>

namespace bh::test {

inline barnhold::Options HeadlessOptions(const std::filesystem::path& dataDir) {
    barnhold::Options o;
    o.dataDir = dataDir.string();
    o.assetsDir = BARNHOLD_ASSETS_DIR;
    o.maxSpeed = true;
    o.logLevel = LogLevel::Off;
    return o;
}

}  // namespace bh::test
