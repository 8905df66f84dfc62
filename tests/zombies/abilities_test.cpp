// The zombie abilities on small scenes: the vomiter's cadence and range, its missile's arc,
// wait, burst, hit and reuse; the farter's gaps, poops and ground; the healer's reach.
#include "zombies/abilities.h"

#include "combat/health.h"
#include "economy/collectables.h"
#include "platform/core/random.h"
#include "platform/ui/graphics.h"
#include "platform/input/input.h"
#include "platform/kit/character.h"
#include "platform/storage/settings_store.h"
#include "player/player.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "support/scene_fixture.h"
#include "zombies/enemy_vomit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace barnhold {
namespace {

using namespace bh;

// One simulation step in seconds. Being a power of two it is exact in floating point, so sums of
// frames don't drift, and tolerances below are given in frames.
constexpr double kFrame = 1.0 / 64;

// The missile's burst pool points at "Splash", the one template here with a PooledLifetime, so
// counting PooledLifetime components counts bursts.
constexpr const char* kTemplates[] = {
    R"({"template": "Spit", "root": {"name": "Spit", "components": [
        {"type": "DamageMissile", "target": "Player", "_vomitExplosionPool": "@Template/Splash"},
        {"type": "RigidBody", "isKinematic": true, "useGravity": false},
        {"type": "SphereCollider", "isTrigger": true, "radius": 0.3}]}})",
    R"({"template": "Splash", "root": {"name": "Splash", "components": [{"type": "PooledLifetime", "seconds": 1}]}})",
    R"({"template": "Dropping", "root": {"name": "Dropping"}})",
    R"({"template": "HealText", "root": {"name": "HealText",
        "components": [{"type": "DamagePopup", "Text": "#self/UiText", "lifeTime": 1}, {"type": "UiText"}]}})",
};

// The player at the origin (with or without a body to hit), a vomiter 10 away along x
// whose mouth is half a metre up, a farter over the ground and a spawner for its poops.
std::string Scene(bool playerCollider) {
    // The components array is left open here so that the capsule can be appended before it is
    // closed. Without the capsule a missile has nothing to hit, which lets a test watch it fly,
    // wait and burst.
    std::string hero = R"({"name": "Hero", "tag": "Player", "layer": 9, "components": [
        {"type": "RigidBody", "useGravity": false, "isKinematic": true},
        {"type": "JUHealth", "MaxHealth": 100, "Health": 100},
        {"type": "KitCharacter", "moveSpeed": 4},
        {"type": "Player", "characterController": "#self", "rb": "#self"})";
    if (playerCollider) hero += R"(, {"type": "CapsuleCollider", "center": [0, 0.9, 0], "radius": 0.4, "height": 1.8})";
    hero += "]}";
    // groundLayer 2048 is 1 << 11, the mask of the ground's layer 11; change one and the other
    // must follow. The ground box is 1 high and centred at y -0.5, so its top lies at y 0, 3 below
    // the farter.
    return R"({"entities": [
      {"name": "Session", "components": [
        {"type": "Game", "LevelController": "#/Session/LevelController", "collectableSpawner": "#/Session/CollectablesSpawner",
         "Spawner": "#/Session/Spawner"},
        {"type": "LevelController"}, {"type": "CollectablesSpawner"}, {"type": "Spawner"}]},
      )" + hero + R"(,
      {"name": "Ground", "layer": 11, "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [200, 1, 200]}]},
      {"name": "Vomiter", "position": [10, 0, 0], "components": [
        {"type": "EnemyVomit", "vomitMissilePool": "@Template/Spit", "vomitSpawnPoint": "#self/Mouth"}],
       "children": [{"name": "Mouth", "position": [0, 0.5, 0]}]},
      {"name": "Farter", "position": [30, 3, 0], "components": [
        {"type": "JUHealth"}, {"type": "EnemyFartAndPoop", "health": "#self", "_poopPool": "@Template/Dropping",
         "groundLayer": 2048}]}]})";
}

class AbilitiesTest : public test::SceneFixture, public ::testing::Test {
protected:
    // The store and the input service are in place before any scene loads. Each template goes into
    // its own file, t1.json to t4.json. EXPECT is used because gtest's ASSERT macros return and so
    // cannot stand in a constructor.
    AbilitiesTest() {
        SettingsStore::SetCurrent(&store);
        world().Service<Input>();
        for (const char* t : kTemplates) EXPECT_TRUE(AddAssets("t" + std::to_string(++files) + ".json", t).ok);
    }
    // The store is a member, so it is destroyed before the SceneFixture base. Clearing the current
    // pointer here keeps it from dangling during that teardown.
    ~AbilitiesTest() override { SettingsStore::SetCurrent(nullptr); }

