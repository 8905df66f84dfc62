// Debug log of the engine and the game: info, warning and error lines.
// Lines go to the console through spdlog (filtered by the console level) and, while a
// LogCapture is alive, into its list whatever the console level, so tests can read
// exactly what the game said. Logging never throws.
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <vector>

namespace bh {

enum class LogLevel { Info = 0, Warning = 1, Error = 2, Off = 3 };

struct LogEntry {
    LogLevel level;
    std::string text;
};

namespace Log {
void Write(LogLevel level, std::string_view text);
inline void Info(std::string_view text) { Write(LogLevel::Info, text); }
inline void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
inline void Error(std::string_view text) { Write(LogLevel::Error, text); }

template <class... A>
void Info(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...)); }
template <class... A>
void Warning(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...)); }
template <class... A>
void Error(fmt::format_string<A...> f, A&&... a) { Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...)); }

// Lines below this level are not printed; captures still see them.
void SetConsoleLevel(LogLevel level);
LogLevel ConsoleLevel();
// "info", "warning", "error", "off"; false for anything else.
bool ParseLevel(std::string_view text, LogLevel& out);
}  // namespace Log

// Which problems an owner has already told about: a component that finds a part missing
// every frame says so once per kind (a bit each) for its whole life.
class OnceFlags {
public:
    // True the first time any of `bits` is asked for, false ever after.
    bool First(unsigned bits) {
        if (bits_ & bits) return false;
        bits_ |= bits;
        return true;
    }

private:
    unsigned bits_ = 0;
};

// Records every line logged while it lives. Captures nest; each sees all lines.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogEntry>& Entries() const { return entries_; }
    void Clear() { entries_.clear(); }
    // Number of lines of that level (any level when omitted) containing the text.
    int Count(std::string_view text) const;
    int Count(LogLevel level, std::string_view text = {}) const;
    bool Contains(std::string_view text) const { return Count(text) > 0; }
    bool Contains(LogLevel level, std::string_view text) const { return Count(level, text) > 0; }

private:
    friend void Log::Write(LogLevel, std::string_view);
    std::vector<LogEntry> entries_;
};

}  // namespace bh
