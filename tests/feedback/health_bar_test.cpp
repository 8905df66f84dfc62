/*
 * Plays blows, heals, deaths and revivals on a health component and checks what the bar makes of
 * them frame by frame: fill, colours, number and visibility. The bar takes up its health and its
 * group on the first step, so tests rewire its fields before stepping. From then on it follows the
 * health value each frame, while showing and hiding hang on damage and death listeners that exist
 * only when there is a group to fade.
 */
#include "feedback/health_bar.h"

#include "combat/health.h"
#include "platform/math/format.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "support/scene_fixture.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bh;

namespace barnhold::test {
namespace {

// The flash colours of a bar left at its defaults, yellow for a loss and cyan for healing. The
// tests compare them exactly, so a change of default must be made here too.
const Color kYellow{1, 0.92156863f, 0.015686275f, 1};
const Color kCyan{0, 1, 1, 1};

// The player (tagged "Player", full health) and a HUD bar with its image, number and
// group, at 60 frames a second as the bar's timings are given.
class HealthBarTest : public ::testing::Test {
protected:
    explicit HealthBarTest() {
        Entity& player = t.Create("Player");
        player.SetTag("Player");
        health = &player.AddComponent<JUHealth>();
        Entity& hud = t.Create("HealthBar");
        group = &hud.AddComponent<UiGroup>();
        image = &hud.AddComponent<UiImage>();
        text = &t.Create("HealthText", &hud.transform()).AddComponent<UiText>();
        bar = &hud.AddComponent<UIHealhBar>();
        bar->HealthBarImage = image;
        bar->HealthPointsText = text;
        bar->canvasGroup = group;
    }
    // Meant to be shown, and the group after its transition agrees.
    bool Shown() const { return bar->display && group->blocksInput && group->alpha() == 1; }
    // Not the opposite of Shown: during a fade both are false, so tests let the transition run out
    // before asking either.
    bool Hidden() const { return !bar->display && !group->blocksInput && group->alpha() == 0; }
    // A blow of the full maximum kills from any health, and 0.25 s (15 frames) leaves time for the
    // fade to finish.
    void Kill() {
        health->DoDamage(health->MaxHealth, Vec3(0));
        t.StepSeconds(0.25);
    }
    // Writing Health alone leaves IsDead set; the check is what brings the owner back to life at
    // once.
    void Revive() {
        health->Health = health->MaxHealth;
        health->CheckHealthState();
    }

