// The main menu's controller: opens the menu window when the menu scene starts and
// switches between the menu, settings and shop windows through the scene's window set,
// which keeps at most one window open.
//
// Assumes: one Menu in the menu scene, its window set and windows wired in the scene.
// Guarantees:
//  - Instance() is the last Menu created and reads null once it is destroyed (it is not
//    kept across scenes).
//  - Without a window set the actions log a warning and do nothing; Play() does nothing
//    (levels start through UIManager or StartLevel buttons).
//  - The menu's status bar is a gems-only one (disableGold): it fills the gem labels of the
//    menu and shop windows (gemsText, shopGemsText) and refreshes them on every change;
//    the menu only holds it.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"

namespace barnhold {

class StatusBar;
class WindowsManager;
class GameWindow;
class ICurrencyController;

class Menu : public bh::Component {
public:
    static Menu* Instance() { return instance_.Get(); }

    // The menu shows the wallets through it; the menu itself never calls it.
    bh::Handle<::barnhold::StatusBar> StatusBar;
    bh::Handle<::barnhold::WindowsManager> WindowsManager;
    bh::Handle<GameWindow> gunsInterface;  // no menu action opens it
    bh::Handle<GameWindow> shopInterface;
    bh::Handle<GameWindow> settingsInterface;
    bh::Handle<GameWindow> menuInterface;
    // Kept for the scenes' wiring; unused by the menu.
    ICurrencyController* CurrencyController = nullptr;

    void OpenMenu();
    void OpenSettings();
    void OpenShop();
    void Play() {}

    void OnCreate() override;
    void OnFirstFrame() override;

private:
    void Open(const bh::Handle<GameWindow>& window);

    static bh::Handle<Menu> instance_;
};

}  // namespace barnhold
