// Zombies on a small level: open ground, a roof the mesh does not reach, the barn's
// registry with one hit area, a player, the spawner and a coin pool.
#include "zombies/enemy.h"

#include "audio/emitters.h"
#include "combat/health.h"
#include "economy/collectables.h"
#include "player/player.h"
#include "platform/animation/animator.h"
#include "platform/core/random.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/colliders.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "session/spawner.h"
#include "zombies/enemy_attacker.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace barnhold {
namespace {

using bh::Entity;
using bh::Vec3;

// Round figures the tests count with: health 100 plus 10 a level, a barn blow of 10, a player blow
// of 5, a pause of 2 s. The attack clip lasts 1 s, and its event at 0.5 s is what deals the blow.
// Death can be entered from any state and has no transition out, so a dead zombie cannot slip back
// into attacking.
constexpr const char* kAssets = R"({"assets": [
  {"type": "ConfigSO", "name": "L3", "LevelID": 3},
  {"type": "EnemyConfig", "name": "Walker", "_health": 100, "healthMultiplierPerLevel": 10, "speed": 1.5,
   "barnAttack": 10, "playerAttack": 5, "attackPauseTime": 2, "coinValue": 10, "healerSpawnChanceIn": 1,
   "zombieIcon": "Icon_Walker"},
  {"type": "AnimatorController", "name": "Z",
   "parameters": [{"name": "MoveID", "type": "int"}, {"name": "Move", "type": "bool"}, {"name": "Run", "type": "bool"},
                  {"name": "StartDance", "type": "trigger"}, {"name": "StopDance", "type": "trigger"},
                  {"name": "Attack", "type": "trigger"}, {"name": "Attack_ID", "type": "int"},
                  {"name": "Death", "type": "trigger"}, {"name": "DeathID", "type": "int"}, {"name": "Fly", "type": "bool"}],
   "clips": [{"name": "Attack_1", "length": 1, "events": [{"time": 0.5, "op": "Attack"}]}],
   "layers": [{"name": "Base", "defaultState": "Idle", "states": [
     {"name": "Idle", "loop": true, "transitions": [{"to": "Attack", "conditions": [{"param": "Attack"}]}]},
     {"name": "Attack", "clip": "Attack_1", "transitions": [{"to": "Idle", "exitTime": 1}]},
     {"name": "Death", "tag": "Death", "length": 1}],
     "anyState": [{"to": "Death", "conditions": [{"param": "Death"}]}]}]}]})";

constexpr const char* kCoin = R"({"template": "Coin", "root": {"name": "Coin", "components": [{"type": "CoinValue"}]}})";
constexpr const char* kBonus = R"({"template": "Bonus", "root": {"name": "Bonus", "components": [{"type": "Poolable"}]}})";

// Coins and Bonuses are pool names, not templates, and must match the pools in the scene below.
// The head has a collider of its own on a child, so switching off the root's collider alone at a
// death would not be enough.
constexpr const char* kZombie = R"({"template": "Zombie", "root": {"name": "Zombie", "tag": "Enemy",
  "components": [
    {"type": "JUHealth"},
    {"type": "Enemy", "config": "@EnemyConfig/Walker", "coinSpawn": true, "coinPool": "Coins", "bonusPools": ["Bonuses"]},
    {"type": "EnemyAttacker"},
    {"type": "EnemySounds"},
    {"type": "NavAgent", "radius": 0.4},
    {"type": "Animator", "controller": "@AnimatorController/Z"},
    {"type": "RigidBody", "isKinematic": true},
    {"type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]}],
  "children": [{"name": "Head", "position": [0, 1.7, 0], "components": [{"type": "SphereCollider", "radius": 0.2}]}]}})";

