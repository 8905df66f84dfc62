/*
 * Tests the program at two levels: ParseOptions turning argument lists into options or an exit
 * code, and barnhold::Run playing scenes headless in a temporary data folder. The Run tests
 * observe and steer a run from inside through hooks: afterFrame stops it by returning false, while
 * loadingText, statusLine and outcomeLine receive the printed texts. Hooks store findings in
 * locals captured by reference, and many are compared only after Run returns, along with its
 * status and settings.json. Moments within a run are measured in frames or in the world's own
 * time.
 */
#include "options.h"
#include "runner.h"

#include "combat/health.h"
#include "economy/currency.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/math/format.h"
#include "platform/storage/files.h"
#include "platform/storage/settings_store.h"
#include "session/barn.h"
#include "session/game.h"
#include "session/level_config.h"
#include "session/level_controller.h"
#include "session/level_manager.h"
#include "session/waves.h"
#include "session/windows.h"

#include <fmt/format.h>
#include "support/headless_options.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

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
    // The flag was not given, so this -1 means that no level was asked for. The same number passed
    // explicitly is refused in the list below.
    EXPECT_EQ(ok.options->level, -1);
    EXPECT_FALSE(ok.options->untilOutcome);
    EXPECT_DOUBLE_EQ(ParseOptions({"--speed", "2.5"}).options->speed, 2.5);
    auto start = ParseOptions({"--level", std::to_string(LevelManager::kFirstLevelIndex), "--until-outcome"});
    ASSERT_TRUE(start.options);
    EXPECT_EQ(start.options->level, LevelManager::kFirstLevelIndex);
    EXPECT_TRUE(start.options->untilOutcome);
    EXPECT_EQ(ParseOptions({"--level", std::to_string(LevelManager::kMenuIndex)}).options->level,
              LevelManager::kMenuIndex);
    EXPECT_EQ(ok.options->inputScript, "");
    EXPECT_EQ(ParseOptions({"--input", "play.jsonl"}).options->inputScript, "play.jsonl");

    // Each entry is a whole command line. The list covers malformed values, values out of range,
    // flags whose value is absent, an unknown flag, and --headless combined with a flag that needs
    // a window.
    const std::vector<std::vector<std::string>> bad = {
        {"--speed", "fast"}, {"--speed", "-1"},  {"--log-level", "loud"}, {"--frame-time", "0"},
        {"--seconds", "-2"}, {"--no-such-flag"}, {"--seed", "abc"},       {"--level", "1"},
        {"--level", "-1"},   {"--level", "x"},   {"--level"},
        {"--input"},
        {"--window", "640"}, {"--window", "0x360"}, {"--window", "640x360x2"}, {"--window", "wide"},
        {"--headless", "--window", "640x360"}, {"--headless", "--fullscreen"}, {"--screenshot"},
    };
    for (const auto& args : bad) {
        auto r = ParseOptions(args);
        EXPECT_FALSE(r.options) << args[0];
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_FALSE(r.message.empty());
    }
    auto win = ParseOptions({"--window", "800x450", "--fullscreen", "--screenshot", "shot.png"});
    ASSERT_TRUE(win.options);
    EXPECT_EQ(win.options->windowWidth, 800);
    EXPECT_EQ(win.options->windowHeight, 450);
    EXPECT_TRUE(win.options->windowAsked);
    EXPECT_TRUE(win.options->fullscreen);
    EXPECT_EQ(win.options->screenshot, "shot.png");
    // The first command line named no window, so this pins the defaults: 1280x720 with windowAsked
    // false. The flag therefore tells an asked size from a default one.
    EXPECT_FALSE(ok.options->windowAsked);
    EXPECT_EQ(ok.options->windowWidth, 1280);
    EXPECT_EQ(ok.options->windowHeight, 720);
    EXPECT_TRUE(ParseOptions({"--headless"}).options->headless);
    auto help = ParseOptions({"--help"});
    // Help also yields no options, so a caller must tell it from a bad flag by the exit code: 0
    // here, 2 there.
    EXPECT_FALSE(help.options);
    EXPECT_EQ(help.exitCode, 0);
    for (const char* flag : {"--data-dir", "--input", "--headless", "--window", "--screenshot"}) EXPECT_NE(help.message.find(flag), std::string::npos) << flag;
}

