/*
 * Holds the process-wide screen size and sleep setting in plain globals that the static methods
 * read and write without locking.
 */
#include "platform/render/screen.h"

#include "platform/core/log.h"

namespace bh {

namespace {
int g_width = Screen::kDefaultWidth;
int g_height = Screen::kDefaultHeight;
int g_sleepTimeout = Screen::kSystemSleepSetting;
}  // namespace

int Screen::width() { return g_width; }
int Screen::height() { return g_height; }
Vec2 Screen::size() { return Vec2(static_cast<float>(g_width), static_cast<float>(g_height)); }
// Converted before dividing, since integers would turn 1920 / 1080 into 1 instead of about 1.78.
float Screen::aspect() { return static_cast<float>(g_width) / static_cast<float>(g_height); }

void Screen::SetSize(int width, int height) {
    // Both sides are tested before either is stored, so a refused size never leaves a half-updated
    // pair.
    if (width < 1 || height < 1) {
        Log::Warning("Screen: size {}x{} refused; keeping {}x{}", width, height, g_width, g_height);
        return;
    }
    g_width = width;
    g_height = height;
}

int Screen::sleepTimeout() { return g_sleepTimeout; }
void Screen::SetSleepTimeout(int timeout) { g_sleepTimeout = timeout; }

void Screen::Reset() {
    g_width = kDefaultWidth;
    g_height = kDefaultHeight;
    g_sleepTimeout = kSystemSleepSetting;
}

}  // namespace bh