    // Must run before a test touches vomit, player or fart, which are null until then. One frame
    // runs before they are looked up. An ASSERT that fails in here leaves only this helper, not
    // the calling test.
    void Load(bool playerCollider = false) {
        ASSERT_NE(LoadSceneJson(Scene(playerCollider)), nullptr);
        Step();
        vomit = world().FindByName("Vomiter")->GetComponent<EnemyVomit>();
        player = world().FindByName("Hero")->GetComponent<Player>();
        fart = world().FindByName("Farter")->GetComponent<EnemyFartAndPoop>();
        // The farter is off by default so its timed farts don't disturb the other tests; those
        // that need its update switch it on again.
        fart->SetEnabled(false);
    }
    // Gives the first missile found, or null. A released missile is no longer found but its object
    // lives on in the pool, so a pointer kept from here can still be read after the release.
    DamageMissile* Missile() {
        for (DamageMissile* m : world().FindAll<DamageMissile>()) return m;
        return nullptr;
    }
    int ActiveMissiles() { return static_cast<int>(world().FindAll<DamageMissile>().size()); }
    void PlaceHero(const Vec3& at) { player->transform().SetPosition(at); }
    // Seconds at which the vomiter attacked during `seconds`, counted from now.
    std::vector<double> AttacksDuring(double seconds) {
        std::vector<double> at;
        const double start = Now();
        float last = vomit->attackTimer;
        while (Now() - start < seconds) {
            Step();
            // attackTimer grows from frame to frame and is set back by an attack, so a value lower
            // than the previous frame's marks one. Out of range it only grows and nothing is
            // recorded.
            if (vomit->attackTimer < last) at.push_back(Now());
            last = vomit->attackTimer;
        }
        return at;
    }

    SettingsStore store;
    int files = 0;
    EnemyVomit* vomit = nullptr;
    Player* player = nullptr;
    EnemyFartAndPoop* fart = nullptr;
};

TEST_F(AbilitiesTest, TheVomiterAttacksEveryCooldownInRangeAndAtOnceWhenThePlayerComesBack) {
    Load();
    PlaceHero(Vec3(1, 0, 0));  // 9 away
    const double start = Now();
    // Attacks are due about 3.5, 6.5 and 9.5 s in. The next would come at 12.5 s, so a 10 s window
    // holds exactly three.
    const std::vector<double> attacks = AttacksDuring(10);
    ASSERT_EQ(attacks.size(), 3u);
    // The player is known half a second after the first frame; then one attack per 3 s.
    EXPECT_NEAR(attacks[0] - start, 3.5, 2 * kFrame);
    EXPECT_NEAR(attacks[1] - attacks[0], 3, kFrame);
    EXPECT_NEAR(attacks[2] - attacks[1], 3, kFrame);

    PlaceHero(Vec3(-0.5f, 0, 0));  // 10.5 away: it waits, the timer growing
    EXPECT_TRUE(AttacksDuring(6).empty());
    PlaceHero(Vec3(0.1f, 0, 0));  // 9.9 away
    const double back = Now();
    // After 6 s out of range the timer is already past the 3 s cooldown, so the first frame back
    // in range attacks. The half-frame tolerance below accepts that frame and no later one.
    const std::vector<double> again = AttacksDuring(0.5);
    ASSERT_FALSE(again.empty());
    EXPECT_NEAR(again[0] - back, kFrame, kFrame / 2);
}

