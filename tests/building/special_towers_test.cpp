/*
 * Runs the saw, rocket launcher, catapult and hammer in a stepped test world and checks when each
 * one strikes, how much it deals and what it logs when a part is missing. The fixture sets up the
 * session services; each test then builds a tower switched off, wires its parts, switches it on
 * and steps the world. Damage starts in the shared shop item, is raised by the upgrade stored
 * under its title, passes to a zone or projectile and is read back as lost health. The towers
 * share that one item, so the tests set its base damage and upgrade before they build a tower.
 */
#include "building/special_towers.h"

#include "audio/audio_manager.h"
#include "building/building.h"
#include "combat/damage_zone.h"
#include "combat/health.h"
#include "combat/rocket.h"
#include "combat/tower_projectiles.h"
#include "economy/shop.h"
#include "economy/upgrades.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio_service.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "zombies/enemy.h"

#include "support/scene_fixture.h"
#include "support/test_zombies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <functional>
#include <string>
#include <type_traits>

namespace barnhold {
namespace {

using bh::Entity;
using bh::LogLevel;
using bh::Vec3;

// A session with its registry, upgrades and the sound service, zombies made in code, and
// towers, saws and projectile pools as their templates build them.
class SpecialTowersTest : public ::testing::Test {
protected:
    // The title doubles as the key for upgrades: SetUpgrade(item->title, ...) reaches a tower only
    // because its config carries the same title.
    SpecialTowersTest() {
        game.UpgradeManager = &f.CreateWith<UpgradeManager>("Upgrades");
        game.LevelController = &f.CreateWith<LevelController>("Level");
        audio = &f.CreateWith<AudioManager>("Audio");
        item->title = "SAW";
        item->baseDamage = 20;
    }

    // Zombies listed with the level, too healthy to die.
    Entity& Zombie(const std::string& name, const Vec3& at, bool collider = true) {
        return test::MakeZombie(f, name, at, {.collider = collider, .maxHealth = kTough});
    }
    static constexpr float kTough = 1e6f;
    // Whole damages come off 1e6 exactly in a float, which is why tests can compare the loss with
    // plain equality. The entity must have a JUHealth that started at kTough.
    static float Lost(Entity& e) { return kTough - HealthOf(e); }

    // A pool whose copies carry projectile T on a dynamic body without gravity; bombs get
    // a ball and their blast sphere.
    template <class T>
    bh::ObjectPool& ProjectilePool(const std::string& name) {
        auto& pool = f.Create(name).AddComponent<bh::ObjectPool>();
        // The name is captured by value because the pool keeps this factory and may run it long
        // after the function has returned, when a reference to the parameter would dangle.
        pool.SetFactory([name](bh::World& w, bh::Transform* parent) {
            // Copies are built switched off, as are their blast spheres, so nothing flies or hits
            // until a tower takes one from the pool.
            Entity& e = w.CreateEntity(name, parent, false);
            auto& body = e.AddComponent<bh::RigidBody>();
            body.SetUseGravity(false);
            // Sweeps the body between steps, so a fast shot does not pass through a collider
            // without touching it.
            body.SetCollisionDetection(bh::CollisionDetection::ContinuousDynamic);
            T& shot = e.AddComponent<T>();
            shot.SelfRB = &body;
            // Decided at compile time: for another projectile type this block is dropped, so that
            // type needs no DamageTrigger member.
            if constexpr (std::is_same_v<T, Bomb>) {
                e.AddComponent<bh::SphereCollider>().SetRadius(0.25f);
                Entity& blast = w.CreateEntity("DamageTrigger", &e.transform(), false);
                blast.AddComponent<bh::SphereCollider>().SetTrigger(true);
                shot.DamageTrigger = &blast;
            }
            return &e;
        });
        return pool;
    }
    // A tower of kind T as a template builds it, its component on (as after a confirm)
    // with the given range, the shop item `item` and a fire pivot `pivotHeight` up.
    template <class T>
    T& MakeTower(const std::string& name, const Vec3& at, float range, const std::function<void(T&, Entity&)>& wire,
                 float pivotHeight = 2) {
        // The root stays off until everything is wired, so the tower never becomes active with
        // half its fields set.
        Entity& root = f.Create(name, nullptr, false);
        root.transform().SetPosition(at);
        auto& placed = root.AddComponent<PlacedObject>();
        placed.config = item;
        // The tower's reach is set here, on the placed object, and not on the tower component.
        placed.range = range;
        Entity& pivot = f.Create("FirePivot", &root.transform());
        pivot.transform().SetLocalPosition(Vec3(0, pivotHeight, 0));
        Entity& indicator = f.Create("Reloading", &root.transform());
        T& tower = root.AddComponent<T>();
        tower.placedObject = &placed;
        tower.FirePivot = &pivot;
        tower.reloadingText = &indicator;
        // Runs after the common parts are set and before the root goes active, so a test can
        // override any of them, add children or switch the component off. It is called only during
        // MakeTower, so lambdas may capture locals by reference.
        wire(tower, root);
        root.SetActive(true);
        return tower;
    }
    static float HealthOf(Entity& e) { return e.GetComponent<JUHealth>()->Health; }
    // Leaves at most one upgrade stored. A negative percent stores none, which differs from
    // storing 0. A percent raises the base by that share: 25 on a base of 20 gives 25.
    void SetUpgrade(const std::string& title, float percent) {
        game.UpgradeManager->weaponUpgrades.Clear();
        if (percent >= 0) game.UpgradeManager->weaponUpgrades.Set(title, percent);
    }

