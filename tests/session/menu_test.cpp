#include "session/menu.h"
#include "session/windows.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace barnhold::test {
namespace {

using namespace bh;

class MenuTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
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
        std::string open;
        for (const char* name : {"Menu", "Settings", "Shop", "Guns"})
            if (world().FindByName(std::string("Windows/") + name)->GetComponent<GameWindow>()->state())
                open += std::string(open.empty() ? "" : " ") + name;
        return open;
    }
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
    StepSeconds(1);
    EXPECT_EQ(Open(), "Settings");
    menu->OpenMenu();
    EXPECT_EQ(Open(), "Menu");
}

TEST_F(MenuTest, TheLastMenuCreatedIsTheInstanceAndAMenuWithoutWindowsOnlyWarns) {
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

}  // namespace
}  // namespace barnhold::test