// The ground's top lies at y = 0 and spans 40 units each way. The roof is an obstacle up to y = 3
// over x 4 to 6, so no mesh lies on it. The area's world z is -30 + 20 = -10. The player waits at
// (30, 0, 30), beyond the 7.5 units within which zombies choose it, so they make for the barn
// unless a test changes that.
constexpr const char* kScene = R"({"entities": [
  {"name": "Ground", "components": [{"type": "NavGeometry", "center": [0, -0.5, 0], "size": [80, 1, 80]}]},
  {"name": "Roof", "position": [5, 0, 0], "components": [{"type": "NavGeometry", "kind": "Obstacle", "center": [0, 1.5, 0], "size": [2, 3, 2]}]},
  {"name": "Session", "components": [{"type": "Game", "Config": "@ConfigSO/L3", "LevelController": "#/Registry",
     "Spawner": "#/Spawner", "collectableSpawner": "#/Collectables"}]},
  {"name": "Registry", "components": [{"type": "LevelController", "DestroyTarget": "#/Barn",
     "BarnDestroyAreasContainer": "#/Barn/Areas"}]},
  {"name": "Spawner", "components": [{"type": "Spawner"}]},
  {"name": "Collectables", "components": [{"type": "CollectablesSpawner"}]},
  {"name": "Barn", "position": [0, 0, -30], "components": [{"type": "JUHealth", "Health": 1000, "MaxHealth": 1000}],
   "children": [{"name": "Areas", "position": [0, 0, 0], "children": [
     {"name": "Area", "position": [0, 0, 20], "components": [{"type": "JUHealth", "Health": 1000, "MaxHealth": 1000},
        {"type": "BoxCollider", "size": [1, 1, 1], "isTrigger": true}]}]}]},
  {"name": "Player", "tag": "Player", "position": [30, 0, 30], "components": [
     {"type": "JUHealth", "Health": 100, "MaxHealth": 100}, {"type": "Player"}, {"type": "PlayerCollector"},
     {"type": "RigidBody", "isKinematic": true}, {"type": "CapsuleCollider", "radius": 0.4, "height": 1.8}]},
  {"name": "Coins", "components": [{"type": "ObjectPool", "template": "@Template/Coin", "name": "Coins"}]},
  {"name": "Bonuses", "components": [{"type": "ObjectPool", "template": "@Template/Bonus", "name": "Bonuses"}]},
  {"name": "Zombies", "components": [{"type": "ObjectPool", "template": "@Template/Zombie", "name": "Zombies"}]}]})";

// The level above at a chosen frame time. The barn area stands at (0, 0, -10).
class ZombieLevel : public bh::test::SceneFixture {
public:
    // The order matters: the seed first, so that random picks repeat; the assets before the scene
    // that refers to them; the mesh after its geometry is loaded; and one step before the lookups,
    // so the components have started.
    explicit ZombieLevel(float frameTime = 1.0f / 64.0f) : SceneFixture(frameTime) {
        bh::Random::Seed(7);
        for (auto [file, text] : {std::pair{"a.json", kAssets}, {"coin.json", kCoin}, {"bonus.json", kBonus},
                                  {"zombie.json", kZombie}}) {
            auto r = AddAssets(file, text);
            EXPECT_TRUE(r.ok && r.warnings.empty()) << file;
        }
        // EXPECT is used because a fatal assertion returns from its function, which gtest does not
        // allow in a constructor. A failed load therefore goes on to the lookups below.
        EXPECT_NE(LoadSceneJson(kScene), nullptr);
        EXPECT_TRUE(world().Service<bh::Navigation>().Rebuild());
        Step();
        registry = world().FindFirst<LevelController>();
        spawner = world().FindFirst<Spawner>();
        area = world().FindByName("Area")->GetComponent<JUHealth>();
        player = world().FindFirst<Player>();
        zombies = world().FindByName("Zombies")->GetComponent<bh::ObjectPool>();
    }

    // Handed out by the spawner (OnSpawned follows 0.1 s later) and through its first frame.
    Enemy& Spawn(const Vec3& at) {
        // The reference is to a pooled body. Once the zombie is released, a later spawn may return
        // the same object as another zombie.
        Entity* e = spawner->Spawn(zombies, at);
        EXPECT_NE(e, nullptr);
        Step();
        return *e->GetComponent<Enemy>();
    }
    EnemyAttacker& Attacker(Enemy& e) { return *e.GetComponent<EnemyAttacker>(); }
    size_t Listed(Enemy& e) {
        const auto& list = registry->enemiesInScene();
        return static_cast<size_t>(std::count(list.begin(), list.end(), bh::Handle<Enemy>(&e)));
    }
    // Steps until the death shows, with no limit: call it only on a zombie that can be hurt, or it
    // never returns.
    void Kill(Enemy& e) {
        e.health->DoDamage(100000, Vec3(0));
        while (!e.health->IsDead) Step();
    }

