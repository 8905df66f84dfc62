/*
 * Runs grenade effects in a stepped scene and reads the result off the objects they touch. A dance
 * zone sets Enemy::isDancing, the gas cloud and the rocket's blast lower JUHealth::Health, and the
 * cloud also adds to the session's damage label; the rotator and stabiliser only turn the grenade,
 * so its transform is read. Tests build the objects, step simulated time and check at moments
 * worked out from the effects' durations. Most fixtures make everything in code with round
 * numbers, while the last one sets off the shipped templates.
 */
#include "player/grenade_effects.h"

#include "combat/health.h"
#include "platform/kit/actions.h"
#include "platform/kit/inventory.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/pool/pool.h"
#include "platform/ui/graphics.h"
#include "session/game.h"
#include "zombies/enemy.h"

#include "content/shipped_content.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace barnhold {
namespace {

using bh::Entity;
using bh::Vec3;

// Zombies made in code (a kinematic body, a sphere collider, a health and, unless asked
// otherwise, an Enemy) and a session with its damage label.
class GrenadeEffectsTest : public ::testing::Test {
protected:
    GrenadeEffectsTest() {
        Entity& label = f.Create("Text_Player_Damage");
        damageLabel = &label.AddComponent<bh::UiText>();
        // The cloud reads this text back as its running total, so it has to start as a number.
        damageLabel->text = "0";
        game.Text_Player_Damage = damageLabel;
    }

    Entity& Zombie(const std::string& name, const Vec3& at, const std::string& tag = "Enemy", bool enemy = true) {
        Entity& e = f.Create(name);
        e.SetTag(tag);
        e.transform().SetPosition(at);
        auto& body = e.AddComponent<bh::RigidBody>();
        // Neither gravity nor a blast moves a kinematic body, so distances stay as the test set
        // them.
        body.SetKinematic(true);
        body.SetUseGravity(false);
        e.AddComponent<bh::SphereCollider>().SetRadius(0.4f);
        e.AddComponent<JUHealth>();
        if (enemy) e.AddComponent<Enemy>();
        return e;
    }
    BoomboxExplosion& Zone(float seconds = 5) {
        Entity& e = f.Create("DanceZone");
        auto& trigger = e.AddComponent<bh::SphereCollider>();
        trigger.SetRadius(3);
        trigger.SetTrigger(true);
        auto& zone = e.AddComponent<BoomboxExplosion>();
        zone.effectDuration = seconds;
        return zone;
    }
    static float HealthOf(Entity& e) { return e.GetComponent<JUHealth>()->Health; }
    // Needs a zombie made with an Enemy, as the lookup is used unchecked. The scarecrow has none
    // and is judged by the zone's list instead.
    static bool Dancing(Entity& e) { return e.GetComponent<Enemy>()->isDancing; }

