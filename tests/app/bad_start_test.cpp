// Starts a hostile user might try: bad flags, a data folder that cannot be used or is in use,
// broken content, special files where saves belong, and signals while the game waits. Each
// must end with a clear message and a known status, and leave the saved progress as it was.
#include "options.h"
#include "runner.h"

#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/sdk/sdk.h"
#include "platform/storage/files.h"
#include "platform/storage/settings_store.h"
#include "platform/storage/shutdown.h"

#include "support/game_process.h"
#include "support/headless_options.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace barnhold {
namespace {

namespace fs = std::filesystem;
using bh::test::GameProcess;
using bh::test::Slurp;
using bh::test::Spit;

const std::string kProgress = R"({"format": 1, "values": {"SavedLevel": 4, "gems": "12"}})";

int BuildIndexOf(const std::string& scene) {
    const int index = bh::test::ShippedBuildIndex(scene);
    if (index < 0) ADD_FAILURE() << scene << " is not in the build list";
    return index;
}

class BadStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(data);
        Spit(data / "settings.json", kProgress);
        if (const char* v = std::getenv(bh::kAnalyticsKeyVariable)) savedEnv = v;
        ::unsetenv(bh::kAnalyticsKeyVariable);
    }
    void TearDown() override {
        if (savedEnv) ::setenv(bh::kAnalyticsKeyVariable, savedEnv->c_str(), 1);
    }
    Options Base() const { return bh::test::HeadlessOptions(data); }
    void ExpectProgressIntact() const { EXPECT_EQ(Slurp(data / "settings.json"), kProgress); }
    // A start that must be refused: status 1, no frame, and exactly one error line, which
    // holds every one of `says`.
    static void ExpectRefusedStart(Options o, const std::vector<std::string>& says) {
        o.logLevel = bh::LogLevel::Info;
        bool ran = false;
        RunHooks hooks;
        hooks.afterFrame = [&](bh::World&) { return ran = true, false; };
        bh::LogCapture cap;
        EXPECT_EQ(barnhold::Run(o, hooks), 1);
        EXPECT_FALSE(ran);
        ASSERT_EQ(cap.Count(bh::LogLevel::Error), 1);
        for (const std::string& part : says) EXPECT_EQ(cap.Count(bh::LogLevel::Error, part), 1) << part;
    }

    bh::test::TempFolder folder;
    const fs::path data = folder / "data";
    std::optional<std::string> savedEnv;
};

TEST_F(BadStartTest, BadFlagsEndWithStatusTwoAndAMessageNamingTheFlag) {
    const std::string menu = std::to_string(BuildIndexOf("Menu"));
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--frame-time", "nan"}, "--frame-time"},   {{"--frame-time", "inf"}, "--frame-time"},
        {{"--frame-time", "-0.01"}, "--frame-time"}, {{"--frame-time", "0"}, "--frame-time"},
        {{"--seconds", "nan"}, "--seconds"},         {{"--seconds", "inf"}, "--seconds"},
        {{"--seconds", "-1"}, "--seconds"},          {{"--speed", "nan"}, "--speed"},
        {{"--speed", "inf"}, "--speed"},             {{"--speed", "0"}, "--speed"},
        {{"--speed", "0.0009"}, "--speed"},          {{"--speed", "-2"}, "--speed"},
        {{"--level", menu, "--until-outcome"}, "--until-outcome"},
        {{"--level", "1", "--until-outcome"}, "--level"},
        {{"--level", "0", "--until-outcome"}, "--level"},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        SCOPED_TRACE(label);
        // The parser alone, then the program as the player starts it.
        ParseOutcome parsed = ParseOptions(c.args);
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.exitCode, 2);
        EXPECT_NE(parsed.message.find(c.says), std::string::npos) << parsed.message;

        std::vector<std::string> args{"--data-dir", data.string(), "--log-level", "off"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        GameProcess game(args, folder.Path(), "bad");
        EXPECT_EQ(game.Wait(), 2);
        EXPECT_NE(game.Err().find(c.says), std::string::npos) << game.Err();
        ExpectProgressIntact();
    }

    // Edges that stay good: 0 seconds is "until stopped", the slowest speed is allowed.
    struct Good {
        std::vector<std::string> args;
    };
    for (const Good& g : {Good{{"--seconds", "0"}}, Good{{"--speed", "0.001"}}, Good{{"--frame-time", "0.25"}},
                          Good{{"--level", std::to_string(BuildIndexOf("Level1")), "--until-outcome"}}}) {
        EXPECT_TRUE(ParseOptions(g.args).options) << g.args[0] << " " << g.args[1];
    }
    EXPECT_EQ(ParseOptions({"--seconds", "0"}).options->seconds, 0);
}

// Root writes past permission bits, so a read-only folder cannot be made for it: there the
// case is simulated honestly by a file standing where the data folder (or one of its
// parents) must be, which makes the folder just as unusable. A folder without write
// permission is tried only when the test does not run as root.
TEST_F(BadStartTest, ADataFolderThatCannotBeWrittenStopsTheStart) {
    Spit(folder / "not-a-folder", kProgress);
    struct Case {
        const char* name;
        fs::path dir;
        const char* says;
        bool needsNonRoot;
    };
    const Case cases[] = {
        {"a file holds the folder's name", folder / "not-a-folder", "cannot be made", false},
        {"a file holds a parent's name", folder / "not-a-folder" / "barnhold", "cannot be made", false},
        {"the folder is read-only", data, "cannot be written", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0) {
            std::cout << "[ SKIPPED  ] " << c.name << ": running as root, which writes read-only folders\n";
            continue;
        }
        if (c.needsNonRoot) fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
        ExpectRefusedStart(bh::test::HeadlessOptions(c.dir), {c.says, c.dir.string()});
        fs::permissions(data, fs::perms::owner_all);
        EXPECT_EQ(Slurp(folder / "not-a-folder"), kProgress);
        ExpectProgressIntact();
    }
}

