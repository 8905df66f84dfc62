// The level's props and pads: the explosive barrel's blast, the hive and its bee, and the
// jump pad's arc and flight.
#include "building/barrel.h"
#include "building/bee.h"
#include "building/jump_pad.h"

#include "combat/health.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "zombies/enemy.h"

#include "support/scene_fixture.h"
#include "support/test_zombies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace barnhold {
namespace {

using bh::Entity;
using bh::Vec3;

// Big enough that no blow here kills, yet small enough that a float at this size still resolves
// 1/16, so whole damages subtract exactly: 1e6 - 50 gives 999950.
constexpr float kTough = 1e6f;

// Reads the health unchecked, so the entity must carry a JUHealth, and the result is a loss only
// if that health started at kTough, as Target sets it.
float Lost(const Entity& e) { return kTough - e.GetComponent<JUHealth>()->Health; }

// A target of blasts and stings: tagged as asked, with a health and `colliders` spheres
// of its own, optionally with an Enemy listed with the level.
Entity& Target(bh::test::TestWorld& f, const std::string& name, const std::string& tag, const Vec3& at, int colliders,
               bool enemy = false) {
    // Built switched off and switched on as the last step, so the tag, the position, the colliders
    // and the health are all in place when the entity becomes active.
    Entity& e = f.Create(name, nullptr, false);
    e.SetTag(tag);
    e.transform().SetPosition(at);
    for (int i = 0; i < colliders; ++i) {
        auto& c = e.AddComponent<bh::SphereCollider>();
        c.SetRadius(0.3f);
        // The spheres stack upwards without touching: with radius 0.3 the first spans y 0 to 0.6
        // and the second, centred at 1.0, spans 0.7 to 1.3. Each therefore counts as a separate
        // collider for a blast or a sting.
        c.SetCenter(Vec3(0, 0.3f + 0.7f * static_cast<float>(i), 0));
    }
    auto& health = e.AddComponent<JUHealth>();
    health.MaxHealth = health.Health = kTough;
    // The Enemy is given the health made above. A test that wants the bee to go for this target
    // then passes the Enemy to level.AddEnemy itself.
    if (enemy) e.AddComponent<Enemy>().health = &health;
    e.SetActive(true);
    return e;
}

// ---- Barrel ----

TEST(BarrelTest, HurtsTaggedHealthsOncePerColliderThenGoes) {
    bh::test::TestWorld f;
    // Zombie, hive and fence stand 1, 1.5 and 1 from the barrel, all within its radius of 3, so
    // only the tag can spare the fence. Far has the right tag but stands at 10, so only the
    // distance can spare it.
    Entity& zombie = Target(f, "Zombie", "Enemy", Vec3(1, 0, 0), 2);
    Entity& hive = Target(f, "Hive", "Distractable", Vec3(0, 0, -1.5f), 1);
    Entity& fence = Target(f, "Fence", "Untagged", Vec3(-1, 0, 0), 1);
    Entity& far = Target(f, "Far", "Enemy", Vec3(10, 0, 0), 1);
    Entity& barrelEntity = f.Create("Barrel");
    auto& barrel = barrelEntity.AddComponent<BarrelDestructable>();
    barrel.explosionDamage = 25;
    barrel.explosionRadius = 3;
    f.Step();
    // Drops what the set-up logged, so the count of damage lines below covers the explosion alone.
    f.log().Clear();

    barrel.Explode();
    barrel.Explode();  // a second call on a barrel already going
    // 2 x 25 = 50. Had the second Explode call struck as well, this would be 100.
    EXPECT_FLOAT_EQ(Lost(zombie), 50) << "two colliders in reach, two blows";
    EXPECT_FLOAT_EQ(Lost(hive), 25);
    EXPECT_FLOAT_EQ(Lost(fence), 0) << "untagged";
    EXPECT_FLOAT_EQ(Lost(far), 0);
    // One line for each blow: two for the zombie's colliders and one for the hive. The fence and
    // the far zombie add none.
    EXPECT_EQ(f.log().Count("do damage"), 3);
    // Taken before the step that removes the barrel. The handle turns false once the entity is
    // gone, while the reference would dangle.
    bh::Handle<Entity> gone = &barrelEntity;
    f.Step();
    EXPECT_FALSE(gone) << "the barrel is removed";
}

// ---- Bee ----

class BeeTest : public ::testing::Test {
protected:
    // The controller offers the two parameters but a single looping state of 1 s. The sting's wait
    // is a share of the state's length, so this length fixes the timings the tests rely on.
    BeeTest() {
        game.LevelController = &level;
        f.AddAssets("bee_assets.json", R"({"assets": [{"type": "AnimatorController", "name": "TestBee",
            "parameters": [{"name": "Fly Forward", "type": "bool"}, {"name": "Sting Attack", "type": "trigger"}],
            "layers": [{"name": "Base", "defaultState": "Hover",
              "states": [{"name": "Hover", "clip": "Hover", "length": 1, "loop": true}]}]}]})");
    }

    // Loads the bee from JSON so that its animator and controller references are resolved by the
    // loader. The lifetime is written after loading and before the first step, so each test can
    // choose how long its bee lives. With attackDistance 1.5, a zombie about 1 away is in reach
    // from the start.
    GiantBee& Bee(const Vec3& at, float lifetime = 30) {
        Entity* e = f.LoadSceneJson(R"({"entities": [{"name": "Bee", "components": [
            {"type": "RigidBody", "useGravity": false},
            {"type": "Animator", "controller": "@AnimatorController/TestBee"},
            {"type": "GiantBee", "animator": "#/Bee", "EnemyDetectionRange": 20, "attackDamage": 40, "attackArea": 2,
             "attackDistance": 1.5, "flySpeed": 0.5, "rotationSpeed": 5, "tagretInitHeigth": 0, "riseUpInitSpeed": 3}]}]})");
        EXPECT_NE(e, nullptr);
        e->transform().SetPosition(at);
        GiantBee* bee = e->GetComponent<GiantBee>();
        bee->lifetime = lifetime;
        return *bee;
    }

    // Must stay the first member: game and level are created through it, and members are
    // initialised in the order they are declared.
    bh::test::SceneFixture f;
    Game& game = f.CreateWith<Game>("Game");
    LevelController& level = f.CreateWith<LevelController>("Level");
};

