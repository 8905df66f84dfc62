/*
 * Drives a JUHealth through blows, direct writes and revivals in steps of 1/64 s and checks its
 * numbers, notifications and visual effects. A blow changes Health, notifies and shows its effects
 * within the call, but death is decided later, by a check the blow schedules 0.016 s ahead or by
 * the check that repeats every 0.5 s. That is why the tests step twice between a killing blow and
 * a look at IsDead. The fixture holds the scene, one health and the counters its listeners write
 * to; popups and blood stay off until a test assigns their templates.
 */
#include "combat/health.h"

#include "platform/kit/damage_overlay.h"
#include "platform/kit/melee.h"
#include "platform/ui/graphics.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace barnhold {
namespace {

using bh::Vec3;

// The popup's label points at the UiText on the same entity. The lifeTime of 1 s is what the pool
// test relies on when it expects the popup back.
constexpr const char* kDamageText = R"({"template": "DamageText", "root": {"name": "DamageText",
    "components": [{"type": "DamagePopup", "Text": "#self/UiText", "lifeTime": 1}, {"type": "UiText"}]}})";
constexpr const char* kBlood = R"({"template": "Blood", "root": {"name": "Blood"}})";

// A started health (its first frame has run, so its repeating check runs at t = 1/64
// and every 0.5 s after) with counters on its notifications.
class HealthTest : public ::testing::Test {
protected:
    // Only loads the templates and hooks up the counters. The world has not stepped yet, so a test
    // can still set authored values before it calls Start.
    HealthTest() {
        EXPECT_TRUE(f.AddAssets("DamageText.json", kDamageText).ok);
        EXPECT_TRUE(f.AddAssets("Blood.json", kBlood).ok);
        health.OnDeath.AddListener([this] { ++deaths; });
        health.onDamage.Subscribe([this] { ++damages; });
        health.onBarnDamageTaken.Subscribe([this](float d, Vec3 p) {
            lastDamage = d;
            lastHit = p;
        });
    }
    void Start() { f.Step(); }
    void WithTexts() { health.DamageTextTemplate = bh::PoolRef(f.assets().GetTemplate("DamageText")); }
    // Needs WithTexts first, because the pool is dereferenced without a check.
    bh::ObjectPool& TextPool() { return *health.DamageTextTemplate.Get(f.world()); }
    // The popup most recently handed out.
    DamagePopup* LastPopup() {
        // Picks the popup whose entity has the highest sequence number, or null when the world
        // holds none.
        DamagePopup* last = nullptr;
        for (DamagePopup* p : f.world().FindAll<DamagePopup>())
            if (!last || p->entity().sequence() > last->entity().sequence()) last = p;
        return last;
    }

    // Must stay declared before health, which is created from it; members are initialised in
    // declaration order.
    bh::test::SceneFixture f;
    JUHealth& health = f.Create("Zombie").AddComponent<JUHealth>();
    int deaths = 0;
    int damages = 0;
    // No test expects -1 as a real damage, so finding it still here proves that no barn
    // notification arrived.
    float lastDamage = -1;
    Vec3 lastHit{-1};
};

TEST(HealthRounding, HalvesGoToTheEvenNeighbour) {
    struct Case {
        float in, out;
    };
    // Adding 0.5 and truncating would fail here: 2.5 would give 3. The last case guards large
    // values: near 1e7 floats are 1 apart, so 10000001 + 0.5 would itself round up to 10000002.
    const Case cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {-1.5f, -2}, {-2.5f, -2},
                          {0.49f, 0}, {0.51f, 1}, {2.6f, 3}, {-2.6f, -3}, {-0.4f, 0}, {7, 7}, {1e7f + 1, 1e7f + 1}};
    for (const Case& c : cases) EXPECT_EQ(JUHealth::RoundDamage(c.in), c.out) << c.in;
}