TEST_F(BadStartTest, ASecondGameOnTheSameDataFolderIsRefused) {
    const std::vector<std::string> args{"--data-dir", data.string(), "--level", std::to_string(BuildIndexOf("Menu")),
                                        "--speed", "4", "--log-level", "warning"};
    GameProcess first(args, folder.Path(), "first");
    ASSERT_TRUE(first.WaitForOutput("Loading... 100%"));

    GameProcess second(args, folder.Path(), "second");
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(second.Err().find("another barnhold is already using the data folder '" + data.string() + "'"),
              std::string::npos)
        << second.Err();
    // The refused game wrote no temporary file. The first one may be in the middle of a
    // save of its own, whose temporary is gone again a moment later; a leftover stays.
    bool tempLeft = true;
    for (int i = 0; i < 100 && tempLeft; ++i) {
        tempLeft = fs::exists(bh::TempPathFor(data / "settings.json"));
        if (tempLeft) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(tempLeft);

    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0);
    // The menu run changed nothing of the progress; its save kept it whole.
    const auto values = nlohmann::json::parse(Slurp(data / "settings.json"))["values"];
    EXPECT_EQ(values["SavedLevel"], 4);
    EXPECT_EQ(values["gems"], "12");
}

TEST_F(BadStartTest, ABrokenBuildListStopsTheStartWithOneLine) {
    const fs::path assets = folder / "assets";
    fs::copy(BARNHOLD_ASSETS_DIR, assets, fs::copy_options::recursive);
    struct Case {
        const char* build;
        const char* says;
    };
    const Case cases[] = {
        {R"({"scenes": []})", "names no scene"},
        {R"({"scenes": ["Boot", "LoadingScene", "Menu", "Nowhere"]})", "\"Nowhere\""},
        // A slot that is not a name must not shift the later levels' build indices.
        {R"({"scenes": ["Boot", 7, "Menu", "Level1"]})", "scenes[1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build);
        Spit(assets / "build.json", c.build);
        Options o = Base();
        o.assetsDir = assets.string();
        ExpectRefusedStart(o, {c.says, "build list"});
        ExpectProgressIntact();
    }
}

// A script that cannot be read stops the run before it touches the data folder: a run
// without its script would play something else than was asked for.
TEST_F(BadStartTest, AnInputScriptThatCannotBeReadEndsWithStatusTwo) {
    const fs::path fifo = folder / "script.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path locked = folder / "locked.jsonl";
    Spit(locked, "{\"t\": 0, \"key\": \"W\", \"action\": \"press\"}\n");
    fs::permissions(locked, fs::perms::none);
    struct Case {
        const char* name;
        fs::path script;
        const char* says;
        bool needsNonRoot;
    };
    const Case cases[] = {
        {"missing", folder / "nowhere.jsonl", "no such file", false},
        {"a folder", folder.Path(), "a folder, not a file", false},
        {"a FIFO", fifo, "not a regular file", false},
        {"no read permission", locked, "cannot be read", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0) {
            std::cout << "[ SKIPPED  ] " << c.name << ": running as root, which reads any file\n";
            continue;
        }
        GameProcess game({"--data-dir", data.string(), "--log-level", "off", "--seconds", "5", "--input",
                          c.script.string()},
                         folder.Path(), "input");
        EXPECT_EQ(game.Wait(), 2);
        const std::string err = game.Err();
        EXPECT_NE(err.find("--input"), std::string::npos) << err;
        EXPECT_NE(err.find(c.script.string()), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        ExpectProgressIntact();
        EXPECT_FALSE(fs::exists(data / bh::DataFolderLock::kFileName));
    }
    fs::permissions(locked, fs::perms::owner_all);
}

// A FIFO with no writer would hang a plain open before the first frame.
TEST_F(BadStartTest, AFifoWhereAFileBelongsIsRefusedAndTheRunGoesOn) {
    for (const char* name : {bh::kAnalyticsKeyFile, "settings.json"}) {
        SCOPED_TRACE(name);
        const fs::path file = data / name;
        fs::remove(file);
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        Options o = Base();
        o.seconds = 0.5;
        o.frameTime = 0.05f;
        bh::LogCapture cap;
        EXPECT_EQ(barnhold::Run(o), 0);
        EXPECT_TRUE(cap.Contains(bh::LogLevel::Warning, file.string() + "': not a regular file"));
    }
    // The FIFO in the settings' place was kept aside and the progress written fresh.
    EXPECT_EQ(fs::status(data / "settings.json.corrupt").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_regular_file(data / "settings.json"));
}

// Real-time pacing at the slowest speed waits four minutes a frame; a signal ends it at once.
// The only clock read is the bound that keeps a broken build from hanging the suite.
TEST_F(BadStartTest, ASignalEndsTheRunDuringALongWait) {
    Options o = Base();
    o.maxSpeed = false;
    o.speed = kMinSpeed;
    o.frameTime = kMaxFrameTime;
    std::thread signaller;
    int frames = 0;
    RunHooks hooks;
    hooks.afterFrame = [&](bh::World& w) {
        if (++frames == 1) {
            bh::SettingsStore::Current().SetInt("SavedLevel", 5);
            signaller = std::thread([] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                ::kill(::getpid(), SIGTERM);
            });
        }
        return frames < 3;
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(barnhold::Run(o, hooks), 0);
    signaller.join();
    EXPECT_EQ(frames, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(nlohmann::json::parse(Slurp(data / "settings.json"))["values"]["SavedLevel"], 5);
}

}  // namespace
}  // namespace barnhold