TEST_F(BeeTest, TakesTheNearestEarlierOnTiesAndSkipsZombiesWithoutHealth) {
    Entity& a = test::MakeZombie(f, "A", Vec3(3, 0, 0));
    Entity& b = test::MakeZombie(f, "B", Vec3(-3, 0, 0));
    // Stands at 1, nearer than the other two at 3, but its Enemy is added by hand and never given
    // a health. A search by distance alone would pick it.
    Entity& nearer = test::MakeZombie(f, "NoHealth", Vec3(1, 0, 0), {.health = false, .enemy = false});
    Enemy& bare = nearer.AddComponent<Enemy>();
    std::vector<bh::Handle<Enemy>> list{&bare, a.GetComponent<Enemy>(), b.GetComponent<Enemy>()};
    EXPECT_EQ(GiantBee::ClosestEnemy(list, Vec3(0, 0, 0)), a.GetComponent<Enemy>());
    // A and B are equally far at 3, so swapping the list must swap the answer. A search that let a
    // later equal distance win would fail both this check and the one before.
    std::vector<bh::Handle<Enemy>> swapped{b.GetComponent<Enemy>(), a.GetComponent<Enemy>()};
    EXPECT_EQ(GiantBee::ClosestEnemy(swapped, Vec3(0, 0, 0)), b.GetComponent<Enemy>());
    // An empty list yields null, so callers of ClosestEnemy have to be ready for no target.
    EXPECT_EQ(GiantBee::ClosestEnemy({}, Vec3(0, 0, 0)), nullptr);
}

TEST_F(BeeTest, StingHitsEachEnemyColliderInTheAreaOnceThenTheBeeDies) {
    Entity& zombie = Target(f, "Zombie", "Enemy", Vec3(1, 0, 0), 2, true);
    // This one has an Enemy but not the tag, and the next has the tag but no Enemy. Both stand
    // within the sting's area of 2, so the zero losses below show that a target needs both.
    Entity& untagged = Target(f, "Fence", "Untagged", Vec3(1, 0, 0.5f), 1, true);
    Entity& noEnemy = Target(f, "Barrel", "Enemy", Vec3(1, 0, -0.5f), 1, false);
    level.AddEnemy(zombie.GetComponent<Enemy>());
    GiantBee& bee = Bee(Vec3(0, 0.5f, 0));
    // Keeps a handle because the bee destroys itself during the test, after which the `bee`
    // reference must not be used.
    bh::Handle<Entity> beeEntity = &bee.entity();
    f.Step(2);
    EXPECT_TRUE(bee.attacking);
    // Long enough for the sting's wait of 0.66 s, the blow and the removal of the bee.
    f.StepSeconds(2);
    EXPECT_FLOAT_EQ(Lost(zombie), 80) << "two colliders, two stings' worth";
    EXPECT_FLOAT_EQ(Lost(untagged), 0);
    EXPECT_FLOAT_EQ(Lost(noEnemy), 0);
    EXPECT_FALSE(beeEntity) << "the bee dies after its sting";
}