    LevelController* registry = nullptr;
    Spawner* spawner = nullptr;
    JUHealth* area = nullptr;
    Player* player = nullptr;
    bh::ObjectPool* zombies = nullptr;
};

TEST(ZombieLife, TheFirstFrameAndTheSpawnCallRegisterOnceWithTheLevelsHealth) {
    ZombieLevel level;
    Enemy& z = level.Spawn(Vec3(0, 0, 5));
    EXPECT_EQ(level.Listed(z), 1u);  // registered on its first frame
    EXPECT_TRUE(z.agent->isActiveAndEnabled());
    level.StepSeconds(0.2);          // and again by the spawn call
    EXPECT_EQ(level.Listed(z), 1u);
    EXPECT_FLOAT_EQ(z.health->MaxHealth, 130);  // level 3: 100 + 10 x 3
    EXPECT_FLOAT_EQ(z.health->Health, 130);
    EXPECT_FLOAT_EQ(z.agent->speed, 1.5f);
    EXPECT_FLOAT_EQ(level.Attacker(z).attackTime, 2);
    EXPECT_FLOAT_EQ(level.Attacker(z).attackDamageDestination, 10);
    EXPECT_FLOAT_EQ(level.Attacker(z).attackDamagePlayer, 5);
    EXPECT_EQ(level.Attacker(z).barn.Get(), level.area);
}

TEST(ZombieLife, TheWalkVariantFollowsTheSpeed) {
    struct Case {
        float speed;
        int runId;
        ZombieType type;
        int expected;  // -1: a random variant 1..9 that stays
    };
    // Above 3.1 the zombie runs with its RunID; below it an average one draws a walk at random,
    // while a boss keeps its RunID even when slow. At exactly 3.1 nothing is chosen and the 0 set
    // below stays.
    const Case cases[] = {
        {3.5f, 2, ZombieType::average, 2},
        {1.0f, 2, ZombieType::average, -1},
        {1.0f, 4, ZombieType::boss, 4},
        {3.1f, 2, ZombieType::average, 0},  // exactly 3.1: unchanged
    };
    for (const Case& c : cases) {
        ZombieLevel level;
        Enemy& z = level.Spawn(Vec3(0, 0, 5));
        // Past the delayed spawn call, so that it cannot set the zombie up again after the test
        // has changed it.
        level.StepSeconds(0.2);
        // A copy, because the config is a shared asset and its type would change for every zombie
        // that uses it.
        auto kind = std::make_shared<EnemyConfig>(*z.config);
        kind->type = c.type;
        z.config = kind;
        z.RunID = c.runId;
        z.agent->speed = c.speed;
        // Forgets the walk drawn at the spawn, so the next frame chooses afresh from the new speed
        // and kind.
        z.moveState = 0;
        level.Step();
        const int first = z.animator()->GetInt("MoveID");
        // A second more shows that a random walk is drawn once and not again each frame.
        level.StepSeconds(1);
        EXPECT_EQ(z.animator()->GetInt("MoveID"), first) << c.speed;
        if (c.expected >= 0)
            EXPECT_EQ(first, c.expected) << c.speed << " " << c.runId;
        else
            EXPECT_TRUE(first >= 1 && first <= 9) << first;
    }
}