    // A saw as its template builds it: the blade and the zone as children, the zone's
    // trigger a sphere of 1 around the saw's foot.
    SawTower& Saw(const Vec3& at, bool withPlacedObject = true, bool withConfig = true) {
        // Like MakeTower, keeps the root off until the blade, zone, sound and placed object are in
        // place.
        Entity& root = f.Create("Saw", nullptr, false);
        root.transform().SetPosition(at);
        Entity& blade = f.Create("Blade", &root.transform());
        Entity& zoneEntity = f.Create("DamageZone", &root.transform());
        auto& trigger = zoneEntity.AddComponent<bh::SphereCollider>();
        trigger.SetRadius(1);
        trigger.SetTrigger(true);
        auto& saw = root.AddComponent<SawTower>();
        saw.SawPivot = &blade;
        saw.damageZone = &zoneEntity.AddComponent<DamageZone>();
        saw.attackSound = {clang};
        // The two flags make the broken variants: no placed object at all, or one without a shop
        // record. withConfig has no effect when withPlacedObject is false.
        if (withPlacedObject) {
            auto& placed = root.AddComponent<PlacedObject>();
            if (withConfig) placed.config = item;
            saw.placedObject = &placed;
        }
        root.SetActive(true);
        return saw;
    }
    // The hammer's zone under `root`, switched off between strikes: a trigger sphere of 1.2
    // in front of it.
    DamageZone& HammerZone(Entity& root) {
        // Created off, and it stays off when the root goes active, because a child keeps its own
        // switch. With its centre 1.5 ahead and a radius of 1.2 it covers z from 0.3 to 2.7 along
        // the middle.
        Entity& z = f.Create("DamageZone", &root.transform(), false);
        z.transform().SetLocalPosition(Vec3(0, 0, 1.5f));
        auto& trigger = z.AddComponent<bh::SphereCollider>();
        trigger.SetRadius(1.2f);
        trigger.SetTrigger(true);
        return z.AddComponent<DamageZone>();
    }
    bh::RecordingAudioBackend& rec() { return f.world().Service<bh::AudioService>().recorder(); }