TEST_F(BeeTest, LifetimeEndingDuringTheStingDealsNoDamage) {
    Entity& zombie = Target(f, "Zombie", "Enemy", Vec3(1, 0, 0), 1, true);
    level.AddEnemy(zombie.GetComponent<Enemy>());
    // The sting waits 0.66 of the 1 s state; the bee has 0.3 s left.
    GiantBee& bee = Bee(Vec3(0, 0.5f, 0), 0.3f);
    bh::Handle<Entity> beeEntity = &bee.entity();
    f.Step(2);
    // Shows the sting had begun, so the zero loss at the end comes from the bee's life running out
    // at 0.3 s and not from a sting that never started.
    EXPECT_TRUE(bee.attacking);
    f.StepSeconds(2);
    EXPECT_FALSE(beeEntity);
    EXPECT_FLOAT_EQ(Lost(zombie), 0);
}

TEST_F(BeeTest, HiveReleasesItsBeeAndGoesWithoutBeeOrSoundSafely) {
    f.AddAssets("templates/TestGiantBee.json", R"({"template": "TestGiantBee",
        "root": {"name": "GiantBee", "components": [{"type": "RigidBody", "useGravity": false}, {"type": "GiantBee"}]}})");
    Entity* hiveEntity = f.LoadSceneJson(R"({"entities": [{"name": "Hive", "position": [2, 3, 0],
        "components": [{"type": "HiveReleaseBee", "giantBee": "@Template/TestGiantBee"}]},
        {"name": "EmptyHive", "components": [{"type": "HiveReleaseBee"}]}]})");
    ASSERT_NE(hiveEntity, nullptr);
    bh::Handle<Entity> hive = hiveEntity;
    // LoadSceneJson hands back the first entity of the scene, the hive with a bee, so the second
    // one has to be found by name.
    bh::Handle<Entity> empty = f.world().FindByName("EmptyHive");
    f.Step();
    // Both hives are told of their end in the same frame. The one without a template logs a single
    // "no giantBee" line and still has to go.
    hive->GetComponent<HiveReleaseBee>()->OnHiveDestroy();
    empty->GetComponent<HiveReleaseBee>()->OnHiveDestroy();
    EXPECT_EQ(f.log().Count("layBeeGiveDestroy"), 0) << "no sound, no line";
    EXPECT_EQ(f.log().Count("no giantBee"), 1);
    // Searched without a step in between, so the bee must be created inside the call itself. One
    // bee in all means the empty hive released nothing.
    const std::vector<GiantBee*> bees = f.world().FindAll<GiantBee>();
    ASSERT_EQ(bees.size(), 1u);
    // The bee appears half a unit below its hive: 3 - 0.5 = 2.5.
    EXPECT_EQ(bees[0]->transform().position(), Vec3(2, 2.5f, 0));
    // The hive outlives its call for a moment: still there after 0.05 s and gone after 0.15 s,
    // which brackets the delay.
    f.StepSeconds(0.05);
    EXPECT_TRUE(hive);
    f.StepSeconds(0.1);
    EXPECT_FALSE(hive);
    EXPECT_FALSE(empty);
}

// ---- Jump pad ----

TEST(JumpPadArcTest, PointCountsAndShape) {
    struct Case { float height, duration; int points; };
    for (const Case& c : {Case{0.2f, 0.5f, 5}, Case{5, 5, 15}, Case{40, 10, 60}}) {
        EXPECT_EQ(Trampoline::PointCount(c.height, c.duration), c.points) << c.height << " " << c.duration;
        const std::vector<Vec3> arc = Trampoline::ComputeArc(Vec3(0, 0, 0), Vec3(10, 2, 0), c.height, c.duration);
        ASSERT_EQ(static_cast<int>(arc.size()), c.points);
        // The arc starts 1 above the given start point but ends exactly on the given target, with
        // no lift there.
        EXPECT_EQ(arc.front(), Vec3(0, 1, 0));
        EXPECT_EQ(arc.back(), Vec3(10, 2, 0));
    }
    // The target's y of 1 matches the lifted start, so the straight line is level at y 1. Height 5
    // and duration 5 give 15 points, index 7 is the middle one, and its y is 1 + 5 = 6.
    const std::vector<Vec3> arc = Trampoline::ComputeArc(Vec3(0, 0, 0), Vec3(10, 1, 0), 5, 5);
    EXPECT_NEAR(arc[7].y, 6, 1e-4) << "the middle point lies _maxHeight above the straight line";
    // The distance is 5, so the unit vector is (0.6, 0.8, 0) and x is 10 x 0.6 = 6. A purely
    // horizontal direction would give 10. The upward part is 7.5 and not 10 x 0.8 = 8, so y has
    // its own rule.
    const Vec3 impulse = Trampoline::LaunchImpulse(Vec3(0, 0, 0), Vec3(3, 4, 0), 5);
    EXPECT_NEAR(impulse.x, 10 * 0.6f, 1e-5) << "d is the 3D unit vector";
    EXPECT_NEAR(impulse.y, 7.5f, 1e-5);
    EXPECT_NEAR(impulse.z, 0, 1e-5);
}