TEST_F(HealthTest, BlowsAreRoundedAndHealthStaysInBounds) {
    struct Case {
        float start, damage, after;
    };
    // The blow is rounded before it is subtracted: 2.5 becomes 2 and leaves 48, 3.5 becomes 4 and
    // leaves 46, and -1.5 becomes -2 and heals to 52.
    const Case cases[] = {
        {50, 2.5f, 48}, {50, 3.5f, 46}, {50, 0.5f, 50}, {50, 200, 0},
        {50, -1.5f, 52}, {90, -30, 100},  // negative damage heals, never past the maximum
        {0, 5, 0},                        // a dead object stays at 0
    };
    Start();
    // No step runs between the cases, so no check interferes and each start value is simply
    // written over the last result.
    for (const Case& c : cases) {
        health.Health = c.start;
        health.DoDamage(c.damage, Vec3(0));
        EXPECT_EQ(health.Health, c.after) << c.start << " - " << c.damage;
    }
    // One notification per blow, including the one that rounds to 0 and the one on an empty
    // health.
    EXPECT_EQ(damages, static_cast<int>(std::size(cases)));
}

TEST_F(HealthTest, DeathIsRaisedOnceAtTheCheckAfterTheKillingBlow) {
    Start();
    health.DoDamage(60, Vec3(0));
    health.DoDamage(60, Vec3(0));
    health.DoDamage(60, Vec3(0));
    EXPECT_EQ(health.Health, 0);
    EXPECT_FALSE(health.IsDead);  // not before the check 0.016 s later
    f.Step();                     // 1/64 s < 0.016 s
    EXPECT_FALSE(health.IsDead);
    // Two steps make 0.03125 s, past the 0.016 s delay.
    f.Step();
    EXPECT_TRUE(health.IsDead);
    EXPECT_EQ(deaths, 1);
    f.StepSeconds(1);
    health.DoDamage(10, Vec3(0));  // a dead object still takes blows and notifies
    f.Step(2);
    EXPECT_EQ(deaths, 1);
    // The three blows of 60 and the late one of 10; the two that landed on an empty health count
    // too.
    EXPECT_EQ(damages, 4);
}

TEST_F(HealthTest, ADirectWriteIsSeenByTheNextHalfSecondCheck) {
    Start();  // the repeating check ran now; the next one is 0.5 s later
    health.Health = 0;
    // 0.5 s is 32 steps, so after 31 the check is still one step away.
    f.Step(31);
    EXPECT_FALSE(health.IsDead);
    f.Step();
    EXPECT_TRUE(health.IsDead);
    EXPECT_EQ(deaths, 1);
}

TEST_F(HealthTest, EvenAHarmlessBlowSchedulesACheck) {
    Start();
    health.Health = 0;
    health.DoDamage(0.5f, Vec3(0));  // removes nothing
    // The repeating check is still about half a second off, so a death seen after two steps can
    // only come from the blow's own check.
    f.Step(2);
    EXPECT_TRUE(health.IsDead);
    EXPECT_EQ(damages, 1);
}

TEST_F(HealthTest, RevivalIsSilentAndAllowsASecondDeath) {
    Start();
    health.DoDamage(100, Vec3(0));
    f.Step(2);
    ASSERT_TRUE(health.IsDead);
    health.Health = 30;
    // These 32 steps span one full period, so exactly one repeating check sees the 30 and clears
    // IsDead.
    f.StepSeconds(0.5);
    EXPECT_FALSE(health.IsDead);
    EXPECT_EQ(health.Health, 30);
    EXPECT_EQ(deaths, 1);
    health.DoDamage(100, Vec3(0));
    f.Step(2);
    EXPECT_EQ(deaths, 2);
}

TEST_F(HealthTest, CheckClampsADirectWriteAboveTheMaximum) {
    Start();
    health.Health = 250;
    // Called directly, so the clamp shows without waiting for a scheduled check.
    health.CheckHealthState();
    EXPECT_EQ(health.Health, 100);
    health.Health = -5;
    health.LimitHealth();
    EXPECT_EQ(health.Health, 0);
    EXPECT_FALSE(health.IsDead);  // LimitHealth decides nothing
}

TEST_F(HealthTest, TheFirstFrameClampsTheAuthoredHealth) {
    health.Health = 500;
    Start();
    EXPECT_EQ(health.Health, 100);
}

