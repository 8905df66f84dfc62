/*
 * Exercises the interface controls without drawing anything: tests set state through public
 * members and setters, then read it back or count the notifications. Button presses depend on the
 * groups above the button, which are resolved upwards from its entity. Toggles, images and scroll
 * views share a pattern in which the setter limits or compares the incoming value, and the two
 * that notify do so only on a real change. The text helpers at the end are tested on raw bytes,
 * valid and malformed.
 */
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "platform/ui/utf8.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace bh {
namespace {

using test::TestWorld;

// Window (group) > Panel (group) > Button.
class GroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Entity& window = tw.Create("Window");
        outer = &window.AddComponent<UiGroup>();
        Entity& panel = tw.Create("Panel", &window.transform());
        inner = &panel.AddComponent<UiGroup>();
        button = &tw.Create("Button", &panel.transform()).AddComponent<UiButton>();
        button->onClick.AddListener([this] { ++clicks; });
    }
    TestWorld tw;
    UiGroup* outer = nullptr;
    UiGroup* inner = nullptr;
    UiButton* button = nullptr;
    int clicks = 0;
};

TEST_F(GroupTest, GroupsAboveAButtonDecideWhetherItCanBePressed) {
    // Each row changes one part of an otherwise open hierarchy and says whether a press should
    // still get through. The setup lambdas capture nothing, so they convert to plain function
    // pointers.
    struct Case {
        const char* what;
        void (*setup)(UiGroup& outer, UiGroup& inner, UiButton& b);
        bool pressed;
    } cases[] = {
        {"all open", [](UiGroup&, UiGroup&, UiButton&) {}, true},
        {"outer not interactable", [](UiGroup& o, UiGroup&, UiButton&) { o.interactable = false; }, false},
        {"outer lets input through", [](UiGroup& o, UiGroup&, UiButton&) { o.blocksInput = false; }, false},
        {"inner not interactable", [](UiGroup&, UiGroup& i, UiButton&) { i.interactable = false; }, false},
        {"inner ignores the closed outer",
         [](UiGroup& o, UiGroup& i, UiButton&) {
             o.interactable = false;
             i.ignoreParentGroups = true;
         },
         true},
        {"a disabled group counts for nothing",
         [](UiGroup&, UiGroup& i, UiButton&) {
             i.interactable = false;
             i.SetEnabled(false);
         },
         true},
        {"invisible but still blocking", [](UiGroup& o, UiGroup&, UiButton&) { o.SetAlpha(0); }, true},
        {"button itself not interactable", [](UiGroup&, UiGroup&, UiButton& b) { b.interactable = false; }, false},
        {"window hidden", [](UiGroup& o, UiGroup&, UiButton&) { o.entity().SetActive(false); }, false},
        {"button disabled", [](UiGroup&, UiGroup&, UiButton& b) { b.SetEnabled(false); }, false},
    };
    // All rows share one window, panel and button, so everything a row may have changed is put
    // back first. Without this the hidden window or a disabled group would leak into later rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        outer->entity().SetActive(true);
        for (UiGroup* g : {outer, inner}) {
            g->SetAlpha(1);
            g->interactable = g->blocksInput = true;
            g->ignoreParentGroups = false;
            g->SetEnabled(true);
        }
        button->interactable = true;
        button->SetEnabled(true);
        c.setup(*outer, *inner, *button);
        clicks = 0;
        EXPECT_EQ(button->Press(), c.pressed);
        EXPECT_EQ(clicks, c.pressed ? 1 : 0);
    }
}

TEST_F(GroupTest, AlphasMultiplyUpToAGroupThatIgnoresItsParents) {
    outer->SetAlpha(0.5f);
    inner->SetAlpha(0.5f);
    // 0.5 * 0.5 = 0.25. Once the inner group ignores its parents, the walk stops there and only
    // its own 0.5 counts.
    EXPECT_FLOAT_EQ(UiGroup::Resolve(button->entity()).alpha, 0.25f);
    inner->ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(UiGroup::Resolve(button->entity()).alpha, 0.5f);
    // Alpha is held between 0 and 1, and NaN becomes 0 so that it can't spread through the
    // product.
    outer->SetAlpha(7);
    EXPECT_FLOAT_EQ(outer->alpha(), 1);
    outer->SetAlpha(NAN);
    EXPECT_FLOAT_EQ(outer->alpha(), 0);
}

TEST_F(GroupTest, ClickRaisesEvenWhenBlockedButPressDoesNot) {
    outer->interactable = false;
    // Click raises the event whatever the groups say, while Press asks them first.
    button->Click();
    EXPECT_EQ(clicks, 1);
    button->onClick.RemoveAllListeners();
    outer->interactable = true;
    // Press reports that the button accepted it, even when nobody is listening.
    EXPECT_TRUE(button->Press());
    EXPECT_EQ(clicks, 1) << "listeners removed";
}