// GoogleTest builds a new fixture for each test, so tests never see each other's settings. The two
// helpers work on settings.json directly, without the program's own store, to set up and check
// what a run leaves on disk.
class RunnerTest : public ::testing::Test {
protected:
    void WriteSavedLevel(int level) {
        // Some tests delete the whole folder between cases, and an ofstream does not create
        // missing parents.
        fs::create_directories(dir);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a run reads the file.
        std::ofstream(dir / "settings.json") << nlohmann::json{{"format", 1}, {"values", {{"SavedLevel", level}}}};
    }
    // An absent file and a file without the key both give nullopt, so the result compares directly
    // with a case's optional saved level. It can also be called from a hook while the run goes on.
    std::optional<int> ReadSavedLevel() {
        std::ifstream in(dir / "settings.json");
        if (!in.good()) return std::nullopt;
        const auto values = nlohmann::json::parse(in)["values"];
        if (!values.contains("SavedLevel")) return std::nullopt;
        return values["SavedLevel"].get<int>();
    }
    Options Base() { return bh::test::HeadlessOptions(dir); }
    // Must stay above dir: members are initialised in declaration order, and dir takes its path
    // from this one.
    bh::test::TempFolder folder;
    const fs::path dir = folder.Path();
};

TEST_F(RunnerTest, RunsTheBootSceneForTheAskedGameTime) {
    Options o = Base();
    o.seconds = 2;
    o.frameTime = 0.05f;
    uint64_t frames = 0;
    RunHooks hooks;
    hooks.afterFrame = [&](bh::World& w) {
        frames = w.time().frameCount;
        // True lets the run go on, so here only the asked number of seconds ends it.
        return true;
    };
    EXPECT_EQ(barnhold::Run(o, hooks), 0);
    // 2 seconds in steps of 0.05 make 2 / 0.05 = 40 frames.
    EXPECT_EQ(frames, 40u);
}

TEST_F(RunnerTest, TheDataFolderFlagIsTheRunsDataFolder) {
    Options o = Base();
    o.seconds = 0.1;
    fs::path seen;
    RunHooks hooks;
    hooks.afterFrame = [&](bh::World&) {
        // Read inside the hook because the folder has a root only during the run; the check after
        // Run expects it to be gone.
        seen = bh::DataFolder::Current().Root();
        return true;
    };
    EXPECT_EQ(barnhold::Run(o, hooks), 0);
    EXPECT_EQ(seen, dir);
    EXPECT_FALSE(bh::DataFolder::Current().HasRoot()) << "nothing outlives the run";
}

TEST_F(RunnerTest, SettingsAreSavedWhenASignalEndsTheRun) {
    Options o = Base();
    RunHooks hooks;
    hooks.afterFrame = [&](bh::World& w) {
        if (w.time().frameCount == 3) {
            bh::SettingsStore::Current().SetInt("SavedLevel", 4);
            // raise returns only after the handler has run, so the signal is already noted when
            // the hook returns. Without a handler in place SIGTERM would end the whole test
            // process.
            std::raise(SIGTERM);
        }
        return w.time().frameCount < 1000;  // a safety stop if the signal were lost
    };
    // A run ended by the signal counts as a normal end, hence status 0.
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
        // Records changes rather than frames, so the list reads as the route through the scenes. A
        // scene entered twice would show up twice.
        if (scenes.empty() || scenes.back() != active) scenes.push_back(active);
        // The session is ended on the third frame in the level. The hook then allows one more
        // frame and stops the run on the fifth; the 30 second bound ends a run that never reaches
        // the level.
        if (active == LevelManager::kFirstLevelIndex && ++levelFrames == 3) {
            EXPECT_NE(Game::Instance(), nullptr);
            // The hook returns a bool, so a fatal ASSERT cannot be used in it. The expectation
            // reports a missing session and this test avoids the null dereference.
            if (Game* game = Game::Instance()) game->EndSession();
        }
        return levelFrames < 5 && w.time().unscaledTime < 30;
    };
    EXPECT_EQ(barnhold::Run(o, hooks), 0);
    // A fresh run plays the default saved level; its win saves the one after it.
    EXPECT_EQ(scenes, (std::vector<int>{0, 1, LevelManager::kFirstLevelIndex}));
    // Fatal, because front and back on an empty vector are undefined.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts.front(), "Loading... 5%");
    EXPECT_EQ(texts.back(), "Loading... 100%");
    std::ifstream in(dir / "settings.json");
    ASSERT_TRUE(in.good());
    EXPECT_EQ(nlohmann::json::parse(in)["values"]["SavedLevel"], LevelManager::kFirstLevelIndex + 1);
}

