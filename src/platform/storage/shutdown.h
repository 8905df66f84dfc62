// Normal shutdown on SIGINT and SIGTERM, so the settings are saved rather than lost.
// Assumes: the main loop polls Requested() once a frame, leaves the loop and saves
// (SettingsStore::Current().Save(), or a SaveOnExit going out of scope).
// Guarantees: the handlers only set a lock-free atomic flag; all I/O stays in the main loop.
// A handler is one-shot: a second signal of the same kind before the next Install ends the
// process the usual way, so a loop that is stuck can still be stopped.
#pragma once

namespace bh {

class SettingsStore;

class ShutdownSignals {
public:
    // Installs both handlers (again, when called again); false with an error line on failure.
    static bool Install();
    // Puts back the handlers that were there before the first Install.
    static void Uninstall();
    static bool Requested();
    static void Raise();
    static void Reset();
};

// Saves the store when it goes out of scope, whichever way the app leaves its main function.
class SaveOnExit {
public:
    explicit SaveOnExit(SettingsStore& store) : store_(store) {}
    ~SaveOnExit();
    SaveOnExit(const SaveOnExit&) = delete;
    SaveOnExit& operator=(const SaveOnExit&) = delete;

private:
    SettingsStore& store_;
};

}  // namespace bh
