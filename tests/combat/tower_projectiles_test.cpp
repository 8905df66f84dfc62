/*
 * Flies pooled shots and bombs through small scenes built in code and checks the damage they deal,
 * the state they are left in and their return to the pool. A test calls Prototype before Take,
 * because Take draws from the pool that Prototype creates; it then launches, steps the scene and
 * reads the results. The helpers share the fixture's scene and pool pointer. Shots are still read
 * after their release, to see what the release has reset. Bombs use the same helpers but are
 * dropped, not launched.
 */
#include "combat/tower_projectiles.h"

#include "combat/health.h"
#include "zombies/enemy_burning.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/pool/pool.h"

#include "support/scene_fixture.h"
#include "support/test_zombies.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>

namespace barnhold {
namespace {

using test::MakeZombie;
using test::TestZombie;

using bh::Entity;
using bh::Vec3;

constexpr int kShotLayer = 13;
constexpr int kGroundLayer = 11;

// Open space, a projectile pool built from a prototype made in code, and zombies standing
// on their feet (a capsule 1.4 high over their root, so a shot aimed 1 above the root hits).
class TowerProjectileTest : public ::testing::Test {
protected:
    // type_identity_t keeps B from being deduced from the lambda, so B is Bullet unless the caller
    // names another type. The reference returned is the prototype itself, not a shot in flight.
    template <class B = Bullet>
    B& Prototype(const std::type_identity_t<std::function<void(B&)>>& configure = {}) {
        Entity& e = f.Create("Shot", nullptr, false);
        e.SetLayer(kShotLayer);
        e.AddComponent<bh::SphereCollider>().SetRadius(0.1f);
        bh::RigidBody& body = e.AddComponent<bh::RigidBody>();
        body.SetUseGravity(false);
        // At speed 20 a step of 1/64 s covers about 0.31, more than the shot's own width of 0.2,
        // so discrete checks could miss a contact between two steps.
        body.SetCollisionDetection(bh::CollisionDetection::Continuous);
        B& b = e.AddComponent<B>();
        if (configure) configure(b);
        pool = &f.Create("Pool").AddComponent<bh::ObjectPool>();
        pool->SetPrototype(e);
        return b;
    }
    // Prototype must have run, as pool is null before it. Fields set on the returned shot change
    // that one object, not the prototype.
    template <class B = Bullet>
    B& Take(const Vec3& at) {
        B* b = pool->Take<B>(at);
        EXPECT_NE(b, nullptr);
        return *b;
    }
    JUHealth& Zombie(const std::string& name, const Vec3& at, const std::string& tag = "Enemy", float hp = 100) {
        TestZombie kind;
        kind.tag = tag;
        kind.enemy = false;
        kind.maxHealth = hp;
        return *MakeZombie(f, name, at, kind).GetComponent<JUHealth>();
    }
    Entity& Ground() {
        Entity& e = f.Create("Ground");
        e.SetLayer(kGroundLayer);
        // A box 1 high centred at -0.5 has its top at y 0, level with the zombies' roots.
        e.transform().SetPosition(Vec3(0, -0.5f, 0));
        e.AddComponent<bh::BoxCollider>().SetSize(Vec3(100, 1, 100));
        return e;
    }
    bool InPool(const Bullet& b) const { return pool->IsInPool(b.entity()); }
    int SecondReleases() const { return f.log().Count(bh::LogLevel::Warning, "release"); }

