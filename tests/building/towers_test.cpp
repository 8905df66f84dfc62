/*
 * Builds towers, zombies and a projectile pool in a simulated scene, advances it frame by frame
 * and reads the towers' state to check targeting, firing, reloading, damage, effects, sounds and
 * warnings. A test normally makes its zombies and a tower through the fixture, steps the scene,
 * then compares fields such as the held target, the bullets left or the cooldown. The tower entity
 * stays inactive until its fields are filled, because set-up reads them on activation. Towers made
 * in one test share the level's zombie list and one shot pool, so tests with several towers set
 * them apart or retire the earlier ones.
 */
#include "building/towers.h"

#include "building/building.h"
#include "combat/health.h"
#include "combat/tower_projectiles.h"
#include "economy/shop.h"
#include "economy/upgrades.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/pool/pool.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "zombies/enemy.h"

#include "support/scene_fixture.h"
#include "support/test_zombies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace barnhold {
namespace {

using bh::Entity;
using bh::Vec3;

// A level session (zombie list, upgrades) with towers and zombies made in code. Zombies
// stand far from each other's paths and have no colliders: the towers' choices, not the
// shots' hits, are under test (shots fly on until their lifetime ends).
class TowerTest : public ::testing::Test {
protected:
    // Runs after the members below are built, so the scene already holds the three components
    // linked here. The title is the key under which an upgrade is looked up; base damage 12
    // overrides the bullet's own 5.
    TowerTest() {
        game.LevelController = &level;
        game.UpgradeManager = &upgrades;
        item->title = "GATLING";
        item->baseDamage = 12;
    }

    // A tower at `at`: base, tilting gun and fire pivot; a projectile pool unless `withPool`
    // is false. The component is on (confirmed) unless `confirmed` is false.
    template <class T = Tower>
    T& MakeTower(const Vec3& at = Vec3(0.0f), float range = 10, bool withPool = true, bool confirmed = true,
                 const std::function<void(T&)>& configure = {}) {
        // Created inactive so that no tower code runs on half-filled fields; activation at the end
        // is what triggers set-up.
        Entity& e = f.Create("TestTower", nullptr, false);
        e.transform().SetPosition(at);
        PlacedObject& placed = e.AddComponent<PlacedObject>();
        placed.config = item;
        placed.range = range;
        Entity& base = f.Create("Base", &e.transform());
        Entity& gun = f.Create("Gun", &base.transform());
        gun.transform().SetLocalPosition(Vec3(0, 1.5f, 0));
        Entity& pivot = f.Create("Pivot", &gun.transform());
        pivot.transform().SetLocalPosition(Vec3(0, 0, 0.5f));
        T& t = e.AddComponent<T>();
        t.BaseRoot = &base;
        t.GunRoot = &gun;
        t.FirePivot = &pivot;
        t.placedObject = &placed;
        t.MaxFireCooldown = 0.25f;
        if (withPool) t._projectilePool = ShotPool();
        // Runs after the defaults and before activation, so a test can replace any of them, such
        // as the 0.25 s cooldown, or null a reference to see how set-up copes.
        if (configure) configure(t);
        t.SetEnabled(confirmed);
        e.SetActive(true);
        return t;
    }
    // Makes the pool on first use and returns the same one afterwards, so bullets of several
    // towers come from one place. The prototype's Damage of 5 differs from the item's 12, which
    // lets a test tell which of the two a shot carried.
    bh::ObjectPool* ShotPool() {
        if (shots) return shots;
        Entity& proto = f.Create("Shot", nullptr, false);
        bh::RigidBody& body = proto.AddComponent<bh::RigidBody>();
        body.SetUseGravity(false);
        proto.AddComponent<Bullet>().Damage = 5;
        shots = &f.Create("Shots").AddComponent<bh::ObjectPool>();
        shots->SetPrototype(proto);
        return shots;
    }
    // Adds the zombie to the level's list in call order, and that order decides ties between
    // equally near targets.
    Enemy& Zombie(const std::string& name, const Vec3& at) {
        test::TestZombie kind;
        kind.collider = false;
        Enemy& enemy = *test::MakeZombie(f, name, at, kind).GetComponent<Enemy>();
        level.AddEnemy(&enemy);
        return enemy;
    }
    // Takes simulated time: one frame plus 0.05 s, during which towers already in the scene keep
    // running. Damage dealt before that first frame would be undone by the revival.
    void Kill(Enemy& e) {
        f.Step();  // its first frame revives it
        e.health->DoDamage(1e6f, Vec3(0.0f));
        f.StepSeconds(0.05);
    }
    // Folds an Euler angle of 0 to 360 degrees into -180 to 180, so a gun tilted up by 30 reads
    // -30 instead of 330. Positive values point down.
    static float Pitch(const Tower& t) {
        float a = bh::ToEuler(t.GunRoot->transform().localRotation()).x;
        return a > 180 ? a - 360 : a;
    }