TEST(ZombieLife, PositionsAreRecordedOncePerIntervalUpToTheLimit) {
    ZombieLevel level;
    Enemy& z = level.Spawn(Vec3(0, 0, 25));
    z.posRecordInterval = 0.25f;
    // The walking zombie's recordings, in order, as each is made.
    std::vector<Vec3> recorded;
    // 256 frames are 4 s, room for about 16 recordings at 0.25 s, so the loop normally ends on the
    // twelfth.
    for (int frame = 0; frame < 64 * 4 && recorded.size() < 12; ++frame) {
        const size_t before = z.previousPositions.size();
        const Vec3 newest = before ? z.previousPositions.back() : Vec3(1e9f);
        level.Step();
        // A full list keeps its size when a new position pushes out the oldest, so a change of the
        // last entry counts as a recording too. This relies on the zombie moving: two equal
        // positions in a row would pass unseen.
        if (z.previousPositions.size() != before || (before && z.previousPositions.back() != newest))
            recorded.push_back(z.previousPositions.back());
    }
    ASSERT_EQ(recorded.size(), 12u);
    EXPECT_GT(glm::distance(recorded.front(), recorded.back()), 1.0f) << "it walked between the recordings";
    // The last ten are kept: the third recording is the oldest.
    ASSERT_EQ(z.previousPositions.size(), 10u);
    EXPECT_EQ(z.previousPositions.front(), recorded[2]);
    EXPECT_TRUE(std::equal(z.previousPositions.begin(), z.previousPositions.end(), recorded.begin() + 2));
    Enemy& grounded = level.Spawn(Vec3(3, 0, 25));
    // A zombie that cannot fly has no use for a way back and records none.
    grounded.isAbleToFly = false;
    level.StepSeconds(2);
    EXPECT_TRUE(grounded.previousPositions.empty());
}

// Target choice: an ordinary zombie, a hunter and a mini zombie standing at the origin,
// the player at a distance, on the mesh or on the roof.
TEST(ZombieTargets, TheChoiceFollowsTheKindTheDistanceAndTheMesh) {
    enum Kind { Ordinary, Hunter, Mini, HunterMini };
    // NoneT means the choice clears the target; PreviousT means it leaves the old one in place.
    enum Expect { PlayerT, BarricadeT, BarnT, NoneT, PreviousT };
    enum Dead { NoneDead, PlayerDead, BarricadeDead };
    struct Case {
        Kind kind;
        float distance;
        bool onRoof;
        bool barnAlive;
        bool barricade;
        Expect expected;
        Dead dead = NoneDead;
    };
    // The distance limit is exclusive: 7.4 takes the player, and 7.5 falls through to the
    // barricade, then the barn. With neither left, an ordinary zombie ends with no target, while
    // hunters and mini zombies keep the one they had.
    const Case cases[] = {
        {Ordinary, 7.4f, false, true, true, PlayerT},
        {Ordinary, 7.5f, false, true, true, BarricadeT},
        {Ordinary, 7.5f, false, true, false, BarnT},
        {Ordinary, 0, true, true, false, BarnT},  // the roof is off the mesh
        {Ordinary, 7.5f, false, false, false, NoneT},
        {Hunter, 7.4f, false, true, true, PlayerT},
        {Hunter, 0, true, true, false, PlayerT},   // no mesh test
        {Hunter, 7.5f, false, true, true, BarnT},  // never a barricade
        {Hunter, 7.5f, false, false, false, PreviousT},
        {Mini, 7.4f, false, true, true, BarricadeT},
        {Mini, 7.4f, false, true, false, BarnT},
        {Mini, 7.5f, false, false, false, PreviousT},
        {Ordinary, 3, false, true, true, BarricadeT, PlayerDead},
        {Hunter, 3, false, true, true, BarnT, PlayerDead},
        {Ordinary, 7.5f, false, true, true, BarnT, BarricadeDead},
        {Mini, 7.5f, false, true, true, BarnT, BarricadeDead},
        {Ordinary, 7.5f, false, false, true, NoneT, BarricadeDead},
        // A mini zombie that is also a hunter chooses as a hunter: the player, never a barricade.
        {HunterMini, 7.4f, false, true, true, PlayerT},
        {HunterMini, 0, true, true, true, PlayerT},
        {HunterMini, 7.5f, false, true, true, BarnT},
        {HunterMini, 3, false, true, true, BarnT, PlayerDead},
    };
    for (const Case& c : cases) {
        ZombieLevel level;
        Enemy& z = level.Spawn(Vec3(0, 0, 0));
        EnemyAttacker& a = level.Attacker(z);
        a.isHunter = c.kind == Hunter || c.kind == HunterMini;
        a.miniZombie = c.kind == Mini || c.kind == HunterMini;
        Entity& barricade = level.Create("Barricade");
        JUHealth& barricadeHealth = barricade.AddComponent<JUHealth>();
        if (c.barricade) a.barricade = &barricadeHealth;
        // A dead barricade stays assigned; the choice has to skip it by its IsDead flag.
        barricadeHealth.IsDead = c.dead == BarricadeDead;
        level.player->health->IsDead = c.dead == PlayerDead;
        if (!c.barnAlive) level.area->IsDead = true;
        Entity& earlier = level.Create("Earlier");
        JUHealth& earlierHealth = earlier.AddComponent<JUHealth>();
        // A target no rule would pick, so that keeping it can be told from clearing it and from
        // choosing anew.
        a._target = &earlierHealth;

        // Read back after the spawn's step, since the zombie may have moved and a tenth of a unit
        // decides between 7.4 and 7.5.
        const Vec3 zombieAt = z.transform().position();
        // The roof point is about sqrt(25 + 9) = 5.8 units away, inside the limit, so it is the
        // mesh test that turns an ordinary zombie from the player.
        level.player->transform().SetPosition(c.onRoof ? Vec3(5, 3, 0) : zombieAt + Vec3(c.distance, 0, 0));
        a.DetectTarget();

        JUHealth* want = nullptr;
        switch (c.expected) {
            case PlayerT: want = level.player->health.Get(); break;
            case BarricadeT: want = &barricadeHealth; break;
            case BarnT: want = level.area; break;
            case NoneT: want = nullptr; break;
            case PreviousT: want = &earlierHealth; break;
        }
        EXPECT_EQ(a._target.Get(), want) << "kind " << c.kind << " at " << c.distance << (c.onRoof ? " on the roof" : "")
                                         << " dead " << c.dead;
    }
}

