// The level manager: one for the whole run, kept across scene loads, reached through
// LevelManager::Instance(). This unit holds its single-instance rules; the loading road
// (loading screen, "SavedLevel", held-back loads) comes with the boot and loading work and
// is a logged no-op until then.
//
// Assumes: one world per run (tests make their own).
// Guarantees:
//  - Instance(world): the live instance; else the first level manager among the loaded
//    entities (which becomes the instance); else a new root entity "LevelManager" with a
//    level manager, kept across loads.
//  - A level manager created while another instance lives destroys its own entity; the
//    first one is kept across loads.
//  - Instance() reads null once the instance's entity is destroyed (a new one is then
//    found or made on the next Instance(world)).
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"

namespace bh {
class World;
}

namespace barnhold {

class LevelManager : public bh::Component {
public:
    float loadDelay = 0.3f;
    bool isLoading = false;

    // The live instance without finding or making one.
    static LevelManager* Current() { return instance_.Get(); }
    // Finds or makes it in `world`.
    static LevelManager* Instance(bh::World& world);
    static LevelManager* Instance();

    // Not built yet: logged no-ops.
    void LoadLevel(int levelIndex);
    void PlayGame();
    void ToMenu();
    void SaveCurrentLevel();
    void ContinueLoading();

    void OnCreate() override;
    void OnDestroyed() override;

private:
    static bh::Handle<LevelManager> instance_;
};

}  // namespace barnhold
