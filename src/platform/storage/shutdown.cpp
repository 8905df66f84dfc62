/*
 * Turns SIGINT and SIGTERM into a flag that the program polls, and saves a settings store at scope
 * exit. Raise sets the same flag from ordinary code, so Requested cannot tell a signal from a
 * call.
 */
#include "platform/storage/shutdown.h"

#include "platform/core/log.h"
#include "platform/storage/settings_store.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>

namespace bh {
namespace {

// Relaxed order is enough, since no other data is handed over through the flag.
std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

constexpr int kSignals[] = {SIGINT, SIGTERM};
struct sigaction g_previous[2];
bool g_installed = false;

extern "C" void OnShutdownSignal(int) { g_requested.store(true, std::memory_order_relaxed); }

}  // namespace

bool ShutdownSignals::Install() {
    struct sigaction action {};
    action.sa_handler = OnShutdownSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action once a signal has arrived; SA_RESTART lets many
    // interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int i = 0; i < 2; ++i) {
        // Saved only the first time: a repeated Install would otherwise record OnShutdownSignal
        // itself, and Uninstall would put that back.
        struct sigaction* previous = g_installed ? nullptr : &g_previous[i];
        if (sigaction(kSignals[i], &action, previous) != 0) {
            Log::Error("Cannot install the shutdown handler for signal {}: {}", kSignals[i],
                       std::generic_category().message(errno));
            return false;
        }
    }
    g_installed = true;
    return true;
}

void ShutdownSignals::Uninstall() {
    if (!g_installed) return;
    for (int i = 0; i < 2; ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed = false;
}

bool ShutdownSignals::Requested() { return g_requested.load(std::memory_order_relaxed); }
void ShutdownSignals::Raise() { g_requested.store(true, std::memory_order_relaxed); }
void ShutdownSignals::Reset() { g_requested.store(false, std::memory_order_relaxed); }

SaveOnExit::~SaveOnExit() { store_.Save(); }

}  // namespace bh