TEST_F(AbilitiesTest, AMissileArcsForDistanceOverSpeedAndBurstsWhenItsLifetimeEnds) {
    Load();
    // Setting the player by hand skips the half-second wait for the vomiter to find it, and
    // calling VomitAttack directly bypasses the cooldown and the range check, so the launch time
    // is known exactly.
    vomit->player = &player->transform();
    vomit->VomitAttack();
    DamageMissile* m = Missile();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->launchState);
    // The path runs from the mouth at (10, 0.5, 0) to half a metre above the hero, 10 long. It
    // takes one second, so this is half-way.
    StepSeconds(0.5);
    // Half the time, half the length: the top of the symmetric arc, 2 above the midpoint.
    EXPECT_NEAR(m->transform().position().x, 5, 0.1);
    EXPECT_NEAR(m->transform().position().y, 2.5, 0.1);
    // The extra frame lets the flight finish even if its last step falls just past the full
    // second.
    StepSeconds(0.5 + kFrame);
    EXPECT_NEAR(Distance(m->transform().position(), Vec3(0, 0.5f, 0)), 0, 1e-3);
    StepSeconds(0.9);  // waits at the aim point: the player stayed
    EXPECT_EQ(ActiveMissiles(), 1);
    EXPECT_EQ(world().FindAll<PooledLifetime>().size(), 0u);
    // The missile is still there about 1.92 s after launch and gone by 2.05 s: one second of
    // flight, then one second of waiting.
    StepSeconds(0.1 + 2 * kFrame);
    EXPECT_EQ(ActiveMissiles(), 0);
    EXPECT_FALSE(m->launchState);
    EXPECT_EQ(world().FindAll<PooledLifetime>().size(), 1u) << "one burst where it waited";
}

TEST_F(AbilitiesTest, AMissileBurstsAtTheEndOfItsPathWhenThePlayerGotAway) {
    Load();
    vomit->player = &player->transform();
    vomit->VomitAttack();
    StepSeconds(0.5);
    // Moved 3 aside in mid-flight, the hero is no longer at the aim point on arrival. The missile
    // is then gone within two frames of the path's end, without the one-second wait of the test
    // above.
    PlaceHero(Vec3(0, 0, 3));
    StepSeconds(0.5 + 2 * kFrame);
    EXPECT_EQ(ActiveMissiles(), 0);
}

TEST_F(AbilitiesTest, AHitDamagesSlowsAndPushesThePlayerAway) {
    // The capsule is needed here: without it the missile would reach its aim point and wait
    // instead of hitting.
    Load(true);
    vomit->hasSlowEffect = true;
    vomit->canPushTarget = true;
    vomit->player = &player->transform();
    // The slowed speed and the restored one are both checked against this base, which matches the
    // moveSpeed of 4 in the scene: 4 * 0.3 = 1.2 while slowed, 4 again afterwards.
    player->defaultSpeed = 4;
    vomit->VomitAttack();
    // Long enough for the one-second flight and the hit, yet short enough that the slow effect is
    // still on when the speed is read.
    StepSeconds(1.2);
    EXPECT_EQ(ActiveMissiles(), 0);
    EXPECT_FLOAT_EQ(player->health->Health, 95);
    EXPECT_NEAR(player->characterController->moveSpeed, 4 * 0.3f, 1e-4);
    EXPECT_FLOAT_EQ(player->knockbackDuration, 0.5f);
    EXPECT_GT(Magnitude(player->knockbackVelocity), 0);
    EXPECT_LE(Magnitude(player->knockbackVelocity), 10 + 1e-3);
    EXPECT_LT(player->knockbackVelocity.x, 0) << "away from the missile, which came from +x";
    StepSeconds(2);
    EXPECT_FLOAT_EQ(player->characterController->moveSpeed, 4);
}

TEST_F(AbilitiesTest, EachLaunchTakesTheSlowStateOfItsVomiter) {
    Load();
    vomit->player = &player->transform();
    vomit->hasSlowEffect = true;
    vomit->VomitAttack();
    DamageMissile* m = Missile();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->hasSlowEffect);
    // Handing the missile back makes the next launch reuse it. The flag therefore has to be
    // written at each launch, also when it is false, or the true from the first shot would stay.
    m->ReleaseMe();
    vomit->hasSlowEffect = false;
    vomit->VomitAttack();
    ASSERT_EQ(Missile(), m) << "the pool hands the same missile out again";
    EXPECT_FALSE(m->hasSlowEffect);
}