TEST_F(HealthTest, ImmortalIgnoresBlowsButStillShowsHeals) {
    WithTexts();
    health.IsImmortal = true;
    Start();
    health.DoDamage(40, Vec3(1, 2, 3));
    // The headshot text is suppressed along with the blow, while HealText below does not ask about
    // immortality.
    health.HeadshotText();
    f.Step(2);
    EXPECT_EQ(health.Health, 100);
    EXPECT_EQ(damages, 0);
    EXPECT_EQ(lastDamage, -1);
    EXPECT_EQ(TextPool().ActiveCount(), 0);
    EXPECT_EQ(f.world().FindByName("Blood"), nullptr);
    health.HealText(5);
    EXPECT_EQ(TextPool().ActiveCount(), 1);
}

TEST_F(HealthTest, BarnNotificationCarriesTheRoundedDamageAndHitPosition) {
    Start();
    health.DoDamage(2.5f, Vec3(4, 0, -2));
    EXPECT_EQ(lastDamage, 2);
    EXPECT_EQ(lastHit, Vec3(4, 0, -2));
}

TEST_F(HealthTest, PopupsShowRoundedTextsInTheirColours) {
    // Both colours are fully zero unless set, so without distinct values the colour checks could
    // not tell red from green.
    health.red = bh::Color(1, 0, 0, 1);
    health.green = bh::Color(0, 1, 0, 1);
    WithTexts();
    health.transform().SetPosition(Vec3(10, 0, 5));
    Start();
    struct Case {
        std::function<void()> show;
        const char* text;
        bh::Color color;
    };
    // The same 2.5 reads "2" as damage and "3" as a heal, because the two roads round halves
    // differently. The -0.4 case rounds to zero and must not print as "-0".
    const Case cases[] = {
        {[&] { health.DoDamage(2.5f, Vec3(0)); }, "2", health.red},  // the damage taken, not the blow
        {[&] { health.DoDamage(3.5f, Vec3(0)); }, "4", health.red},
        {[&] { health.HealText(2.5f); }, "3", health.green},  // F0: halves away from zero
        {[&] { health.HeadshotText(); }, "HEADSHOT", health.red},
        {[&] { health.DoDamage(-0.4f, Vec3(0)); }, "0", health.red},
    };
    for (const Case& c : cases) {
        // Spoils the container's scale before each text, so the check for 1 below proves that
        // showing a text resets it.
        TextPool().Container().SetLocalScale(Vec3(3));
        c.show();
        DamagePopup* popup = LastPopup();
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(popup->Text);
        EXPECT_EQ(popup->Text->text, c.text);
        EXPECT_EQ(popup->Text->color, c.color) << c.text;
        EXPECT_EQ(TextPool().Container().localScale(), Vec3(1));
        // Over the health's own object, lifted 1.8, scattered by at most 1 on each axis.
        Vec3 offset = popup->transform().position() - Vec3(10, 1.8f, 5);
        for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(offset[i]), 1.0f + 1e-5f) << c.text;
        EXPECT_EQ(popup->transform().rotation(), bh::Quat(1, 0, 0, 0));
    }
}

TEST_F(HealthTest, PopupsDriftUpAndGoBackToTheirPool) {
    WithTexts();
    Start();
    health.DoDamage(1, Vec3(0));
    DamagePopup* popup = LastPopup();
    ASSERT_NE(popup, nullptr);
    float y0 = popup->transform().position().y;
    f.Step(16);
    // 16 steps are 0.25 s, and at 10 units per second the popup climbs 2.5.
    EXPECT_NEAR(popup->transform().position().y - y0, 10 * 16 / 64.0f, 1e-4f);
    EXPECT_EQ(TextPool().ActiveCount(), 1);
    // Brings the popup's age to 1.25 s, past its lifeTime of 1 s.
    f.StepSeconds(1);
    EXPECT_EQ(TextPool().ActiveCount(), 0);
}

