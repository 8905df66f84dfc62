/*
 * Moves the game between the menu and the levels. PlayGame and ToMenu both go through LoadLevel,
 * which loads the menu directly but takes other indexes by way of the loading scene:
 * LoadThroughLoadingScreen waits, then hands over to TargetLoad, which holds the scene back until
 * its bar is full. LoadLevel raises isLoading and TargetLoad lowers it; in between,
 * ContinueLoading does nothing, so the loading scene's own start does not begin a second load.
 */
#include "session/level_manager.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/storage/settings_store.h"
#include "session/scene_flow.h"

#include <algorithm>
#include <utility>

using namespace bh;

namespace barnhold {

Handle<LevelManager> LevelManager::instance_;

LevelManager* LevelManager::Instance(World& world) {
    // An instance waiting for removal counts as gone, so a caller in that same frame gets one that
    // will last.
    if (LevelManager* live = instance_.Get(); live && !live->IsPendingRemoval()) return live;
    if (LevelManager* found = world.FindFirst<LevelManager>(true)) {
        instance_ = found;
        return found;
    }
    Entity& e = world.CreateEntity("LevelManager");
    LevelManager& made = e.AddComponent<LevelManager>();
    // Its OnCreate has made it the instance and kept its entity when the entity is active.
    instance_ = &made;
    world.KeepAcrossLoads(e);
    return &made;
}

LevelManager* LevelManager::Instance() {
    if (World* w = World::Current()) return Instance(*w);
    return instance_.Get();
}

void LevelManager::OnCreate() {
    LevelManager* live = instance_.Get();
    if (live && live != this && !live->IsPendingRemoval()) {
        world().Destroy(entity());
        // Leaves before instance_ is touched; OnDestroyed of this duplicate then finds another
        // instance there and lets it be.
        return;
    }
    instance_ = this;
    world().KeepAcrossLoads(entity());
}

void LevelManager::OnDestroyed() {
    if (instance_ == this) instance_.Reset();
}

int LevelManager::ResolveTarget(int index) const {
    const int count = world().scenes().sceneCount();
    // With 6 scenes, 2 to 5 pass; -1, 0, 1 and 6 all become 3.
    if (index == kMenuIndex || (index >= kFirstLevelIndex && index < count)) return index;
    Log::Warning("Build index {} names no level (the build list has {} scenes); loading build index {}", index, count,
                 kFirstLevelIndex);
    return kFirstLevelIndex;
}

void LevelManager::LoadLevel(int levelIndex) {
    // Every wait of the loading road runs on scaled time.
    if (world().timeScale() != 1) world().SetTimeScale(1);
    // Stands before the isLoading test, so the menu can be reached during a load; this path
    // neither reads nor sets the flag.
    if (levelIndex == kMenuIndex) {
        world().scenes().Load(kMenuIndex);
        return;
    }
    if (isLoading) {
        Log::Info("LevelManager: a load is running; the load of build index {} is dropped", levelIndex);
        return;
    }
    // Raised before the loading scene is asked for, because that scene's Launcher calls
    // ContinueLoading on its first frame.
    isLoading = true;
    if (!world().scenes().Load(kLoadingSceneName))
        Log::Warning("LevelManager: no \"{}\" in the build list; loading without it", kLoadingSceneName);
    StartRoutine(LoadThroughLoadingScreen(levelIndex));
}

Routine LevelManager::LoadThroughLoadingScreen(int levelIndex) {
    co_await WaitSeconds{loadDelay};
    co_await NextFrame{};
    // The target load clears the flag itself, in the same frame as it ends.
    co_await TargetLoad(levelIndex, true);
}

Routine LevelManager::TargetLoad(int index, bool clearsLoadingFlag) {
    co_await WaitSeconds{1};
    std::shared_ptr<AsyncLoad> load = world().scenes().LoadAsync(ResolveTarget(index));
    if (!load) {  // the scene manager said why
        if (clearsLoadingFlag) isLoading = false;
        co_return;
    }
    pendingLoad_ = load;
    // Held until progress reaches 0.9, which the bar shows as full: 0.45 is passed on as 0.5, and
    // 0.9 as 1.
    load->SetAllowSceneActivation(false);
    while (!load->IsDone()) {
        const float raw = load->progress();
        if (Launcher* launcher = world().FindFirst<Launcher>()) launcher->UpdateProgress(std::clamp(raw / 0.9f, 0.f, 1.f));
        if (raw >= 0.9f) {
            co_await WaitSeconds{1};
            load->SetAllowSceneActivation(true);
            co_await NextFrame{};
        } else {
            co_await NextFrame{};
        }
    }
    // Another target load may have stored its own handle meanwhile; only this routine's is
    // cleared.
    if (pendingLoad_ == load) pendingLoad_.reset();
    if (clearsLoadingFlag) isLoading = false;
}

void LevelManager::PlayGame() { LoadLevel(SettingsStore::Current().GetInt(kSavedLevelKey, kFirstLevelIndex)); }

void LevelManager::ToMenu() { LoadLevel(kMenuIndex); }

void LevelManager::SaveCurrentLevel() {
    SettingsStore& store = SettingsStore::Current();
    // Not limited to the build list: with 6 scenes, finishing scene 5 stores 6, which
    // ResolveTarget turns into 3 when it is loaded.
    store.SetInt(kSavedLevelKey, world().scenes().activeIndex() + 1);
    if (!store.Save()) Log::Warning("LevelManager: \"{}\" could not be written to the settings file", kSavedLevelKey);
}

void LevelManager::ContinueLoading() {
    if (isLoading) return;
    // Taken only after the isLoading test, so a call that is turned away leaves the target for the
    // next one.
    const int target = std::exchange(continueTarget, -1);
    StartRoutine(TargetLoad(target >= 0 ? target : SettingsStore::Current().GetInt(kSavedLevelKey, kFirstLevelIndex),
                            false));
}

BH_REGISTER_COMPONENT(LevelManager, "LevelManager") {
    r.Field("loadDelay", &LevelManager::loadDelay);
    r.Op("LoadLevel", &LevelManager::LoadLevel);
    r.Op("PlayGame", &LevelManager::PlayGame);
    r.Op("ToMenu", &LevelManager::ToMenu);
    r.Op("SaveCurrentLevel", &LevelManager::SaveCurrentLevel);
    r.Op("ContinueLoading", &LevelManager::ContinueLoading);
}

}  // namespace barnhold