TEST_F(AbilitiesTest, AMissileReleasedEarlyAndReusedFollowsOnlyItsNewPath) {
    Load();
    vomit->player = &player->transform();
    vomit->VomitAttack();
    DamageMissile* m = Missile();
    ASSERT_NE(m, nullptr);
    // The first shot is dropped 0.3 s into its one-second path, so anything left running from it
    // would show up 0.7 s later.
    StepSeconds(0.3);
    m->ReleaseMe();
    PlaceHero(Vec3(5, 0, 0));  // the new shot is 5 long: half a second
    vomit->VomitAttack();
    ASSERT_EQ(Missile(), m);
    StepSeconds(0.5 + 2 * kFrame);
    EXPECT_NEAR(Distance(m->transform().position(), Vec3(5, 0.5f, 0)), 0, 1e-3);
    // This ends about 1.53 s after the first launch, past the old path's end at 1 s. The second
    // shot left at 0.3 s, landed at 0.8 s and waits until about 1.8 s, so it must still be active.
    StepSeconds(0.7);  // past the old path's end: nothing pulls it back or bursts it
    EXPECT_NEAR(Distance(m->transform().position(), Vec3(5, 0.5f, 0)), 0, 1e-3);
    EXPECT_EQ(ActiveMissiles(), 1);
}

TEST_F(AbilitiesTest, AStoppedClockFreezesMissilesFartsAndTheirTimers) {
    Load();
    fart->SetEnabled(true);
    vomit->player = &player->transform();
    vomit->VomitAttack();
    DamageMissile* m = Missile();
    ASSERT_NE(m, nullptr);
    StepSeconds(0.25);
    const Vec3 at = m->transform().position();
    const float fartTimer = fart->timer, vomitTimer = vomit->attackTimer;
    world().SetTimeScale(0);
    // StepSeconds goes on running frames at time scale 0. Twenty seconds exceed the flight, the
    // wait, the attack cooldown and the longest fart gap, so any timer on unscaled time would be
    // caught.
    StepSeconds(20);
    EXPECT_NEAR(Distance(m->transform().position(), at), 0, 1e-5);
    EXPECT_TRUE(m->launchState);
    EXPECT_FLOAT_EQ(fart->timer, fartTimer);
    EXPECT_FLOAT_EQ(vomit->attackTimer, vomitTimer);
    world().SetTimeScale(1);
    // With the 0.25 s flown before the stop this makes 1.05 s of game time: the flight is over and
    // the missile waits at its aim point.
    StepSeconds(0.8);
    EXPECT_NEAR(Distance(m->transform().position(), Vec3(0, 0.5f, 0)), 0, 1e-3);
}

TEST_F(AbilitiesTest, NoSpeedNoMissileAndAWarningNamingTheZombie) {
    Load();
    vomit->player = &player->transform();
    vomit->projectileSpeed = 0;
    vomit->VomitAttack();
    // The second attempt checks that the warning is given once, not at each attack.
    vomit->VomitAttack();
    EXPECT_EQ(ActiveMissiles(), 0);
    EXPECT_EQ(log().Count(LogLevel::Warning, "EnemyVomit \"Vomiter\": projectileSpeed"), 1);
}

TEST_F(AbilitiesTest, FartsComeEveryFourAndAHalfToNineSeconds) {
    // A fixed seed makes the drawn gaps the same on every run.
    Random::Seed(11);
    Load();
    fart->SetEnabled(true);
    std::vector<double> at;
    float last = fart->timer;
    const double start = Now();
    // Forty gaps of at most 9 s need about 360 s, so the 600 s limit only ends the loop when the
    // farts fail to come.
    while (at.size() < 40 && Now() - start < 600) {
        Step();
        if (fart->timer < last) at.push_back(Now());
        last = fart->timer;
    }
    ASSERT_EQ(at.size(), 40u);
    double shortest = 100, longest = 0;
    // Starts at 1 because a gap needs two farts; the time from enabling to the first one is not
    // measured.
    for (size_t i = 1; i < at.size(); ++i) {
        shortest = std::min(shortest, at[i] - at[i - 1]);
        longest = std::max(longest, at[i] - at[i - 1]);
    }
    EXPECT_GE(shortest, 4.5);
    EXPECT_LE(longest, 9 + 2 * kFrame);
    EXPECT_GT(longest - shortest, 2) << "gaps drawn anew each time";
}

