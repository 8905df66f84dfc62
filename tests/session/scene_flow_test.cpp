#include "platform/core/scene.h"
#include "platform/storage/settings_store.h"
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "session/game.h"
#include "session/level_config.h"
#include "session/level_manager.h"
#include "session/scene_flow.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace barnhold::test {
namespace {

using namespace bh;

// Boot (0), the loading scene (1), the menu (2) and levels at 3 to 6. Each level has a
// fade overlay and a level button aimed at the next level.
class SceneFlowTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    SceneFlowTest() {
        SettingsStore::SetCurrent(&store);
        Add("Boot", R"([
          {"name": "Boot", "components": [{"type": "BootLoader", "loadingText": "#self/Text",
             "spinnerImage": "#self/Spinner"}],
           "children": [{"name": "Text", "components": [{"type": "UiText"}]},
                        {"name": "Spinner", "components": [{"type": "UiImage"}]}]}])");
        Add("LoadingScene", R"([
          {"name": "Loading", "components": [{"type": "Launcher", "imgProgressBar": "#self/Bar",
             "textProgress": "#self/Text"}],
           "children": [{"name": "Bar", "components": [{"type": "UiImage", "imageType": 3, "fillAmount": 0}]},
                        {"name": "Text", "components": [{"type": "UiText"}]}]}])");
        Add("Menu", R"([
          {"name": "Buttons", "components": [{"type": "UIManager", "playButton": "#self/Play"}],
           "children": [{"name": "Play", "components": [{"type": "UiButton"}]}]}])");
        for (int i = 3; i <= 6; ++i)
            Add("Level" + std::to_string(i), R"([
              {"name": "Overlay", "components": [{"type": "UiGroup"}, {"type": "SceneLoader", "canvasGroup": "#self"}]},
              {"name": "Next", "components": [{"type": "StartLevel", "Level": )" +
                                                   std::to_string(i + 1 > 6 ? 2 : i + 1) + R"(}]},
              {"name": "Buttons", "components": [{"type": "UIManager", "playButton": "#self/Play",
                 "menuButton": "#self/Menu"}],
               "children": [{"name": "Play", "components": [{"type": "UiButton"}]},
                            {"name": "Menu", "components": [{"type": "UiButton"}]}]}])");
        world().scenes().SetBuildList(names);
        world().scenes().SetSource([this](World& w, const std::string& name) { return LoadScene(w, assets(), name); });
        Launcher::OnProgressText.Subscribe([this](const std::string& t) { texts.push_back(t); }, this);
        world().scenes().onSceneLoaded.push_back([this](int index) { loaded.push_back(index); });
    }
    ~SceneFlowTest() override {
        Launcher::OnProgressText.UnsubscribeKey(this);
        SettingsStore::SetCurrent(nullptr);
    }

    void Add(const std::string& name, const std::string& entities) {
        ASSERT_TRUE(AddAssets(name + ".json", R"({"scene": ")" + name + R"(", "entities": )" + entities + "}").ok);
        names.push_back(name);
    }
    int Active() { return world().scenes().activeIndex(); }
    // Steps until the active scene is `index` (true) or `seconds` have passed.
    bool RunUntilActive(int index, double seconds = 10) {
        for (double end = Now() + seconds; Now() < end;) {
            Step();
            if (Active() == index) return true;
        }
        return false;
    }
    LevelManager& Manager() { return *LevelManager::Instance(world()); }
    template <class T>
    T* Find(const std::string& path) {
        Entity* e = world().FindByName(path);
        return e ? e->GetComponent<T>() : nullptr;
    }

    SettingsStore store;
    std::vector<std::string> names;
    std::vector<std::string> texts;
    std::vector<int> loaded;
};

TEST_F(SceneFlowTest, FirstRunBootsThroughTheLoadingScreenIntoTheFirstLevel) {
    ASSERT_TRUE(world().scenes().Start(0));
    ASSERT_TRUE(RunUntilActive(3));
    EXPECT_EQ(loaded, (std::vector<int>{0, 1, 3}));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Loading... 5%");
    EXPECT_EQ(texts.back(), "Loading... 100%");
    // The boot road never raises the loading flag, and nothing was saved by loading.
    EXPECT_FALSE(Manager().isLoading);
    EXPECT_FALSE(store.HasKey("SavedLevel"));
    EXPECT_EQ(world().FindAll<LevelManager>(true).size(), 1u);
}