TEST_F(RunnerTest, MissingContentIsAnErrorNotACrash) {
    Options o = Base();
    o.assetsDir = (dir / "nowhere").string();
    o.seconds = 1;
    // Status 1 is a failed start; bad flags give 2. The run is called without hooks, which are
    // optional.
    EXPECT_EQ(barnhold::Run(o), 1);
}

TEST_F(RunnerTest, AStartLevelTakesTheLoadingRoadAndLeavesTheSavedLevelAlone) {
    struct Case {
        int level;
        std::optional<int> saved;  // before the run; unchanged after it
        std::vector<int> scenes;
    };
    // The asked level is tried with nothing saved, with a lower saved index and with a higher one,
    // so neither order lets the saved level win.
    const Case cases[] = {
        {3, std::nullopt, {0, 1, 3}},
        {3, 2, {0, 1, 3}},  // the saved menu would have been loaded
        {2, 3, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The cases share one folder, so settings left by the previous run would otherwise pass
        // for this case's saved level.
        fs::remove_all(dir);
        if (c.saved) WriteSavedLevel(*c.saved);
        Options o = Base();
        o.level = c.level;
        o.seconds = 10;
        o.frameTime = 0.05f;
        std::vector<int> scenes;
        std::vector<std::string> texts;
        RunHooks hooks;
        hooks.loadingText = [&](const std::string& t) { texts.push_back(t); };
        hooks.afterFrame = [&](bh::World& w) {
            // The same index on successive frames is stored once, which makes the list comparable
            // with the case's short route.
            if (scenes.empty() || scenes.back() != w.scenes().activeIndex()) scenes.push_back(w.scenes().activeIndex());
            return true;
        };
        EXPECT_EQ(barnhold::Run(o, hooks), 0);
        EXPECT_EQ(scenes, c.scenes);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), "Loading... 100%");
        // For the case without a saved level this expects nullopt: the run must not store the
        // level it was asked to start.
        EXPECT_EQ(ReadSavedLevel(), c.saved);
    }
}

TEST_F(RunnerTest, AStartLevelOutsideTheBuildListIsABadFlag) {
    const int count = static_cast<int>(bh::test::ShippedBuildList().size());
    // Indices run from 0 to count - 1, so count is the first one past the end and 99 lies further
    // out. Index 1 is in the list but is still refused as a start level.
    for (int level : {1, count, 99}) {
        Options o = Base();
        o.level = level;
        o.seconds = 1;
        bool ran = false;
        RunHooks hooks;
        // The comma expression sets ran and then yields true, so a run that wrongly started would
        // go on until its one second is over.
        hooks.afterFrame = [&](bh::World&) { return ran = true, true; };
        EXPECT_EQ(barnhold::Run(o, hooks), 2) << level;
        EXPECT_FALSE(ran);
        // The refusal comes before any settings are written.
        EXPECT_FALSE(fs::exists(dir / "settings.json"));
    }
}

