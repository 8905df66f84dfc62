/*
 * Checks how panels, windows and a tab strip open, close and switch, by calling them inside a
 * small test world and stepping its clock. Each fixture builds fresh entities, and most tests look
 * twice: right after the call, for what must change at once, and again after enough stepped time
 * for the 0.2 s or shorter-than-0.25 s motion to end. Panels and the tab strip's focus follow the
 * world's time scale, while windows move even when it is 0.
 */
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "session/game.h"
#include "session/windows.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bh;

namespace barnhold::test {
namespace {

class PanelTest : public ::testing::Test {
protected:
    // Must stay above panel, whose initializer creates its entity through t; members are built in
    // the order they are declared.
    bh::test::TestWorld t;
    UiGroup& panel = t.Create("Panel").AddComponent<UiGroup>();

    Vec3 Scale() const { return panel.transform().localScale(); }
};

TEST_F(PanelTest, HideThenShowInOneFrameEndsShownWithOnlyTheSecondCallback) {
    std::vector<std::string> done;
    // No step runs between these two calls, so the hide is replaced before it has moved anything.
    Game::Interface(&panel, false, 0, 0.2f, [&] { done.push_back("hide"); });
    Game::Interface(&panel, true, 0, 0.2f, [&] { done.push_back("show"); });
    // Showing puts x and y at the small scale within the call and leaves z alone, hence 1 here;
    // the end of a hide shrinks z as well.
    EXPECT_EQ(Scale(), Vec3(0.75f, 0.75f, 1));
    t.StepSeconds(0.3);
    EXPECT_EQ(done, std::vector<std::string>{"show"});
    EXPECT_EQ(Scale(), Vec3(1));
    EXPECT_FLOAT_EQ(panel.alpha(), 1);
    EXPECT_TRUE(panel.blocksInput);
    EXPECT_TRUE(panel.interactable);
}

TEST_F(PanelTest, AHiddenPanelStopsBlockingAtOnceAndEndsSmallAndClearButActive) {
    Game::Interface(&panel, false, 0, 0.2f);
    EXPECT_FALSE(panel.blocksInput);
    EXPECT_FALSE(panel.interactable);
    // Input is cut inside the call, but the scale has not moved yet: it changes only as time is
    // stepped.
    EXPECT_EQ(Scale(), Vec3(1));
    t.Step();
    EXPECT_GT(panel.alpha(), 0);  // still fading
    t.StepSeconds(0.25);
    EXPECT_EQ(Scale(), Vec3(0.75f, 0.75f, 0.75f));
    EXPECT_FLOAT_EQ(panel.alpha(), 0);
    EXPECT_TRUE(panel.entity().activeSelf());
}

TEST_F(PanelTest, ADelayedStepWaitsAndALaterCallDropsIt) {
    int shown = 0;
    // A hide with no delay and no duration, plus one step, gives the hidden starting state that
    // the checks below compare with.
    Game::Interface(&panel, false, 0, 0);
    t.Step();
    Game::Interface(&panel, true, 0.5f, 0.2f, [&] { ++shown; });
    // Input opens with the call itself and does not wait for the 0.5 s delay.
    EXPECT_TRUE(panel.blocksInput);
    t.StepSeconds(0.4);
    EXPECT_FLOAT_EQ(panel.alpha(), 0);
    EXPECT_EQ(Scale().x, 0.75f);

    // Hiding again before the delay runs out: the pending show never happens.
    Game::Interface(&panel, false, 0, 0.2f);
    // By now 1.4 s have passed since the show was asked for, twice the 0.7 s of its delay and
    // duration, so a show still pending would have run.
    t.StepSeconds(1);
    EXPECT_EQ(shown, 0);
    EXPECT_FLOAT_EQ(panel.alpha(), 0);
    EXPECT_EQ(Scale().x, 0.75f);

    Game::Interface(&panel, true, 0.5f, 0.2f, [&] { ++shown; });
    // 0.8 s covers the 0.5 s delay and the 0.2 s fade.
    t.StepSeconds(0.8);
    EXPECT_EQ(shown, 1);
    EXPECT_FLOAT_EQ(panel.alpha(), 1);
}

TEST_F(PanelTest, PanelsStandStillWhileTimeIsStoppedButInputFollowsAtOnce) {
    t.world().SetTimeScale(0);
    Game::Interface(&panel, false, 0, 0.2f);
    EXPECT_FALSE(panel.blocksInput);
    // Five times the fade's length passes without effect; the fade then runs in full once the
    // scale is back at 1.
    t.StepSeconds(1);
    EXPECT_FLOAT_EQ(panel.alpha(), 1);
    t.world().SetTimeScale(1);
    t.StepSeconds(0.25);
    EXPECT_FLOAT_EQ(panel.alpha(), 0);
}

TEST_F(PanelTest, AMissingPanelIsAWarning) {
    Game::Interface(static_cast<UiGroup*>(nullptr), true, 0, 0.2f);
    Game::Interface(Handle<UiGroup>(), false, 0, 0.2f);
    // One warning for the null pointer and one for the empty handle.
    EXPECT_EQ(t.log().Count(LogLevel::Warning, "Game.Interface: no panel"), 2);
}

// ---- Windows ----

class WindowSetTest : public ::testing::Test {
protected:
    WindowSetTest() {
        for (const char* n : {"A", "B", "C"}) {
            Entity& e = t.Create(n);
            e.AddComponent<UiGroup>();
            Entity& pivot = t.Create(std::string(n) + "Pivot", &e.transform());
            GameWindow& w = e.AddComponent<GameWindow>();
            w.pivot = &pivot.transform();
            windows.push_back(&w);
        }
        // Has a group like the others but is never added to the set, so the set has no reason to
        // touch it.
        Entity& outside = t.Create("Outside");
        outside.AddComponent<UiGroup>();
        stray = &outside.AddComponent<GameWindow>();
        set = &t.Create("Set").AddComponent<WindowsManager>();
        for (GameWindow* w : windows) set->windows.emplace_back(w);
    }
    // Joins the names of the open windows in creation order: "B" means B alone is open, and an
    // empty string means all three are closed. The stray window is not counted.
    std::string Open() const {
        std::string s;
        for (GameWindow* w : windows)
            if (w->state()) s += w->name();
        return s;
    }
    float Alpha(int i) const { return windows[static_cast<size_t>(i)]->canvasGroup->alpha(); }

