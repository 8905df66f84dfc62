/*
 * Places traps in a simulated scene, moves zombies into and out of their trigger boxes and checks
 * the damage, throws, slowing and clean-up that follow. Contact comes from physics, so a zombie
 * put on a trap is noticed only once frames have run, and tests step the scene after each move.
 * Traps are filled in while their root is inactive, and switching that root off stands for
 * selling. The barricade tests build their own entities, since a barricade reacts to the deaths of
 * its parts and not to a trigger.
 */
#include "building/traps.h"

#include "building/building.h"
#include "combat/health.h"
#include "economy/shop.h"
#include "economy/upgrades.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "zombies/enemy.h"
#include "zombies/enemy_config.h"

#include "support/scene_fixture.h"
#include "support/test_zombies.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace barnhold {
namespace {

using bh::Entity;
using bh::Vec3;

// Traps made in code the way their templates are: the trap component on its own entity
// with a kinematic body and a 2 m trigger box, below a root carrying the placement record.
class TrapTest : public ::testing::Test {
protected:
    // The item keeps its default base damage, which leaves a trap's own damage field in force; the
    // strike tests depend on that when they set 10.
    TrapTest() {
        game.LevelController = &level;
        game.UpgradeManager = &upgrades;
    }

    template <class T>
    T& MakeTrap(const Vec3& at, const std::function<void(T&)>& configure = {}) {
        // Inactive until the callback has run, so the trap's set-up sees the final field values.
        Entity& root = f.Create("Trap", nullptr, false);
        root.transform().SetPosition(at);
        placed = &root.AddComponent<PlacedObject>();
        placed->config = item;
        Entity& trigger = f.Create("Trigger", &root.transform());
        trigger.AddComponent<bh::RigidBody>().SetKinematic(true);
        auto& box = trigger.AddComponent<bh::BoxCollider>();
        box.SetTrigger(true);
        box.SetSize(Vec3(2, 2, 2));
        // With a size of 2 this centre puts the box between heights 0 and 2 and one unit to each
        // side, so a zombie at 0.5 is inside and one at 10 is well clear.
        box.SetCenter(Vec3(0, 1, 0));
        T& trap = trigger.AddComponent<T>();
        if (configure) configure(trap);
        root.SetActive(true);
        return trap;
    }
    // Keeps the default collider, which the trigger needs to notice it, and is not added to the
    // level's list.
    Enemy& Zombie(const std::string& name, const Vec3& at) {
        Enemy& enemy = *test::MakeZombie(f, name, at).GetComponent<Enemy>();
        return enemy;
    }
    static float HealthOf(Enemy& e) { return e.health->Health; }