    bh::test::TestWorld t{1.0f / 60.0f};
    JUHealth* health = nullptr;
    UiGroup* group = nullptr;
    UiImage* image = nullptr;
    UiText* text = nullptr;
    UIHealhBar* bar = nullptr;
};

// A blow of 60 takes the fill from 1 to 0.4 in six frames. The flash lasts through the frame that
// arrives, and the resting colour returns on the seventh.
TEST_F(HealthBarTest, ABlowGlidesTheFillInSixFramesInTheLossColourWhileTheNumberChangesAtOnce) {
    t.Step();
    EXPECT_EQ(image->color, Color(0, 1, 0, 1));
    EXPECT_EQ(text->GetText(), "100");

    health->DoDamage(60, Vec3(0));
    for (int frame = 1; frame <= 6; ++frame) {
        t.Step();
        SCOPED_TRACE(frame);
        EXPECT_EQ(text->GetText(), "40");
        EXPECT_EQ(image->color, kYellow);
        // The number takes the resting colour of the fill, not the flash.
        EXPECT_EQ(text->color, Lerp(Lerp(Color(1, 0, 0, 1), Color(0, 1, 0, 1), image->fillAmount()),
                                    Color::White(), 0.6f));
        if (frame < 6) {
            EXPECT_GT(image->fillAmount(), 0.4f);
        }
    }
    EXPECT_EQ(image->fillAmount(), 0.4f);  // exactly, not merely near
    t.Step();
    EXPECT_EQ(image->fillAmount(), 0.4f);
    // Red to green at 0.4 gives (0.6, 0.4, 0). The number's colour is that moved 0.6 of the way to
    // white: 0.6 + 0.4 * 0.6 = 0.84, 0.4 + 0.6 * 0.6 = 0.76, and 0.6.
    EXPECT_EQ(image->color, Color(0.6f, 0.4f, 0, 1));
    EXPECT_EQ(text->color, Color(0.84f, 0.76f, 0.6f, 1));
}

TEST_F(HealthBarTest, AHealFlashesCyanWhileTheFillRises) {
    health->Health = 40;
    t.StepSeconds(0.5);
    ASSERT_EQ(image->fillAmount(), 0.4f);
    // A negative blow heals, here from 40 to 60. The fill has 0.2 to climb and needs two frames,
    // at the pace that took six for 0.6, so the third frame is back at the resting colour.
    health->DoDamage(-20, Vec3(0));
    std::vector<Color> colours;
    for (int frame = 0; frame < 3; ++frame) {
        t.Step();
        colours.push_back(image->color);
    }
    EXPECT_EQ(colours, (std::vector<Color>{kCyan, kCyan, Color(0.4f, 0.6f, 0, 1)}));
    EXPECT_EQ(image->fillAmount(), 0.6f);
}

TEST_F(HealthBarTest, TheNumberIsInTheDevicesGeneralFormat) {
    struct Case {
        float health;
        NumberCulture culture;
        std::string text;
    } cases[] = {
        {100, NumberCulture::Invariant(), "100"},
        {37.5f, NumberCulture::Invariant(), "37.5"},
        {37.5f, NumberCulture{',', '.'}, "37,5"},
    };
    const NumberCulture before = CurrentCulture();
    for (const Case& c : cases) {
        SetCurrentCulture(c.culture);
        health->Health = c.health;
        t.Step();
        EXPECT_EQ(text->GetText(), c.text);
    }
    SetCurrentCulture(before);
}

// Such a bar starts hidden and needs a blow to a living owner to appear. Death hides it, and
// coming back to life does not count as being hurt.
TEST_F(HealthBarTest, ABarShownOnlyWhenHurtShowsOnABlowAndHidesAtDeathUntilABlowAfterARevival) {
    bar->displayOnlyWhenHurt = true;
    t.StepSeconds(0.25);
    EXPECT_TRUE(Hidden());

    health->DoDamage(10, Vec3(0));
    t.StepSeconds(0.25);
    EXPECT_TRUE(Shown());

    Kill();
    EXPECT_TRUE(health->IsDead);
    EXPECT_TRUE(Hidden());
    health->DoDamage(10, Vec3(0));  // a dead owner takes blows, the bar stays away
    t.StepSeconds(0.25);
    EXPECT_TRUE(Hidden());

    Revive();
    t.StepSeconds(1);
    EXPECT_TRUE(Hidden()) << "a revival alone does not show a bar that waits for blows";
    health->DoDamage(10, Vec3(0));
    t.StepSeconds(0.25);
    EXPECT_TRUE(Shown());
}

// One knock-out used to hide the player's bar for the rest of the level.
TEST_F(HealthBarTest, ABarHiddenByDeathShowsAgainOnceItsOwnerLives) {
    struct Case {
        const char* what;
        bool checkAtOnce;   // the reviver checks the health itself, as the respawn does
        // Without a direct check the revival is noticed by the health's own check, up to 0.5 s
        // later, and the bar needs one more frame to react.
        double showsWithin; // seconds
    } cases[] = {
        {"revived and checked", true, 1.0 / 60.0},
        {"health written, seen by the repeating check", false, 0.5 + 1.0 / 60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t.StepSeconds(0.25);
        ASSERT_TRUE(Shown());
        Kill();
        EXPECT_TRUE(Hidden());
        // Long enough for the repeating check to run on a dead owner, which must not bring the bar
        // back.
        t.StepSeconds(1);
        EXPECT_TRUE(Hidden()) << "the dead stay hidden";

        health->Health = health->MaxHealth;
        if (c.checkAtOnce) health->CheckHealthState();
        t.StepSeconds(c.showsWithin);
        EXPECT_FALSE(health->IsDead);
        EXPECT_TRUE(bar->display);
        t.StepSeconds(0.25);
        EXPECT_TRUE(Shown());
    }
}

// With nothing to fade, the bar adds no listeners at all, so death cannot hide it, yet the fill
// still runs down to 0. The group is removed before the first step, when listeners would be added.
TEST_F(HealthBarTest, WithoutAGroupTheBarNeverHides) {
    bar->canvasGroup.Reset();
    t.Step();
    Kill();
    EXPECT_TRUE(bar->display);
    EXPECT_EQ(health->onDamage.Count(), 0u);
    EXPECT_EQ(health->OnDeath.ListenerCount(), 0u);
    EXPECT_EQ(image->fillAmount(), 0.f);
}

TEST_F(HealthBarTest, WithoutAPlayerTheBarIsInertAndSaysSo) {
    t.world().Destroy(health->entity());
    t.Step();
    EXPECT_EQ(t.log().Count(LogLevel::Warning, "no JUHealth on an object tagged \"Player\""), 1);
    // A value set by hand that survives a step shows that the bar no longer writes to its image.
    image->SetFillAmount(0.3f);
    t.Step();
    EXPECT_EQ(image->fillAmount(), 0.3f);
    EXPECT_TRUE(Shown());
}

// The fill is a share of this health's own maximum, 150 / 200 = 0.75. The player exists as well
// and must get no listener.
TEST_F(HealthBarTest, ABarOfAnotherHealthFollowsItAndLeavesItWhenDestroyed) {
    JUHealth& other = t.Create("Barricade").AddComponent<JUHealth>();
    other.MaxHealth = 200;
    other.Health = 200;
    bar->IsPlayerHealthBar = false;
    bar->HealthComponent = &other;
    bar->displayOnlyWhenHurt = true;
    t.Step();
    other.DoDamage(50, Vec3(0));
    t.StepSeconds(0.5);
    EXPECT_EQ(image->fillAmount(), 0.75f);
    EXPECT_EQ(text->GetText(), "150");
    EXPECT_EQ(health->onDamage.Count(), 0u);

    t.world().Destroy(bar->entity());
    t.Step();
    // The health outlives the bar, so listeners left behind would call into a destroyed object on
    // the next blow; the killing blow below would run into them.
    EXPECT_EQ(other.onDamage.Count(), 0u);
    EXPECT_EQ(other.OnDeath.ListenerCount(), 0u);
    other.DoDamage(200, Vec3(0));
    t.StepSeconds(0.1);
    EXPECT_TRUE(other.IsDead);
}

// Half of the checks cover fields given in the data and the rest cover fields left out, which must
// keep their defaults. "#self" finds the component of the field's type on the same entity, so one
// word serves both the image and the group.
TEST(HealthBarScene, FieldsLoadFromSceneDataWithTheirDefaults) {
    bh::test::SceneFixture f;
    Entity* root = f.LoadSceneJson(R"({"entities": [
        {"name": "Bar", "components": [
            {"type": "UiImage"}, {"type": "UiGroup"},
            {"type": "UIHealhBar", "HealthBarImage": "#self", "canvasGroup": "#self", "Speed": 3,
             "IsPlayerHealthBar": false, "displayOnlyWhenHurt": true, "HPLossColor": [1, 0.5, 0, 1]}]}]})");
    ASSERT_NE(root, nullptr);
    const UIHealhBar* bar = root->GetComponent<UIHealhBar>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->HealthBarImage.Get(), root->GetComponent<UiImage>());
    EXPECT_EQ(bar->canvasGroup.Get(), root->GetComponent<UiGroup>());
    EXPECT_EQ(bar->Speed, 3);
    EXPECT_FALSE(bar->IsPlayerHealthBar);
    EXPECT_TRUE(bar->displayOnlyWhenHurt);
    EXPECT_EQ(bar->HPLossColor, Color(1, 0.5f, 0, 1));
    EXPECT_EQ(bar->EmptyHPColor, Color(1, 0, 0, 1));
    EXPECT_EQ(bar->FullHPColor, Color(0, 1, 0, 1));
    EXPECT_EQ(bar->HPHealingColor, kCyan);
    EXPECT_TRUE(bar->ChangeHPTextColorToo);
    EXPECT_TRUE(bar->display);
    EXPECT_EQ(bar->oldFillAmount, 0);
    EXPECT_EQ(f.log().Count(LogLevel::Warning), 0);
}

}  // namespace
}  // namespace barnhold::test