    // Has to stay the first member: those below and in derived fixtures are created through it,
    // and members are built in declaration order.
    bh::test::SceneFixture f;
    Game& game = f.CreateWith<Game>("Game");
    bh::UiText* damageLabel = nullptr;
};

TEST_F(GrenadeEffectsTest, ZombiesEnteringTheZoneDanceOnlyForWhatIsLeftOfIt) {
    Entity& early = Zombie("Early", Vec3(1, 0, 0));
    Entity& late = Zombie("Late", Vec3(20, 0, 0));
    Entity& farmer = Zombie("Farmer", Vec3(0, 0, 1), "Player");
    Zombie("Scarecrow", Vec3(0, 0, -1), "Enemy", false);
    bh::Handle<BoomboxExplosion> zone(&Zone());
    // The zone's clock begins with the next frame, so the start lies one frame ahead of now.
    const double start = f.Now() + f.frameTime();
    f.StepSeconds(0.1);
    EXPECT_TRUE(Dancing(early));
    EXPECT_FALSE(Dancing(farmer));  // not tagged "Enemy"
    EXPECT_EQ(zone->enemiesInZone.size(), 1u);  // the scarecrow is no zombie

    // Steps only what is left up to 3 s, as part of it has already run. The late zombie then gets
    // 5 - 3 = 2 s of dancing.
    f.StepSeconds(3 - (f.Now() - start));
    late.transform().SetPosition(Vec3(-1, 0, 0));
    f.StepSeconds(0.1);
    EXPECT_TRUE(Dancing(late));
    EXPECT_NEAR(zone->timeRemaining, 1.9, 0.05);

    // Out and back in while dancing: listed twice, the dance not restarted.
    early.transform().SetPosition(Vec3(10, 0, 0));
    f.StepSeconds(0.1);
    early.transform().SetPosition(Vec3(1, 0, 0));
    f.StepSeconds(0.1);
    // Early, late and early again: entering adds an entry even for a zombie already listed, and
    // leaving removes none.
    EXPECT_EQ(zone->enemiesInZone.size(), 3u);

    // The grenade takes the zone away early: each dance ends on its own time.
    f.world().Destroy(zone->entity());
    f.StepSeconds(4.9 - (f.Now() - start));
    EXPECT_FALSE(zone.IsAlive());
    EXPECT_TRUE(Dancing(early));
    EXPECT_TRUE(Dancing(late));
    // Goes from 4.9 s to 5.1 s, across the moment both dances end.
    f.StepSeconds(0.2);
    EXPECT_FALSE(Dancing(early));
    EXPECT_FALSE(Dancing(late));  // two seconds from its entry at 3 s
}

// The zone counts unscaled time and the dance scaled time. With the scale at 0 only the zone can
// end the dance, so a zombie that stops shows that the zone released it on running out. One that
// had entered is destroyed by then, and the release must get past it.
TEST_F(GrenadeEffectsTest, APausedGameStillEndsTheZoneOnRealTimeAndGoneZombiesAreSkipped) {
    Entity& stays = Zombie("Stays", Vec3(1, 0, 0));
    Entity& goes = Zombie("Goes", Vec3(-1, 0, 0));
    bh::Handle<BoomboxExplosion> zone(&Zone());
    const double start = f.world().time().unscaledTime + f.frameTime();
    f.StepSeconds(1);
    ASSERT_TRUE(Dancing(stays) && Dancing(goes));
    f.world().Destroy(goes);
    bh::Time::SetTimeScale(0);  // the dance's own timer stands still
    // Gives up after 10 s of frames, so a zone that never ends fails the check below instead of
    // hanging the run.
    for (int i = 0; i < 64 * 10 && zone.IsAlive(); ++i) f.Step();
    EXPECT_NEAR(f.world().time().unscaledTime - start, 5, 0.05);
    EXPECT_FALSE(Dancing(stays));
    // The scale is set by a static call, not on this fixture's world, so it is put back here.
    bh::Time::SetTimeScale(1);
}

// The first hit falls on the cloud's first frame, not a second later. Dropping the fraction for
// each zombie matters to the sum: 7 + 7 = 14, where 7.9 + 7.9 cut once would give 15.
TEST_F(GrenadeEffectsTest, TheGasCloudHurtsEveryZombieInsideEachSecondAndCountsTheWholeDamage) {
    Entity& a = Zombie("A", Vec3(1, 0, 0));
    Entity& b = Zombie("B", Vec3(0, 0, -1.5f));
    Entity& outside = Zombie("Outside", Vec3(6, 0, 0));
    Entity& player = Zombie("Player", Vec3(-1, 0, 0), "Player");
    Entity& cloud = f.Create("Gas");
    auto& gas = cloud.AddComponent<ShunkExplosionEffect>();
    gas.damageEachSecond = 7.9f;
    gas.damageArea = 3;
    f.Step();
    EXPECT_EQ(damageLabel->text, "14");  // 7 a zombie: the counter drops the fraction
    EXPECT_FLOAT_EQ(HealthOf(a), 92);    // the health rounds 7.9 to 8
    EXPECT_FLOAT_EQ(HealthOf(b), 92);
    f.StepSeconds(1);
    EXPECT_EQ(damageLabel->text, "28");
    EXPECT_FLOAT_EQ(HealthOf(a), 84);
    EXPECT_FLOAT_EQ(HealthOf(outside), 100);
    EXPECT_FLOAT_EQ(HealthOf(player), 100);

    // Ticks at 0, 1, 2, 3 and 4 s within a 5 s life; nothing after its destruction.
    f.world().Destroy(cloud, 5 - 1 - f.frameTime() - 0.01f);
    // The delay above leaves out the second and the frame already stepped, and 0.01 s more so that
    // the cloud goes just before a sixth tick at 5 s. Five ticks of 14 make 70, and b loses 5 x 8
    // = 40.
    f.StepSeconds(6);
    EXPECT_EQ(damageLabel->text, "70");
    EXPECT_FLOAT_EQ(HealthOf(b), 60);
}

// In 2.5 s the cloud ticks at 0, 1 and 2 s, so health falls by 3 x 10 to 70, with one warning for
// the three ticks.
TEST_F(GrenadeEffectsTest, ACloudWithoutItsLabelStillHurtsAndWarnsOnce) {
    game.Text_Player_Damage = bh::Handle<bh::UiText>();
    Entity& a = Zombie("A", Vec3(1, 0, 0));
    auto& gas = f.Create("Gas").AddComponent<ShunkExplosionEffect>();
    gas.damageEachSecond = 10;
    gas.damageArea = 3;
    f.StepSeconds(2.5);
    EXPECT_FLOAT_EQ(HealthOf(a), 70);
    EXPECT_EQ(f.log().Count(bh::LogLevel::Warning, "no damage label"), 1);
}

// A label counts only if all of its text, apart from spaces around it, is an integer that fits.
// Otherwise the sum starts from 0, so "12abc" and 2 give 2, not 14. NaN adds nothing, and the sum
// stops at the int32 limits: 2147483640 + 100 gives 2147483647.
TEST(GasCounterTest, TheLabelIsReadWithoutThrowingAndTheSumStaysInRange) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        const char* label;
        float damage;
        int32_t sum;
        bool whole;
    };
    const Case cases[] = {
        {"0", 7.9f, 7, true},
        {" 12 ", 3, 15, true},
        {"+3", 1.99f, 4, true},
        {"-20", 5, -15, true},
        {"", 5, 5, false},
        {"abc", 7.9f, 7, false},
        {"1.5", 2, 2, false},
        {"12abc", 2, 2, false},
        {"+-5", 1, 1, false},
        {"1 2", 1, 1, false},
        {"99999999999999999999999", 1, 1, false},
        {"2147483640", 100, kMax, true},
        {"-2147483648", -5, kMin, true},
        {"0", 1e20f, kMax, true},
        {"0", std::nanf(""), 0, true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that never writes it fails.
        bool whole = !c.whole;
        EXPECT_EQ(ShunkExplosionEffect::AddToCounter(c.label, c.damage, &whole), c.sum) << '"' << c.label << '"';
        EXPECT_EQ(whole, c.whole) << '"' << c.label << '"';
    }
}

