#include "runner.h"

#include "platform/assets/asset_database.h"
#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/sdk/sdk.h"
#include "platform/storage/files.h"
#include "platform/storage/settings_store.h"
#include "platform/storage/shutdown.h"

#include "session/analytics.h"
#include "session/scene_flow.h"

#include <chrono>
#include <iostream>
#include <thread>

namespace barnhold {

int Run(const Options& o, const RunHooks& hooks) {
    bh::Log::SetConsoleLevel(o.logLevel);
    bh::Random::Seed(o.seed);

    bh::DataFolder data(bh::DataFolder::Resolve(o.dataDir));
    bh::SettingsStore settings(data.PathOf(bh::SettingsStore::kDefaultFileName));
    bh::SettingsStore::SetCurrent(&settings);
    bh::ShutdownSignals::Reset();
    bh::ShutdownSignals::Install();

    bh::AssetDatabase content;
    bh::AssetDatabase::SetCurrent(&content);
    auto loaded = content.LoadFolder(o.assetsDir);
    if (!loaded.ok) {
        for (const auto& e : loaded.errors) bh::Log::Error("{}", e);
        bh::Log::Error("The game's content in \"{}\" could not be loaded", o.assetsDir);
        bh::SettingsStore::SetCurrent(nullptr);
        bh::AssetDatabase::SetCurrent(nullptr);
        return 1;
    }

    bh::LocalSdks sdks(data);
    bh::ScopedSdks sdkScope(sdks);
    const int loadingKey = 0;  // the address keys the subscription
    Launcher::OnProgressText.Subscribe(
        [&hooks](const std::string& text) {
            if (hooks.loadingText) {
                hooks.loadingText(text);
            } else {
                std::cout << text << std::endl;
            }
        },
        &loadingKey);

    int status = 0;
    {
        bh::World world;
        bh::InstallSceneSource(world, content);
        world.scenes().AddStartupHook([] { EventAnalyticsActivator::Activate(); });
        if (world.scenes().sceneCount() == 0) {
            bh::Log::Error("The build list in \"{}\" names no scene", o.assetsDir);
            status = 1;
        } else {
            world.scenes().Start(0);
            using Clock = std::chrono::steady_clock;
            const auto start = Clock::now();
            uint64_t frames = 0;
            while (!bh::ShutdownSignals::Requested()) {
                if (o.seconds > 0 && world.time().unscaledTime + o.frameTime / 2 >= o.seconds) break;
                world.Step(o.frameTime);
                ++frames;
                if (hooks.afterFrame && !hooks.afterFrame(world)) break;
                if (!o.maxSpeed) {
                    auto due = start + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(frames * o.frameTime / o.speed));
                    std::this_thread::sleep_until(due);
                }
            }
            if (bh::ShutdownSignals::Requested()) bh::Log::Info("Stopping: asked to by a signal");
        }
    }
    Launcher::OnProgressText.UnsubscribeKey(&loadingKey);
    settings.Save();
    bh::ShutdownSignals::Uninstall();
    bh::SettingsStore::SetCurrent(nullptr);
    bh::AssetDatabase::SetCurrent(nullptr);
    return status;
}

}  // namespace barnhold