TEST_F(SceneFlowTest, AWinAtFiveMakesTheNextBootAndThePlayButtonLoadSix) {
    ASSERT_TRUE(world().scenes().Start(5));
    Step();
    Manager().SaveCurrentLevel();
    EXPECT_EQ(store.GetInt("SavedLevel"), 6);
    EXPECT_FALSE(store.IsDirty());  // flushed at once

    world().scenes().LoadNow(0);
    ASSERT_TRUE(RunUntilActive(6));
    EXPECT_EQ(loaded.back(), 6);

    world().scenes().LoadNow(2);
    Step();
    loaded.clear();
    ASSERT_TRUE(Find<UiButton>("Buttons/Play")->Press());
    ASSERT_TRUE(RunUntilActive(6));
    EXPECT_EQ(loaded, (std::vector<int>{1, 6}));
    Step();  // the load's routine ends on the level's first frame
    EXPECT_FALSE(Manager().isLoading);
}

TEST_F(SceneFlowTest, ASavedLevelThatNamesNoLevelLoadsTheFirstLevelWithAWarning) {
    struct Case {
        int saved;  // INT_MIN: missing
        int expected;
        bool warns;
    };
    const Case cases[] = {
        {std::numeric_limits<int>::min(), 3, false},
        {4, 4, false},
        {6, 6, false},
        {2, 2, false},
        {7, 3, true},  // past the last level
        {99, 3, true},
        {0, 3, true},
        {1, 3, true},
        {-4, 3, true},
    };
    for (const Case& c : cases) {
        if (c.saved == std::numeric_limits<int>::min())
            store.DeleteKey("SavedLevel");
        else
            store.SetInt("SavedLevel", c.saved);
        log().Clear();
        world().scenes().LoadNow(1);
        ASSERT_TRUE(RunUntilActive(c.expected, 5)) << c.saved;
        EXPECT_EQ(log().Count(LogLevel::Warning, "names no level"), c.warns ? 1 : 0) << c.saved;
        EXPECT_EQ(Active(), c.expected);
    }
}

TEST_F(SceneFlowTest, TheLoadingTextShowsFivePercentThroughTheWaitThenFollowsTheLoad) {
    ASSERT_TRUE(world().scenes().Start(1));
    Step();
    auto* text = Find<UiText>("Loading/Text");
    auto* bar = Find<UiImage>("Loading/Bar");
    EXPECT_EQ(text->GetText(), "Loading... 5%");
    EXPECT_FLOAT_EQ(bar->fillAmount(), 0.05f);
    while (Now() < 0.99) {
        Step();
        ASSERT_EQ(text->GetText(), "Loading... 5%") << Now();
    }
    // The held-back load begins after 1 s; hold it part-way.
    for (int i = 0; i < 3 && !Manager().pendingLoad(); ++i) Step();
    ASSERT_NE(Manager().pendingLoad(), nullptr);
    Manager().pendingLoad()->HoldProgressAt(0.3f);
    Step(2);
    EXPECT_EQ(text->GetText(), "Loading... 37%");
    EXPECT_NEAR(bar->fillAmount(), 0.3667f, 1e-3);
    Manager().pendingLoad()->HoldProgressAt(0.6f);
    Step(2);  // the engine reports the new progress after the routines of a frame
    EXPECT_EQ(text->GetText(), "Loading... 68%");
    EXPECT_NEAR(bar->fillAmount(), 0.6833f, 1e-3);
    Manager().pendingLoad()->ReleaseHold();

    // At 0.9 the bar shows 100 % for a second, then the level replaces the loading scene.
    double full = -1;
    while (Active() == 1 && Now() < 10) {
        Step();
        if (full < 0 && text->GetText() == "Loading... 100%") full = Now();
    }
    ASSERT_GT(full, 0);
    EXPECT_EQ(Active(), 3);
    EXPECT_NEAR(Now() - full, 1.0, 3.0 / 64);
    Step();
    EXPECT_EQ(Manager().pendingLoad(), nullptr);
}