TEST(ZombieTargets, AWalledOffZombieTurnsToTheNearestBarricadeAfterThreeSeconds) {
    ZombieLevel level;
    // A closed pen around (20, 0, 20) and two barricades; a second zombie walks a long way.
    const char* pen = R"({"entities": [
      {"name": "PenN", "position": [20, 0, 24], "components": [{"type": "NavGeometry", "kind": "Obstacle", "center": [0, 1, 0], "size": [9, 2, 1]}]},
      {"name": "PenS", "position": [20, 0, 16], "components": [{"type": "NavGeometry", "kind": "Obstacle", "center": [0, 1, 0], "size": [9, 2, 1]}]},
      {"name": "PenE", "position": [24, 0, 20], "components": [{"type": "NavGeometry", "kind": "Obstacle", "center": [0, 1, 0], "size": [1, 2, 9]}]},
      {"name": "PenW", "position": [16, 0, 20], "components": [{"type": "NavGeometry", "kind": "Obstacle", "center": [0, 1, 0], "size": [1, 2, 9]}]},
      {"name": "Near", "tag": "Barricade", "position": [21, 0, 21], "components": [{"type": "JUHealth"}]},
      {"name": "Far", "tag": "Barricade", "position": [-30, 0, 30], "components": [{"type": "JUHealth"}]}]})";
    // The walls overlap at the corners and leave no gap. Near stands inside the pen, 1.4 units
    // from the zombie's spawn point; Far is 7 units from the open zombie's, yet that one has a
    // full way to the barn and must not take it.
    ASSERT_NE(level.LoadSceneJson(pen), nullptr);
    // The mesh built by the fixture knows nothing of the new walls until it is rebuilt.
    ASSERT_TRUE(level.world().Service<bh::Navigation>().Rebuild());
    Enemy& penned = level.Spawn(Vec3(20, 0, 20));
    Enemy& open = level.Spawn(Vec3(-35, 0, 35));
    // The search waits 3 s: at 2.5 s it is running and the barn is still the target, at 3.5 s it
    // has set both barricade and target.
    level.StepSeconds(2.5);
    EXPECT_EQ(level.Attacker(penned)._target.Get(), level.area);
    EXPECT_TRUE(penned.searchingBarricade);
    level.StepSeconds(1);
    JUHealth* near = level.world().FindByName("Near")->GetComponent<JUHealth>();
    EXPECT_EQ(level.Attacker(penned)._target.Get(), near);
    EXPECT_EQ(level.Attacker(penned).barricade.Get(), near);
    EXPECT_FALSE(penned.searchingBarricade);
    level.StepSeconds(3);
    EXPECT_EQ(level.Attacker(open)._target.Get(), level.area);
    EXPECT_EQ(level.Attacker(open).barricade.Get(), nullptr);
}

