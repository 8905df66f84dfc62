// The level manager: one for the whole run, kept across scene loads, reached through
// LevelManager::Instance(). It moves the game between the menu and the levels and keeps
// "SavedLevel", the build index of the level to play next.
//
// Assumes: one world per run (tests make their own); the build list holds the boot scene
// at 0, "LoadingScene" somewhere below 2, the menu at 2 and the levels from 3 on.
// Guarantees:
//  - Instance(world): the live instance; else the first level manager among the loaded
//    entities (which becomes the instance); else a new root entity "LevelManager" with a
//    level manager, kept across loads.
//  - A level manager created while another instance lives destroys its own entity; the
//    first one is kept across loads.
//  - Instance() reads null once the instance's entity is destroyed (a new one is then
//    found or made on the next Instance(world)).
//  - LoadLevel sets the time scale to 1 first, so its scaled waits run even when the
//    load was asked for from a paused game. LoadLevel(2) loads the menu at once, never
//    guarded; any other index goes through the loading screen, and a second such request
//    while one runs is dropped. `isLoading` is cleared when that load ends, whatever the
//    target was.
//  - A target that is neither the menu nor a level of the build list (a "SavedLevel"
//    past the last level, or written from outside) loads build index 3, with a warning.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

#include <memory>

namespace bh {
class World;
class AsyncLoad;
}  // namespace bh

namespace barnhold {

class LevelManager : public bh::Component {
public:
    static constexpr const char* kSavedLevelKey = "SavedLevel";
    static constexpr const char* kLoadingSceneName = "LoadingScene";
    static constexpr int kMenuIndex = 2;
    static constexpr int kFirstLevelIndex = 3;

    float loadDelay = 0.3f;
    bool isLoading = false;
    // A build index the next ContinueLoading goes to in place of "SavedLevel", which that
    // load then leaves unread; taken by that call (-1: none). Lets the command line start
    // at a chosen scene through the usual loading road without touching the saved level.
    int continueTarget = -1;

    // The live instance without finding or making one.
    static LevelManager* Current() { return instance_.Get(); }
    // Finds or makes it in `world`.
    static LevelManager* Instance(bh::World& world);
    static LevelManager* Instance();

    void LoadLevel(int levelIndex);
    // LoadLevel of "SavedLevel" (3 when missing).
    void PlayGame();
    void ToMenu();
    // "SavedLevel" = active build index + 1, flushed at once.
    void SaveCurrentLevel();
    // Unless a load runs: the target load of continueTarget when set, else of "SavedLevel"
    // (the loading screen's first frame).
    void ContinueLoading();

    // The build index a load of `index` really goes to (see the header note).
    int ResolveTarget(int index) const;
    // The held-back load of the running target load (null before it begins and after).
    const std::shared_ptr<bh::AsyncLoad>& pendingLoad() const { return pendingLoad_; }

    void OnCreate() override;
    void OnDestroyed() override;

private:
    bh::Routine LoadThroughLoadingScreen(int levelIndex);
    bh::Routine TargetLoad(int index, bool clearsLoadingFlag);

    std::shared_ptr<bh::AsyncLoad> pendingLoad_;
    static bh::Handle<LevelManager> instance_;
};

}  // namespace barnhold
