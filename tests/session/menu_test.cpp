/*
 * Checks window switching and the gem display of the menu, first by calling its methods on four
 * bare windows, then by pressing buttons that the scene JSON binds to the same actions. Both
 * fixtures load a scene, fetch the menu through its static instance and read the outcome from
 * window states, alphas and label texts. Switching shows in the window state as soon as the call
 * returns, while the first window needs one frame to open and the alphas need time to fade. The
 * second fixture also installs a settings store, which has to be in place before its scene loads.
 */
#include "session/menu.h"

#include "economy/currency.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "platform/ui/ui_system.h"
#include "session/windows.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace barnhold::test {
namespace {

using namespace bh;

class MenuTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    // Steps no frame, so a test can watch the first one itself. The menu is registered as the
    // instance by loading alone, which is why it can be fetched here already.
    void SetUp() override {
        ASSERT_NE(LoadSceneJson(R"({"entities": [
          {"name": "Windows", "children": [
            {"name": "Menu", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}]},
            {"name": "Settings", "components": [{"type": "UiGroup", "alpha": 0}, {"type": "GameWindow"}]},
            {"name": "Shop", "components": [{"type": "UiGroup", "alpha": 0}, {"type": "GameWindow"}]},
            {"name": "Guns", "components": [{"type": "UiGroup", "alpha": 0}, {"type": "GameWindow"}]}]},
          {"name": "Controller", "components": [
            {"type": "WindowsManager", "windows": ["#/Windows/Menu", "#/Windows/Settings", "#/Windows/Shop",
              "#/Windows/Guns"]},
            {"type": "Menu", "WindowsManager": "#self", "menuInterface": "#/Windows/Menu",
             "settingsInterface": "#/Windows/Settings", "shopInterface": "#/Windows/Shop",
             "gunsInterface": "#/Windows/Guns"}]}
        ]})"), nullptr);
        menu = Menu::Instance();
        ASSERT_NE(menu, nullptr);
    }
    // The names of the open windows.
    std::string Open() {
        // Joins the names in a fixed order, so two open windows would read "Menu Shop" and none
        // would read as an empty text. Comparing with a single name therefore also proves that the
        // other three are closed.
        std::string open;
        for (const char* name : {"Menu", "Settings", "Shop", "Guns"})
            if (world().FindByName(std::string("Windows/") + name)->GetComponent<GameWindow>()->state())
                open += std::string(open.empty() ? "" : " ") + name;
        return open;
    }
    // Component of the Controller entity, not owned by the fixture.
    Menu* menu = nullptr;
};

TEST_F(MenuTest, TheMenuWindowOpensOnTheFirstFrameAndButtonsSwitchWindows) {
    EXPECT_EQ(menu->entity().name(), "Controller");
    Step();
    EXPECT_EQ(Open(), "Menu");

    menu->OpenShop();
    EXPECT_EQ(Open(), "Shop");
    menu->OpenSettings();
    EXPECT_EQ(Open(), "Settings");
    menu->Play();
    // A whole second passes so that a delayed effect of Play would show as well, not just an
    // immediate one.
    StepSeconds(1);
    EXPECT_EQ(Open(), "Settings");
    menu->OpenMenu();
    EXPECT_EQ(Open(), "Menu");
}

TEST_F(MenuTest, TheLastMenuCreatedIsTheInstanceAndAMenuWithoutWindowsOnlyWarns) {
    // Created before the first frame, so the step below covers both menus: the wired one opens its
    // window and the bare one logs its warning.
    Menu& bare = CreateWith<Menu>("Bare");
    EXPECT_EQ(Menu::Instance(), &bare);
    Step();
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "no WindowsManager"));
    bare.OpenShop();
    EXPECT_EQ(Open(), "Menu");  // the first menu's window set is left alone...
    world().Destroy(bare.entity());
    Step();
    EXPECT_EQ(Menu::Instance(), nullptr);  // ...and no older menu takes over
}