TEST_F(SceneFlowTest, UpdateProgressClampsAndRounds) {
    Launcher& launcher = CreateWith<Launcher>("Launcher");
    Entity& e = launcher.entity();
    launcher.imgProgressBar = &e.AddComponent<UiImage>();
    launcher.textProgress = &e.AddComponent<UiText>();
    struct Case {
        float progress;
        float fill;
        const char* text;
    };
    const Case cases[] = {
        {0, 0.05f, "Loading... 5%"},        {1.f / 3, 0.36667f, "Loading... 37%"},
        {2.f / 3, 0.68333f, "Loading... 68%"}, {1, 1, "Loading... 100%"},
        {-2, 0.05f, "Loading... 5%"},       {7, 1, "Loading... 100%"},
        {std::nanf(""), 0.05f, "Loading... 5%"},
    };
    for (const Case& c : cases) {
        launcher.UpdateProgress(c.progress);
        EXPECT_NEAR(launcher.imgProgressBar->fillAmount(), c.fill, 1e-4) << c.progress;
        EXPECT_EQ(launcher.textProgress->GetText(), c.text) << c.progress;
    }
    // Raised only for changes.
    texts.clear();
    launcher.UpdateProgress(0);
    launcher.UpdateProgress(0.001f);
    launcher.UpdateProgress(1);
    EXPECT_EQ(texts, (std::vector<std::string>{"Loading... 100%"}));
}

TEST_F(SceneFlowTest, TheBootDotsCycleEveryPointFourSecondsAndTheSpinnerTurns) {
    world().scenes().simulatedLoadSeconds = 1000;  // keep the boot scene up
    ASSERT_TRUE(world().scenes().Start(0));
    auto* text = Find<UiText>("Boot/Text");
    std::vector<std::pair<double, std::string>> changes;
    while (Now() < 2.05) {
        Step();
        if (changes.empty() || changes.back().second != text->GetText()) changes.push_back({Now(), text->GetText()});
    }
    const char* expected[] = {"Loading wait a sec.", "Loading wait a sec..", "Loading wait a sec...",
                              "Loading wait a sec", "Loading wait a sec.", "Loading wait a sec.."};
    ASSERT_EQ(changes.size(), std::size(expected));
    for (size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].second, expected[i]);
        // A wait ends on the first frame at or past 0.4 s, with no carry-over: 26 frames.
        EXPECT_NEAR(changes[i].first, (1.0 + 26.0 * i) / 64, 1e-9) << i;
    }
    // 200 degrees a second, clockwise on screen: about -z.
    Transform& spinner = Find<UiImage>("Boot/Spinner")->transform();
    const float expectedTurn = DeltaAngle(0, static_cast<float>(-200.0 * Now()));
    EXPECT_NEAR(SignedAngle(Vec3(1, 0, 0), spinner.localRotation() * Vec3(1, 0, 0), Vec3(0, 0, 1)), expectedTurn, 0.5);
    EXPECT_NEAR(Dot(spinner.forward(), Vec3(0, 0, 1)), 1, 1e-4);
}

// Frames of 1/64 s: a wait of t seconds that begins in a frame ends ceil(64 t) frames later.
TEST_F(SceneFlowTest, TheBootWaitsHalfASecondBeforeItLoadsTheLoadingScene) {
    world().scenes().simulatedLoadSeconds = 0;  // the loading scene swaps in the frame it is asked for
    ASSERT_TRUE(world().scenes().Start(0));
    // The boot's first frame starts the wait, so the load is due 32 frames later: frame 33.
    Step(32);
    EXPECT_EQ(Active(), 0);
    Step();
    EXPECT_EQ(Active(), 1);
    EXPECT_EQ(loaded, (std::vector<int>{0, 1}));
}

// The boot road's held-back load waits its 1 s alone (64 frames), so with the test below
// each wait of the button road is pinned on its own, not only their sum.
TEST_F(SceneFlowTest, TheBootRoadAsksForTheLevelOneSecondIntoTheLoadingScreen) {
    ASSERT_TRUE(world().scenes().Start(1));
    // The wait begins in the loading scene's first frame and ends 64 frames later.
    Step(64);
    EXPECT_EQ(Manager().pendingLoad(), nullptr);
    Step();
    ASSERT_NE(Manager().pendingLoad(), nullptr);
}