// Each status line against the session's state in the frame it was printed.
TEST_F(RunnerTest, AStatusLineEachGameSecondOfALevelSession) {
    const int level = bh::test::ShippedBuildIndex("Level1");
    Options o = Base();
    o.level = level;
    o.seconds = 24;  // default frame time: its float steps drift off whole seconds
    // These four vectors grow together, one entry per status line, so equal indices belong to the
    // same line.
    std::vector<long long> seconds;
    std::vector<std::string> preps;
    std::vector<int> zombies;
    std::vector<float> barns;
    double levelSince = -1;
    RunHooks hooks;
    hooks.afterFrame = [&](bh::World& w) {
        if (w.scenes().activeIndex() != level) return true;
        // Level time counts from the first frame seen in the level's scene, which keeps the marks
        // below independent of how long boot and loading take.
        if (levelSince < 0) levelSince = w.time().unscaledTime;
        const double inLevel = w.time().unscaledTime - levelSince;
        Game* game = Game::Instance();
        // Frames lie one frame time apart, so a slot of half that length holds at most one of them
        // and the blow cannot fall twice.
        if (game && inLevel >= 5 && inLevel < 5 + o.frameTime / 2) {
            JUHealth* barn = game->LevelController->DestroyTarget.Get();
            barn->DoDamage(20, bh::Vec3(0));
        }
        // Ready comes two seconds after the blow, which leaves room for a status line showing the
        // damaged barn while the countdown still runs.
        if (game && inLevel >= 7 && inLevel < 7 + o.frameTime / 2) w.FindFirst<WaveManager>()->ClickReady();
        return true;
    };
    hooks.statusLine = [&](const std::string& line) {
        bh::World& w = *bh::World::Current();
        const Game* game = Game::Instance();
        // This hook returns void, so a fatal assertion is allowed; it leaves only this call, and
        // the run continues.
        ASSERT_NE(game, nullptr) << line;
        EXPECT_EQ(w.scenes().activeIndex(), level) << line;
        // The line is printed on a frame near a whole second, not exactly on it, so the time is
        // rounded: 11.99 counts as 12. The next check limits the distance to one frame.
        const long long t = std::llround(w.time().unscaledTime);
        EXPECT_NEAR(w.time().unscaledTime, static_cast<double>(t), o.frameTime) << line;
        const WaveManager* director = w.FindFirst<WaveManager>();
        // Rounds to milliseconds first, then drops the fraction by integer division. A timer of
        // 8.9999 gives 9000 / 1000 = 9, where plain truncation would show 8, and 8.4 still gives
        // 8.
        const std::string prep =
            director->isTimerActive ? std::to_string(std::llround(director->timer * 1000) / 1000) + "s" : "-";
        const JUHealth* barn = game->LevelController->DestroyTarget.Get();
        const int alive = game->LevelController->GetEnemeisInSceneCount();
        const JUHealth* player = w.FindWithTag("Player")->GetComponent<JUHealth>();
        // Only the first wave is reached here, and nothing reaches the player.
        const auto loadout = line.find("  kills ");
        // find gives npos when the field is absent, and substr throws for a start beyond the end.
        // Clamping to the size yields an empty text, which the pattern rejects as an ordinary
        // failure.
        EXPECT_TRUE(std::regex_match(line.substr(std::min(loadout, line.size())),
                                     std::regex(R"(  kills 0  gun (-|\S+ \d+/\d+)  grenade (-|ready|\d+s)  ride (-|near \S+|\S+( \d\d:\d\d)?)  alarm (-|on))")))
            << line;
        // The expected text is rebuilt from live objects in the same frame. The time is padded to
        // three places, so 7 appears as "[t=  7s]"; the wave number is fixed at 1.
        EXPECT_EQ(line.substr(0, loadout),
                  fmt::format("[t={:>3}s] wave 1/{}  prep {}  zombies {}  barn {}/{}  gold {}  placed 0  player {}/{}  gems {}",
                              t, game->Config->levelWaves->WavesConfig.size(), prep, alive,
                              bh::FormatGeneral(barn->Health), bh::FormatGeneral(barn->MaxHealth),
                              bh::FormatGeneral(game->StatusBar->Money()->CurrentMoney()),
                              bh::FormatFixed(player->Health, 0), bh::FormatFixed(player->MaxHealth, 0),
                              bh::FormatGeneral(game->StatusBar->Gems()->CurrentMoney())));
        seconds.push_back(t);
        preps.push_back(prep);
        zombies.push_back(alive);
        barns.push_back(barn->Health);
    };
    EXPECT_EQ(barnhold::Run(o, hooks), 0);

    // With the consecutive seconds checked below and 24 as the last, fifteen lines mean that the
    // first came at second 10 or earlier.
    ASSERT_GE(seconds.size(), 15u);
    EXPECT_EQ(seconds.back(), 24);
    for (size_t i = 1; i < seconds.size(); ++i) EXPECT_EQ(seconds[i], seconds[i - 1] + 1) << i;
    // Whole seconds of the countdown, one a line, until Ready ends it.
    ASSERT_NE(preps.front(), "-");
    // stoi stops at the first character that is no digit, so the trailing "s" does no harm.
    const int prepAtFirst = std::stoi(preps.front());
    size_t counting = 0;
    // Stops at the first "-" or at the end of the list. The checks after the loop tell the two
    // apart: counting below the size means that Ready really ended the countdown.
    while (counting < preps.size() && preps[counting] != "-") {
        EXPECT_EQ(std::stoi(preps[counting]), prepAtFirst - static_cast<int>(counting));
        ++counting;
    }
    EXPECT_GE(counting, 5u);
    EXPECT_LT(counting, preps.size());
    // The blow landed within the preparation, before any zombie could add its own.
    EXPECT_EQ(barns[counting - 1], barns.front() - 20);
    EXPECT_GT(zombies.back(), 0);
}