TEST(ZombieAttack, OneTriggerPerCycleAndTheBlowLandsFromTheClipsEvent) {
    ZombieLevel level;
    Enemy& z = level.Spawn(level.area->transform().position() + Vec3(0, 0, 3));
    EnemyAttacker& a = level.Attacker(z);
    level.StepSeconds(0.2);
    std::vector<int> triggers, blows;
    // Holds the flag of the frame before, so that a change from false to true counts as one
    // trigger.
    bool was = a.hasAttackedInCycle;
    float health = level.area->Health;
    for (int frame = 0; frame < 64 * 8; ++frame) {
        level.Step();
        if (a.hasAttackedInCycle && !was) triggers.push_back(frame);
        was = a.hasAttackedInCycle;
        if (level.area->Health < health) blows.push_back(frame);
        health = level.area->Health;
    }
    EXPECT_TRUE(a.isAttacking);
    EXPECT_FALSE(z.pointReached);
    EXPECT_TRUE(z.agent->halted);
    ASSERT_GE(triggers.size(), 3u);
    // Each trigger must have had its blow by the last frame: with equal counts the two lists can
    // be compared index by index.
    ASSERT_EQ(blows.size(), triggers.size());
    // Triggers lie 2 s x 64 + 1 = 129 frames apart, and a blow follows its trigger after 0.5 s x
    // 64 = 32 frames, give or take two.
    for (size_t i = 0; i < triggers.size(); ++i) {
        if (i > 0) {
            EXPECT_EQ(triggers[i] - triggers[i - 1], 129);  // 2 s plus one frame
        }
        // From the event half-way through the clip, not from the trigger.
        EXPECT_NEAR(blows[i] - triggers[i], 32, 2);
    }
    EXPECT_FLOAT_EQ(level.area->Health, 1000 - 10.0f * blows.size());
}

// A barricade's own position lies inside its cut in the mesh; the zombie must still
// come within its attack distance of it, from either side, thin or thick.
TEST(ZombieAttack, AZombieAtAStandingBarricadeHitsIt) {
    for (float depth : {0.3f, 0.8f})
        for (float side : {-1.0f, 1.0f}) {
            ZombieLevel level;
            const Vec3 at(10.13f, 0, 10.07f);
            Entity& b = level.Create("Barricade");
            b.SetTag("Barricade");
            b.transform().SetPosition(at);
            JUHealth& health = b.AddComponent<JUHealth>();
            health.MaxHealth = health.Health = 1000;
            auto& cut = b.AddComponent<bh::NavObstacle>();
            cut.center = Vec3(0, 0.75f, 0);
            cut.size = Vec3(2.5f, 1.5f, depth);
            // The obstacle cuts the mesh during a step, and the cut has to be there before the
            // zombie plans its way.
            level.Step();
            ASSERT_TRUE(cut.isCarving());

            Enemy& z = level.Spawn(at + Vec3(0.4f, 0, 6 * side));
            EnemyAttacker& a = level.Attacker(z);
            a.barricade = &health;  // as its search would have found it
            // At 1.5 units a second the 6 units take about 4 s, which leaves time for two blows
            // about 2 s apart.
            level.StepSeconds(9);
            EXPECT_EQ(a._target.Get(), &health);
            EXPECT_TRUE(a.isAttacking) << "depth " << depth << " side " << side;
            EXPECT_LT(glm::distance(z.transform().position(), at), a.attackDistance) << "depth " << depth;
            // Multiplying by side turns both cases the same way: at side -1 the offset is negative
            // and the product positive.
            EXPECT_GT(side * (z.transform().position().z - at.z), 0) << "it stays on its own side";
            EXPECT_LE(health.Health, 1000 - 2 * a.attackDamageDestination) << "depth " << depth << " side " << side;
        }
}