TEST(Toggles, NotifyOnlyOnChange) {
    TestWorld tw;
    auto& t = tw.CreateWith<UiToggle>("Music");
    std::vector<bool> seen;
    t.onValueChanged.Subscribe([&](bool on) { seen.push_back(on); });
    EXPECT_TRUE(t.isOn());
    t.SetIsOn(true);
    t.SetIsOn(false);
    t.SetIsOn(false);
    // Changes the state silently, so the press that follows has something to turn off. The log
    // therefore holds two false entries in a row, one from the setter and one from the press.
    t.SetIsOnWithoutNotify(true);
    EXPECT_TRUE(t.isOn());
    EXPECT_TRUE(t.Press());
    EXPECT_FALSE(t.isOn());
    t.interactable = false;
    EXPECT_FALSE(t.Press());
    EXPECT_FALSE(t.isOn());
    EXPECT_EQ(seen, (std::vector<bool>{false, false}));
}

TEST(Images, FillAmountStaysInTheUnitRange) {
    TestWorld tw;
    auto& img = tw.CreateWith<UiImage>("Bar");
    struct {
        // NaN fails every ordinary comparison, so a plain clamp could let it through; here it must
        // come out as 0, while infinity becomes 1.
        float in, out;
    } cases[] = {{0.25f, 0.25f}, {-1, 0}, {1.5f, 1}, {NAN, 0}, {INFINITY, 1}, {0, 0}, {1, 1}};
    for (auto c : cases) {
        img.SetFillAmount(c.in);
        EXPECT_FLOAT_EQ(img.fillAmount(), c.out) << c.in;
    }

    test::SceneFixture f;
    // An assert rather than an expect, because the entity looked up next is dereferenced without a
    // check.
    ASSERT_NE(f.LoadSceneJson(R"({"entities": [
        {"name": "Hp", "components": [{"type": "UiImage", "fillAmount": 3, "imageType": 3}]}]})"),
              nullptr);
    auto* hp = f.world().FindByName("Hp")->GetComponent<UiImage>();
    EXPECT_FLOAT_EQ(hp->fillAmount(), 1) << "scene values are clamped too";
}

TEST(ScrollViews, PositionIsClampedAndNotifiedOnChange) {
    TestWorld tw;
    auto& s = tw.CreateWith<UiScrollView>("List");
    int changes = 0;
    s.onValueChanged.Subscribe([&](Vec2) { ++changes; });
    EXPECT_EQ(s.normalizedPosition(), Vec2(0, 1)) << "starts at the top";
    s.SetNormalizedPosition(Vec2(-3, 0.25f));
    EXPECT_EQ(s.normalizedPosition(), Vec2(0, 0.25f));
    // Horizontal is already 0 after the clamp from -3, so this raises nothing. Only the calls
    // before and after it count, making two changes.
    s.SetHorizontalPosition(0);
    s.SetVerticalPosition(2);
    EXPECT_FLOAT_EQ(s.verticalPosition(), 1);
    EXPECT_EQ(changes, 2);
}

TEST(Utf8, CodePointsAndPrefixesNeverSplitACharacter) {
    // The literal is split after \xA9 because a hex escape takes in as many hex digits as follow,
    // and the letter a is one. The text has nine bytes but five characters.
    const std::string text = "h\xC3\xA9" "a\xF0\x9F\x98\x80" "b";  // h é a 😀 b
    EXPECT_EQ(Utf8CodePoints(text), (std::vector<char32_t>{U'h', 0xE9, U'a', 0x1F600, U'b'}));
    EXPECT_EQ(Utf8Length(text), 5u);
    // Lengths are counted in characters: two of them take three bytes here.
    EXPECT_EQ(Utf8Prefix(text, 2), "h\xC3\xA9");
    EXPECT_EQ(Utf8Prefix(text, 4), "h\xC3\xA9" "a\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8Prefix(text, 99), text);
    EXPECT_EQ(Utf8Prefix(text, 0), "");

    // Each byte that can't be decoded becomes one U+FFFD of its own. The two bytes of the overlong
    // slash thus count as 2, and the cut-off sequence after the a as 1 + 2 = 3.
    struct {
        const char* what;
        std::string bytes;
        size_t length;
    } bad[] = {
        {"stray continuation", "\x80" "a", 2},
        {"truncated at the end", "a\xE2\x82", 3},
        {"overlong slash", "\xC0\xAF", 2},
        {"surrogate", "\xED\xA0\x80", 3},
        {"above the range", "\xF4\x90\x80\x80", 4},
    };
    for (auto& c : bad) {
        SCOPED_TRACE(c.what);
        auto cps = Utf8CodePoints(c.bytes);
        EXPECT_EQ(cps.size(), c.length);
        EXPECT_EQ(Utf8Length(c.bytes), c.length);
        EXPECT_NE(std::find(cps.begin(), cps.end(), char32_t(0xFFFD)), cps.end());
        // In these inputs every character stands for exactly one byte, so a prefix of n characters
        // must be n bytes long.
        for (size_t n = 0; n <= c.length; ++n) EXPECT_EQ(Utf8Prefix(c.bytes, n).size(), std::min(n, c.bytes.size()));
    }

    std::string round;
    for (char32_t cp : Utf8CodePoints(text)) Utf8Append(round, cp);
    EXPECT_EQ(round, text);
}

}  // namespace
}  // namespace bh