TEST_F(GrenadeEffectsTest, ANonNumberLabelCountsFromZeroWithAWarning) {
    damageLabel->text = "lots";
    Zombie("A", Vec3(1, 0, 0));
    auto& gas = f.Create("Gas").AddComponent<ShunkExplosionEffect>();
    gas.damageEachSecond = 9;
    gas.damageArea = 3;
    f.Step();
    EXPECT_EQ(damageLabel->text, "9");
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Warning, "not a whole number"));
}

// A rocket over a target with a health: the blast is the kit's explosion on the rocket.
class RocketTest : public GrenadeEffectsTest {
protected:
    RocketFalling& Rocket(bool withObject, bool withBlast, bool withPool = true) {
        // Made inactive and switched on last, because RocketFalling takes its target height and
        // places the rocket as it starts; its fields and position have to be set by then.
        Entity& spot = f.Create("RocketSpot", nullptr, false);
        spot.transform().SetPosition(Vec3(2, 1, 3));
        if (withBlast) {
            auto& blast = spot.AddComponent<bh::Explosion>();
            // The rocket sets the blast off on landing. Exploding on the first frame would hurt
            // the target before the fall is over.
            blast.explodeOnFirstFrame = false;
            blast.radius = 3;
            blast.damage = 40;
            blast.force = 0;
        }
        if (withObject) {
            rocket = &f.Create("Rocket");
            rocket->transform().SetParent(&spot.transform(), false);
        }
        auto& falling = spot.AddComponent<RocketFalling>();
        falling.rocketExplosion = spot.GetComponent<bh::Explosion>();
        if (withPool) falling._explosionVFXPool = &effects;
        // From rest at an acceleration of 10, a fall of 20 takes sqrt(2 x 20 / 10) = 2 s, the time
        // the tests expect.
        falling.spawnHigth = 20;
        falling.fallSpeed = 0;
        falling.acceleration = 10;
        falling.rocketObject = rocket;
        spot.SetActive(true);
        return falling;
    }

    // Steps until the rocket has gone off; the time it took.
    double FallTime(RocketFalling& falling) {
        const double start = f.Now();
        // The limit of 5 s makes a rocket that never lands return a time far from 2 instead of
        // looping forever.
        for (int i = 0; i < 64 * 5 && !falling.exploaded; ++i) f.Step();
        return f.Now() - start;
    }

    Entity* rocket = nullptr;
    Entity& effectTemplate = f.Create("Blast", nullptr, false);
    // Has to come after effectTemplate, which its initialiser tags and hands to the pool. A copy
    // in use goes back after 1 s.
    bh::ObjectPool& effects = [this]() -> bh::ObjectPool& {
        auto& pool = f.Create("BlastPool").AddComponent<bh::ObjectPool>();
        effectTemplate.SetTag("BlastEffect");
        effectTemplate.AddComponent<bh::PooledLifetime>().seconds = 1;
        pool.SetPrototype(effectTemplate);
        return pool;
    }();
};