    // Must stay the first member: the references below are created inside this scene, and members
    // are built in declaration order and destroyed in reverse.
    bh::test::SceneFixture f;
    LevelController& level = f.CreateWith<LevelController>("Level");
    UpgradeManager& upgrades = f.CreateWith<UpgradeManager>("Upgrades");
    Game& game = f.CreateWith<Game>("Game");
    // MakeTower reads this when called, so a test that swaps in another item changes the towers
    // made afterwards.
    std::shared_ptr<ShopItemConfig> item = std::make_shared<ShopItemConfig>();
    bh::ObjectPool* shots = nullptr;
};

// The dead zombie at distance 1 would win on distance alone, and First and Second are both 4 away,
// so the result depends on skipping the dead and on list order. There is no pool, so no shot can
// disturb the choice.
TEST_F(TowerTest, TheNearestLivingZombieIsTakenTiesByListOrder) {
    Enemy& dead = Zombie("Dead", Vec3(1, 0, 0));
    Kill(dead);
    Enemy& far = Zombie("Far", Vec3(0, 0, 8));
    Enemy& first = Zombie("First", Vec3(4, 0, 0));
    Zombie("Second", Vec3(0, 0, -4));
    Tower& t = MakeTower(Vec3(0.0f), 10, false);
    EXPECT_EQ(t.FindClosestEnemy(), &first);
    // The direct search above needs no frame, but the held target is set by the tower's own
    // update.
    f.Step();
    EXPECT_EQ(t.CurrentTarget(), &first) << "of two at the same distance the earlier listed";
    EXPECT_NE(t.CurrentTarget(), &far);
}

TEST_F(TowerTest, AHeldTargetStaysUntilItIsBeyondRangeOrDead) {
    Enemy& held = Zombie("Held", Vec3(5, 0, 0));
    Tower& t = MakeTower(Vec3(0.0f), 6, false);
    f.Step();
    ASSERT_EQ(t.CurrentTarget(), &held);

    Enemy& nearer = Zombie("Nearer", Vec3(0, 0, 1));
    f.Step(10);
    EXPECT_EQ(t.CurrentTarget(), &held) << "a nearer zombie never takes the held one's place";

    held.transform().SetPosition(Vec3(6, 0, 0));
    f.Step(3);
    EXPECT_EQ(t.CurrentTarget(), &held) << "exactly at range stays";

    held.transform().SetPosition(Vec3(6.01f, 0, 0));
    // Dropping and searching again may take separate frames: after this one the old target must be
    // gone, and the nearer zombie is required only after the next.
    f.Step();
    EXPECT_NE(t.CurrentTarget(), &held) << "beyond range is dropped";
    f.Step();
    EXPECT_EQ(t.CurrentTarget(), &nearer);
    // The first zombie still stands at 6.01 with a range of 6, so no replacement is available.
    Kill(nearer);
    f.Step();
    EXPECT_EQ(t.CurrentTarget(), nullptr) << "a dead one is dropped; the held one is out of range";
}

// An idle tower charges up to 0.2 s short of its full cooldown and waits there. With 1.5 s that is
// 1.3, so a new target has to wait for just the last 0.2 s.
TEST_F(TowerTest, AnIdleTowerFiresWithinAFifthOfASecondOfFindingATarget) {
    Tower& t = MakeTower<Tower>(Vec3(0.0f), 10, true, true, [](Tower& t) { t.MaxFireCooldown = 1.5f; });
    f.StepSeconds(3);
    EXPECT_NEAR(t.currentFireCooldown, 1.3f, 1.0f / 64);
    Zombie("Z", Vec3(0, 0, 5));
    // The 2 s limit in the loop keeps a tower that never fires from hanging the test; the time
    // check then fails instead.
    const double appeared = f.Now();
    while (t.currentBullets == t.BulletsPerMagazine && f.Now() < appeared + 2) f.Step();
    EXPECT_LE(f.Now() - appeared, 0.2 + 1.0 / 64 + 1e-6) << "about 0.2 s: the charge is counted in whole frames";
}

TEST_F(TowerTest, DefaultsFireFiveShotsThenReloadTwoSecondsHoldingTheTargetThenFireAgain) {
    Enemy& z = Zombie("Z", Vec3(0, 0, 5));
    Tower& t = MakeTower();
    EXPECT_EQ(t.BulletsPerMagazine, 5);
    EXPECT_FLOAT_EQ(t.ReloadTime, 2);
    std::vector<double> shotTimes;
    double reloadStart = -1, reloadEnd = -1;
    int last = t.currentBullets;
    bool moved = false;
    while (f.Now() < 5 && shotTimes.size() < 6) {
        f.Step();
        // A fall in the count is a shot; the refill after a reload raises it and is not recorded.
        if (t.currentBullets < last) shotTimes.push_back(f.Now());
        last = t.currentBullets;
        if (t.isReloading && reloadStart < 0) reloadStart = f.Now();
        if (!t.isReloading && reloadStart >= 0 && reloadEnd < 0) reloadEnd = f.Now();
        if (t.isReloading && !moved) {
            // Out of range while reloading: the tower does not search, so it still holds it.
            z.transform().SetPosition(Vec3(0, 0, 20));
            // This extra frame is not sampled, which loses nothing: the reload has just begun and
            // lasts 2 s, so neither a shot nor its end can fall here.
            f.Step();
            EXPECT_EQ(t.CurrentTarget(), &z);
            z.transform().SetPosition(Vec3(0, 0, 5));
            moved = true;
        }
    }
    ASSERT_GE(shotTimes.size(), 6u);
    ASSERT_GE(reloadStart, 0);
    EXPECT_NEAR(reloadStart, shotTimes[4], 1e-9) << "the fifth shot starts the reload";
    EXPECT_NEAR(reloadEnd - reloadStart, 2, 1.0 / 64 + 1e-9);
    for (int i = 1; i < 5; ++i) EXPECT_NEAR(shotTimes[i] - shotTimes[i - 1], 0.25, 1.0 / 64 + 1e-6);
    EXPECT_GT(shotTimes[5], reloadEnd - 1e-9);
    EXPECT_LE(shotTimes[5] - reloadEnd, 0.25 + 1.0 / 64 + 1e-6) << "fires again at the next cooldown";
}

// The item's base is raised by the upgrade percentage: 12 with 25 gives 12 * 125 / 100 = 15. A
// base of 0 computes to 0, and the projectile then keeps the 5 set on its prototype.
TEST_F(TowerTest, ProjectilesCarryTheUpgradedBaseDamageOrKeepTheirOwnWithBaseZero) {
    struct Case {
        float base, percent, expected;
    };
    const Case cases[] = {{12, 25, 15}, {12, 0, 12}, {0, 25, 5}};
    float x = 0;
    for (const Case& c : cases) {
        item = std::make_shared<ShopItemConfig>();
        item->title = "T" + std::to_string(static_cast<int>(x));
        item->baseDamage = c.base;
        // Set before the tower is made, because its damage is checked right after activation with
        // no frame in between. The title differs per case, so one case's upgrade cannot reach
        // another.
        upgrades.weaponUpgrades.Set(item->title, c.percent);
        x += 100;
        Tower& t = MakeTower(Vec3(x, 0, 0));
        Zombie("Z", Vec3(x, 0, 5));
        EXPECT_FLOAT_EQ(t.actualTowerDamage, c.base * (c.percent + 100) / 100);
        Bullet* fired = nullptr;
        for (int i = 0; i < 64 && !fired; ++i) {
            f.Step();
            // The pool is shared and bullets of earlier cases may still be flying. Cases stand 100
            // apart, so a launched bullet within 5 of this tower is its own.
            if (t.currentBullets < t.BulletsPerMagazine)
                for (Bullet* b : f.world().FindAll<Bullet>())
                    if (b->launchState && bh::Distance(b->transform().position(), t.transform().position()) < 5) fired = b;
        }
        ASSERT_NE(fired, nullptr) << "base " << c.base;
        EXPECT_FLOAT_EQ(fired->Damage, c.expected) << "base " << c.base << " upgrade " << c.percent;
        level.RemoveEnemy(t.CurrentTarget());
        t.SetEnabled(false);
    }
}

// Targets 30 above or below at a distance of 2 need more than 80 degrees of tilt, so the limits
// show. In the third case the gun pivot is at 1.5 and the zombie at 0.5; a level gun means the aim
// point lies about 1 above the zombie's position.
TEST_F(TowerTest, TheGunTiltIsClampedBetweenMinusThirtyAndForty) {
    struct Case {
        Vec3 zombie;
        float expected;
    };
    const Case cases[] = {{Vec3(0, 30, 2), -30}, {Vec3(0, -30, 2), 40}, {Vec3(0, 0.5f, 8), 0}};
    for (const Case& c : cases) {
        Enemy& z = Zombie("Z", c.zombie);
        Tower& t = MakeTower(Vec3(0.0f), 100, false);
        f.Step(3);
        ASSERT_EQ(t.CurrentTarget(), &z);
        EXPECT_NEAR(Pitch(t), c.expected, 0.5f) << c.zombie.y;
        level.RemoveEnemy(&z);
        // The next case puts its tower on the same spot, so this one and its target are removed
        // first, and a frame is run for the destruction to take place.
        f.world().Destroy(t.entity());
        f.Step();
    }
}

TEST_F(TowerTest, TeslaLightningStaysOnThroughAReload) {
    Zombie("Z", Vec3(0, 0, 5));
    Entity& lightning = f.Create("Lightning", nullptr, false);
    TeslaTower& t = MakeTower<TeslaTower>(Vec3(0.0f), 10, true, true,
                                          [&](TeslaTower& t) { t.LightningVFX = &lightning; });
    f.Step();
    EXPECT_TRUE(lightning.activeSelf());
    while (!t.isReloading && f.Now() < 5) f.Step();
    ASSERT_TRUE(t.isReloading);
    // 64 frames are about 1 s, half of the default 2 s reload, so each check falls within the
    // reload.
    for (int i = 0; i < 64; ++i) {
        f.Step();
        ASSERT_TRUE(lightning.activeSelf()) << "off during the reload";
    }
}

TEST_F(TowerTest, FireGatlingAndBallistaFollowTheirTarget) {
    Enemy& z = Zombie("Z", Vec3(0, 0, 5));
    Entity& flame = f.Create("Flame", nullptr, false);
    FireTower& fire = MakeTower<FireTower>(Vec3(0.0f), 10, true, true, [&](FireTower& t) { t.FireVFX = &flame; });
    Entity& barrel = f.Create("Barrel");
    GatlingTower& gatling =
        MakeTower<GatlingTower>(Vec3(0, 0, 1), 10, true, true, [&](GatlingTower& t) { t.GunBarrel = &barrel.transform(); });
    Entity& arrow = f.Create("Arrow");
    BallistaTower& ballista =
        MakeTower<BallistaTower>(Vec3(0, 0, -1), 10, true, true, [&](BallistaTower& t) { t.ballistaArrow = &arrow; });
    f.StepSeconds(0.5);
    EXPECT_TRUE(fire.isFiring);
    EXPECT_TRUE(flame.activeSelf());
    // The barrel gains 180 per second: 90 after half a second, with a tolerance of about one
    // frame's gain, and the cap of 360 after two seconds.
    EXPECT_NEAR(gatling.currentRotationSpeed, 90, 3);
    f.StepSeconds(2);
    EXPECT_FLOAT_EQ(gatling.currentRotationSpeed, 360);
    EXPECT_LT(ballista.currentBullets, 5);
    EXPECT_TRUE(arrow.activeSelf()) << "shown again after the shot";

    // A reload may hold the dead target a while; after it the target is dropped.
    Kill(z);
    // Longer than a full 2 s reload, so the dead target is gone whatever point the reload had
    // reached at the kill.
    f.StepSeconds(2.1);
    EXPECT_FALSE(fire.isFiring);
    EXPECT_FALSE(flame.activeSelf());
    const float slowing = gatling.currentRotationSpeed;
    EXPECT_LT(slowing, 360);
    f.StepSeconds(0.5);
    // Slowing uses the same rate as speeding up, 90 in half a second, and stops at zero.
    EXPECT_NEAR(gatling.currentRotationSpeed, std::max(0.0f, slowing - 90), 0.5f);
}

// Covers both places a flash pool can live: on an entity outside the tower, where it must not be
// moved, and on a child of the tower, where its container goes below the tower.
TEST_F(TowerTest, AnOwnMuzzlePoolMovesUnderTheTowerASharedOneStaysWithOneWarning) {
    Zombie("Z", Vec3(0, 0, 5));
    Entity& flash = f.Create("Flash", nullptr, false);
    flash.AddComponent<bh::PooledLifetime>().seconds = 0.05f;
    Entity& shared = f.Create("SharedFlashes");
    bh::ObjectPool& sharedPool = shared.AddComponent<bh::ObjectPool>();
    sharedPool.SetPrototype(flash);
    Tower& a = MakeTower<Tower>(Vec3(0.0f), 10, true, true, [&](Tower& t) { t._fireMuzzlePool = &sharedPool; });
    EXPECT_FALSE(sharedPool.Container().IsChildOf(a.transform()));
    EXPECT_EQ(f.log().Count(bh::LogLevel::Warning, "Tower \"TestTower\": _fireMuzzlePool "), 1);

    // Cleared so that the count of zero further down speaks for the second tower alone.
    f.log().Clear();
    bh::ObjectPool* own = nullptr;
    // The pool has to be a child of the tower, which exists only inside MakeTower, so it is made
    // in the callback and handed out through the captured pointer. At 50 away, neither tower
    // reaches the other's zombie.
    Tower& b = MakeTower<Tower>(Vec3(50, 0, 0), 10, true, true, [&](Tower& t) {
        Entity& child = f.Create("Muzzles", &t.transform());
        own = &child.AddComponent<bh::ObjectPool>();
        own->SetPrototype(flash);
        t._fireMuzzlePool = own;
        t.FireMuzzlesPivot = {t.FirePivot, t.GunRoot};
    });
    Zombie("Z2", Vec3(50, 0, 5));
    EXPECT_TRUE(own->Container().IsChildOf(b.transform()));
    EXPECT_EQ(f.log().Count(bh::LogLevel::Warning, "_fireMuzzlePool"), 0);
    while (b.currentBullets == b.BulletsPerMagazine && f.Now() < 3) f.Step();
    // Read in the frame of the first shot, before the flashes' 0.05 s lifetime returns them to the
    // pool.
    EXPECT_EQ(own->ActiveCount(), 2) << "one flash per muzzle pivot";
}

TEST_F(TowerTest, AShotPlaysOneOfItsSoundsOnlyWhileTheSourceIsQuietAndAReloadStopsIt) {
    Zombie("Z", Vec3(0, 0, 5));
    auto clip = bh::AudioClip::Make("SND_Test_Shot", 10);
    Entity& reloading = f.Create("Reloading");
    Tower& t = MakeTower<Tower>(Vec3(0.0f), 10, true, true, [&](Tower& t) {
        t.ShootSounds = {clip};
        t.reloadingText = &reloading;
    });
    EXPECT_FALSE(reloading.activeSelf()) << "hidden at set-up";
    bh::AudioSource* source = t.m_audioSource.Get();
    ASSERT_NE(source, nullptr) << "made when missing";
    while (t.currentBullets > 3 && f.Now() < 3) f.Step();
    // The loop ended with 3 bullets left, so two shots were fired but one sound was started.
    EXPECT_EQ(source->oneShots().size(), 1u) << "a second shot while the first sound plays adds none";
    while (!t.isReloading && f.Now() < 5) f.Step();
    ASSERT_TRUE(t.isReloading);
    // The reload stops the first shot's sound; the last shot's, played after it, remains.
    EXPECT_EQ(source->oneShots().size(), 1u);
    // The first shot's sound would have been playing for about 1 s by now, four gaps of 0.25 s; a
    // lower position shows that this is the newer one.
    EXPECT_LT(source->oneShots().front().position, 1);
    EXPECT_TRUE(reloading.activeSelf());
    f.StepSeconds(2.1);
    EXPECT_FALSE(t.isReloading);
    EXPECT_FALSE(reloading.activeSelf());
}

// The entity is active while the component is disabled: set-up fills the magazine and precharges
// the cooldown to 0.25 - 0.2 = 0.05, but two seconds bring no target and no shot.
TEST_F(TowerTest, AnUnconfirmedTowerIsSetUpButDoesNothing) {
    Zombie("Z", Vec3(0, 0, 5));
    Tower& t = MakeTower(Vec3(0.0f), 10, true, false);
    EXPECT_TRUE(t._isActivated);
    EXPECT_EQ(t.currentBullets, 5);
    EXPECT_FLOAT_EQ(t.currentFireCooldown, 0.05f);
    f.StepSeconds(2);
    EXPECT_EQ(t.CurrentTarget(), nullptr);
    EXPECT_EQ(t.currentBullets, 5);
}

// Each case spoils one field before activation and puts a zombie half a unit away, so the tower
// has something to act on. Three seconds of frames show that the warning is not repeated.
TEST_F(TowerTest, BadContentWarnsOnceNamingTemplateAndField) {
    struct Case {
        const char* field;
        std::function<void(Tower&)> spoil;
        bool withPool;
    };
    const Case cases[] = {
        {"placedObject", [](Tower& t) { t.placedObject = nullptr; }, true},
        {"placedObject.config", [](Tower& t) { t.placedObject->config = nullptr; }, true},
        {"range", [](Tower& t) { t.placedObject->range = 0; }, true},
        {"range", [](Tower& t) { t.placedObject->range = std::nanf(""); }, true},
        {"BulletsPerMagazine", [](Tower& t) { t.BulletsPerMagazine = 0; }, true},
        {"_projectilePool", [](Tower&) {}, false},
    };
    float x = 0;
    for (const Case& c : cases) {
        f.log().Clear();
        x += 100;
        Zombie("Z", Vec3(x, 0, 0.5f));
        Tower& t = MakeTower<Tower>(Vec3(x, 0, 0), 10, c.withPool, true, c.spoil);
        f.StepSeconds(3);
        // The trailing space ends the field name, so the line for placedObject does not also match
        // placedObject.config.
        const std::string line = std::string("Tower \"TestTower\": ") + c.field + " ";
        EXPECT_EQ(f.log().Count(bh::LogLevel::Warning, line), 1) << c.field;
        EXPECT_TRUE(std::isfinite(t.actualTowerDamage) && std::isfinite(t.currentFireCooldown)) << c.field;
        if (c.field == std::string("BulletsPerMagazine")) {
            EXPECT_FALSE(t.isReloading);
        }
        // Comparisons with NaN are false, so a bare check for being beyond range would let a NaN
        // range keep the zombie; both bad ranges must leave the tower without a target.
        if (c.field == std::string("range")) {
            EXPECT_EQ(t.CurrentTarget(), nullptr) << "nothing is in reach";
        }
        t.SetEnabled(false);
    }
}

}  // namespace
}  // namespace barnhold