TEST_F(HealthTest, WithoutPoolOrLabelOnlyTheTextIsLost) {
    Start();
    health.DoDamage(10, Vec3(0));  // no pool at all
    EXPECT_EQ(health.Health, 90);
    EXPECT_EQ(damages, 1);

    bh::ObjectPool& bare = f.Create("Bare").AddComponent<bh::ObjectPool>();
    // Makes popups with no UiText and no label assigned, so the health gets a popup it cannot
    // write on; the damage must still go through.
    bare.SetFactory([](bh::World& w, bh::Transform* parent) {
        bh::Entity& e = w.CreateEntity("NoLabel", parent);
        e.AddComponent<DamagePopup>();
        return &e;
    });
    health.DamageTextTemplate = bh::PoolRef(&bare);
    health.DoDamage(10, Vec3(0));
    EXPECT_EQ(health.Health, 80);
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Warning, "no text label"));
}

TEST_F(HealthTest, BloodOnlyForBlowsWithAHitPosition) {
    health.BloodHitParticle = f.assets().GetTemplate("Blood");
    Start();
    health.DoDamage(1, Vec3(0));
    // The squared length is 1e-12. A hit exactly at the world origin likewise reads as having no
    // position.
    health.DoDamage(1, Vec3(1e-6f, 0, 0));  // squared length below 1e-10 counts as none
    EXPECT_EQ(f.world().FindByName("Blood"), nullptr);
    health.DoDamage(1, Vec3(1, 2, 3));
    bh::Entity* blood = f.world().FindByName("Blood");
    ASSERT_NE(blood, nullptr);
    EXPECT_EQ(blood->transform().position(), Vec3(1, 2, 3));
    // Without a parent the blood stays where the blow landed instead of moving with the body.
    EXPECT_EQ(blood->parentEntity(), nullptr);
    // The two waits bracket the blood's life: still there after 2.9 s, gone by 3.1 s.
    f.StepSeconds(2.9);
    EXPECT_NE(f.world().FindByName("Blood"), nullptr);
    f.StepSeconds(0.2);
    EXPECT_EQ(f.world().FindByName("Blood"), nullptr);
}

TEST_F(HealthTest, DeathSwitchesOffTheActiveMeleeDealersForGood) {
    bh::Entity& fist = f.Create("Fist", &health.transform());
    fist.AddComponent<bh::MeleeHitbox>();
    bh::Entity& arm = f.Create("Arm", &health.transform());
    // Sits two levels down, so the search for dealers has to go deeper than direct children.
    bh::Entity& bite = f.Create("Bite", &arm.transform());
    bite.AddComponent<bh::MeleeHitbox>();
    // Created inactive, so it is not among the dealers switched off at the death.
    bh::Entity& spare = f.Create("Spare", &health.transform(), false);
    spare.AddComponent<bh::MeleeHitbox>();
    Start();
    // Off before anyone hears of the death, so no listener sees a dead body still hitting.
    bool offAtTheNotice = false;
    health.OnDeath.AddListener([&] { offAtTheNotice = !fist.activeSelf() && !bite.activeSelf(); });
    health.DoDamage(100, Vec3(0));
    f.Step(2);  // the blow's check, 0.016 s later
    ASSERT_TRUE(health.IsDead);
    EXPECT_TRUE(offAtTheNotice);
    EXPECT_FALSE(fist.activeSelf());
    EXPECT_FALSE(bite.activeSelf());
    EXPECT_TRUE(arm.activeSelf());  // only the dealers' own objects

    // Only the dealers active at the death: one switched on afterwards is left alone.
    spare.SetActive(true);
    f.StepSeconds(1);  // the repeating check runs twice on the dead body
    EXPECT_TRUE(spare.activeSelf());

    // For good: a revival, and the checks after it, switch nothing back on.
    health.Health = 100;
    // Clears IsDead at once, so the second that follows runs its repeating checks on a living
    // body.
    health.CheckHealthState();
    ASSERT_FALSE(health.IsDead);
    f.StepSeconds(1);
    EXPECT_FALSE(fist.activeSelf());
    EXPECT_FALSE(bite.activeSelf());
    EXPECT_TRUE(spare.activeSelf());
    EXPECT_EQ(deaths, 1);
}