TEST(ZombieAttack, TheBlowsReachIsTheAttackDistancePlusAFifth) {
    ZombieLevel level;
    Enemy& z = level.Spawn(Vec3(0, 0, 0));
    EnemyAttacker& a = level.Attacker(z);
    struct Case {
        float distance;
        bool toPlayer;
        float damage;
    };
    // The target is moved, not the zombie: 1.4 units is still in reach and 1.41 is out. The damage
    // goes with the target, 10 for the barn and 5 for the player.
    for (const Case& c : {Case{1.4f, false, 10}, Case{1.41f, false, 0}, Case{1.2f, true, 5}}) {
        JUHealth* target = c.toPlayer ? level.player->health.Get() : level.area;
        const float before = target->Health;
        target->transform().SetPosition(z.transform().position() + Vec3(c.distance, 0, 0));
        a._target = target;
        a.Attack();
        EXPECT_FLOAT_EQ(before - target->Health, c.damage) << c.distance;
    }
    a.miniZombie = true;
    const float before = level.area->Health;
    a._target = level.area;
    a.Attack();  // a mini zombie deals no ordinary blow
    EXPECT_FLOAT_EQ(level.area->Health, before);
}

TEST(ZombieAttack, TheMiniZombieBlowsUpItsBarnAreaAndThePlayerBesideIt) {
    ZombieLevel level;
    const Vec3 at = level.area->transform().position();
    // From the zombie's place the player is sqrt(1 + 0.49) = 1.2 units away, beside the area and
    // within the blast.
    level.player->transform().SetPosition(at + Vec3(1, 0, 1.5f));
    // Spawned without the helper, whose step would let the zombie act as an ordinary one before
    // miniZombie is set.
    Entity* e = level.spawner->Spawn(level.zombies, at + Vec3(0, 0, 0.8f));
    ASSERT_NE(e, nullptr);
    Enemy& z = *e->GetComponent<Enemy>();
    z.GetComponent<EnemyAttacker>()->miniZombie = true;
    level.StepSeconds(0.5);
    EXPECT_TRUE(z.GetComponent<EnemyAttacker>()->hasExploded);
    EXPECT_FLOAT_EQ(level.area->Health, 1000 - 10);
    EXPECT_FLOAT_EQ(level.player->health->Health, 100 - 10);  // the barn's damage: it follows the target
    EXPECT_TRUE(z.health->IsDead);
    EXPECT_EQ(level.Listed(z), 0u);
    // Blowing itself up still counts as a kill in the statistics.
    ASSERT_EQ(level.registry->zombieStatsTracker.GetZombieKillStats().size(), 1u);
}

