// --report-saves, which the kill test relies on: every save into the data folder is
// announced before it starts and after it lands, and the hash of the last save that landed
// is the hash of the file left on disk.
#include "digest.h"

#include "support/game_process.h"
#include "support/headless_options.h"
#include "support/temp_folder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace barnhold {
namespace {

namespace fs = std::filesystem;

TEST(SaveReport, EverySaveIsAnnouncedAroundItsWriteAndTheLastOneIsOnDisk) {
    bh::test::TempFolder folder;
    const fs::path data = folder / "data";
    const fs::path script = fs::path(BARNHOLD_TEST_DATA_DIR) / "input/first_shopping.jsonl";
    bh::test::GameProcess game({"--headless", "--log-level", "off", "--report-saves", "--speed", "max", "--data-dir",
                                data.string(), "--level", std::to_string(bh::test::ShippedBuildIndex("Level1")),
                                "--frame-time", "0.03125", "--seconds", "12", "--input", script.string()},
                               folder.Path(), "saves");
    ASSERT_EQ(game.Wait(), 0) << game.Err();

    std::istringstream out(game.Out());
    const std::regex pattern(R"(Save (begins|done|failed): (\S+) ([0-9a-f]{16}))");
    std::map<std::string, std::string> landed;  // file -> hash of its last save that landed
    std::string open;                           // "file hash" of the save begun and not yet done
    int saves = 0;
    for (std::string line; std::getline(out, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, pattern)) continue;
        const std::string which = m[2].str() + " " + m[3].str();
        if (m[1] == "begins") {
            EXPECT_EQ(open, "") << "a save began while another was open: " << line;
            open = which;
        } else {
            EXPECT_EQ(m[1], "done") << line;
            EXPECT_EQ(open, which) << line;
            open.clear();
            landed[m[2]] = m[3];
            ++saves;
        }
    }
    EXPECT_EQ(open, "");
    // The pack alone writes the upgrade file and the settings several times.
    EXPECT_GE(saves, 5);
    ASSERT_TRUE(landed.count("settings.json") && landed.count("UpgradeData.json"));
    for (const auto& [file, hash] : landed) {
        Fnv1a64 onDisk;
        onDisk.Bytes(bh::test::Slurp(data / file));
        EXPECT_EQ(fmt::format("{:016x}", onDisk.Value()), hash) << file;
    }
}

}  // namespace
}  // namespace barnhold
