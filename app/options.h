// Command line of `barnhold`. Parsing is separate from running so tests can check the
// flags without starting a game.
#pragma once

#include "platform/core/log.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace barnhold {

inline constexpr float kMinFrameTime = 0.001f;
inline constexpr float kMaxFrameTime = 0.25f;
// Slower than this a frame waits over four minutes of real time at the longest frame time.
inline constexpr double kMinSpeed = 0.001;

struct Options {
    std::string dataDir;        // empty: the platform's default data folder
    std::string assetsDir;      // the game's content
    uint64_t seed = 1;
    float frameTime = 1.0f / 60.0f;
    double seconds = 0;         // game seconds to run; 0 runs until stopped
    bool maxSpeed = false;      // --speed max: no pacing at all
    double speed = 1.0;         // multiple of real time
    bh::LogLevel logLevel = bh::LogLevel::Info;
    // --level: the build index the loading screen goes to instead of "SavedLevel" (2 the
    // menu, 3 and up a level); -1 plays the saved level. Checked against the build list
    // by Run, once the content is loaded.
    int level = -1;
    // --until-outcome: the run ends once the level's outcome window shows.
    bool untilOutcome = false;
    // --input: a scripted-input file played from the first frame of the run's first level
    // session; empty plays none. Read by Run before anything starts.
    std::string inputScript;
    // --digest: print the state digest (digest.h) after the outcome line.
    bool digest = false;
    // The audio service's record of every sound started and stopped, which tests read; the
    // game itself (main.cpp) turns it off, since a long session would otherwise carry the
    // last 65536 sound events (about 10 MB) that nobody reads.
    bool recordAudio = true;
    // --report-saves: print a line as each save of the data folder begins and as it lands.
    bool reportSaves = false;
    // The window (main.cpp opens it; Run alone is always headless).
    bool headless = false;      // --headless: never open a window
    int windowWidth = 1280;     // --window WxH
    int windowHeight = 720;
    bool windowAsked = false;   // --window given: no display is then an error (status 2)
    bool fullscreen = false;
    std::string screenshot;     // --screenshot FILE: a PNG of the last frame at the end
};

struct ParseOutcome {
    std::optional<Options> options;  // empty: exit with `exitCode`
    int exitCode = 0;
    std::string message;             // help text or the error
};

ParseOutcome ParseOptions(const std::vector<std::string>& args);

}  // namespace barnhold