    bh::test::TestWorld t;
    std::vector<GameWindow*> windows;
    GameWindow* stray = nullptr;
    WindowsManager* set = nullptr;
};

// No step is run here, so the closed state must be in place as soon as the fixture is built.
TEST_F(WindowSetTest, WindowsStartClosedAtOnce) {
    for (GameWindow* w : windows) {
        EXPECT_FALSE(w->state());
        EXPECT_FLOAT_EQ(w->canvasGroup->alpha(), 0);
        EXPECT_FALSE(w->canvasGroup->blocksInput);
    }
}

TEST_F(WindowSetTest, ShowOpensOneWindowAndClosesTheOthersOnRealTime) {
    t.world().SetTimeScale(0);
    set->Show(windows[0]);
    // Lets A open fully, so that its alpha of 0 at the end proves a real close.
    t.StepSeconds(0.25);
    set->Show(windows[1]);
    EXPECT_EQ(Open(), "B");
    EXPECT_TRUE(windows[1]->canvasGroup->blocksInput);
    EXPECT_FALSE(windows[0]->canvasGroup->blocksInput);
    EXPECT_EQ(windows[1]->pivot->localScale(), Vec3(0.5f));
    t.StepSeconds(0.25);
    EXPECT_FLOAT_EQ(Alpha(1), 1);
    EXPECT_FLOAT_EQ(Alpha(0), 0);
    EXPECT_EQ(windows[1]->pivot->localScale(), Vec3(1));
}

TEST_F(WindowSetTest, ShowingTheOpenWindowPopsItAgainAndKeepsItOpaque) {
    set->Show(windows[2]);
    t.StepSeconds(0.25);
    set->Show(windows[2]);
    EXPECT_EQ(windows[2]->pivot->localScale(), Vec3(0.5f));
    t.Step();
    // A repeated show restarts the pivot's scale only; a fade begun again from 0 would show here,
    // one frame in.
    EXPECT_FLOAT_EQ(Alpha(2), 1);
    t.StepSeconds(0.25);
    EXPECT_EQ(windows[2]->pivot->localScale(), Vec3(1));
    EXPECT_FLOAT_EQ(Alpha(2), 1);
}

TEST_F(WindowSetTest, HideThenShowOpensOnlyThatWindowAndLeavesStrangersAlone) {
    stray->State(true, 0);
    set->Show(windows[0]);
    // Comes before any step, so A's opening is still pending; the later check of Alpha(0) shows
    // that it does not win over the close.
    set->Hide();
    EXPECT_EQ(Open(), "");
    set->Show(windows[1]);
    t.StepSeconds(0.25);
    EXPECT_EQ(Open(), "B");
    EXPECT_FLOAT_EQ(Alpha(0), 0);
    EXPECT_FLOAT_EQ(Alpha(1), 1);

    // A window outside the set: the set closes, the stranger stays as it was.
    set->Show(stray);
    EXPECT_EQ(Open(), "");
    EXPECT_TRUE(stray->state());
}

TEST_F(WindowSetTest, AWindowWithoutAGroupOnlyTracksItsState) {
    GameWindow& bare = t.Create("Bare").AddComponent<GameWindow>();
    // The warning comes from adding the component, before State is called.
    EXPECT_TRUE(t.log().Contains(LogLevel::Warning, "has no UiGroup"));
    bare.State(true, 0.2f);
    EXPECT_TRUE(bare.state());
}

// ---- Tab strip ----

class TabStripTest : public ::testing::Test {
protected:
    TabStripTest() {
        Entity& root = t.Create("Strip");
        focus = &t.Create("Focus", &root.transform()).AddComponent<UiImage>();
        // The tabs sit at y 0 and z 0, so y 5 and z 1 reveal whether the focus moves along x only.
        focus->transform().SetPosition(Vec3(0, 5, 1));
        const Color colours[] = {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1)};
        for (int k = 0; k < 3; ++k) {
            VariousContentInterface::ContentList tab;
            UiButton& b = t.Create("Tab" + std::to_string(k), &root.transform()).AddComponent<UiButton>();
            b.transform().SetPosition(Vec3(10.0f * static_cast<float>(k + 1), 0, 0));
            tab.button = &b;
            tab.color = colours[k];
            for (int n = 0; n < 2; ++n) {
                Entity& item = t.Create("Item" + std::to_string(k) + std::to_string(n), &root.transform());
                items[k].push_back(&item);
                tab.items.emplace_back(&item);
            }
            tab.items.emplace_back();  // an empty slot is skipped
            tabs.push_back(tab);
            buttons.push_back(&b);
        }
        strip = &root.AddComponent<VariousContentInterface>();
        // Focus and contents are filled in before the first step, which is when the strip chooses
        // its first tab.
        strip->focus = focus;
        strip->contents = tabs;
    }
    bool Active(int k) const {
        bool all = true;
        for (Entity* e : items[k]) all = all && e->activeSelf();
        return all;
    }
    // Not the opposite of Active: with one item on and one off, both return false.
    bool Inactive(int k) const {
        bool none = true;
        for (Entity* e : items[k]) none = none && !e->activeSelf();
        return none;
    }