// Loses the level through the barn's health when the level has a barn; a level without
// one loses through the session's own defeat, which the barn's death calls.
void LoseTheLevel(bh::World& w, Game& game) {
    JUHealth* health = game.LevelController ? game.LevelController->DestroyTarget.Get() : nullptr;
    // A health on the destroy target is not enough; the scene must also hold a Barn. Damage of the
    // full maximum is used so that the current health does not matter.
    if (health && w.FindFirst<Barn>())
        health->DoDamage(health->MaxHealth, bh::Vec3(0));
    else
        game.Defeat();
}

TEST_F(RunnerTest, TheOutcomeIsPrintedAndCanEndTheRun) {
    enum class Act { Lose, Win, Nothing };
    struct Case {
        Act act;
        // A limit for the two decided cases, which should end earlier by their outcome, but the
        // actual end of the run for Nothing.
        double seconds;
        std::string line;
        std::optional<int> saved;
    };
    const int first = bh::test::ShippedBuildIndex("Level1");
    const std::string level = " (level " + std::to_string(first) + ")";
    const Case cases[] = {
        {Act::Lose, 60, "Outcome: defeat" + level, std::nullopt},
        {Act::Win, 60, "Outcome: victory" + level, first + 1},  // a win saves the next level as always
        {Act::Nothing, 2, "Outcome: none", std::nullopt},       // --seconds comes first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The victory case leaves first + 1 in the settings. Kept, it would break the next case,
        // which expects no saved level, and would make a decision seem already taken.
        fs::remove_all(dir);
        Options o = Base();
        o.level = first;
        o.untilOutcome = true;
        o.seconds = c.seconds;
        o.frameTime = 0.02f;
        std::vector<std::string> outcomes;
        int levelFrames = 0;
        std::optional<double> decidedAt;
        int framesWindowShown = 0;
        double lastTime = 0;
        RunHooks hooks;
        hooks.outcomeLine = [&](const std::string& line) { outcomes.push_back(line); };
        hooks.afterFrame = [&](bh::World& w) {
            lastTime = w.time().time;
            // Null outside the level's scene, so boot and loading frames do not count towards
            // levelFrames.
            Game* game = w.scenes().activeIndex() == first ? Game::Instance() : nullptr;
            if (!game) return true;
            if (++levelFrames == 3) {
                if (c.act == Act::Lose) LoseTheLevel(w, *game);
                if (c.act == Act::Win) game->EndSession();
            }
            // Notes the first frame that shows a decision: the game-over flag, or the next level
            // already stored on disk. The file is read only until then.
            if (!decidedAt && (game->gameOver || ReadSavedLevel() == first + 1)) decidedAt = w.time().time;
            const auto& window = c.act == Act::Lose ? game->defeatInterface : game->sessionEndInterface;
            // Counted after each frame, so a run that went on past the opening would give more
            // than 1.
            if (window && window->state()) ++framesWindowShown;
            return true;
        };
        EXPECT_EQ(barnhold::Run(o, hooks), 0);
        EXPECT_EQ(outcomes, std::vector<std::string>{c.line});
        EXPECT_EQ(ReadSavedLevel(), c.saved);
        if (c.act == Act::Nothing) {
            // 2 seconds at 0.02 are 100 frames. The tolerance is 0.01, so one frame too many or
            // too few fails.
            EXPECT_NEAR(lastTime, c.seconds, o.frameTime / 2);
            continue;
        }
        // The run ends in the very frame the outcome's window opens.
        EXPECT_EQ(framesWindowShown, 1);
        ASSERT_TRUE(decidedAt);
        // The decision and the window are both seen only at frame ends, so the measured delay may
        // be off by a frame; the extra 1e-6 absorbs rounding.
        EXPECT_NEAR(lastTime - *decidedAt, Game::kOutcomeWindowDelay, o.frameTime + 1e-6);
    }
}


