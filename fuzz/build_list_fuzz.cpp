// The build list: loaded as "build.json", each scene it names given a small stand-in, then
// the game's start road run on it: scene 0, then the level manager's play of the saved
// level through the loading screen.
#include "fuzz_support.h"

#include "platform/assets/instantiate.h"
#include "platform/storage/json_file.h"
#include "session/level_manager.h"

#include <algorithm>

namespace {
constexpr size_t kMaxStandIns = 16;
// Long enough for the loading screen's delay and its simulated load.
constexpr int kFrames = 80;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bh::fuzz::FreshState state;
    bh::AssetDatabase& db = state.assets();
    db.LoadText("build.json", bh::fuzz::AsText(data, size));
    const std::vector<std::string> list = db.BuildList();
    std::vector<std::pair<std::string, std::string>> standIns;
    for (size_t i = 0; i < list.size() && standIns.size() < kMaxStandIns; ++i) {
        if (list[i].empty()) continue;
        bh::Json scene = {{"scene", list[i]}, {"entities", bh::Json::array({{{"name", "Root"}}})}};
        standIns.emplace_back("scenes/StandIn" + std::to_string(i) + ".json", bh::DumpJson(scene));
    }
    if (!standIns.empty()) db.LoadTexts(standIns);
    bh::World& world = state.world();
    bh::InstallSceneSource(world, db);
    if (world.scenes().sceneCount() == 0) return 0;
    world.scenes().Start(0);
    state.settings().SetInt(barnhold::LevelManager::kSavedLevelKey, static_cast<int>(list.size()) - 1);
    if (barnhold::LevelManager* levels = barnhold::LevelManager::Instance(world)) levels->PlayGame();
    state.Step(kFrames);
    return 0;
}
