/*
 * Runs the whole game headless in this process, on a temporary folder that holds an analytics key
 * file, and ends the first level's session from a frame hook. The three local SDK outbox files are
 * then parsed line by line as JSON and compared with the exact calls expected, in order. The
 * fixture takes the key variable out of the environment for the run and puts it back afterwards,
 * so a value set on the machine cannot take part.
 */
#include "options.h"
#include "runner.h"

#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/sdk/sdk.h"
#include "session/game.h"
#include "session/level_manager.h"

#include "support/headless_options.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace barnhold {
namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "5c7e2b9a-0d4f-4c1e-8a3b-6f9d2e1c7b40";

// A whole run with the local outboxes: boot, loading, the first level and a win there.
class SdkOutboxRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(dir / bh::kAnalyticsKeyFile) << kKey << "\n";
        // Copied into a string before unsetenv, because the pointer from getenv need not stay
        // valid once the environment changes.
        if (const char* v = std::getenv(bh::kAnalyticsKeyVariable)) savedEnv = v;
        ::unsetenv(bh::kAnalyticsKeyVariable);
    }
    void TearDown() override {
        // A variable that was unset before stays unset; one set to an empty value is restored,
        // since the optional still holds a string.
        if (savedEnv) ::setenv(bh::kAnalyticsKeyVariable, savedEnv->c_str(), 1);
    }
    // A missing file gives an empty list, while a blank or malformed line makes parse throw and
    // fails the test.
    std::vector<nlohmann::json> Outbox(const char* name) const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(dir / name);
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    std::string Text(const char* name) const {
        std::ifstream in(dir / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    bh::test::TempFolder folder;
    // Declared after folder: members are initialised in declaration order, and this path comes
    // from it.
    const fs::path dir = folder.Path();
    std::optional<std::string> savedEnv;
};

TEST_F(SdkOutboxRun, TheRunActivatesStartsTheServicesAndReportsTheWinWithoutTheKey) {
    bh::LogCapture log;
    Options o = bh::test::HeadlessOptions(dir);
    // A fresh run plays the default saved level, and the events carry its build index.
    const int level = LevelManager::kFirstLevelIndex;
    const std::string n = std::to_string(level);
    uint64_t levelFrames = 0;
    RunHooks hooks;
    hooks.loadingText = [](const std::string&) {};
    // Only frames with the level active are counted. The session ends on the third and the run
    // stops on the fifth. The 30 s bound stops a run that never gets there, and the count then
    // falls short of 5.
    hooks.afterFrame = [&](bh::World& w) {
        if (w.scenes().activeIndex() == level && ++levelFrames == 3)
            if (Game* game = Game::Instance()) game->EndSession();
        return levelFrames < 5 && w.time().unscaledTime < 30;
    };
    ASSERT_EQ(barnhold::Run(o, hooks), 0);
    ASSERT_EQ(levelFrames, 5u);

    using nlohmann::json;
    // The parameters are JSON text inside a string, not a nested object.
    EXPECT_EQ(Outbox(bh::LocalSdks::kEventOutbox),
              (std::vector<json>{json{{"call", "activate"}, {"firstActivationAsUpdate", false}},
                                 json{{"call", "event"}, {"name", "level_complete"}, {"parameters", "{\"level\":" + n + "}"}},
                                 json{{"call", "send"}}}));
    EXPECT_EQ(Outbox(bh::LocalSdks::kProgressionOutbox),
              (std::vector<json>{json{{"call", "initialize"}},
                                 json{{"call", "progression"}, {"status", "complete"}, {"name", "level_ " + n}}}));
    EXPECT_EQ(Outbox(bh::LocalSdks::kSocialOutbox),
              (std::vector<json>{json{{"call", "initialize"}}, json{{"call", "app_activation"}}}));
    // The raw text is searched, so the key would be found in any field or name.
    for (const char* name : {bh::LocalSdks::kEventOutbox, bh::LocalSdks::kProgressionOutbox, bh::LocalSdks::kSocialOutbox})
        EXPECT_EQ(Text(name).find(kKey), std::string::npos) << name;
    EXPECT_FALSE(log.Contains(kKey));
    EXPECT_FALSE(log.Contains(bh::LogLevel::Warning, "API key"));
}

}  // namespace
}  // namespace barnhold