// The script's clock starts at the level's first frame however long boot and loading took;
// a bad line is reported where it stands and the lines around it still play.
TEST_F(RunnerTest, AnInputScriptPlaysFromTheFirstLevelFrameAndSkipsOnlyItsBadLines) {
    const int level = bh::test::ShippedBuildIndex("Level1");
    const fs::path script = dir / "play.jsonl";
    bh::test::Spit(script,
                   "# W held for a second from the level's first frame, then the Ready button\n"
                   "{\"t\": 0, \"key\": \"W\", \"action\": \"down\"}\n"
                   "{\"t\": 0.5, \"key\": \"NoSuchKey\", \"action\": \"down\"}\n"
                   "{\"t\": 1, \"key\": \"W\", \"action\": \"up\"}\n"
                   "{\"t\": 2, \"ui\": \"ReadyButton\"}\n");
    Options o = Base();
    o.level = level;
    // 1/64 is exact in binary, so sums of frames carry no rounding error and the times below can
    // be compared with plain equality.
    o.frameTime = 1.0f / 64.0f;
    o.inputScript = script.string();
    std::optional<double> levelFirst, heldFrom, releasedAt, readyAt;
    RunHooks hooks;
    hooks.afterFrame = [&](bh::World& w) {
        const double now = w.time().unscaledTime;
        const Game* game = Game::Instance();
        // This frame is the script's zero. A session that exists but has not started does not
        // count yet.
        if (game && game->started() && !levelFirst) levelFirst = now;
        const bool held = w.Service<bh::Input>().KeyHeld(bh::Key::W);
        if (held && !heldFrom) heldFrom = now;
        // Requires an earlier hold; otherwise the first frame, with the key still up, would pass
        // for the release.
        if (!held && heldFrom && !releasedAt) releasedAt = now;
        const WaveManager* director = w.FindFirst<WaveManager>();
        if (director && director->isReady && !readyAt) readyAt = now;
        // Runs 3 seconds into the level, enough for the script's last entry at 2, or gives up at
        // 60 if no level starts.
        return now < 60 && (!levelFirst || now - *levelFirst < 3);
    };
    bh::LogCapture log;
    EXPECT_EQ(barnhold::Run(o, hooks), 0);

    ASSERT_TRUE(levelFirst && heldFrom && releasedAt && readyAt);
    EXPECT_GT(*levelFirst, 0.5) << "boot and loading come first";
    // An entry at t 0 must act in the level's first frame itself, not in the one after it.
    EXPECT_EQ(*heldFrom, *levelFirst);
    EXPECT_EQ(*releasedAt - *levelFirst, 1.0);
    EXPECT_GE(*readyAt - *levelFirst, 2.0);
    // Unlike the key, the button press may take effect up to one frame after its time.
    EXPECT_LE(*readyAt - *levelFirst, 2.0 + o.frameTime);
    // Line numbers follow the file, comment included. The unknown key stands third and is reported
    // as 3; leaving the comment out of the count would give 2.
    EXPECT_EQ(log.Count(bh::LogLevel::Error, script.string() + ":2: "), 0) << "the comment is no line of input";
    EXPECT_EQ(log.Count(bh::LogLevel::Error, script.string() + ":3: "), 1);
    // The total equals the one expected error, so the lines around the bad one raised none.
    EXPECT_EQ(log.Count(bh::LogLevel::Error), 1);
}

// The menu is no level: the script waits, and the end of the run says it never played.
TEST_F(RunnerTest, AScriptWithoutALevelNeverPlaysAndTheRunSaysSo) {
    const fs::path script = dir / "play.jsonl";
    bh::test::Spit(script, "{\"t\": 0, \"key\": \"W\", \"action\": \"down\"}\n");
    Options o = Base();
    o.level = LevelManager::kMenuIndex;
    o.seconds = 3;
    o.frameTime = 0.05f;
    o.inputScript = script.string();
    bool held = false;
    RunHooks hooks;
    hooks.afterFrame = [&](bh::World& w) {
        // Accumulates over all frames, so a key held for a single frame would still be caught at
        // the end.
        held = held || w.Service<bh::Input>().KeyHeld(bh::Key::W);
        return true;
    };
    bh::LogCapture log;
    EXPECT_EQ(barnhold::Run(o, hooks), 0);
    EXPECT_FALSE(held);
    EXPECT_EQ(log.Count(bh::LogLevel::Warning, "the input script never played"), 1);
}