class JumpPadTest : public ::testing::Test {
protected:
    // The player has no gravity and a frozen rotation, so only the pad moves it. The closing step
    // lets the pad set itself up before a test looks at its points and markers.
    JumpPadTest() {
        f.AddAssets("templates/Dot.json", R"({"template": "Dot", "root": {"name": "Dot"}})");
        Entity* root = f.LoadSceneJson(R"({"entities": [
            {"name": "Pad", "components": [{"type": "Trampoline", "_targetPosition": "#/Landing",
              "_flightDuration": 1, "_maxHeight": 2, "spriteTemplate": "@Template/Dot"}]},
            {"name": "Landing", "position": [8, 0, 0]},
            {"name": "Player", "tag": "Player", "position": [0, 0, -1], "components": [
              {"type": "RigidBody", "useGravity": false, "freezeRotation": [true, true, true]},
              {"type": "SphereCollider", "radius": 0.4}]}]})");
        EXPECT_NE(root, nullptr);
        pad = root->GetComponent<Trampoline>();
        player = f.world().FindByName("Player");
        body = player->GetComponent<bh::RigidBody>();
        collider = player->GetComponent<bh::SphereCollider>();
        f.Step();
    }

    int MarkersOn() const {
        int on = 0;
        // Each lit marker adds 1. The handle is tested first, so a marker that no longer exists
        // counts as off and is not dereferenced.
        for (const bh::Handle<Entity>& m : pad->flightSprites) on += m && m->activeSelf();
        return on;
    }

    // Hands the pad a collision made by hand, so a flight starts at a known moment without any
    // real contact. Only the player's collider and body are filled in.
    void Bounce() {
        bh::Collision hit;
        hit.collider = collider;
        hit.body = body;
        pad->OnCollisionEnter(hit);
    }

    bh::test::SceneFixture f;
    Trampoline* pad = nullptr;
    Entity* player = nullptr;
    bh::RigidBody* body = nullptr;
    bh::Collider* collider = nullptr;
};

TEST_F(JumpPadTest, MarkersShowInTheTriggerAndStayOnThroughTheFlight) {
    ASSERT_EQ(pad->flightPoints.size(), 5u);
    EXPECT_EQ(pad->flightSprites.size(), 5u);
    EXPECT_EQ(MarkersOn(), 0);
    pad->OnTriggerEnter(*collider);
    EXPECT_EQ(MarkersOn(), 4) << "every point but the last";
    Bounce();
    EXPECT_TRUE(pad->isFlying);
    pad->OnTriggerExit(*collider);
    EXPECT_EQ(MarkersOn(), 4) << "leaving during a flight keeps them";

    std::vector<int> reached;
    double endedAt = -1;
    const double start = f.Now();
    // Stops at the first step that finds the flight over, or after 3 s, which lies beyond the
    // allowed 2.05 s. If the flight never ends, endedAt stays at -1 and the assertion below fails.
    while (f.Now() - start < 3 && endedAt < 0) {
        f.Step();
        if (reached.empty() || reached.back() != pad->currentPointIndex) reached.push_back(pad->currentPointIndex);
        if (!pad->isFlying) endedAt = f.Now() - start;
    }
    ASSERT_GE(endedAt, 0);
    EXPECT_LE(endedAt, 2 * pad->_flightDuration + 0.05) << "a flight never outlasts twice its duration";
    EXPECT_EQ(MarkersOn(), 0);
    // The pad has to stop the player itself: without gravity, any speed left over would carry it
    // on past the landing.
    EXPECT_EQ(body->velocity(), Vec3(0, 0, 0));
    EXPECT_NEAR(glm::distance(player->transform().position(), Vec3(8, 0, 0)), 0, 1.5);
}

