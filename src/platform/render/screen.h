// The screen the game draws to: its size in pixels and its sleep setting.
//
// Assumes: one screen per process. Headless runs never learn a real size, so the size is
// whatever was last set (1920 x 1080 until then); a front end sets it on every resize.
// Guarantees: width and height are always at least 1, so aspect ratios and viewport
// conversions never divide by zero; a bad size is refused with a warning.
#pragma once

#include "platform/math/vector.h"

namespace bh {

class Screen {
public:
    static constexpr int kDefaultWidth = 1920;
    static constexpr int kDefaultHeight = 1080;
    // Sleep timeouts: a number of seconds, or one of these.
    static constexpr int kNeverSleep = -1;
    static constexpr int kSystemSleepSetting = -2;

    static int width();
    static int height();
    static Vec2 size();
    static float aspect();  // width / height
    // Sizes below 1 are refused (warning, size kept).
    static void SetSize(int width, int height);

    static int sleepTimeout();
    static void SetSleepTimeout(int timeout);

    // Back to the defaults; for tests.
    static void Reset();
};

}  // namespace bh
