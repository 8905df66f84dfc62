#include "session/level_manager.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"

using namespace bh;

namespace barnhold {

Handle<LevelManager> LevelManager::instance_;

LevelManager* LevelManager::Instance(World& world) {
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
        return;
    }
    instance_ = this;
    world().KeepAcrossLoads(entity());
}

void LevelManager::OnDestroyed() {
    if (instance_ == this) instance_.Reset();
}

void LevelManager::LoadLevel(int levelIndex) { Log::Info("Not built yet: LevelManager.LoadLevel"); }
void LevelManager::PlayGame() { Log::Info("Not built yet: LevelManager.PlayGame"); }
void LevelManager::ToMenu() { Log::Info("Not built yet: LevelManager.ToMenu"); }
void LevelManager::SaveCurrentLevel() { Log::Info("Not built yet: LevelManager.SaveCurrentLevel"); }
void LevelManager::ContinueLoading() { Log::Info("Not built yet: LevelManager.ContinueLoading"); }

BH_REGISTER_COMPONENT(LevelManager, "LevelManager") {
    r.Field("loadDelay", &LevelManager::loadDelay);
    r.Op("LoadLevel", &LevelManager::LoadLevel);
    r.Op("PlayGame", &LevelManager::PlayGame);
    r.Op("ToMenu", &LevelManager::ToMenu);
    r.Op("SaveCurrentLevel", &LevelManager::SaveCurrentLevel);
    r.Op("ContinueLoading", &LevelManager::ContinueLoading);
}

}  // namespace barnhold