TEST_F(SceneFlowTest, TheTargetLoadWaitsThreeTenthsAndAFrameAfterTheLoadingScreenShows) {
    ASSERT_TRUE(world().scenes().Start(3));
    Step();
    Manager().LoadLevel(4);
    Step();
    EXPECT_EQ(Active(), 1);  // the loading scene at once
    // 0.3 s is 20 frames, then one frame; the target load then waits its own second (64
    // frames) before it asks for the level: 85 frames after the request.
    Step(83);
    EXPECT_EQ(Manager().pendingLoad(), nullptr);
    Step();
    ASSERT_NE(Manager().pendingLoad(), nullptr);
    EXPECT_EQ(Manager().pendingLoad()->sceneIndex(), 4);
}

TEST_F(SceneFlowTest, ANegativeDotCountStartsFromNoDots) {
    world().scenes().simulatedLoadSeconds = 1000;
    ASSERT_TRUE(world().scenes().Start(0));
    BootLoader* boot = Find<BootLoader>("Boot");
    ASSERT_NE(boot, nullptr);
    boot->dotCount = -7;
    Step();
    EXPECT_EQ(Find<UiText>("Boot/Text")->GetText(), "Loading wait a sec.");
    EXPECT_EQ(log().Count(LogLevel::Warning, "BootLoader on \"Boot\": dotCount -7 is negative"), 1);
    // A count past the cycle just cycles on.
    boot->dotCount = std::numeric_limits<int>::max();
    StepSeconds(0.41);
    EXPECT_EQ(Find<UiText>("Boot/Text")->GetText(), "Loading wait a sec");
}

TEST_F(SceneFlowTest, ALevelButtonAimedAtNoSceneFadesTheOverlayBackOut) {
    ASSERT_TRUE(world().scenes().Start(3));
    StepSeconds(0.6);  // the overlay's own fade-out is over
    bool otherTweenDone = false;
    float value = 0;
    world().Service<TweenService>()
        .FloatTo([&] { return value; }, [&](float v) { value = v; }, 1, 1.5f)
        .WhenDone([&] { otherTweenDone = true; });
    for (int bad : {7, -1}) {
        SCOPED_TRACE(bad);
        log().Clear();
        StartLevel* button = Find<StartLevel>("Next");
        button->Level = bad;
        button->LevelLoader();
        UiGroup* overlay = Find<UiGroup>("Overlay");
        StepSeconds(0.55);
        EXPECT_EQ(log().Count(LogLevel::Warning, "SceneLoader on \"Overlay\": build index " + std::to_string(bad) +
                                                     " (asked by \"Next\") is not in the build list"),
                  1);
        StepSeconds(0.55);
        EXPECT_FLOAT_EQ(overlay->alpha(), 0);
        EXPECT_FALSE(overlay->blocksInput);
        EXPECT_EQ(Active(), 3);
        EXPECT_EQ(log().Count(LogLevel::Error), 0);
    }
    // The level's own tweens were left running.
    StepSeconds(0.5);
    EXPECT_TRUE(otherTweenDone);
}

TEST_F(SceneFlowTest, ASecondLoadDuringALoadIsDroppedButTheMenuNeverIs) {
    ASSERT_TRUE(world().scenes().Start(3));
    Step();
    Manager().LoadLevel(4);
    Step();
    EXPECT_EQ(Active(), 1);
    EXPECT_TRUE(Manager().isLoading);
    log().Clear();
    Manager().LoadLevel(5);
    EXPECT_TRUE(log().Contains("dropped"));
    ASSERT_TRUE(RunUntilActive(4));
    Step();  // the load's routine ends on the level's first frame
    EXPECT_FALSE(Manager().isLoading);
    EXPECT_EQ(loaded, (std::vector<int>{3, 1, 4}));

    Manager().LoadLevel(6);
    Step();
    EXPECT_TRUE(Manager().isLoading);
    Manager().ToMenu();
    Step();
    EXPECT_EQ(Active(), 2);
}