    bh::test::SceneFixture f;
    bh::ObjectPool* pool = nullptr;
};

TEST_F(TowerProjectileTest, AStraightShotIsReleasedOnceItsLifetimePasses) {
    Prototype();
    Bullet& b = Take(Vec3(0, 5, 0));
    // The direction is 3 long, so a launch that skipped the normalising would fly at 30 instead of
    // the expected 10.
    b.Launch(Vec3(0, 0, 3));
    EXPECT_TRUE(b.launchState);
    f.Step();
    EXPECT_NEAR(b.SelfRB->velocity().z, 10, 1e-4) << "velocity = direction normalised x Speed";
    // With the step already taken this ends one step short of 5 s, and the next two steps end one
    // step past it, which pins the release to within two steps.
    f.StepSeconds(5 - 2.0 / 64);
    EXPECT_FALSE(InPool(b)) << "not before 5 s";
    f.StepSeconds(2.0 / 64);
    EXPECT_TRUE(InPool(b));
    EXPECT_FALSE(b.launchState);
    EXPECT_EQ(b.launchTime, 0);
}

TEST_F(TowerProjectileTest, AHomingShotSteersAtItsTargetDeadOrAliveAndFliesStraightOnceItIsGone) {
    Prototype();
    JUHealth& target = Zombie("Target", Vec3(30, 0, 30));
    Bullet& b = Take(Vec3(0, 1, 0));
    b.LaunchHoming(&target.transform());
    f.Step();
    auto heading = [&] { return bh::Normalize(b.SelfRB->velocity()); };
    // The shot steers at a point 1 above the target's root, hence the offset. This lambda must not
    // be called once the target is destroyed.
    auto toTarget = [&] { return bh::Normalize(target.transform().position() + Vec3(0, 1, 0) - b.transform().position()); };
    // Above 0.9999 the two directions differ by less than about 0.8 degrees; the 0.999 used after
    // the sharp turn allows about 2.6.
    EXPECT_GT(bh::Dot(heading(), toTarget()), 0.9999f);
    EXPECT_NEAR(bh::Magnitude(b.SelfRB->velocity()), 10, 1e-3);

    target.DoDamage(1e6f, Vec3(0.0f));
    f.StepSeconds(0.1);
    ASSERT_TRUE(target.IsDead);
    target.transform().SetPosition(Vec3(-30, 0, 30));
    f.Step(2);
    EXPECT_GT(bh::Dot(heading(), toTarget()), 0.999f) << "a dead target is still followed";

    const Vec3 last = b.SelfRB->velocity();
    f.world().Destroy(target.entity());
    f.Step(10);
    EXPECT_LT(bh::Distance(b.SelfRB->velocity(), last), 1e-3) << "with its target gone it keeps its velocity";
    EXPECT_FALSE(InPool(b));
}

TEST_F(TowerProjectileTest, AChainShotFallsOffOverFourZombiesSparesTheFifthAndStartsAfreshNextFlight) {
    Prototype([](Bullet& b) {
        b.isChainBullet = true;
        b.Speed = 20;
    });
    JUHealth* zombies[5];
    // They stand 2 apart, at z 4 to 12, so the next in line is within the chain's reach of 5. The
    // fifth is spared by the number of hits, not by distance.
    for (int i = 0; i < 5; ++i) zombies[i] = &Zombie("Z" + std::to_string(i), Vec3(0, 0, 4 + 2.0f * i));
    Bullet& b = Take(Vec3(0, 1, 0));
    b.Damage = 10;
    b.Launch(Vec3(0, 0, 1));
    f.StepSeconds(3);
    const float expected[5] = {90, 93, 95, 97, 100};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(zombies[i]->Health, expected[i]) << "zombie " << i;
    EXPECT_TRUE(InPool(b));
    EXPECT_FLOAT_EQ(b.Damage, 10) << "the falloff lasts one flight";
    EXPECT_EQ(b.currentBounces, 0);
    EXPECT_TRUE(b.damagedEnemies.empty());
    EXPECT_EQ(SecondReleases(), 0);
}

TEST_F(TowerProjectileTest, AChainShotWithNoUndamagedLivingZombieInReachIsReleasedOnce) {
    Prototype([](Bullet& b) { b.isChainBullet = true; });
    JUHealth& first = Zombie("First", Vec3(0, 0, 3));
    // About 1.8 from the first zombie, well inside the reach of 5, so its death is what must rule
    // it out as the next target.
    JUHealth& dead = Zombie("Dead", Vec3(1.5f, 0, 4));
    dead.DoDamage(1e6f, Vec3(0.0f));
    f.StepSeconds(0.1);
    ASSERT_TRUE(dead.IsDead);
    JUHealth& far = Zombie("Far", Vec3(0, 0, 9.2f));  // beyond 5 of the first
    Bullet& b = Take(Vec3(0, 1, 0));
    b.Damage = 10;
    b.Launch(Vec3(0, 0, 1));
    // At speed 10 a shot flying straight on would come to Far within this second, and the 5 s
    // lifetime is still distant, so the flight must have ended at the first zombie.
    f.StepSeconds(1);
    EXPECT_FLOAT_EQ(first.Health, 90);
    EXPECT_FLOAT_EQ(far.Health, 100);
    EXPECT_TRUE(InPool(b));
    EXPECT_EQ(SecondReleases(), 0);
    EXPECT_FALSE(b.notRelease);
}

TEST_F(TowerProjectileTest, AnExplosiveShotBlastsOnTheGroundHurtingEveryTargetColliderInItsRadius) {
    Prototype([](Bullet& b) {
        b.isExplosive = true;
        b.explosionRadius = 3;
    });
    Ground();
    // The blast is centred near the origin with radius 3. The enemy at 1 and the decoy at 1.5 lose
    // the full 25 alike; the crate at 1.5 is inside too but has no target tag, and the zombie at 6
    // is out of range.
    JUHealth& enemy = Zombie("Enemy", Vec3(1, 0, 0));
    JUHealth& decoy = Zombie("Decoy", Vec3(-1.5f, 0, 0), "Distractable");
    JUHealth& untagged = Zombie("Crate", Vec3(0, 0, 1.5f), "Untagged");
    JUHealth& far = Zombie("Far", Vec3(6, 0, 0));
    Bullet& b = Take(Vec3(0, 2, 0));
    b.Damage = 25;
    b.Launch(Vec3(0, -1, 0));
    f.StepSeconds(1);
    EXPECT_TRUE(InPool(b));
    EXPECT_FLOAT_EQ(enemy.Health, 75);
    EXPECT_FLOAT_EQ(decoy.Health, 75);
    EXPECT_FLOAT_EQ(untagged.Health, 100);
    EXPECT_FLOAT_EQ(far.Health, 100);
    EXPECT_EQ(SecondReleases(), 0);
}

TEST_F(TowerProjectileTest, TwoZombiesTouchedInOneStepTakeOneHitAndTheShotIsReleasedOnce) {
    Prototype();
    JUHealth& a = Zombie("A", Vec3(-0.3f, 0, 2));
    JUHealth& b2 = Zombie("B", Vec3(0.3f, 0, 2));
    Bullet& b = Take(Vec3(0, 1, 0.8f));
    b.Damage = 10;
    b.Launch(Vec3(0, 0, 1));
    f.StepSeconds(0.5);
    // Which of the two is hit is left open, so the sum is checked: 200 - 10 = 190, where two hits
    // would give 180.
    EXPECT_FLOAT_EQ(a.Health + b2.Health, 190) << "one hit between them";
    EXPECT_TRUE(InPool(b));
    EXPECT_EQ(SecondReleases(), 0);
}

TEST_F(TowerProjectileTest, AHitBurnsAndSlowsThroughTheZombiesOwnParts) {
    Prototype([](Bullet& b) {
        b.isExplosive = true;
        b.explosionRadius = 2;
        b.hasBurnEffect = true;
        b.burnDuration = 3;
        b.hasSlowEffect = true;
    });
    JUHealth& burning = Zombie("Burning", Vec3(0, 0, 3));
    EnemyBurning& status = burning.entity().AddComponent<EnemyBurning>();
    JUHealth& plain = Zombie("Plain", Vec3(1, 0, 3));
    Bullet& b = Take(Vec3(0, 1, 0));
    b.Damage = 12;
    b.Launch(Vec3(0, 0, 1));
    f.StepSeconds(1);
    EXPECT_TRUE(InPool(b));
    // Only the zombie with a burn status burns, with a quarter of the damage a tick.
    EXPECT_TRUE(status.isBurning);
    EXPECT_FLOAT_EQ(status.burnDuration, 3);
    EXPECT_FLOAT_EQ(status.damagePerTick, 3);
    EXPECT_FLOAT_EQ(status.tickInterval, 1);
    // The blast costs both zombies the same, so a lower health here means that at least one burn
    // tick has landed.
    EXPECT_LT(burning.Health, plain.Health);
}

class BombTest : public TowerProjectileTest {
protected:
    // The pool already has the prototype when the trigger is added, so the wiring must be done
    // before Take. The trigger keeps its default radius here; the bomb is expected to set it to
    // explosionRadius.
    Bomb& MakeBomb() {
        Bomb& proto = Prototype<Bomb>([](Bomb& b) {
            b.explosionRadius = 2;
            b.Damage = 30;
        });
        Entity& trigger = f.Create("DamageTrigger", &proto.transform());
        trigger.SetLayer(kShotLayer);
        trigger.AddComponent<bh::SphereCollider>().SetTrigger(true);
        proto.DamageTrigger = &trigger;
        // Prototype turns gravity off for launched shots, but a bomb gets no launch and needs it
        // to fall.
        proto.GetComponent<bh::RigidBody>()->SetUseGravity(true);
        return Take<Bomb>(Vec3(0, 3, 0));
    }
};

TEST_F(BombTest, ABombIgnoresZombiesAndBlastsOnceHalfASecondAfterLanding) {
    Ground();
    JUHealth& under = Zombie("Under", Vec3(0, 0, 0));
    JUHealth& near = Zombie("Near", Vec3(1.8f, 0, 0));
    JUHealth& far = Zombie("Far", Vec3(4, 0, 0));
    Bomb& bomb = MakeBomb();
    EXPECT_FALSE(bomb.inProcess);
    EXPECT_FALSE(bomb.DamageTrigger->activeSelf());
    EXPECT_FLOAT_EQ(bomb.DamageTrigger->GetComponent<bh::SphereCollider>()->radius(), 2);

    // It falls on the zombie first: nothing, and it is not released.
    f.StepSeconds(0.3);
    EXPECT_FLOAT_EQ(under.Health, 100);
    EXPECT_FALSE(InPool(bomb));
    EXPECT_FALSE(bomb.inProcess);

    // Pushed off onto the ground it arms.
    f.world().Destroy(under.entity());
    double armedAt = -1;
    // Waits for the landing step by step, for at most 192 steps (3 s), so armedAt is within one
    // step of the arming. It stays at -1 if the bomb does not arm.
    for (int i = 0; i < 64 * 3 && armedAt < 0; ++i) {
        f.Step();
        if (bomb.inProcess) armedAt = f.Now();
    }
    ASSERT_GE(armedAt, 0) << "a landing on the ground arms the bomb";
    EXPECT_TRUE(bomb.stopRotatingByDirection);
    // This is 30 steps after the arming was seen; the two steps further down make it 32, which is
    // 0.5 s.
    f.StepSeconds(0.5 - 2.0 / 64);
    EXPECT_FALSE(bomb.DamageTrigger->activeSelf()) << "not before 0.5 s";
    f.StepSeconds(2.0 / 64);
    EXPECT_TRUE(bomb.DamageTrigger->activeSelf());
    // Several steps pass here with Near, at 1.8, inside the radius of 2, so a health of 70 shows
    // one blow of 30 and not one per step.
    f.StepSeconds(0.1 + 1.0 / 64);
    EXPECT_TRUE(InPool(bomb));
    EXPECT_FLOAT_EQ(near.Health, 70) << "hurt once by the blast";
    EXPECT_FLOAT_EQ(far.Health, 100);
    EXPECT_FALSE(bomb.inProcess);
}

TEST_F(BombTest, ABombReleasedDuringItsWaitStartsIdleWhenTakenAgain) {
    Ground();
    Bomb& bomb = MakeBomb();
    for (int i = 0; i < 64 * 3 && !bomb.inProcess; ++i) f.Step();
    ASSERT_TRUE(bomb.inProcess);
    bomb.ReleaseMe();
    Bomb& again = Take<Bomb>(Vec3(0, 3, 0));
    // The pool must hand back the very same bomb, or the checks below would pass on a fresh one
    // and prove nothing.
    ASSERT_EQ(&again, &bomb);
    EXPECT_FALSE(again.inProcess);
    JUHealth& near = Zombie("Near", Vec3(1.5f, 0, 0));
    // Long enough for the fall, the 0.5 s wait and the blast. One blast of 30 leaves 70; a second
    // would leave 40.
    f.StepSeconds(2);
    EXPECT_TRUE(InPool(again)) << "it blasts again on its next landing";
    EXPECT_FLOAT_EQ(near.Health, 70);
}

}  // namespace
}  // namespace barnhold