TEST_F(RocketTest, ItStartsNoseDownHighAboveTheSpotAndHitsAfterAboutTwoSeconds) {
    Entity& target = Zombie("Target", Vec3(2, 1, 4));
    RocketFalling& falling = Rocket(true, true);
    bh::Handle<Entity> spot(&falling.entity());
    EXPECT_FLOAT_EQ(falling.targetYPos, 1);
    EXPECT_EQ(rocket->transform().position(), Vec3(2, 21, 3));
    EXPECT_NEAR(bh::Dot(rocket->transform().up(), Vec3(0, -1, 0)), 1, 1e-5);
    EXPECT_TRUE(effects.initialized());

    EXPECT_NEAR(FallTime(falling), 2, 0.05);
    // Near the end the rocket falls at about 20 units a second, or 0.31 a frame, so it cannot be
    // expected to stop exactly at height 1.
    EXPECT_LT(rocket->transform().position().y - 1, 0.5f);
    EXPECT_FLOAT_EQ(HealthOf(target), 60);
    std::vector<Entity*> taken;
    for (Entity* e : f.world().FindAllWithTag("BlastEffect"))
        if (e->activeInHierarchy()) taken.push_back(e);
    ASSERT_EQ(taken.size(), 1u);
    // The effect shows at the spot itself, whatever height the rocket had when it went off.
    EXPECT_EQ(taken[0]->transform().position(), Vec3(2, 1, 3));

    // The spot outlives the hit by 0.05 to 0.15 s and then destroys itself; the handle can still
    // be asked afterwards.
    f.StepSeconds(0.05);
    EXPECT_TRUE(spot.IsAlive());
    f.StepSeconds(0.1);
    EXPECT_FALSE(spot.IsAlive());
    EXPECT_FLOAT_EQ(HealthOf(target), 60);  // once
}

// Each case leaves out one part. The fall is timed without the rocket object, so the blast still
// comes after 2 s when there is nothing to see falling.
TEST_F(RocketTest, MissingPartsWarnAndTheFallKeepsItsTime) {
    struct Case {
        bool object, blast, pool;
        const char* warning;  // null: none expected
        float health;
        int effects;
    };
    const Case cases[] = {
        {false, true, true, "no rocket object", 60, 1},
        {true, false, true, "no explosion", 100, 1},
        {true, true, false, nullptr, 60, 0},  // no impact effect; the blast still happens
    };
    for (const Case& c : cases) {
        const char* what = c.warning ? c.warning : "no pool";
        f.log().Clear();
        Entity& target = Zombie("Target", Vec3(2, 1, 4));
        // Rocket() sets this only when it makes an object, so a pointer left from an earlier case
        // would be handed to the new rocket.
        rocket = nullptr;
        RocketFalling& falling = Rocket(c.object, c.blast, c.pool);
        EXPECT_NEAR(FallTime(falling), 2, 0.05) << what;
        EXPECT_FLOAT_EQ(HealthOf(target), c.health) << what;
        // The template carries the tag too but is inactive and not counted, as the case expecting
        // 0 shows.
        EXPECT_EQ(int(f.world().FindAllWithTag("BlastEffect").size()), c.effects) << what;
        if (c.warning) EXPECT_TRUE(f.log().Contains(bh::LogLevel::Warning, c.warning));
        else EXPECT_FALSE(f.log().Contains(bh::LogLevel::Warning, "Rocket"));
        f.world().Destroy(target);
        f.StepSeconds(2);  // the effect goes back to its pool
    }
}

TEST_F(GrenadeEffectsTest, TheRotatorFacesTheWorldAxesOnItsFirstFrame) {
    Entity& grenade = f.Create("Grenade");
    grenade.transform().SetRotation(bh::Euler(30, 75, -10));
    grenade.AddComponent<GrenadeRotator>();
    f.Step();
    // Forward and up together fix the whole rotation; either alone would miss a spin around
    // itself.
    EXPECT_NEAR(bh::Dot(grenade.transform().forward(), Vec3(0, 0, 1)), 1, 1e-6);
    EXPECT_NEAR(bh::Dot(grenade.transform().up(), Vec3(0, 1, 0)), 1, 1e-6);
}

