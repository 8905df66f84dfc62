// A small level scene for the session's tests: the session with its window set, panels
// (the player's reload panel and bar among them), sell window, registry, statistics, wallets and music stub, loaded from scene JSON so the
// registrations are exercised too.
#pragma once

#include "economy/currency.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "session/game.h"
#include "session/windows.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace barnhold::test {

// Each "#/..." value is a path from the scene root, so renaming an entity means changing the paths
// in Game and WindowsManager as well. The same eight GameWindow entities are wired to both: Game
// knows them by role, WindowsManager as a list. Preparation, BuildingPanel, WaveFinish and
// Reloading have a UiGroup but no GameWindow, so they are panels outside the window set.
// WaveFinish and Reloading start at alpha 0 with input off, which lets a test see them being
// shown.
inline const char* kSessionScene = R"({"entities": [
  {"name": "MainCamera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
  {"name": "HUD", "children": [
    {"name": "GameUI", "components": [{"type": "UiGroup"}, {"type": "GameWindow", "pivot": "#/HUD/GameUI/Pivot"}],
     "children": [{"name": "Pivot"}]},
    {"name": "Traps", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}]},
    {"name": "Guns", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}]},
    {"name": "Shop", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}]},
    {"name": "Settings", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}]},
    {"name": "Pause", "components": [{"type": "UiGroup"}, {"type": "GameWindow", "pivot": "#/HUD/Pause/Pivot"}],
     "children": [{"name": "Pivot"}]},
    {"name": "Upgrade", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}]},
    {"name": "Sell", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}], "children": [
      {"name": "Cost", "components": [{"type": "UiText"}]},
      {"name": "Image", "components": [{"type": "UiImage"}]},
      {"name": "Button", "components": [{"type": "UiButton"}]}]},
    {"name": "Preparation", "components": [{"type": "UiGroup"}]},
    {"name": "BuildingPanel", "components": [{"type": "UiGroup"}]},
    {"name": "WaveFinish", "components": [{"type": "UiGroup", "alpha": 0, "blocksInput": false, "interactable": false}]},
    {"name": "WaveFinishParticles"},
    {"name": "Reloading", "components": [{"type": "UiGroup", "alpha": 0, "blocksInput": false, "interactable": false}]},
    {"name": "ReloadBar", "components": [{"type": "UiImage"}]}]},
  {"name": "Session", "components": [
    {"type": "Game",
     "StatusBar": "#/Session/StatusBar", "LevelController": "#/Session/LevelController",
     "WindowsManager": "#/Session/WindowsManager", "UpgradeManager": "#/Session/UpgradeManager",
     "LevelStatsManager": "#/Session/LevelStatsManager",
     "gameInterface": "#/HUD/GameUI", "trapsInterface": "#/HUD/Traps", "gunsInterface": "#/HUD/Guns",
     "shopInterface": "#/HUD/Shop", "settingsInterface": "#/HUD/Settings", "playPauseInterface": "#/HUD/Pause",
     "upgradeInterface": "#/HUD/Upgrade", "sellInterface": "#/HUD/Sell",
     "preparationInterface": "#/HUD/Preparation", "buildingInterface": "#/HUD/BuildingPanel",
     "waveFinishInterface": "#/HUD/WaveFinish", "waveFinishParticles": "#/HUD/WaveFinishParticles",
     "sellCostText": "#/HUD/Sell/Cost", "sellImage": "#/HUD/Sell/Image", "sellButton": "#/HUD/Sell/Button",
     "reloadingText": "#/HUD/Reloading", "reloadGunFill": "#/HUD/ReloadBar"},
    {"type": "WindowsManager", "windows": ["#/HUD/GameUI", "#/HUD/Traps", "#/HUD/Guns", "#/HUD/Shop",
      "#/HUD/Settings", "#/HUD/Pause", "#/HUD/Upgrade", "#/HUD/Sell"]},
    {"type": "LevelController"},
    {"type": "LevelStatsManager"},
    {"type": "UpgradeManager"},
    {"type": "StatusBar"}]}
]})";

// The scene is loaded in the constructor, so a derived fixture can already use `game` in its own
// constructor, and each test starts from a freshly loaded scene.
class SessionScene : public bh::test::SceneFixture, public ::testing::Test {
public:
    SessionScene() {
        bh::Entity* root = LoadSceneJson(kSessionScene);
        // ADD_FAILURE is used because googletest's ASSERT macros cannot return from a constructor.
        // It does not stop the test, so the body still runs after a failed load.
        if (!root) ADD_FAILURE() << "the session scene did not load";
        // The constructor runs no frame itself; a test that depends on first-frame work has to
        // step the world first.
        game = Game::Instance();
        if (!game) ADD_FAILURE() << "no session";
    }

    // A wrong path is recorded as a failure and gives null, but the test goes on, so check the
    // result before using it.
    bh::Entity* Find(const std::string& path) {
        bh::Entity* e = world().FindByName(path);
        if (!e) ADD_FAILURE() << "no entity " << path;
        return e;
    }
    // The name is relative to the HUD: "Sell" looks up "HUD/Sell". An entity without a GameWindow,
    // such as "Preparation", gives null with no failure recorded.
    GameWindow* Window(const std::string& name) {
        bh::Entity* e = Find("HUD/" + name);
        return e ? e->GetComponent<GameWindow>() : nullptr;
    }
    bh::UiGroup* Group(const std::string& name) {
        bh::Entity* e = Find("HUD/" + name);
        return e ? e->GetComponent<bh::UiGroup>() : nullptr;
    }
    // Reads the wallet through the session on each call, so the value is current. It needs a
    // loaded session with its StatusBar wired.
    double Gold() const { return game->StatusBar->Money()->CurrentMoney(); }

    // The window set's open windows, by entity name.
    std::vector<std::string> OpenWindows() {
        // The names come in the order of the manager's list, not the order of opening: with Shop
        // and Sell open the result is {"Shop", "Sell"}, whichever opened first.
        std::vector<std::string> open;
        for (const auto& w : game->WindowsManager->windows)
            if (w && w->state()) open.push_back(w->name());
        return open;
    }

    // Not owned here; null when the scene gave no session.
    Game* game = nullptr;
};

}  // namespace barnhold::test
