// Runs the game headless: content, saved data, the outside services (local outboxes in the
// data folder), the start-up hook and the boot scene, then frames at a fixed frame time
// until the asked game time has passed or the process is told to stop (SIGINT, SIGTERM).
// The loading screen's text is reported each time it changes, so a user sees progress.
// The settings store is saved on every normal end.
#pragma once

#include "options.h"

#include <functional>
#include <string>

namespace bh {
class World;
}

namespace barnhold {

struct RunHooks {
    // Called after every frame; return false to stop.
    std::function<bool(bh::World&)> afterFrame;
    // Called with the loading screen's text whenever it changes ("Loading... 37%");
    // unset: the text is printed on its own line to standard output.
    std::function<void(const std::string&)> loadingText;
};

// Exit status: 0 on a normal end, 1 when the content cannot be loaded.
int Run(const Options& options, const RunHooks& hooks = {});

}  // namespace barnhold
