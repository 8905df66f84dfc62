/*
 * Turns the argument list into a filled Options, or into a message and an exit code: 0 for help, 2
 * for bad input. CLI11 writes most values straight into the Options, while speed, log level, level
 * and window size land in locals that are checked and copied over after the parse. The checks run
 * in sequence and the first failure returns, so one problem is reported at a time.
 */
#include "options.h"

#include "platform/math/format.h"
#include "session/level_manager.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cmath>
#include <cstdio>

namespace barnhold {

ParseOutcome ParseOptions(const std::vector<std::string>& args) {
    Options o;
#ifdef BARNHOLD_ASSETS_DIR
    // Only a default: CLI11 leaves the variable alone when --assets is not given.
    o.assetsDir = BARNHOLD_ASSETS_DIR;
#endif
    // Text, because "max" is accepted beside numbers. This default and the log level's below are
    // parsed like typed values and overwrite those in Options, so a new default has to be set here
    // as well.
    std::string speed = "1";
    std::string logLevel = "info";
    CLI::App app{"Barnhold: defend the barn of pigs against waves of zombies.", "barnhold"};
    app.add_option("--data-dir", o.dataDir, "Folder of the saved progress and settings");
    app.add_option("--assets", o.assetsDir, "Folder of the game's content");
    app.add_option("--seed", o.seed, "Seed of the random numbers");
    app.add_option("--frame-time", o.frameTime, "Seconds of game time per frame, 0.001 to 0.25");
    app.add_option("--seconds", o.seconds, "Game seconds to run, 0 for until stopped");
    app.add_option("--speed", speed, "A multiple of real time (at least 0.001), or max");
    app.add_option("--log-level", logLevel, "info, warning, error or off");
    int level = -1;
    // Kept so that count() can tell an absent flag from a typed value: --level=-1 is refused
    // rather than taken as no flag.
    CLI::Option* levelFlag =
        app.add_option("--level", level, "Build index to start at instead of the saved level (2 the menu, 3+ a level)");
    app.add_flag("--until-outcome", o.untilOutcome, "End the run once the level is won or lost and its window shows");
    app.add_option("--input", o.inputScript,
                   "Scripted input to play from the first level's first frame (one JSON object a line, its times "
                   "in real seconds from that frame)")
        ->type_name("FILE");
    app.add_flag("--digest", o.digest, "Print a digest of the game state after the outcome line");
    app.add_flag("--report-saves", o.reportSaves,
                 "Print \"Save begins: FILE HASH\" and \"Save done: FILE HASH\" around every save of the data folder");
    app.add_flag("--headless", o.headless, "Run without a window, printing status lines only");
    std::string windowSize;
    CLI::Option* windowFlag =
        app.add_option("--window", windowSize, "Window size in pixels (default 1280x720)")->type_name("WxH");
    app.add_flag("--fullscreen", o.fullscreen, "Open the window full screen");
    app.add_option("--screenshot", o.screenshot, "Write a PNG of the window's last frame when the run ends")
        ->type_name("FILE");

    // CLI11's vector overload takes arguments from the back, so "--seed 7" has to go in as "7",
    // "--seed".
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        return {std::nullopt, 0, app.help()};
    } catch (const CLI::ParseError& e) {
        return {std::nullopt, 2, std::string("barnhold: ") + e.what() + "\nRun with --help for the options."};
    }
    // Checked here rather than by CLI11, whose range checks let NaN through.
    if (!std::isfinite(o.frameTime) || !(o.frameTime >= kMinFrameTime && o.frameTime <= kMaxFrameTime)) {
        return {std::nullopt, 2,
                fmt::format("barnhold: --frame-time takes {} to {} seconds, not {}", kMinFrameTime, kMaxFrameTime,
                            o.frameTime)};
    }
    if (!std::isfinite(o.seconds) || o.seconds < 0) {
        return {std::nullopt, 2,
                fmt::format("barnhold: --seconds takes a finite number of seconds, 0 for until stopped, not {}",
                            o.seconds)};
    }
    if (speed == "max") {
        o.maxSpeed = true;
    } else {
        auto v = bh::ParseDouble(speed);
        // The lower bound also keeps out zero and negative values; the runner divides by the speed
        // to find when each frame is due.
        if (!v || !std::isfinite(*v) || !(*v >= kMinSpeed)) {
            return {std::nullopt, 2,
                    fmt::format("barnhold: --speed takes a number of at least {} or max, not \"{}\"", kMinSpeed,
                                speed)};
        }
        o.speed = *v;
    }
    if (levelFlag->count() > 0) {
        if (level < LevelManager::kMenuIndex) {
            return {std::nullopt, 2,
                    "barnhold: --level takes a build index of " + std::to_string(LevelManager::kMenuIndex) +
                        " (the menu) or more (a level), not " + std::to_string(level)};
        }
        o.level = level;
        // Checked only when --level is given: otherwise the run plays the saved level, which is
        // not known here.
        if (o.untilOutcome && level < LevelManager::kFirstLevelIndex) {
            return {std::nullopt, 2,
                    "barnhold: --until-outcome needs a level, and --level " + std::to_string(level) +
                        " is the menu, which has no outcome"};
        }
    }
    if (windowFlag->count() > 0) {
        int w = 0, h = 0;
        char x = 0, rest = 0;
        // The fourth conversion is there to fail. "1280x720" converts three items and passes,
        // "1280x720p" converts four and "1280x" two, so both are refused.
        if (std::sscanf(windowSize.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X') ||
            w < 1 || h < 1 || w > 16384 || h > 16384) {
            return {std::nullopt, 2,
                    "barnhold: --window takes a size in pixels as WIDTHxHEIGHT (1 to 16384 each), not \"" + windowSize +
                        "\""};
        }
        o.windowWidth = w;
        o.windowHeight = h;
        o.windowAsked = true;
    }
    // Has to follow the --window block, which sets windowAsked.
    if (o.headless && (o.windowAsked || o.fullscreen)) {
        return {std::nullopt, 2, "barnhold: --headless runs without a window, so --window and --fullscreen cannot go with it"};
    }
    if (!bh::Log::ParseLevel(logLevel, o.logLevel)) {
        return {std::nullopt, 2, "barnhold: --log-level takes info, warning, error or off, not \"" + logLevel + "\""};
    }
    // The filled optional is what tells the caller to run; the exit code and message matter only
    // when it is empty.
    return {o, 0, {}};
}

}  // namespace barnhold