    bh::test::TestWorld t;
    UiImage* focus = nullptr;
    std::vector<VariousContentInterface::ContentList> tabs;
    std::vector<UiButton*> buttons;
    std::vector<Entity*> items[3];
    VariousContentInterface* strip = nullptr;
};

TEST_F(TabStripTest, TheFirstFrameChoosesTabZeroAndButtonsChooseTheirTab) {
    t.Step();
    EXPECT_TRUE(Active(0));
    EXPECT_TRUE(Inactive(1));
    EXPECT_TRUE(Inactive(2));

    buttons[2]->Click();
    // Items switch within the click, while the focus takes time to arrive at tab 2, at x = 10 * (2
    // + 1) = 30.
    EXPECT_TRUE(Inactive(0));
    EXPECT_TRUE(Inactive(1));
    EXPECT_TRUE(Active(2));
    t.StepSeconds(0.25);
    EXPECT_EQ(focus->transform().position(), Vec3(30, 5, 1));
    EXPECT_EQ(focus->color, Color(0, 0, 1, 1));
}

TEST_F(TabStripTest, TheFocusStandsStillWhileTimeIsStopped) {
    t.Step();
    // Lets the focus settle on tab 0 at x 10 before time stops.
    t.StepSeconds(0.25);
    t.world().SetTimeScale(0);
    strip->ChooseContent(1);
    EXPECT_TRUE(Active(1));
    t.StepSeconds(0.5);
    EXPECT_EQ(focus->transform().position().x, 10);
    t.world().SetTimeScale(1);
    t.StepSeconds(0.25);
    EXPECT_EQ(focus->transform().position().x, 20);
}

TEST_F(TabStripTest, BadTabsAreWarningsNotCrashes) {
    t.Step();
    // Valid tabs are 0 to 2, so this is one past the end and the next is below the start; both
    // leave tab 0 chosen.
    strip->ChooseContent(3);
    strip->ChooseContent(-1);
    EXPECT_EQ(t.log().Count(LogLevel::Warning, "no tab"), 2);
    EXPECT_TRUE(Active(0));

    // Without its button a tab has no place for the focus to go, yet its items must still switch.
    strip->contents[1].button.Reset();
    strip->ChooseContent(1);
    EXPECT_TRUE(t.log().Contains(LogLevel::Warning, "has no button"));
    EXPECT_TRUE(Active(1));
}

}  // namespace
}  // namespace barnhold::test
