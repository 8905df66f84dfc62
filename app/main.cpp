// The barnhold executable: parses the command line and runs the game, in a window when one
// can be opened (and --headless was not given), else headless. Run itself never opens a
// window, so every test of the runner stays headless whatever display exists.
#include "options.h"
#include "runner.h"

#ifdef BARNHOLD_WITH_WINDOW
#include "platform/window/front_end.h"
#endif

#include <iostream>
#include <memory>

namespace {

int RunHeadless(const barnhold::Options& options) { return barnhold::Run(options); }

#ifdef BARNHOLD_WITH_WINDOW
int RunInWindow(const barnhold::Options& options) {
    bh::window::WindowOptions wo;
    wo.width = options.windowWidth;
    wo.height = options.windowHeight;
    wo.fullscreen = options.fullscreen;
    std::string problem;
    bool noDisplay = false;
    std::unique_ptr<bh::window::FrontEnd> window = bh::window::FrontEnd::Open(wo, problem, noDisplay);
    if (!window) {
        if (noDisplay && options.windowAsked) {
            std::cerr << "barnhold: --window: " << problem << "\n";
            return 2;
        }
        std::cerr << "barnhold: " << problem << "; running headless"
                  << (options.screenshot.empty() ? "" : ", without the screenshot") << "\n";
        return RunHeadless(options);
    }
    barnhold::RunHooks hooks;
    hooks.afterFrame = [&window](bh::World& world) {
        window->Render(world);
        window->Present();
        return window->PumpEvents(world);
    };
    bool shotFailed = false;
    std::string shotError;
    hooks.runEnd = [&](bh::World& world) {
        if (!options.screenshot.empty() && !window->Screenshot(world, options.screenshot, shotError)) shotFailed = true;
    };
    const int status = barnhold::Run(options, hooks);
    if (shotFailed) {
        // The run's saves are already written; only the picture is missing.
        std::cerr << "barnhold: --screenshot: " << shotError << "\n";
        return status == 0 ? 1 : status;
    }
    return status;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    barnhold::ParseOutcome parsed = barnhold::ParseOptions(args);
    if (!parsed.options) {
        (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message << "\n";
        return parsed.exitCode;
    }
    barnhold::Options& options = *parsed.options;
    // Only tests read the sounds' record.
    options.recordAudio = false;
#ifdef BARNHOLD_WITH_WINDOW
    if (!options.headless) return RunInWindow(options);
#else
    if (!options.headless) {
        std::cerr << "barnhold: this build has no window; running headless"
                  << (options.screenshot.empty() ? "" : ", without the screenshot") << "\n";
        if (options.windowAsked) return 2;
    }
#endif
    return RunHeadless(options);
}