TEST(ZombieDeath, TheDeathUnlistsDropsACoinAndSwitchesTheZombieOff) {
    ZombieLevel level;
    // No player for the coins to fly to: each stays where its jump lands it.
    level.registry->Player.Reset();
    Entity* coin = nullptr;
    // The spawner reports other entities as well, so only one with a CoinValue is kept.
    level.spawner->onSpawn.Subscribe([&](Entity* e) {
        if (e->GetComponent<CoinValue>()) coin = e;
    });
    std::set<std::pair<int, int>> offsets;
    for (int i = 0; i < 24; ++i) {
        Enemy& z = level.Spawn(Vec3(-20 + 1.5f * i, 0, 20));
        level.StepSeconds(0.2);
        // Cleared so that a coin from the previous round cannot pass for this one's.
        coin = nullptr;
        const Vec3 at = z.transform().position();
        level.Kill(z);
        EXPECT_EQ(level.Listed(z), 0u);
        EXPECT_FALSE(z.agent->enabled());
        EXPECT_FALSE(z.GetComponent<EnemyAttacker>()->enabled());
        EXPECT_FALSE(z.GetComponent<bh::Collider>()->enabled());
        // The colliders of the children go off with the root's, or a dead zombie's head could
        // still be hit.
        EXPECT_FALSE(z.transform().Find("Head")->entity().GetComponent<bh::Collider>()->enabled());
        const int deathId = z.animator()->GetInt("DeathID");
        EXPECT_TRUE(deathId >= 1 && deathId <= 4) << deathId;
        if (i == 0) {
            // Bonus every time (one in 1); the coin is worth the kind's value on any level.
            EXPECT_EQ(level.world().FindByName("Bonuses")->GetComponent<bh::ObjectPool>()->ActiveCount(), 1);
        }
        ASSERT_NE(coin, nullptr);
        EXPECT_EQ(coin->GetComponent<CoinValue>()->Value, 10);
        EXPECT_LT(coin->transform().localScale().x, 1);  // grows from nothing
        // Long enough for the coin to finish its jump and its growth to full size.
        level.StepSeconds(0.6);
        EXPECT_FLOAT_EQ(coin->transform().localScale().x, 1);
        const Vec3 d = coin->transform().position() - at;
        EXPECT_NEAR(d.y, 0, 1e-4f);
        offsets.insert({static_cast<int>(std::lround(d.x)), static_cast<int>(std::lround(d.z))});
    }
    // Each axis draws -1 or 0, which gives four landing places and never one at +1.
    EXPECT_EQ(offsets, (std::set<std::pair<int, int>>{{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}));
    EXPECT_EQ(level.registry->zombieStatsTracker.GetZombieKillStats().front().killCount, 24);
}

TEST(ZombieDeath, AZombieInTheAirComesDownAtItsOldestPosition) {
    ZombieLevel level;
    Enemy& z = level.Spawn(Vec3(0, 0, 10));
    level.StepSeconds(0.2);
    z.previousPositions = {Vec3(1, 0, 12), Vec3(2, 0, 13)};
    // Set by hand instead of through LaunchBack, which would also shield the zombie and leave Kill
    // waiting.
    z.isFlying = true;
    level.Kill(z);
    EXPECT_EQ(z.transform().position(), Vec3(1, 0, 12));
    EXPECT_FALSE(z.isFlying);  // the throw-back ends with the death
    EXPECT_TRUE(z.previousPositions.empty());
}

TEST(ZombieDeath, TheBodySinksAndIsReleasedWholeWhenTheCounterReachesSixAndAHalf) {
    struct Case {
        float frameTime;
        double releaseAfter;  // seconds of game time from the death
    };
    // The release depends on the step length: with 40 steps a second the counter keeps up with
    // game time and ends at 6.5 s, with 60 it runs at half that pace and ends at 13 s.
    for (const Case& c : {Case{1.0f / 40, 6.5}, Case{1.0f / 60, 13.0}}) {
        ZombieLevel level(c.frameTime);
        Enemy& z = level.Spawn(Vec3(0, 0, 10));
        level.StepSeconds(0.3);
        const float y = z.transform().position().y;
        level.Kill(z);
        EXPECT_FALSE(z.GetComponent<EnemySounds>()->enabled());
        const double diedAt = level.world().time().time;
        level.StepSeconds(3);
        EXPECT_LT(z.transform().position().y, y - 0.1f);  // sinking once the death clip ended
        while (!level.zombies->IsInPool(z.entity()) && level.world().time().time - diedAt < 20) level.Step();
        // The loop above gives up at 20 s, so a body that is never released fails here instead of
        // hanging the test.
        EXPECT_NEAR(level.world().time().time - diedAt, c.releaseAfter, 2.5 * c.frameTime) << c.frameTime;
        // The release restores place, health, agent, attacker and collider; the sounds are checked
        // after the next spawn.
        EXPECT_EQ(z.transform().position(), Vec3(0));
        EXPECT_FALSE(z.health->IsDead);
        EXPECT_FLOAT_EQ(z.health->Health, z.health->MaxHealth);
        EXPECT_TRUE(z.agent->enabled());
        EXPECT_TRUE(z.GetComponent<EnemyAttacker>()->enabled());
        EXPECT_TRUE(z.GetComponent<bh::Collider>()->enabled());
        EXPECT_EQ(level.Listed(z), 0u);  // not registered again until its next spawn

        Enemy& again = level.Spawn(Vec3(2, 0, 10));
        // The pool has this one body free, so the spawn hands out the same object and z describes
        // the new life.
        EXPECT_EQ(&again, &z);
        level.StepSeconds(0.2);
        EXPECT_EQ(level.Listed(z), 1u);
        EXPECT_TRUE(z.agent->isOnMesh());
        EXPECT_TRUE(z.GetComponent<EnemySounds>()->enabled()) << "the death silenced it; the reuse turns it on";
    }
}

}  // namespace
}  // namespace barnhold
