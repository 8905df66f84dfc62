#include "options.h"
#include "runner.h"

#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "session/game.h"
#include "platform/storage/settings_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace barnhold {
namespace {

namespace fs = std::filesystem;

TEST(Options, FlagsAndErrors) {
    auto ok = ParseOptions({"--data-dir", "/tmp/x", "--seed", "7", "--frame-time", "0.02", "--seconds", "3",
                            "--speed", "max", "--log-level", "warning"});
    ASSERT_TRUE(ok.options);
    EXPECT_EQ(ok.options->dataDir, "/tmp/x");
    EXPECT_EQ(ok.options->seed, 7u);
    EXPECT_FLOAT_EQ(ok.options->frameTime, 0.02f);
    EXPECT_TRUE(ok.options->maxSpeed);
    EXPECT_EQ(ok.options->logLevel, bh::LogLevel::Warning);
    EXPECT_DOUBLE_EQ(ParseOptions({"--speed", "2.5"}).options->speed, 2.5);

    const std::vector<std::vector<std::string>> bad = {
        {"--speed", "fast"}, {"--speed", "-1"},      {"--log-level", "loud"}, {"--frame-time", "0"},
        {"--seconds", "-2"}, {"--no-such-flag"},     {"--seed", "abc"},
    };
    for (const auto& args : bad) {
        auto r = ParseOptions(args);
        EXPECT_FALSE(r.options) << args[0];
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_FALSE(r.message.empty());
    }
    auto help = ParseOptions({"--help"});
    EXPECT_FALSE(help.options);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.message.find("--data-dir"), std::string::npos);
}

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("barnhold-app-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    Options Base() {
        Options o;
        o.dataDir = dir.string();
        o.assetsDir = BARNHOLD_ASSETS_DIR;
        o.maxSpeed = true;
        o.logLevel = bh::LogLevel::Off;
        return o;
    }
    fs::path dir;
};

TEST_F(RunnerTest, RunsTheBootSceneForTheAskedGameTime) {
    Options o = Base();
    o.seconds = 2;
    o.frameTime = 0.05f;
    uint64_t frames = 0;
    RunHooks hooks;
    hooks.afterFrame = [&](bh::World& w) {
        frames = w.time().frameCount;
        return true;
    };
    EXPECT_EQ(barnhold::Run(o, hooks), 0);
    EXPECT_EQ(frames, 40u);
}

TEST_F(RunnerTest, SettingsAreSavedWhenASignalEndsTheRun) {
    Options o = Base();
    RunHooks hooks;
    hooks.afterFrame = [&](bh::World& w) {
        if (w.time().frameCount == 3) {
            bh::SettingsStore::Current().SetInt("SavedLevel", 4);
            std::raise(SIGTERM);
        }
        return w.time().frameCount < 1000;  // a safety stop if the signal were lost
    };
    EXPECT_EQ(barnhold::Run(o, hooks), 0);
    std::ifstream in(dir / "settings.json");
    ASSERT_TRUE(in.good());
    auto j = nlohmann::json::parse(in);
    EXPECT_EQ(j["values"]["SavedLevel"], 4);
}

TEST_F(RunnerTest, AFreshRunBootsThroughTheLoadingScreenAndAWinSavesTheNextLevel) {
    Options o = Base();
    std::vector<std::string> texts;
    std::vector<int> scenes;
    uint64_t levelFrames = 0;
    RunHooks hooks;
    hooks.loadingText = [&](const std::string& t) { texts.push_back(t); };
    hooks.afterFrame = [&](bh::World& w) {
        const int active = w.scenes().activeIndex();
        if (scenes.empty() || scenes.back() != active) scenes.push_back(active);
        if (active == 3 && ++levelFrames == 3) {
            EXPECT_NE(Game::Instance(), nullptr);
            if (Game* game = Game::Instance()) game->EndSession();
        }
        return levelFrames < 5 && w.time().unscaledTime < 30;
    };
    EXPECT_EQ(barnhold::Run(o, hooks), 0);
    EXPECT_EQ(scenes, (std::vector<int>{0, 1, 3}));
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.front(), "Loading... 5%");
    EXPECT_EQ(texts.back(), "Loading... 100%");
    std::ifstream in(dir / "settings.json");
    ASSERT_TRUE(in.good());
    EXPECT_EQ(nlohmann::json::parse(in)["values"]["SavedLevel"], 4);
}

TEST_F(RunnerTest, MissingContentIsAnErrorNotACrash) {
    Options o = Base();
    o.assetsDir = (dir / "nowhere").string();
    o.seconds = 1;
    EXPECT_EQ(barnhold::Run(o), 1);
}

}  // namespace
}  // namespace barnhold