    // Must come first: game is created through it while the members are being initialised. The
    // constructor body, which makes the other services, runs after all of them.
    bh::test::SceneFixture f;
    Game& game = f.CreateWith<Game>("Game");
    AudioManager* audio = nullptr;
    // Shared by pointer with each tower's config, so a change to the item is seen through towers
    // already built as well as later ones.
    std::shared_ptr<ShopItemConfig> item = std::make_shared<ShopItemConfig>();
    std::shared_ptr<bh::AudioClip> clang = bh::AudioClip::Make("SND_Saw_Hit_1", 0.2f);
};

TEST_F(SpecialTowersTest, TheSawsZoneDealsItsItemsUpgradedDamageWithNoFallBack) {
    struct Case {
        const char* what;
        float base;
        float percent;  // < 0: no upgrade stored
        bool placed, config;
        float damage;
        const char* warning;
    };
    const Case cases[] = {
        {"upgraded", 20, 25, true, true, 25, nullptr},
        {"no upgrade", 20, -1, true, true, 20, nullptr},
        {"base 0 deals 0", 0, 50, true, true, 0, nullptr},
        {"no shop record", 20, 25, true, false, 0, "no placedObject.config"},
        {"no placed object", 20, 25, false, false, 0, "no placedObject"},
    };
    // Each round sets the item and the upgrade first, then builds a saw and steps once before the
    // zone's damage is read. The worked values are 20 x 1.25 = 25, 20 unchanged without an
    // upgrade, and 0 x 1.5 = 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.log().Clear();
        item->baseDamage = c.base;
        SetUpgrade("SAW", c.percent);
        SawTower& saw = Saw(Vec3(0, 0, 0), c.placed, c.config);
        f.Step();
        EXPECT_FLOAT_EQ(saw.damageZone->Damage, c.damage);
        // The count is exact in both directions: a sound saw must log no warning at all, and a saw
        // with a missing part just one.
        EXPECT_EQ(f.log().Count(LogLevel::Warning, "SawTower \"Saw\""), c.warning ? 1 : 0);
        if (c.warning) {
            EXPECT_TRUE(f.log().Contains(LogLevel::Warning, c.warning));
        }
        // The saw is removed and a step run, so the next round starts without an old saw in the
        // world.
        f.world().Destroy(saw.entity());
        f.Step();
    }
}

TEST_F(SpecialTowersTest, TheSawHitsAZombieOnEntryOnlyWithAHitSoundEachTime) {
    SawTower& saw = Saw(Vec3(0, 0, 0));
    saw.RotationSpeed = 90;
    Entity& walker = Zombie("Walker", Vec3(6, 0, 0));
    f.Step();
    const Vec3 bladeStart = saw.SawPivot->transform().localEulerAngles();
    const double start = f.Now();

    // Moves the zombie straight from 6 to 0.5, inside the zone's radius of 1, so the entry happens
    // at a known moment.
    walker.transform().SetPosition(Vec3(0.5f, 0, 0));
    f.StepSeconds(2);  // stays in the blade
    // Still a single hit of 20 after 2 s inside, so damage comes from entering and not from time
    // spent in the blade.
    EXPECT_EQ(Lost(walker), 20);
    EXPECT_EQ(rec().Count(bh::AudioEventKind::Start, "SND_Saw_Hit_1"), 1);

    // The zombie must be seen outside for a while before it returns. Without the steps in between
    // there would be no exit and so no second entry.
    walker.transform().SetPosition(Vec3(6, 0, 0));
    f.StepSeconds(0.1);
    walker.transform().SetPosition(Vec3(0.5f, 0, 0));
    f.StepSeconds(0.1);
    EXPECT_EQ(Lost(walker), 40);
    EXPECT_EQ(rec().Count(bh::AudioEventKind::Start, "SND_Saw_Hit_1"), 2);

    // With sounds off the damage goes on to 60 while the count of started sounds stays at 2.
    audio->soundsOn = false;
    walker.transform().SetPosition(Vec3(6, 0, 0));
    f.StepSeconds(0.1);
    walker.transform().SetPosition(Vec3(0.5f, 0, 0));
    f.StepSeconds(0.1);
    EXPECT_EQ(Lost(walker), 60);
    EXPECT_EQ(rec().Count(bh::AudioEventKind::Start, "SND_Saw_Hit_1"), 2) << "sound effects off";

    // 90 degrees a second, about the blade's own z axis only.
    const Vec3 turned = saw.SawPivot->transform().localEulerAngles();
    // Euler angles may come back wrapped, so the difference is reduced to the nearest multiple of
    // 360. After 2.4 s the blade has turned 216 degrees. If that is reported as -144, the raw
    // difference of -360 still reduces to 0.
    EXPECT_NEAR(std::remainder(turned.z - bladeStart.z - 90 * (f.Now() - start), 360.0), 0, 0.1);
    EXPECT_NEAR(turned.x, 0, 1e-3);
    EXPECT_NEAR(turned.y, 0, 1e-3);
}

// ---- Rocket launcher ----

TEST_F(SpecialTowersTest, TheLauncherFiresItsFourRocketsThenReloadsThemOneByOneAndFiresAgain) {
    // 12 x 1.25 = 15 for each rocket. The zombie below gets no collider, so the rockets have
    // nothing on it to strike.
    item->baseDamage = 12;
    SetUpgrade(item->title, 25);
    Entity& zombie = Zombie("Walker", Vec3(0, 0, 6), false);
    bh::ObjectPool& rockets = ProjectilePool<Rocket>("Rockets");
    RocketLauncherTower& tower = MakeTower<RocketLauncherTower>("Launcher", Vec3(0, 0, 0), 10, [&](auto& t, Entity& root) {
        t._projectilePool = &rockets;
        t.MaxFireCooldown = 1;
        // Four rockets share this time, so they reappear every 1.5 / 4 = 0.375 s.
        t.ReloadTime = 1.5f;
        for (int i = 0; i < 4; ++i) {
            Entity& visual = f.Create("Rocket" + std::to_string(i), &root.transform());
            visual.transform().SetLocalPosition(Vec3(i * 0.5f - 0.75f, 2, 0));
            t.RocketVisual.push_back(&visual);
        }
    });
    auto shownRockets = [&] {
        int shown = 0;
        for (const auto& v : tower.RocketVisual) shown += v->activeSelf() ? 1 : 0;
        return shown;
    };
    const double start = f.Now();
    std::vector<double> fired, reshown;
    double reloadStart = -1;
    int launched = 0, shown = 4;
    // With a cooldown of 1 s, shots fall at about 0.2, 1.2, 2.2 and 3.2 s, the reload starts at
    // 4.2 s and the next shot comes at 6.2 s. Stopping at 6.5 s takes in the fifth shot and leaves
    // out a sixth at 7.2 s.
    while (f.Now() - start < 6.5) {
        f.Step();
        EXPECT_FALSE(tower.isReloading) << "the common reload never runs";
        if (tower.reloadState && reloadStart < 0) reloadStart = f.Now();
        if (tower.countRocketLaunched != launched) {
            // A change upwards is a shot. A change downwards is the count going back after a
            // reload, which must only be remembered here; otherwise the fifth shot, from 0 to 1,
            // would not be noticed.
            if (tower.countRocketLaunched > launched) {
                fired.push_back(f.Now());
                for (bh::Entity* e : rockets.Container().children()) {
                    const Bullet* r = e->GetComponent<Bullet>();
                    // The pool's container also holds copies that are not in flight, and those
                    // carry no current target or damage worth checking.
                    if (!e->activeSelf() || !r->launchState) continue;
                    EXPECT_EQ(r->currentTarget.Get(), &zombie.transform());
                    EXPECT_FLOAT_EQ(r->Damage, 15) << "12 raised by 25 %";
                }
            }
            launched = tower.countRocketLaunched;
        }
        if (shownRockets() > shown) reshown.push_back(f.Now());
        shown = shownRockets();
        // While reloading, the rockets on show are those that have come back so far, from 0 to 4.
        // Otherwise they are the four less those launched, so each shot hides one.
        EXPECT_EQ(shown, tower.reloadState ? static_cast<int>(reshown.size()) : 4 - launched) << "at " << f.Now() - start;
    }
    ASSERT_EQ(fired.size(), 5u);
    // The target can be acquired in the first frame at the earliest, so one frame time is added to
    // the start before the 0.2 s are measured.
    EXPECT_LE(fired[0] - (start + f.frameTime()), 0.2 + 1e-6) << "the first rocket within 0.2 s of the acquisition";
    for (size_t i = 1; i < 4; ++i) EXPECT_NEAR(fired[i] - fired[i - 1], 1, 1e-6);
    EXPECT_NEAR(reloadStart - fired[3], 1, 1e-6) << "the fifth due attack reloads";
    ASSERT_EQ(reshown.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(reshown[i] - reloadStart, 0.375 * (i + 1), 1e-6);
    // The reload lasts 1.5 s but attacks stay on their 1 s beat. The one due after 1 s falls
    // inside the reload, so the next shot comes after 2 s and not right at 1.5 s.
    EXPECT_NEAR(fired[4] - reloadStart, 2, 1e-6) << "the next due attack fires";
}

TEST_F(SpecialTowersTest, ALauncherWithoutRocketsOnItReloadsAtEveryAttackAndNeverFires) {
    Zombie("Walker", Vec3(0, 0, 6), false);
    bh::ObjectPool& rockets = ProjectilePool<Rocket>("Rockets");
    RocketLauncherTower& tower = MakeTower<RocketLauncherTower>("Launcher", Vec3(0, 0, 0), 10, [&](auto& t, Entity&) {
        t._projectilePool = &rockets;
        t.MaxFireCooldown = 0.5f;
    });
    // Several attacks fall due in 3 s at this cooldown. A total of 0 means the pool was never even
    // asked to make a rocket, which says more than none being active.
    f.StepSeconds(3);
    EXPECT_EQ(rockets.TotalCount(), 0);
    EXPECT_FALSE(tower.reloadState);
    EXPECT_EQ(tower.countRocketLaunched, 0);
}

TEST_F(SpecialTowersTest, ALauncherWhoseCountStartsBelowZeroFiresItsFirstRocketFirst) {
    Zombie("Walker", Vec3(0, 0, 6), false);
    bh::ObjectPool& rockets = ProjectilePool<Rocket>("Rockets");
    Entity* first = nullptr;
    RocketLauncherTower& tower = MakeTower<RocketLauncherTower>("Launcher", Vec3(0, 0, 0), 10, [&](auto& t, Entity& root) {
        t._projectilePool = &rockets;
        // Counting on from here would give -2 after one shot and point at no valid rocket. The
        // expected 1 and the hidden first rocket show that a negative start is treated as 0.
        t.countRocketLaunched = -3;
        first = &f.Create("Rocket1", &root.transform());
        t.RocketVisual = {first, &f.Create("Rocket2", &root.transform())};
    });
    // Just past the 0.2 s within which the first attack comes, so there is a single shot to look
    // at.
    f.StepSeconds(0.3);
    EXPECT_EQ(tower.countRocketLaunched, 1);
    EXPECT_FALSE(first->activeSelf());
    EXPECT_EQ(rockets.ActiveCount(), 1);
}

// ---- Catapult ----

TEST(CatapultArcTest, TheLaunchVelocityReachesItsApexAndTarget) {
    struct Case {
        const char* what;
        Vec3 to;
        float h, gravity;
        bool ok;
        float vy, time;
    };
    // For h 25 and gravity -18 the upward speed is sqrt(2 x 18 x 25) = 30 and the climb takes 30 /
    // 18 = 5/3 s. A level target needs the same time down, 10/3 in all. A target 11 lower falls
    // 36, taking sqrt(2 x 36 / 18) = 2 s. At exactly h there is no fall, and above h no arc
    // exists.
    const Case cases[] = {
        {"level with the stone", Vec3(10, 0, 0), 25, -18, true, 30, 10.0f / 3},
        {"below the stone", Vec3(0, -11, 8), 25, -18, true, 30, 5.0f / 3 + 2},
        {"exactly h above", Vec3(4, 25, 0), 25, -18, true, 30, 5.0f / 3},
        {"more than h above", Vec3(4, 25.5f, 0), 25, -18, false, 0, 0},
        {"no gravity", Vec3(10, 0, 0), 25, 0, false, 0, 0},
        {"gravity up", Vec3(10, 0, 0), 25, 18, false, 0, 0},
        {"no apex", Vec3(10, 0, 0), 0, -18, false, 0, 0},
        {"apex below", Vec3(10, 0, 0), -5, -18, false, 0, 0},
        {"not a number", Vec3(10, 0, 0), std::nanf(""), -18, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A value no case would produce, so a refused throw that still wrote to its output would
        // show.
        Vec3 v(7, 7, 7);
        float t = -1;
        EXPECT_EQ(CatapultTower::LaunchVelocity(Vec3(0, 0, 0), c.to, c.h, c.gravity, v, &t), c.ok);
        if (!c.ok) {
            EXPECT_EQ(v, Vec3(7, 7, 7)) << "left untouched";
            continue;
        }
        EXPECT_NEAR(v.y, c.vy, 1e-4);
        EXPECT_NEAR(t, c.time, 1e-4);
        // The sideways speed is constant, so speed times flight time has to give the whole way to
        // the target. The same holds for z.
        EXPECT_NEAR(v.x * t, c.to.x, 1e-4);
        EXPECT_NEAR(v.z * t, c.to.z, 1e-4);
    }
}

class CatapultTest : public SpecialTowersTest {
protected:
    CatapultTest() {
        // The box is 1 thick with its centre at -0.5, so its top face lies at y 0, level with the
        // towers' and zombies' feet.
        Entity& ground = f.Create("Ground");
        ground.SetLayer(11);
        ground.transform().SetPosition(Vec3(0, -0.5f, 0));
        ground.AddComponent<bh::BoxCollider>().SetSize(Vec3(100, 1, 100));
    }
    // The pool may be null for a catapult without stones. Each call points stoneOnArm at the
    // newest catapult's stone, so a test that builds several can check only the latest one through
    // it.
    CatapultTower& Catapult(bh::ObjectPool* pool, float pivotHeight = 2) {
        return MakeTower<CatapultTower>("Catapult", Vec3(0, 0, 0), 40, [&](auto& t, Entity& root) {
            t._projectilePool = pool;
            t.MaxFireCooldown = 5;
            stoneOnArm = &f.Create("Stone", &root.transform());
            t.ProjectileObject = stoneOnArm;
        }, pivotHeight);
    }
    Entity* stoneOnArm = nullptr;
};

TEST_F(CatapultTest, TheStoneLandsAtAStandingTargetAfterItsFlightTimeWithTheUpgradedDamage) {
    item->baseDamage = 40;
    SetUpgrade(item->title, 50);
    bh::ObjectPool& stones = ProjectilePool<Bomb>("Stones");
    Entity& zombie = Zombie("Standing", Vec3(6, 0, 9), false);
    CatapultTower& catapult = Catapult(&stones);
    // There is no animator here, so the test picks the target and then calls the animation's event
    // method itself. That fixes the moment of the throw.
    catapult.Target = zombie.GetComponent<Enemy>();
    f.Step();
    catapult.EndAnimationShoot();
    const double thrown = f.Now();
    EXPECT_FALSE(stoneOnArm->activeSelf());
    EXPECT_TRUE(catapult.reloadingText->activeSelf());
    ASSERT_EQ(stones.ActiveCount(), 1);
    Bomb* stone = nullptr;
    for (bh::Entity* e : stones.Container().children())
        if (e->activeSelf()) stone = e->GetComponent<Bomb>();
    ASSERT_NE(stone, nullptr);
    // 40 x 1.5 = 60.
    EXPECT_FLOAT_EQ(stone->Damage, 60);
    EXPECT_FALSE(stone->launchState) << "flies under gravity, not launched";
    EXPECT_NEAR(stone->SelfRB->velocity().y, 30, 1e-4);

    ASSERT_TRUE([&] {
        // The bound of 320 steps turns a stone that never lands into a failed assertion instead of
        // an endless loop.
        for (int i = 0; i < 64 * 5; ++i) {
            f.Step();
            if (stone->inProcess) return true;
        }
        return false;
    }()) << "the stone never armed on the ground";
    const Vec3 landed = stone->transform().position();
    Vec3 velocity;
    float flight = 0;
    // Starts from the fire pivot at height 2 and aims at y 0.25, because the ball's centre is one
    // radius above the ground on contact. The stone climbs to 27 and falls 26.75, so the flight
    // takes 1.67 + 1.72, about 3.39 s.
    ASSERT_TRUE(CatapultTower::LaunchVelocity(Vec3(0, 2, 0), Vec3(6, 0.25f, 9), 25, -18, velocity, &flight));
    EXPECT_NEAR(f.Now() - thrown, flight, 0.05) << "until the ball's surface meets the ground";
    // Both heights are flattened to 0, so only the miss along the ground counts.
    EXPECT_LT(bh::Distance(Vec3(landed.x, 0, landed.z), zombie.transform().position()), 0.5f);

    catapult.StartAnimationIdle();
    EXPECT_TRUE(stoneOnArm->activeSelf());
    EXPECT_FALSE(catapult.reloadingText->activeSelf());
}

TEST_F(CatapultTest, AThrowThatCannotReachTakesNoStoneAndWarnsOnce) {
    struct Case {
        const char* what;
        std::function<void(CatapultTower&)> spoil;
        const char* field;
        bool warns = true;
    };
    bh::ObjectPool& stones = ProjectilePool<Bomb>("Stones");
    // Each entry breaks one thing in an otherwise working catapult. Height 30 is 28 above the
    // pivot at 2, more than the apex of 25 allows. Having no target is an ordinary state and so
    // gives no warning.
    const Case cases[] = {
        {"no pool", [](CatapultTower& c) { c._projectilePool = bh::PoolRef(); }, "_projectilePool"},
        {"no gravity", [](CatapultTower& c) { c.gravity = 0; }, "gravity"},
        {"gravity up", [](CatapultTower& c) { c.gravity = 9; }, "gravity"},
        {"no apex", [](CatapultTower& c) { c.h = 0; }, "h"},
        {"target too high", [](CatapultTower& c) { c.Target->transform().SetPosition(Vec3(0, 30, 9)); }, "h"},
        {"no target", [](CatapultTower& c) { c.Target = nullptr; }, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Entity& zombie = Zombie("Target", Vec3(0, 0, 9), false);
        CatapultTower& catapult = Catapult(&stones);
        catapult.Target = zombie.GetComponent<Enemy>();
        f.Step();
        f.log().Clear();
        // Spoiled only after a step in good order and a cleared log, so any warning counted comes
        // from the throws that follow.
        c.spoil(catapult);
        catapult.EndAnimationShoot();
        // The second try checks that a repeated failure adds no second warning.
        catapult.EndAnimationShoot();
        EXPECT_EQ(stones.ActiveCount(), 0);
        EXPECT_TRUE(stoneOnArm->activeSelf());
        EXPECT_FALSE(catapult.reloadingText->activeSelf());
        EXPECT_EQ(f.log().Count(LogLevel::Warning), c.warns ? 1 : 0);
        if (c.warns) {
            // The space after the field name keeps the short name "h" from matching the start of a
            // longer word.
            EXPECT_TRUE(f.log().Contains(LogLevel::Warning, std::string("Tower \"Catapult\": ") + c.field + " "));
        }
        f.world().Destroy(catapult.entity());
        f.world().Destroy(zombie);
        f.Step();
    }
}

// ---- Hammer ----

TEST_F(SpecialTowersTest, ZoneDamageFromTheItemHammerFallsBackToItsZoneSawDoesNot) {
    struct Case {
        float base, percent, hammer, saw;
    };
    // A base of 12 with 25 percent gives both 15. With base 0 the hammer takes its zone's own 5,
    // which the upgrade still raises: 5 x 1.4 = 7, or 5 with none stored. The saw stays at 0 each
    // time.
    for (Case c : {Case{12, 25, 15, 15}, Case{0, 40, 7, 0}, Case{0, -1, 5, 0}}) {
        SCOPED_TRACE(c.base);
        item->baseDamage = c.base;
        SetUpgrade(item->title, c.percent);
        DamageZone* zone = nullptr;
        HammerTower& hammer = MakeTower<HammerTower>("Hammer", Vec3(0, 0, 0), 3, [&](auto& t, Entity& root) {
            zone = &HammerZone(root);
            t.damageZone = zone;
        });
        // Built 10 away from the hammer, and after the item is set, so both towers read the same
        // base and upgrade in this round.
        SawTower& saw = Saw(Vec3(10, 0, 0));
        f.Step();
        EXPECT_FLOAT_EQ(zone->Damage, c.hammer);
        EXPECT_FLOAT_EQ(saw.damageZone->Damage, c.saw);
        f.world().Destroy(hammer.entity());
        f.world().Destroy(saw.entity());
        f.Step();
    }
}

TEST_F(SpecialTowersTest, AHammerStrikeHitsEachEnemyColliderInItsZoneOnce) {
    item->baseDamage = 30;
    HammerTower& hammer = MakeTower<HammerTower>("Hammer", Vec3(0, 0, 0), 3, [&](auto& t, Entity& root) {
        t.damageZone = &HammerZone(root);
        t.SetEnabled(false);  // only the strike is under test here
    });
    Entity& a = Zombie("A", Vec3(0.4f, 0, 1.5f));
    Entity& b = Zombie("B", Vec3(-0.4f, 0, 1.5f));
    Entity& twoBodies = Zombie("TwoColliders", Vec3(0, 0, 2));
    // A second collider on the same zombie, next to the one MakeZombie gives it, which makes each
    // blow count twice: 2 x 30 = 60.
    twoBodies.AddComponent<bh::SphereCollider>().SetRadius(0.2f);
    Entity& outside = Zombie("Outside", Vec3(0, 0, -3));
    f.StepSeconds(0.5);
    EXPECT_EQ(Lost(a), 0) << "the zone is off between strikes";

    // The zombies never leave between the blows. The second one still lands because the zone has
    // been off in the meantime, and switching it on makes them enter anew.
    for (float blows : {1.0f, 2.0f}) {
        hammer.HammerDown();
        EXPECT_FALSE(hammer.reloadingText->activeSelf());
        f.StepSeconds(0.05);
        EXPECT_TRUE(hammer.damageZone->entity().activeSelf());
        // 0.05 + 0.06 = 0.11 s after the blow, just past the 0.1 s for which the zone is on.
        f.StepSeconds(0.06);
        EXPECT_FALSE(hammer.damageZone->entity().activeSelf()) << "on for 0.1 s";
        EXPECT_TRUE(hammer.reloadingText->activeSelf());
        // A further second with the zone off must add nothing, so each blow counts once only.
        f.StepSeconds(1);
        EXPECT_EQ(Lost(a), 30 * blows);
        EXPECT_EQ(Lost(b), 30 * blows);
        EXPECT_EQ(Lost(twoBodies), 60 * blows) << "each of its Enemy colliders";
        EXPECT_EQ(Lost(outside), 0);
    }
}

TEST_F(SpecialTowersTest, TheHammerStrikesAtEveryCooldownWithItsStateAndASound) {
    std::vector<std::string> problems;
    // The attack state lasts 0.8 s and then returns to Idle, so it is over well before the next
    // attack at the 2 s cooldown. Its event calls HammerDown by name, which is the link between
    // animation and damage.
    std::shared_ptr<bh::AnimatorController> controller = bh::AnimatorController::FromJson(bh::Json::parse(R"({"type": "AnimatorController", "name": "HammerTest",
        "layers": [{"name": "Base", "defaultState": "Idle", "states": [
          {"name": "Idle", "clip": "Idle", "length": 1, "loop": true},
          {"name": "An_Hammer_1_Attack_1", "clip": "Attack", "length": 0.8,
           "events": [{"time": 0.5, "op": "HammerDown"}],
           "transitions": [{"to": "Idle", "exitTime": 1}]}]}]})"),
        [&](std::string_view p) { problems.emplace_back(p); });
    // The message is evaluated only when the assertion fails, so front() is never called on an
    // empty list.
    ASSERT_TRUE(problems.empty()) << problems.front();
    std::shared_ptr<bh::AudioClip> whoosh = bh::AudioClip::Make("SND_Hammer_1", 0.3f);
    HammerTower& hammer = MakeTower<HammerTower>("Hammer", Vec3(0, 0, 0), 3, [&](auto& t, Entity& root) {
        t.damageZone = &HammerZone(root);
        auto& animator = root.AddComponent<bh::Animator>();
        animator.controller = controller;
        t.SelfAnimator = &animator;
        t.MaxFireCooldown = 2;
        t.ShootSounds = {whoosh};
    });
    Entity& zombie = Zombie("Zombie", Vec3(0, 0, 1.5f));
    // Attacks 0.2 s after the acquisition and every 2 s; the blow at the state's event 0.5 s in.
    f.StepSeconds(4.1);
    // Attacks at 0.2 and 2.2 s land at about 0.7 and 2.7 s, which makes 2 x 20 = 40. The third
    // attack is due at 4.2 s, just after this moment.
    EXPECT_EQ(Lost(zombie), 20 * 2);
    EXPECT_EQ(rec().Count(bh::AudioEventKind::Start, "SND_Hammer_1"), 2);
    EXPECT_TRUE(hammer.SelfAnimator->CurrentState(0).HasName("Idle"));
    f.StepSeconds(0.2);
    EXPECT_EQ(rec().Count(bh::AudioEventKind::Start, "SND_Hammer_1"), 3);
    EXPECT_TRUE(hammer.SelfAnimator->CurrentState(0).HasName("An_Hammer_1_Attack_1"));
    // Now about 4.3 s: the third attack has its sound and its state, but its blow is not due until
    // about 4.7 s, so the loss has not changed.
    EXPECT_EQ(Lost(zombie), 20 * 2);
    EXPECT_EQ(f.log().Count(LogLevel::Warning, "_projectilePool"), 0) << "a hammer needs no projectiles";
}

// ---- Bad content ----

TEST_F(SpecialTowersTest, AMissingPartGivesOneWarningNamingTheTemplateAndFieldAndNothingBreaks) {
    // One controller serves both kinds of tower: each attack state raises the event its tower
    // waits for, so a tower with an animator gets as far as its throw or blow.
    auto controller = bh::AnimatorController::FromJson(bh::Json::parse(R"({"type": "AnimatorController",
        "name": "Attack", "layers": [{"name": "Base", "defaultState": "Idle", "states": [
          {"name": "Idle", "loop": true}, {"name": "An_Catapult_1_Attack_1", "length": 0.5,
           "events": [{"time": 0.2, "op": "EndAnimationShoot"}], "transitions": [{"to": "Idle", "exitTime": 1}]},
          {"name": "An_Hammer_1_Attack_1", "length": 0.5, "events": [{"time": 0.2, "op": "HammerDown"}],
           "transitions": [{"to": "Idle", "exitTime": 1}]}]}]})"),
        [](std::string_view) {});
    struct Case {
        const char* what;
        // Building is put off until the loop calls it, so only one faulty tower exists at a time.
        // The lambdas spell out Tower& as their result, since a deduced type would return a copy.
        std::function<Tower&()> make;
        const char* warning;
    };
    auto animate = [&](Entity& root) {
        auto& animator = root.AddComponent<bh::Animator>();
        animator.controller = controller;
        return &animator;
    };
    bh::ObjectPool& stones = ProjectilePool<Bomb>("Stones");
    const Case cases[] = {
        {"catapult without stones", [&]() -> Tower& {
             return MakeTower<CatapultTower>("Catapult", Vec3(0, 0, 0), 10, [&](auto& t, Entity& root) {
                 t.SelfAnimator = animate(root);
                 t.MaxFireCooldown = 1;
             });
         }, "Tower \"Catapult\": _projectilePool is missing"},
        {"catapult without animator", [&]() -> Tower& {
             return MakeTower<CatapultTower>("Catapult", Vec3(0, 0, 0), 10, [&](auto& t, Entity&) {
                 t._projectilePool = &stones;
                 t.MaxFireCooldown = 1;
             });
         }, "Tower \"Catapult\": SelfAnimator is missing"},
        {"launcher without rockets to fire", [&]() -> Tower& {
             return MakeTower<RocketLauncherTower>("Launcher", Vec3(0, 0, 0), 10, [&](auto& t, Entity& root) {
                 t.RocketVisual.push_back(&f.Create("Rocket1", &root.transform()));
                 t.MaxFireCooldown = 1;
             });
         }, "Tower \"Launcher\": _projectilePool is missing"},
        {"hammer without zone", [&]() -> Tower& {
             return MakeTower<HammerTower>("Hammer", Vec3(0, 0, 0), 10, [&](auto& t, Entity& root) {
                 t.SelfAnimator = animate(root);
                 t.MaxFireCooldown = 1;
             });
         }, "Tower \"Hammer\": damageZone is missing"},
        {"hammer without animator", [&]() -> Tower& {
             return MakeTower<HammerTower>("Hammer", Vec3(0, 0, 0), 10, [&](auto& t, Entity& root) {
                 t.damageZone = &HammerZone(root);
                 t.MaxFireCooldown = 1;
             });
         }, "Tower \"Hammer\": SelfAnimator is missing"},
    };
    // Stands 3 away, inside each tower's range of 10, so every case has a target and does try to
    // attack.
    Entity& zombie = Zombie("Zombie", Vec3(0, 0, 3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.log().Clear();
        Tower& tower = c.make();
        // At a cooldown of 1 s this covers several attacks, so a warning given at each attempt
        // would be counted more than once.
        f.StepSeconds(4);
        // Counts the warnings of any tower, not just the expected text, so a second complaint
        // about another field would fail here too.
        EXPECT_EQ(f.log().Count(LogLevel::Warning, "Tower \""), 1);
        EXPECT_TRUE(f.log().Contains(LogLevel::Warning, c.warning));
        EXPECT_EQ(Lost(zombie), 0);
        EXPECT_EQ(stones.ActiveCount(), 0);
        // Removes the tower but keeps the zombie, whose health must stay untouched through all the
        // cases.
        f.world().Destroy(tower.entity());
        f.Step();
    }
}

}  // namespace
}  // namespace barnhold