TEST_F(JumpPadTest, ABlockedFlightEndsAfterTwiceItsDuration) {
    body->SetKinematic(true);  // held where it stands: no point is ever reached after the first
    Bounce();
    // With a duration of 1 s the limit is 2 s: still flying at 1.9 s, ended at 2.1 s.
    f.StepSeconds(1.9);
    EXPECT_TRUE(pad->isFlying);
    f.StepSeconds(0.2);
    EXPECT_FALSE(pad->isFlying);
}

TEST_F(JumpPadTest, APauseFreezesTheFlight) {
    Bounce();
    // Two steps put the flight under way, so there is a position and a point index to hold on to.
    f.Step(2);
    const Vec3 at = player->transform().position();
    const int point = pad->currentPointIndex;
    f.world().SetTimeScale(0);
    // 5 s is well past the 2 s limit, so a flight timed by a clock that ignores the time scale
    // would have ended here.
    f.StepSeconds(5);
    EXPECT_TRUE(pad->isFlying);
    EXPECT_EQ(pad->currentPointIndex, point);
    EXPECT_EQ(player->transform().position(), at);
    f.world().SetTimeScale(1);
    f.StepSeconds(2.1);
    EXPECT_FALSE(pad->isFlying);
}

TEST_F(BeeTest, KeepsItsVelocityThroughTheSting) {
    Entity& zombie = Target(f, "Zombie", "Enemy", Vec3(1, 0.5f, 0), 1, true);
    level.AddEnemy(zombie.GetComponent<Enemy>());
    GiantBee& bee = Bee(Vec3(0, 0.5f, 0));
    f.Step(2);
    ASSERT_TRUE(bee.attacking);
    bh::RigidBody* body = bee.rb.Get();
    ASSERT_NE(body, nullptr);
    const Vec3 velocity = body->velocity();
    EXPECT_GT(glm::length(velocity), 0.1f);
    // Behind the bee now. A sting that kept steering would turn the velocity around. The 0.3 s
    // that follow end before the blow at 0.66 s, so the bee and its body still exist when
    // compared.
    zombie.transform().SetPosition(Vec3(-5, 0.5f, 0));  // the target moves away: no new heading
    f.StepSeconds(0.3);
    EXPECT_NEAR(glm::distance(body->velocity(), velocity), 0, 1e-4);
}

TEST_F(JumpPadTest, OthersAreIgnored) {
    Entity& zombie = f.Create("Zombie");
    zombie.SetTag("Enemy");
    auto& c = zombie.AddComponent<bh::SphereCollider>();
    pad->OnTriggerEnter(c);
    EXPECT_EQ(MarkersOn(), 0);
    bh::Collision hit;
    // The body stays unset, so the pad has to turn this collision away by its collider's tag,
    // without relying on a body.
    hit.collider = &c;
    pad->OnCollisionEnter(hit);
    EXPECT_FALSE(pad->isFlying);
}

TEST(JumpPadContentTest, MissingLandingOrPlayerOrDurationWarnsAndNeverFlies) {
    struct Case { const char* pad; const char* warning; };
    // The first case leaves out the landing. The second aims at the pad itself, so a target does
    // exist and only the zero duration is wrong. Neither scene holds a player, so each also gives
    // the "no player body" line.
    for (const Case& c : {Case{R"({"type": "Trampoline", "spriteTemplate": "@Template/Dot"})", "no _targetPosition"},
                          Case{R"({"type": "Trampoline", "_targetPosition": "#/Pad", "_flightDuration": 0})",
                               "_flightDuration 0"}}) {
        // A new world for each case, so the log counts start from zero.
        bh::test::SceneFixture f;
        f.AddAssets("templates/Dot.json", R"({"template": "Dot", "root": {"name": "Dot"}})");
        // The std::string around the first literal is needed: two plain character pointers can't
        // be joined with +.
        Entity* root = f.LoadSceneJson(std::string(R"({"entities": [{"name": "Pad", "components": [)") + c.pad + "]}]}");
        ASSERT_NE(root, nullptr) << c.pad;
        f.Step();
        EXPECT_EQ(f.log().Count(c.warning), 1) << c.pad;
        EXPECT_EQ(f.log().Count("no player body"), 1) << c.pad;
        EXPECT_TRUE(root->GetComponent<Trampoline>()->flightPoints.empty());
    }
}

}  // namespace
}  // namespace barnhold