    bh::test::SceneFixture f;
    LevelController& level = f.CreateWith<LevelController>("Level");
    UpgradeManager& upgrades = f.CreateWith<UpgradeManager>("Upgrades");
    Game& game = f.CreateWith<Game>("Game");
    std::shared_ptr<ShopItemConfig> item = std::make_shared<ShopItemConfig>();
    PlacedObject* placed = nullptr;
};

// ---- Spike trap ----

TEST_F(TrapTest, SpikesStrikeOnTheirOwnClockWhateverTheZombiesEntryTime) {
    struct Case {
        double enter, leave;
        int strikes;
    };
    const Case cases[] = {{0.25, 3.75, 3}, {0.75, 4.25, 4}};
    float x = 0;
    for (const Case& c : cases) {
        x += 50;
        SpikeTrap& trap = MakeTrap<SpikeTrap>(Vec3(x, 0, 0), [](SpikeTrap& t) { t.damage = 10; });
        Enemy& zombie = Zombie("Z", Vec3(x, 0, 10));
        const double start = f.Now();
        f.StepSeconds(c.enter);
        zombie.transform().SetPosition(Vec3(x, 0, 0));
        f.StepSeconds(c.leave - c.enter);
        zombie.transform().SetPosition(Vec3(x, 0, 10));
        // Fills the case up to 6 s, so strikes that wrongly reached a zombie after it left would
        // show in its health.
        f.StepSeconds(6 - (f.Now() - start));
        EXPECT_FLOAT_EQ(HealthOf(zombie), 100 - 10.0f * c.strikes) << "inside " << c.enter << "-" << c.leave;
        EXPECT_TRUE(trap.enemies.empty());
        trap.entity().transform().parent()->entity().SetActive(false);
    }
}

// A base of 10 with 20 percent gives 12 and replaces the field's 7; a base of 0 leaves the 7
// alone, without applying the upgrade to it.
TEST_F(TrapTest, SpikeDamageIsTheUpgradedBaseOrTheFieldWithBaseZero) {
    struct Case {
        float base, percent, expected;
    };
    const Case cases[] = {{10, 20, 12}, {0, 20, 7}};
    int n = 0;
    for (const Case& c : cases) {
        item = std::make_shared<ShopItemConfig>();
        item->title = "SPIKES" + std::to_string(n);
        item->baseDamage = c.base;
        upgrades.weaponUpgrades.Set(item->title, c.percent);
        SpikeTrap& trap = MakeTrap<SpikeTrap>(Vec3(50.0f * ++n, 0, 0), [](SpikeTrap& t) { t.damage = 7; });
        f.Step();
        EXPECT_FLOAT_EQ(trap.damage, c.expected) << "base " << c.base;
    }
}

TEST_F(TrapTest, SpikesDropDeadOrSwitchedOffZombiesAndASoldTrapStrikesNobody) {
    SpikeTrap& trap = MakeTrap<SpikeTrap>(Vec3(0.0f), [](SpikeTrap& t) { t.damage = 10; });
    Enemy& dead = Zombie("Dead", Vec3(0.5f, 0, 0));
    Enemy& away = Zombie("Away", Vec3(-0.5f, 0, 0));
    Enemy& stays = Zombie("Stays", Vec3(0, 0, 0.5f));
    // Half a second is enough for the three entries to register and still comes before the first
    // strike at 1 s.
    f.StepSeconds(0.5);
    ASSERT_EQ(trap.enemies.size(), 3u);
    dead.health->DoDamage(1000, Vec3(0.0f));
    away.entity().SetActive(false);  // back in its pool: no exit is reported
    // Carries the clock to about 1.1 s, past one strike: the zombie that stays loses 10, and the
    // other two leave the list although neither walked out.
    f.StepSeconds(0.6);
    EXPECT_EQ(trap.enemies.size(), 1u);
    EXPECT_FLOAT_EQ(HealthOf(stays), 90);

    trap.entity().transform().parent()->entity().SetActive(false);  // sold
    f.StepSeconds(2);
    EXPECT_FLOAT_EQ(HealthOf(stays), 90);
    EXPECT_TRUE(trap.enemies.empty());
}

// The zero is replaced by a period of one second, so 2.5 s hold two strikes and health falls from
// 100 to 80.
TEST_F(TrapTest, ANonPositiveReloadTimeWarnsAndStrikesEverySecond) {
    SpikeTrap& trap = MakeTrap<SpikeTrap>(Vec3(0.0f), [](SpikeTrap& t) {
        t.reloadTime = 0;
        t.damage = 10;
    });
    Enemy& zombie = Zombie("Z", Vec3(0.5f, 0, 0));
    f.StepSeconds(2.5);
    EXPECT_FLOAT_EQ(HealthOf(zombie), 80);
    EXPECT_TRUE(f.log().Contains("SpikeTrap \"Trigger\": reloadTime"));
    (void)trap;
}

// ---- Spring trap ----

TEST_F(TrapTest, ASpringSpendsAThrowOnAFlyerOnlyOneWithinItsDelayAndRechargesAtTheWaveEnd) {
    std::vector<Entity*> lights;
    SpringTrap& spring = MakeTrap<SpringTrap>(Vec3(0.0f), [&](SpringTrap& s) {
        for (int i = 0; i < 3; ++i) {
            lights.push_back(&f.Create("Light" + std::to_string(i)));
            s.indicators.emplace_back(lights.back());
        }
    });
    f.Step();
    // Starts outside and is moved in once its flag is set, so the trap cannot meet it while it
    // still counts as a flyer.
    Enemy& walker = Zombie("Walker", Vec3(0, 0, 20));
    walker.isAbleToFly = false;
    walker.transform().SetPosition(Vec3(0.0f));
    f.StepSeconds(0.6);
    EXPECT_EQ(spring.workCount, 0) << "a zombie that cannot fly uses no throw";
    EXPECT_EQ(spring.GetEnemy.Get(), &walker);
    walker.transform().SetPosition(Vec3(0, 0, 20));

    // Two within 0.4 s: only the first.
    Enemy& a = Zombie("A", Vec3(0.5f, 0, 0));
    a.previousPositions.push_back(Vec3(0, 0, 9));  // where it came from
    f.StepSeconds(0.1);
    Enemy& b = Zombie("B", Vec3(-0.5f, 0, 0));
    // About 0.2 s after the first zombie's entry the launch is still pending, and the second entry
    // must not replace the one being launched.
    f.StepSeconds(0.1);
    EXPECT_TRUE(spring.isLaunching);
    EXPECT_EQ(spring.GetEnemy.Get(), &a);
    f.StepSeconds(0.4);
    EXPECT_FALSE(spring.isLaunching);
    EXPECT_EQ(spring.workCount, 1);
    EXPECT_TRUE(a.isFlying) << "thrown back 0.4 s after its step";
    EXPECT_FALSE(b.isFlying);
    a.transform().SetPosition(Vec3(30, 0, 0));
    b.transform().SetPosition(Vec3(-30, 0, 0));
    f.StepSeconds(0.1);

    // One throw is already spent, so the first two of these bring the count to 3 and the last
    // finds none left. Each is moved to its own distant spot, clear of the trigger.
    for (int i = 0; i < 3; ++i) {
        Enemy& z = Zombie("Z" + std::to_string(i), Vec3(0.0f));
        f.StepSeconds(0.6);
        z.transform().SetPosition(Vec3(0, 0, -30.0f - i));
        f.StepSeconds(0.1);
    }
    EXPECT_EQ(spring.workCount, 3) << "the fourth flyer is not thrown";
    for (Entity* light : lights) EXPECT_FALSE(light->activeSelf());

    // The event is static and outlives any one trap, so a trap has to stop listening when it is
    // switched off.
    Game::OnWaveEndedGlobal.Raise();
    EXPECT_EQ(spring.workCount, 0);
    for (Entity* light : lights) EXPECT_TRUE(light->activeSelf());
    spring.entity().SetActive(false);
    Game::OnWaveEndedGlobal.Raise();  // left the notification when switched off
}

// ---- Barricade ----

TEST_F(TrapTest, TwoPartsDyingInOneFrameBringTheBarricadeDownOnceAndItsListenersLeave) {
    Entity& root = f.Create("Barricade", nullptr, false);
    PlacedObject& placement = root.AddComponent<PlacedObject>();
    placement.isPlaced = true;
    BarricadeTrap& barricade = root.AddComponent<BarricadeTrap>();
    std::vector<JUHealth*> parts;
    for (int i = 0; i < 3; ++i) {
        Entity& part = f.Create("Part" + std::to_string(i), &root.transform());
        part.SetTag("Barricade");
        parts.push_back(&part.AddComponent<JUHealth>());
        barricade.healthParts.emplace_back(parts.back());
    }
    Entity& survivor = f.Create("Survivor");
    JUHealth& outside = survivor.AddComponent<JUHealth>();
    barricade.healthParts.emplace_back(&outside);  // a part that outlives the barricade
    barricade.healthParts.emplace_back();          // and an empty slot
    root.SetActive(true);
    f.Step();
    placement.isPlaced = true;
    EXPECT_TRUE(BarricadeTrap::IsTarget(parts[0]));
    EXPECT_EQ(outside.OnDeath.ListenerCount(), 1u);

    parts[0]->DoDamage(1000, Vec3(0.0f));
    parts[1]->DoDamage(1000, Vec3(0.0f));
    // Waits up to 64 frames for the deaths to be handled, so a barricade that never falls fails
    // the next check instead of hanging.
    for (int i = 0; i < 64 && !barricade.isDestroyed; ++i) f.Step();
    ASSERT_TRUE(barricade.isDestroyed);
    ASSERT_TRUE(parts[0]->IsDead && parts[1]->IsDead) << "both died in that frame";
    f.StepSeconds(0.05);
    EXPECT_FALSE(root.IsPendingDestroy()) << "stands for destroyDelay";
    // The root still stands at 0.05 s and is gone by about 0.15 s, which brackets the default
    // delay.
    f.StepSeconds(0.1);
    EXPECT_EQ(f.world().FindAll<BarricadeTrap>().size(), 0u);
    // This part is not a child of the barricade and survives it, so a listener left here would
    // point at a destroyed component.
    EXPECT_EQ(outside.OnDeath.ListenerCount(), 0u);
    outside.DoDamage(1000, Vec3(0.0f));  // no listener left to reach the gone barricade
}

// The root carries a placement record but no barricade component: whether a part is a target
// follows from that record and from the root being active. A null health is accepted and is no
// target.
TEST_F(TrapTest, APreviewOrSoldBarricadeIsNoTarget) {
    Entity& root = f.Create("Barricade");
    PlacedObject& placement = root.AddComponent<PlacedObject>();
    Entity& part = f.Create("Part", &root.transform());
    JUHealth& health = part.AddComponent<JUHealth>();
    f.Step();
    EXPECT_FALSE(BarricadeTrap::IsTarget(&health)) << "in preview";
    placement.isPlaced = true;
    EXPECT_TRUE(BarricadeTrap::IsTarget(&health));
    root.SetActive(false);
    EXPECT_FALSE(BarricadeTrap::IsTarget(&health)) << "sold";
    EXPECT_FALSE(BarricadeTrap::IsTarget(nullptr));
}

// An empty part list must not be taken for one whose parts have died, so the barricade warns and
// stays up.
TEST_F(TrapTest, ABarricadeWithoutPartsWarns) {
    BarricadeTrap& barricade = f.CreateWith<BarricadeTrap>("Empty");
    f.Step();
    EXPECT_TRUE(f.log().Contains("BarricadeTrap \"Empty\": no healthParts"));
    EXPECT_FALSE(barricade.isDestroyed);
}

// ---- Slime puddle ----

TEST_F(TrapTest, EveryEntryIntoAPuddleSlowsForItsTime) {
    MakeTrap<Puddle_Snot>(Vec3(0.0f));
    Entity& e = test::MakeZombie(f, "Z", Vec3(0, 0, 10));
    Enemy& zombie = *e.GetComponent<Enemy>();
    auto config = std::make_shared<EnemyConfig>();
    config->speed = 2;
    zombie.config = config;
    zombie.agent = &e.AddComponent<bh::NavAgent>();
    zombie.agent->speed = 2;
    for (int entry = 0; entry < 2; ++entry) {
        zombie.transform().SetPosition(Vec3(0.0f));
        f.StepSeconds(0.1);
        EXPECT_FLOAT_EQ(zombie.agent->speed, 1.8f) << "entry " << entry;
        zombie.transform().SetPosition(Vec3(0, 0, 10));
        // With the 0.1 s inside this makes 4.9 s since the entry, and the next step of 0.2 s
        // passes the 5 s mark.
        f.StepSeconds(4.8);
        EXPECT_FLOAT_EQ(zombie.agent->speed, 1.8f) << "still slowed before 5 s";
        f.StepSeconds(0.2);
        EXPECT_FLOAT_EQ(zombie.agent->speed, 2) << "entry " << entry;
    }
}

}  // namespace
}  // namespace barnhold