// The last fields: the player's follows its health (hurt, knocked out, revived, and
// gone), the gems' the wallet and the stored balance it starts from.
TEST_F(RunnerTest, TheStatusLineEndsWithThePlayerAndTheGems) {
    const int level = bh::test::ShippedBuildIndex("Level1");
    fs::create_directories(dir);
    // The balance is stored as text, not as a number.
    std::ofstream(dir / "settings.json") << nlohmann::json{{"format", 1}, {"values", {{"gems", "7"}}}};
    Options o = Base();
    o.level = level;
    o.frameTime = 1.0f / 64.0f;
    std::optional<double> levelFirst;
    std::string max;
    double startGems = -1;
    std::vector<std::string> players, gems;
    RunHooks hooks;
    hooks.afterFrame = [&](bh::World& w) {
        const double now = w.time().unscaledTime;
        if (Game::Instance() && !levelFirst) levelFirst = now;
        // Until a session exists there is nothing to inspect; the hook only waits, for at most 60
        // seconds.
        if (!levelFirst) return now < 60;
        bh::Entity* tagged = w.FindWithTag("Player");
        JUHealth* player = tagged ? tagged->GetComponent<JUHealth>() : nullptr;
        CurrencyController* wallet = Game::Instance()->StatusBar->Gems();
        // Taken on the first level frame, before the changes below, as the base for the expected
        // gem texts.
        if (startGems < 0) startGems = wallet->CurrentMoney();
        const double at = now - *levelFirst;
        // Half-second marks, away from the whole seconds the lines are printed at.
        if (at == 2.5) {
            max = bh::FormatFixed(player->MaxHealth, 0);
            player->DoDamage(30, bh::Vec3(0));
            wallet->AddMoney(20);
        }
        if (at == 4.5) player->DoDamage(player->MaxHealth, bh::Vec3(0));
        if (at == 6.5) {
            // Health is refilled before CheckHealthState is called, so that the check finds the
            // full value.
            player->Health = player->MaxHealth;
            player->CheckHealthState();
            wallet->SubtractMoney(2.5);
        }
        // From the next lookup on the tag may find nothing, which is why tagged is tested before
        // its component is fetched. No later mark uses the player.
        if (at == 8.5) w.Destroy(*tagged);
        return at < 10;
    };
    // The text after "  <name> " up to the next field.
    auto field = [](const std::string& line, const std::string& name) {
        const auto at = line.find("  " + name + " ");
        EXPECT_NE(at, std::string::npos) << line;
        // The failure is already recorded; going on would compute a start from npos.
        if (at == std::string::npos) return std::string();
        // The 3 covers the two spaces before the name and the one after it. For "  gems 7" the
        // value starts at 0 + 4 + 3 = 7.
        const auto from = at + name.size() + 3;
        // The last field has no following gap, so find gives npos; the huge length is then cut by
        // substr to the rest of the line.
        return line.substr(from, line.find("  ", from) - from);
    };
    // Repeated values collapse into one entry, so the expected lists name only the changes,
    // however many lines were printed between them.
    auto keepChanges = [](std::vector<std::string>& seen, const std::string& value) {
        if (seen.empty() || seen.back() != value) seen.push_back(value);
    };
    hooks.statusLine = [&](const std::string& line) {
        // First and last occurrence agree, so the field does not appear twice.
        EXPECT_EQ(line.rfind("  gems "), line.find("  gems ")) << line;
        EXPECT_GT(line.find("  gems "), line.find("  player ")) << line;
        keepChanges(players, field(line, "player"));
        keepChanges(gems, field(line, "gems"));
    };
    EXPECT_EQ(barnhold::Run(o, hooks), 0);
    // The hurt text is derived from the maximum: a maximum of 100 would give "70".
    const std::string hurt = bh::FormatFixed(std::stof(max) - 30, 0);
    EXPECT_EQ(players, (std::vector<std::string>{max + "/" + max, hurt + "/" + max, "KO", max + "/" + max, "-"}));
    ASSERT_GE(startGems, 7);  // the stored 7 plus the level's grant
    // Adding 20 and then taking 2.5 leaves 17.5 above the start: a start of 7 would go to 27 and
    // then 24.5.
    EXPECT_EQ(gems, (std::vector<std::string>{bh::FormatGeneral(startGems), bh::FormatGeneral(startGems + 20),
                                              bh::FormatGeneral(startGems + 17.5)}));
}
}  // namespace
}  // namespace barnhold