TEST_F(GrenadeEffectsTest, TheStabiliserHoldsOnlyAThrownGrenadeLevelFacingForward) {
    const Vec3 turns[] = {{20, 130, 40}, {-60, -170, 10}, {0, 90, 0}, {85, 5, -120}};
    for (const Vec3& turn : turns) {
        for (bool thrown : {true, false}) {
            Entity& grenade = f.Create("Grenade");
            grenade.transform().SetRotation(bh::Euler(turn));
            grenade.AddComponent<bh::HandThrown>().isThrown = thrown;
            auto& stabiliser = grenade.AddComponent<QuaternionStabilazer>();
            f.Step();
            // The stabiliser finds the HandThrown on its own object; nothing here assigns it.
            EXPECT_EQ(stabiliser.granade.Get(), grenade.GetComponent<bh::HandThrown>());
            const bh::Transform& t = grenade.transform();
            if (thrown) {
                // The heading may be up to 1 degree off, but the up check below allows less than
                // 0.1 degree of tilt.
                EXPECT_GT(bh::Dot(t.forward(), Vec3(0, 0, 1)), std::cos(glm::radians(1.0f))) << turn.x << "," << turn.y;
                EXPECT_NEAR(bh::Dot(t.up(), Vec3(0, 1, 0)), 1, 1e-6) << turn.x << "," << turn.y;
            } else {
                EXPECT_NEAR(bh::Dot(t.forward(), bh::Euler(turn) * Vec3(0, 0, 1)), 1, 1e-6);  // in the hand: left alone
            }
            f.world().Destroy(grenade);
        }
    }
}

}  // namespace
}  // namespace barnhold

namespace barnhold {
namespace {

// The shipped explosion templates, each set off beside a zombie made in code.
class ShippedGrenadeEffectsTest : public test::ShippedContentTest {
protected:
    void SetUp() override {
        test::ShippedContentTest::SetUp();
    }
    JUHealth& ZombieAt(const Vec3& at) {
        Entity& e = Create("Zombie");
        e.SetTag("Enemy");
        e.SetLayer(22);
        e.transform().SetPosition(at);
        auto& body = e.AddComponent<bh::RigidBody>();
        body.SetKinematic(true);
        body.SetUseGravity(false);
        e.AddComponent<bh::CapsuleCollider>();
        auto& health = e.AddComponent<JUHealth>();
        e.AddComponent<Enemy>();
        return health;
    }
};

TEST_F(ShippedGrenadeEffectsTest, EachExplosionTemplateActsOnANearbyZombie) {
    struct Case {
        const char* name;
        double seconds;
        bool dancing;
        float health;  // left after `seconds`
        bool gone;     // the explosion object destroyed itself by then
    };
    // Each time is long enough for its effect to show: by 2.5 s the gas has ticked at 0, 1 and 2
    // s, taking 3 x 15 = 45, and the rocket has landed and removed itself.
    const Case cases[] = {
        {"DanceZoneExplosion", 1, true, 100, false},
        {"GasCloudExplosion", 2.5, false, 100 - 3 * 15, false},
        {"RocketStrikeExplosion", 2.5, false, 0, true},
        {"GrenadeExplosion", 0.1, false, 100 - 80, false},
    };
    float x = 0;
    for (const Case& c : cases) {
        // Moving 40 along x for each case keeps its zombie well away from the earlier ones.
        const Vec3 spot(x += 40, 0.5f, 3);
        JUHealth& zombie = ZombieAt(spot + Vec3(1.5f, 0, 0));
        // As a grenade makes its explosion: placed as it is made.
        bh::TemplateRef made = assets().GetTemplate(c.name);
        ASSERT_TRUE(made) << c.name;
        // The position goes in at creation because a rocket takes its target height from where it
        // stands as it starts; moved later, it would still aim at the old height.
        bh::Entity* explosion = bh::Instantiate(world(), *made, spot, bh::Quat(1, 0, 0, 0));
        ASSERT_NE(explosion, nullptr) << c.name;
        bh::Handle<Entity> alive(explosion);
        StepSeconds(c.seconds);
        EXPECT_EQ(zombie.entity().GetComponent<Enemy>()->isDancing, c.dancing) << c.name;
        EXPECT_FLOAT_EQ(zombie.Health, c.health) << c.name;
        EXPECT_EQ(alive.IsAlive(), !c.gone) << c.name;
        if (alive) world().Destroy(*alive);
    }
    // The blast effect is separate from the rocket's object and outlives it. Only the 0.1 s
    // grenade case runs after the rocket's, and a longer one placed there could let the effect end
    // before this count.
    int blasts = 0;
    for (Entity* e : world().FindAllWithTag("Untagged")) blasts += e->name() == "RocketBlastEffect";
    EXPECT_EQ(blasts, 1);  // the rocket's, still showing
}

}  // namespace
}  // namespace barnhold
