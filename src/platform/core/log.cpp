/*
 * Hands each line first to the live captures, then to a stderr logger if its level passes. The
 * capture list, the console level and the logger are function statics built on first use, so code
 * running during static initialisation can already log.
 */
#include "platform/core/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>

namespace bh {
namespace {

std::vector<LogCapture*>& Captures() {
    static std::vector<LogCapture*> captures;
    return captures;
}

LogLevel& ConsoleLevelRef() {
    static LogLevel level = LogLevel::Info;
    return level;
}

spdlog::logger& Console() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        auto l = std::make_shared<spdlog::logger>("barnhold", sink);
        l->set_pattern("[%l] %v");
        // Lets everything through, which leaves ConsoleLevelRef as the only console filter.
        l->set_level(spdlog::level::trace);
        return l;
    }();
    return *logger;
}

}  // namespace

void Log::Write(LogLevel level, std::string_view text) {
    for (LogCapture* c : Captures()) c->entries_.push_back({level, std::string(text)});
    // Off is above Error, so at that setting info, warning and error lines all stop here.
    if (level < ConsoleLevelRef()) return;
    try {
        switch (level) {
            // The text goes in as an argument, so braces in it are not read as a format.
            case LogLevel::Info: Console().info("{}", text); break;
            case LogLevel::Warning: Console().warn("{}", text); break;
            default: Console().error("{}", text); break;
        }
    } catch (...) {
        // A failing console must never take the game down.
    }
}

void Log::SetConsoleLevel(LogLevel level) { ConsoleLevelRef() = level; }
LogLevel Log::ConsoleLevel() { return ConsoleLevelRef(); }

// On an unknown word `out` keeps its value.
bool Log::ParseLevel(std::string_view text, LogLevel& out) {
    if (text == "info") out = LogLevel::Info;
    else if (text == "warning" || text == "warn") out = LogLevel::Warning;
    else if (text == "error") out = LogLevel::Error;
    else if (text == "off") out = LogLevel::Off;
    else return false;
    return true;
}

LogCapture::LogCapture() { Captures().push_back(this); }
LogCapture::~LogCapture() {
    auto& c = Captures();
    // Removal by pointer lets captures end in any order.
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

// An empty text is found in every line, so it counts them all.
int LogCapture::Count(std::string_view text) const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) {
        return e.text.find(text) != std::string::npos;
    }));
}

int LogCapture::Count(LogLevel level, std::string_view text) const {
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const LogEntry& e) {
        return e.level == level && e.text.find(text) != std::string::npos;
    }));
}

}  // namespace bh