TEST_F(HealthTest, BlowsFlashTheOverlayOnlyWhenAsked) {
    Start();
    health.DoDamage(1, Vec3(0));  // no overlay in the scene: nothing happens
    // Added after the health's first frame, so the flash below cannot depend on an overlay found
    // at the start.
    bh::DamageOverlay& overlay = f.Create("Overlay").AddComponent<bh::DamageOverlay>();
    health.DoDamage(1, Vec3(0));
    EXPECT_EQ(overlay.flashCount(), 0u);
    health.BloodScreenEffect = true;
    health.DoDamage(1, Vec3(0));
    EXPECT_EQ(overlay.flashCount(), 1u);
    EXPECT_EQ(overlay.color(), bh::Color::White());
    health.IsImmortal = true;
    health.DoDamage(1, Vec3(0));
    EXPECT_EQ(overlay.flashCount(), 1u);
}

TEST_F(HealthTest, BadBlowsAreRefusedWithAWarning) {
    Start();
    JUHealth::DoDamage(nullptr, 10, Vec3(0));
    health.DoDamage(std::numeric_limits<float>::quiet_NaN(), Vec3(0));
    EXPECT_EQ(health.Health, 100);
    EXPECT_EQ(damages, 0);
    JUHealth::DoDamage(&health, 10, Vec3(0));
    EXPECT_EQ(health.Health, 90);
    health.Health = std::numeric_limits<float>::quiet_NaN();
    // Two checks fall in this half second: the one from the blow of 10 and the repeating one. Only
    // one may warn, since the total of 3 already includes the null target and the blow that is no
    // number.
    f.StepSeconds(0.5);
    EXPECT_TRUE(health.IsDead);  // a health that is no number counts as empty
    EXPECT_EQ(f.log().Count(bh::LogLevel::Warning), 3);
}

TEST(HealthScene, FieldsAndDeathBindingLoadFromSceneData) {
    bh::test::SceneFixture f;
    // The scene leaves out red, which must then stay all zero, and never asks for the blood screen
    // effect, so the one flash counted below comes from the OnDeath binding alone.
    f.LoadSceneJson(R"({"entities": [
        {"name": "Overlay", "components": [{"type": "DamageOverlay"}]},
        {"name": "Player", "components": [{"type": "JUHealth", "Health": 30, "MaxHealth": 40,
            "IsImmortal": false, "green": [0, 1, 0, 1],
            "OnDeath": [{"target": "#/Overlay/DamageOverlay", "op": "Flash"}]}]}]})");
    auto* health = f.world().FindFirst<JUHealth>();
    auto* overlay = f.world().FindFirst<bh::DamageOverlay>();
    ASSERT_NE(health, nullptr);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(health->MaxHealth, 40);
    EXPECT_EQ(health->green, bh::Color(0, 1, 0, 1));
    EXPECT_EQ(health->red, bh::Color(0, 0, 0, 0));
    f.Step();
    // 35 exceeds the authored 30, so this blow kills; with no popup pool set it must also log no
    // warning.
    health->DoDamage(35, Vec3(0));
    f.Step(2);
    EXPECT_EQ(overlay->flashCount(), 1u);
    EXPECT_EQ(f.log().Count(bh::LogLevel::Warning), 0);
}

// The character kit sees the health only through its kit face.
TEST_F(HealthTest, TheKitHurtsRevivesAndReadsDeathThroughItsOwnFace) {
    Start();
    bh::KitHealth* kit = health.entity().GetComponent<bh::KitHealth>();
    // The health is itself the kit component, found by its base type, not a separate adapter.
    ASSERT_EQ(kit, &health);
    kit->KitHurt(120.4f, Vec3(0));
    EXPECT_EQ(damages, 1) << "the ordinary damage road";
    f.Step(2);
    EXPECT_TRUE(kit->KitIsDead());
    // Raised after the death to show that a revival fills up to the current maximum, not the one
    // in force when the body died.
    health.MaxHealth = 130;
    kit->KitRevive();
    EXPECT_FALSE(kit->KitIsDead()) << "checked at once, not at the next half-second check";
    EXPECT_EQ(health.Health, 130);
    EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace barnhold