TEST_F(AbilitiesTest, AboutOneFartInFiveDropsAPoopOnTheGroundBelowAndNoneWithoutGround) {
    Random::Seed(3);
    Load();
    ObjectPool* poops = fart->_poopPool.Get();
    ASSERT_NE(poops, nullptr);
    // Fart is called directly, so the timer plays no part and the disabled farter adds none of its
    // own. One in five of 1000 is 200, and the bounds lie about four standard deviations (12.6
    // each) either side.
    for (int i = 0; i < 1000; ++i) fart->Fart();
    const int dropped = poops->ActiveCount();
    EXPECT_GT(dropped, 150);
    EXPECT_LT(dropped, 250);
    // The poops take 0.2 s to reach the ground; the two frames on top let the last step finish.
    StepSeconds(0.2 + 2 * kFrame);
    // Each poop leaves the zombie and lands where the ray met the ground (its top at y 0).
    int landed = 0;
    // The container also holds pooled objects not in use, so only active children are counted.
    for (Entity* e : poops->Container().children())
        if (e->activeSelf()) {
            EXPECT_NEAR(Distance(e->transform().position(), Vec3(30, 0, 0)), 0, 1e-3);
            ++landed;
        }
    EXPECT_EQ(landed, dropped);

    // With the ground inactive the ray finds nothing and no poop is taken from the pool. With
    // ground, 200 farts would add about 40; the earlier poops stay active, so the count must not
    // move.
    world().FindByName("Ground")->SetActive(false);
    for (int i = 0; i < 200; ++i) fart->Fart();
    EXPECT_EQ(poops->ActiveCount(), dropped);
}

TEST_F(AbilitiesTest, TheFarterStopsAtDeathAndWarnsWithoutAHealth) {
    Load();
    fart->SetEnabled(true);
    Step();
    fart->health->DoDamage(1000, Vec3(0, 0, 0));
    StepSeconds(0.25);  // the health sees its death a moment after the blow
    EXPECT_FALSE(fart->enabled());

    // Has no JUHealth and none assigned, so its first frame must produce the warning with the
    // entity's name.
    Entity& lone = Create("Lone");
    lone.AddComponent<EnemyFartAndPoop>();
    Step();
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "EnemyFartAndPoop \"Lone\": no health"));
}

TEST_F(AbilitiesTest, TheHealerHealsTaggedLivingHealthsInItsRadiusItselfIncluded) {
    Load();
    struct Case {
        const char* name;
        const char* tag;
        Vec3 at;
        float health;
        bool dead;
        float expected;
    };
    // The healer stands at x 100, far from the loaded scene, heals 10 and reaches 5. "Near" could
    // gain only 5 before its maximum, and "Edge" at exactly 5 still counts.
    const Case cases[] = {
        {"Near", "Enemy", {100, 0, 3}, 95, false, 100},   // capped at its maximum
        {"Edge", "Enemy", {105, 0, 0}, 50, false, 60},    // at the radius
        {"Far", "Enemy", {105.1f, 0, 0}, 50, false, 50},  // just past it
        {"Barn", "Barn", {101, 0, 0}, 50, false, 50},     // not a zombie
        {"Body", "Enemy", {101, 0, 0}, 0, true, 0},       // dead
    };
    Entity& healerEntity = Create("Healer");
    healerEntity.SetTag("Enemy");
    healerEntity.transform().SetPosition(Vec3(100, 0, 0));
    JUHealth& own = healerEntity.AddComponent<JUHealth>();
    healerEntity.AddComponent<EnemyHealer>();
    own.Health = 30;
    std::vector<JUHealth*> healths;
    for (const Case& c : cases) {
        Entity& e = Create(c.name);
        e.SetTag(c.tag);
        e.transform().SetPosition(c.at);
        JUHealth& h = e.AddComponent<JUHealth>();
        h.Health = c.health;
        h.IsDead = c.dead;
        // Each case gets a popup template but the healer's own health does not. The healer's heal
        // therefore shows no popup, leaving two, for "Near" and "Edge"; the unhealed cases could
        // show one, so its absence means something.
        h.DamageTextTemplate = PoolRef(assets().GetTemplate("HealText"));
        healths.push_back(&h);
    }
    // At 64 frames a second the 2 s interval ends on frame 128, so 127 frames must heal nobody.
    Step(127);
    EXPECT_FLOAT_EQ(own.Health, 30) << "not before its interval";
    Step();
    EXPECT_FLOAT_EQ(own.Health, 40);
    for (size_t i = 0; i < healths.size(); ++i) EXPECT_FLOAT_EQ(healths[i]->Health, cases[i].expected) << cases[i].name;
    // One popup for each health healed, showing the full amount also where it was capped.
    const std::vector<DamagePopup*> popups = world().FindAll<DamagePopup>();
    ASSERT_EQ(popups.size(), 2u);
    for (DamagePopup* p : popups) {
        ASSERT_TRUE(p->Text);
        EXPECT_EQ(p->Text->text, "10");
    }
}

}  // namespace
}  // namespace barnhold