TEST_F(SceneFlowTest, LoadsAskedForWhilePausedComplete) {
    // The level button of a paused level.
    ASSERT_TRUE(world().scenes().Start(3));
    Step();
    bool killedTweenDone = false;
    float value = 0;
    world().Service<TweenService>()
        .FloatTo([&] { return value; }, [&](float v) { value = v; }, 1, 100)
        .WhenDone([&] { killedTweenDone = true; });
    world().SetTimeScale(0);
    Find<StartLevel>("Next")->LevelLoader();
    EXPECT_FLOAT_EQ(world().timeScale(), 1);
    UiGroup* overlay = Find<UiGroup>("Overlay");
    EXPECT_TRUE(overlay->blocksInput);
    ASSERT_TRUE(RunUntilActive(4, 0.6));
    EXPECT_NEAR(Now(), 1.0 / 64 + 0.5, 2.0 / 64);
    EXPECT_FALSE(killedTweenDone);
    EXPECT_EQ(world().Service<TweenService>().ActiveCount(), 0);
    // The new scene's overlay starts opaque, lets input through and fades out.
    Step();
    overlay = Find<UiGroup>("Overlay");
    EXPECT_FALSE(overlay->blocksInput);
    EXPECT_GT(overlay->alpha(), 0.9f);
    StepSeconds(0.5);
    EXPECT_FLOAT_EQ(overlay->alpha(), 0);
    EXPECT_EQ(SceneLoader::Instance(), Find<SceneLoader>("Overlay"));

    // The play button of a paused level goes through the loading screen.
    store.SetInt("SavedLevel", 6);
    world().SetTimeScale(0);
    ASSERT_TRUE(Find<UiButton>("Buttons/Play")->Press());
    EXPECT_FLOAT_EQ(world().timeScale(), 1);
    ASSERT_TRUE(RunUntilActive(6));
    Step();
    EXPECT_FALSE(Manager().isLoading);

    // And its menu button goes straight to the menu.
    world().SetTimeScale(0);
    ASSERT_TRUE(Find<UiButton>("Buttons/Menu")->Press());
    Step();
    EXPECT_EQ(Active(), 2);
    EXPECT_EQ(SceneLoader::Instance(), nullptr);  // the menu has no overlay
}

TEST_F(SceneFlowTest, MissingPartsDoNotStopTheRoad) {
    // A level button without an overlay, and an overlay without its group, still load.
    Entity& button = Create("Button");
    button.AddComponent<StartLevel>().Level = 4;
    button.GetComponent<StartLevel>()->LevelLoader();
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "no SceneLoader"));
    Step();
    EXPECT_EQ(Active(), 4);

    SceneLoader* overlay = Find<SceneLoader>("Overlay");
    ASSERT_NE(overlay, nullptr);
    overlay->canvasGroup.Reset();
    overlay->Load(5);
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "no canvasGroup"));
    Step();
    EXPECT_EQ(Active(), 5);

    // A build list without the levels: the load gives up and the flag clears.
    world().scenes().SetBuildList({"Boot", "LoadingScene", "Menu"});
    Manager().LoadLevel(5);
    StepSeconds(2);
    EXPECT_EQ(Active(), 1);
    EXPECT_FALSE(Manager().isLoading);
    EXPECT_TRUE(log().Contains(LogLevel::Error, "not in the build list"));
}

TEST_F(SceneFlowTest, TheLevelLabelShowsTheDay) {
    Entity& label = Create("Label", nullptr, false);
    auto& text = label.AddComponent<UiText>();
    Entity& session = Create("Session");
    Game& game = session.AddComponent<Game>();
    game.Config = std::make_shared<ConfigSO>();
    game.Config->LevelID = 12;
    CreateWith<LevelNumberText>("HUD").LevelLabel = &text;
    CreateWith<LevelNumberText>("Unwired");
    Step();
    EXPECT_TRUE(label.activeSelf());
    EXPECT_EQ(text.GetText(), "Day: 12");

    game.Config.reset();
    text.SetText("");
    CreateWith<LevelNumberText>("Late").LevelLabel = &text;
    Step();
    EXPECT_EQ(text.GetText(), "");
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "no session configuration"));
}

}  // namespace
}  // namespace barnhold::test
