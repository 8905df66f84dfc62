/*
 * Answers the menu's buttons by asking the scene's window set to show one window; the three Open
 * actions differ only in the handle they pass to Open, and the first frame uses the same path.
 */
#include "session/menu.h"

#include "economy/currency.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "session/windows.h"

using namespace bh;

namespace barnhold {

Handle<Menu> Menu::instance_;

// The latest Menu wins. No reset is needed on destruction, since the handle then reads null.
void Menu::OnCreate() { instance_ = this; }

void Menu::OnFirstFrame() { OpenMenu(); }

void Menu::OpenMenu() { Open(menuInterface); }
void Menu::OpenSettings() { Open(settingsInterface); }
void Menu::OpenShop() { Open(shopInterface); }

// The member WindowsManager hides the class of that name in here, hence the full qualification.
void Menu::Open(const Handle<GameWindow>& window) {
    ::barnhold::WindowsManager* windows = WindowsManager.Get();
    if (!windows) {
        Log::Warning("Menu on \"{}\": no WindowsManager; the window stays as it is", entity().name());
        return;
    }
    windows->Show(window);
}

BH_REGISTER_COMPONENT(Menu, "Menu") {
    r.Field("StatusBar", &Menu::StatusBar);
    r.Field("WindowsManager", &Menu::WindowsManager);
    r.Field("gunsInterface", &Menu::gunsInterface);
    r.Field("shopInterface", &Menu::shopInterface);
    r.Field("settingsInterface", &Menu::settingsInterface);
    r.Field("menuInterface", &Menu::menuInterface);
    r.Op("OpenMenu", &Menu::OpenMenu);
    r.Op("OpenSettings", &Menu::OpenSettings);
    r.Op("OpenShop", &Menu::OpenShop);
    r.Op("Play", &Menu::Play);
}

}  // namespace barnhold
