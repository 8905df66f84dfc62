// Runs the game headless: content, saved data, the start-up hook and the boot scene,
// then frames at a fixed frame time until the asked game time has passed or the process
// is told to stop (SIGINT, SIGTERM). The settings store is saved on every normal end.
#pragma once

#include "options.h"

#include <functional>

namespace bh {
class World;
}

namespace barnhold {

struct RunHooks {
    // Called after every frame; return false to stop.
    std::function<bool(bh::World&)> afterFrame;
};

// Exit status: 0 on a normal end, 1 when the content cannot be loaded.
int Run(const Options& options, const RunHooks& hooks = {});

}  // namespace barnhold
