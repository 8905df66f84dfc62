// The game's own scenes in assets/: they load cleanly and the menu leads into the saved level.
#include "platform/assets/instantiate.h"
#include "platform/core/scene.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "session/level_manager.h"
#include "session/menu.h"
#include "session/scene_flow.h"
#include "session/windows.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace barnhold::test {
namespace {

using namespace bh;

// Each test has its own empty settings store, so no saved level carries over from one test to the
// next.
class ShippedScenesTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    // The loading is done here and not in a constructor so that the ASSERT can end a test before
    // its body runs against missing assets.
    void SetUp() override {
        SettingsStore::SetCurrent(&store);
        LoadResult loaded = assets().LoadFolder(BARNHOLD_ASSETS_DIR);
        ASSERT_TRUE(loaded.ok) << (loaded.errors.empty() ? "" : loaded.errors.front());
        // The message is evaluated only when the expectation fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();
        InstallSceneSource(world(), assets());
    }
    // The store is a member of the derived class and is destroyed before the fixture's world, so
    // it must stop being the current one while it still exists.
    void TearDown() override { SettingsStore::SetCurrent(nullptr); }

    // A missing entity also reads as closed, so an EXPECT_FALSE here means something only if the
    // same name is seen open elsewhere in the test.
    bool WindowOpen(const std::string& name) {
        Entity* e = world().FindByName("UI/" + name);
        return e && e->GetComponent<GameWindow>()->state();
    }
    // EXPECT and not ASSERT, since an ASSERT cannot return from a function with a result. Callers
    // assert the returned value instead.
    bool Press(const std::string& path) {
        Entity* e = world().FindByName(path);
        EXPECT_NE(e, nullptr) << path;
        return e && e->GetComponent<UiButton>()->Press();
    }

    SettingsStore store;
};

TEST_F(ShippedScenesTest, TheBuildListNamesTheBootLoadingMenuAndLevelScenes) {
    // The order matters as much as the names, because scenes are loaded by index: the loading
    // scene is 1 and the menu 2.
    EXPECT_EQ(world().scenes().buildList(), (std::vector<std::string>{"Boot", "LoadingScene", "Menu", "Tutorial", "Level1", "Level2", "Level3"}));
    for (int i = 0; i < world().scenes().sceneCount(); ++i) {
        // Clearing per scene ties the counts below to scene `i` alone; the step afterwards adds
        // what its first frame logs.
        log().Clear();
        EXPECT_TRUE(world().scenes().LoadNow(i)) << i;
        Step();
        EXPECT_EQ(log().Count(LogLevel::Error), 0) << i;
        // Shipped content names only what it ships.
        EXPECT_EQ(log().Count(LogLevel::Warning, "unknown"), 0) << i;
    }
}

TEST_F(ShippedScenesTest, TheMenuSwitchesWindowsAndItsPlayButtonLoadsTheSavedLevel) {
    ASSERT_TRUE(world().scenes().Start(LevelManager::kMenuIndex));
    Step();
    ASSERT_NE(Menu::Instance(), nullptr);
    EXPECT_TRUE(WindowOpen("MenuWindow"));
    // A second passes between a window change and the next press, giving the change time to
    // finish.
    StepSeconds(1);
    ASSERT_TRUE(Press("UI/MenuWindow/Pivot/ShopButton"));
    EXPECT_TRUE(WindowOpen("ShopWindow"));
    EXPECT_FALSE(WindowOpen("MenuWindow"));
    StepSeconds(1);
    ASSERT_TRUE(Press("UI/ShopWindow/Pivot/BackButton"));
    StepSeconds(1);
    ASSERT_TRUE(Press("UI/MenuWindow/Pivot/SettingsButton"));
    EXPECT_TRUE(WindowOpen("SettingsWindow"));
    EXPECT_FALSE(WindowOpen("ShopWindow"));
    StepSeconds(1);
    ASSERT_TRUE(Press("UI/SettingsWindow/Pivot/BackButton"));
    StepSeconds(1);

    ASSERT_TRUE(Press("UI/MenuWindow/Pivot/PlayButton"));
    Step();
    EXPECT_EQ(world().scenes().activeIndex(), 1);
    // Play loads the saved level, by default the first level's build index: the tutorial.
    const int saved = LevelManager::kFirstLevelIndex;
    // At most 640 frames of 1/64 s, or 10 s of game time; the assertion after the loop tells
    // arrival from running out.
    for (int i = 0; i < 64 * 10 && world().scenes().activeIndex() != saved; ++i) Step();
    ASSERT_EQ(world().scenes().activeIndex(), saved);
    // The level's first frame fills in the day label and ends the load's routine, which clears
    // isLoading.
    Step();
    Entity* day = world().FindByName("HUD/DayLabel/Text");
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->GetComponent<UiText>()->GetText(), "Day: 1");
    ASSERT_NE(SceneLoader::Instance(), nullptr);
    EXPECT_EQ(SceneLoader::Instance()->entity().name(), "Fade");
    EXPECT_FALSE(LevelManager::Instance(world())->isLoading);
}

}  // namespace
}  // namespace barnhold::test