// The menu as a scene wires it: buttons in its windows bound to the menu's actions, and a
// gems-only status bar with labels on the menu and shop windows (gold labels present but
// never filled, the bar having no gold wallet).
class MenuSceneTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    // The stored gems go in before the scene loads, so the bar's wallet starts from 37.5 and not
    // from an empty store. The closing step lets the first window open and the labels fill before
    // a test body runs.
    void SetUp() override {
        SettingsStore::SetCurrent(&store);
        store.SetString("gems", "37.5");
        ASSERT_NE(LoadSceneJson(R"({"entities": [
          {"name": "Windows", "children": [
            {"name": "Menu", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}], "children": [
              {"name": "Gems", "components": [{"type": "UiText", "text": "?"}]},
              {"name": "Gold", "components": [{"type": "UiText", "text": "gold"}]},
              {"name": "ShopButton", "components": [{"type": "UiButton",
                "onClick": [{"target": "#/Menu/Menu", "op": "OpenShop"}]}]},
              {"name": "PlayButton", "components": [{"type": "UiButton",
                "onClick": [{"target": "#/Menu/Menu", "op": "Play"}]}]}]},
            {"name": "Settings", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}], "children": [
              {"name": "BackButton", "components": [{"type": "UiButton",
                "onClick": [{"target": "#/Menu/Menu", "op": "OpenMenu"}]}]}]},
            {"name": "Shop", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}], "children": [
              {"name": "ShopGems", "components": [{"type": "UiText", "text": "?"}]},
              {"name": "SettingsButton", "components": [{"type": "UiButton",
                "onClick": [{"target": "#/Menu/Menu", "op": "OpenSettings"}]}]}]}]},
          {"name": "StatusBar", "components": [{"type": "StatusBar", "disableGold": true,
            "gemsText": "#/Windows/Menu/Gems", "shopGemsText": "#/Windows/Shop/ShopGems",
            "moneyText": "#/Windows/Menu/Gold"}]},
          {"name": "Menu", "components": [
            {"type": "WindowsManager", "windows": ["#/Windows/Menu", "#/Windows/Settings", "#/Windows/Shop"]},
            {"type": "Menu", "WindowsManager": "#self", "StatusBar": "#/StatusBar", "menuInterface": "#/Windows/Menu",
             "settingsInterface": "#/Windows/Settings", "shopInterface": "#/Windows/Shop"}]}
        ]})"), nullptr);
        ASSERT_NE(Menu::Instance(), nullptr);
        bar = Menu::Instance()->StatusBar.Get();
        ASSERT_NE(bar, nullptr);
        Step();
    }
    // The store is a member and is destroyed before the base fixtures, so the global pointer is
    // cleared while the store still exists.
    void TearDown() override { SettingsStore::SetCurrent(nullptr); }

    // Gives false when there is no UI system or the press is not accepted. Buttons are found by
    // bare name, so their names must stay unique in the scene.
    bool Press(const char* name) { return UiSystem::Current() && UiSystem::Current()->PressByName(name); }
    // Each window's state and alpha, "Name open 1" or "Name closed 0", once the fades end.
    std::string Windows() {
        // Advances the level by half a second on each call. The cast below cuts off decimals, so a
        // window reads "open 1" only after its fade has fully arrived; 0.99 would still read 0.
        StepSeconds(0.5);
        std::string out;
        for (const char* name : {"Menu", "Settings", "Shop"}) {
            Entity* w = world().FindByName(std::string("Windows/") + name);
            out += std::string(out.empty() ? "" : ", ") + name + (w->GetComponent<GameWindow>()->state() ? " open " : " closed ") +
                   std::to_string(static_cast<int>(w->GetComponent<UiGroup>()->alpha()));
        }
        return out;
    }
    std::string Label(const char* path) { return world().FindByName(path)->GetComponent<UiText>()->text; }

    SettingsStore store;
    StatusBar* bar = nullptr;
};

TEST_F(MenuSceneTest, ButtonsSwitchWindowsAndPlayChangesNothing) {
    EXPECT_EQ(Windows(), "Menu open 1, Settings closed 0, Shop closed 0");
    ASSERT_TRUE(Press("ShopButton"));
    EXPECT_EQ(Windows(), "Menu closed 0, Settings closed 0, Shop open 1");
    ASSERT_TRUE(Press("SettingsButton"));
    EXPECT_EQ(Windows(), "Menu closed 0, Settings open 1, Shop closed 0");
    ASSERT_TRUE(Press("BackButton"));
    EXPECT_EQ(Windows(), "Menu open 1, Settings closed 0, Shop closed 0");

    const int scene = world().scenes().activeIndex();
    // Entries from loading and earlier presses are dropped, so the empty log expected below speaks
    // for Play alone. The front entry in that message is read only if the check fails, when there
    // is one.
    log().Clear();
    ASSERT_TRUE(Press("PlayButton"));
    EXPECT_EQ(Windows(), "Menu open 1, Settings closed 0, Shop closed 0");
    EXPECT_EQ(world().scenes().activeIndex(), scene);
    EXPECT_TRUE(log().Entries().empty()) << log().Entries().front().text;
}

TEST_F(MenuSceneTest, BothGemLabelsShowTheStoredGemsAndFollowChangesWhileGoldStaysOff) {
    // With gold disabled the bar makes no wallet for it, and the wired gold label keeps its scene
    // text to the end of the test.
    EXPECT_EQ(bar->Money(), nullptr);
    ASSERT_NE(bar->Gems(), nullptr);
    EXPECT_EQ(Label("Windows/Menu/Gems"), "37.5");
    ASSERT_TRUE(Press("ShopButton"));
    StepSeconds(0.5);
    EXPECT_EQ(Label("Windows/Shop/ShopGems"), "37.5");

    // 37.5 + 2.5 gives 40, shown without decimals. No frame is stepped before the checks, so both
    // labels and the store must change within the call, the menu's label even while its window is
    // closed behind the shop.
    bar->Gems()->AddMoney(2.5);
    EXPECT_EQ(Label("Windows/Menu/Gems"), "40");
    EXPECT_EQ(Label("Windows/Shop/ShopGems"), "40");
    EXPECT_EQ(store.GetString("gems"), "40");
    EXPECT_EQ(Label("Windows/Menu/Gold"), "gold");
}

}  // namespace
}  // namespace barnhold::test
