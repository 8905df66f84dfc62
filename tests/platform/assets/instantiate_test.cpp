/*
 * Copies templates and scenes written as JSON text into a world and checks the live result: where
 * references point, which override wins, and where entities end up. The fixture loads one template
 * and one config before each of its tests. The tests then go through Instantiate or LoadSceneJson
 * and read the components back. The log is a second output: clean inputs must leave it empty,
 * while broken ones must leave particular lines. The last test stands apart, building its own
 * fixture and loading scenes from a folder through the world's scene list.
 */
#include "platform/assets/instantiate.h"
#include "platform/core/scene.h"
#include "support/scene_fixture.h"
#include "test_types.h"

#include <gtest/gtest.h>

#include <cmath>

namespace bh {
namespace {

using test::SceneFixture;
using test::TestBoss;
using test::TestCollider;
using test::TestEnemy;
using test::TestEnemyConfig;
using test::TestHealth;

// The tolerance is absolute, 1e-4 per axis, because world positions pass through parent rotations
// in float arithmetic and need not come out exact.
void ExpectNear(const Vec3& a, const Vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// A quaternion and its negation describe the same rotation, so the test is that the absolute dot
// product is 1, not that the components match.
void ExpectSameRotation(const Quat& a, const Quat& b) {
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f);
}

// The path is relative to e and has to exist, since a returned reference cannot stand for a miss.
// A fatal ASSERT is not possible here because it needs a function returning void.
Entity& Child(Entity& e, std::string_view path) {
    Transform* t = e.transform().Find(path);
    EXPECT_NE(t, nullptr) << path;
    return t->entity();
}

// Root: health, an enemy wired to the head's collider; the head's hits kill the root.
constexpr const char* kZombie = R"({"template": "Zombie",
  "root": {"name": "Zombie", "tag": "Enemy", "layer": 22, "position": [0, 0, 5],
    "components": [
      {"type": "TestHealth", "MaxHealth": 100},
      {"type": "TestEnemy", "config": "@TestEnemyConfig/Fast", "head": "#/Head/TestCollider",
       "target": "#self/Head", "aim": "#/Head/Eye", "path": ["#/", "#/Head", "#Head/Eye"]}],
    "children": [
      {"name": "Head", "position": [0, 1.5, 0],
       "components": [{"type": "TestCollider", "radius": 0.2,
                       "OnHit": [{"target": "#/TestHealth", "op": "Die"}]}],
       "children": [{"name": "Eye", "active": false}]}]}})";

// The health of 20 is the number that configHealthAtCreate is compared with further down.
constexpr const char* kFast = R"({"type": "TestEnemyConfig", "name": "Fast", "health": 20})";

class InstantiateTest : public ::testing::Test {
protected:
    // Zombie is added before the Fast config it refers to, and that load must still succeed. The
    // config only has to be present by the time a copy is made.
    void SetUp() override {
        ASSERT_TRUE(f.AddAssets("templates/Zombie.json", kZombie).ok);
        ASSERT_TRUE(f.AddAssets("configs/Fast.json", kFast).ok);
        zombie = f.assets().FindTemplate("Zombie");
        ASSERT_NE(zombie, nullptr);
    }
    SceneFixture f;
    // Borrowed from the database inside f, so it is valid only while the fixture lives.
    const Template* zombie = nullptr;
};

// Two copies of one template exist side by side, so a reference that leaked into the template or
// into the other copy would compare unequal here.
TEST_F(InstantiateTest, EachCopysReferencesPointInsideThatCopy) {
    Entity* a = Instantiate(f.world(), *zombie);
    Entity* b = Instantiate(f.world(), *zombie);
    ASSERT_TRUE(a && b);
    // The streamed text is evaluated only when the expectation fails, so front() is never called
    // on an empty log.
    EXPECT_TRUE(f.log().Entries().empty()) << f.log().Entries().front().text;
    for (Entity* copy : {a, b}) {
        auto* enemy = copy->GetComponent<TestEnemy>();
        Entity& head = Child(*copy, "Head");
        EXPECT_EQ(enemy->head.Get(), head.GetComponent<TestCollider>());
        EXPECT_EQ(enemy->target.Get(), &head);
        EXPECT_EQ(enemy->aim.Get(), &Child(*copy, "Head/Eye").transform()) << "inactive entities resolve too";
        ASSERT_EQ(enemy->path.size(), 3u);
        EXPECT_EQ(enemy->path[0].Get(), copy) << "\"#/\" is the template's root";
        EXPECT_EQ(enemy->path[1].Get(), &head);
        EXPECT_EQ(enemy->path[2].Get(), &Child(*copy, "Head/Eye"));
        EXPECT_EQ(enemy->config, f.assets().Get<TestEnemyConfig>("TestEnemyConfig", "Fast"));
        EXPECT_EQ(copy->tag(), "Enemy");
        EXPECT_EQ(copy->layer(), 22);
        EXPECT_FALSE(Child(*copy, "Head/Eye").activeSelf());
    }
    // The binding was written as #/TestHealth, so firing the event on a's head must add a death to
    // a's root and leave b at 0.
    Child(*a, "Head").GetComponent<TestCollider>()->OnHit.Invoke();
    EXPECT_EQ(a->GetComponent<TestHealth>()->deaths, 1);
    EXPECT_EQ(b->GetComponent<TestHealth>()->deaths, 0);
}

// TestEnemy records what it could see while OnCreate ran, so these checks concern the state at
// that moment and not the finished copy.
TEST_F(InstantiateTest, OnCreateSeesFieldsSetAndReferencesResolved) {
    Entity* a = Instantiate(f.world(), *zombie);
    ASSERT_NE(a, nullptr);
    auto* enemy = a->GetComponent<TestEnemy>();
    EXPECT_TRUE(enemy->created);
    // The head's collider is made after the root's components, and its field is read
    // before any OnCreate runs.
    EXPECT_FLOAT_EQ(enemy->headRadiusAtCreate, 0.2f);
    EXPECT_TRUE(enemy->targetAtCreate);
    EXPECT_EQ(enemy->configHealthAtCreate, 20);
}

TEST_F(InstantiateTest, AtAPoseAndUnderAParent) {
    Entity& parent = f.Create("Parent");
    parent.transform().SetPosition(Vec3(10, 0, 0));
    parent.transform().SetRotation(Euler(0, 90, 0));

    // Without a pose the template root's own position counts as local. The parent sits at (10, 0,
    // 0) and is turned 90 degrees about Y, which takes local (0, 0, 5) to world (5, 0, 0), giving
    // (15, 0, 0).
    Entity* plain = Instantiate(f.world(), *zombie, &parent.transform());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->parentEntity(), &parent);
    ExpectNear(plain->transform().localPosition(), Vec3(0, 0, 5));  // the template's own, local to the parent
    ExpectNear(plain->transform().position(), Vec3(15, 0, 0));

    const Vec3 at(1, 2, 3);
    const Quat facing = Euler(0, 45, 0);
    // With a pose, position and rotation are in world space even under a parent: the copy must
    // face 45 degrees although its parent is turned 90.
    Entity* placed = Instantiate(f.world(), *zombie, at, facing, &parent.transform());
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->parentEntity(), &parent);
    ExpectNear(placed->transform().position(), at);
    ExpectSameRotation(placed->transform().rotation(), facing);
    // The offset lies on the axis of the turn, so facing leaves it unchanged and the head is
    // expected at (1, 3.5, 3).
    ExpectNear(Child(*placed, "Head").transform().position(), at + facing * Vec3(0, 1.5f, 0));
}

TEST_F(InstantiateTest, SceneWithNestedChildrenAndForwardReferences) {
    // Barn comes first yet refers to Farm's descendants, so its references can be resolved only
    // after the later root has been made. The return value is the first listed root.
    Entity* barn = f.LoadSceneJson(R"({"entities": [
      {"name": "Barn", "position": [1, 0, 0], "scale": 2,
       "components": [{"type": "TestEnemy", "target": "#/Farm/Field/Pig", "head": "#self/Door/TestCollider",
                       "aim": "#/Farm/Field", "spawn": "@Template/Zombie"}],
       "children": [{"name": "Door", "position": [0, 1, 0], "components": [{"type": "TestCollider", "radius": 3}]}]},
      {"name": "Farm", "position": [0, 0, 10], "rotation": [0, 90, 0],
       "children": [{"name": "Field", "position": [0, 0, 1], "tag": "Ground", "layer": 8,
                     "children": [{"name": "Pig", "position": [1, 0, 0], "components": [{"type": "TestHealth"}]}]}]}
    ]})");
    ASSERT_NE(barn, nullptr);
    EXPECT_TRUE(f.log().Entries().empty()) << f.log().Entries().front().text;
    Entity* farm = f.world().FindByName("Farm");
    ASSERT_NE(farm, nullptr);
    Entity& pig = Child(*farm, "Field/Pig");

    auto* enemy = barn->GetComponent<TestEnemy>();
    EXPECT_EQ(enemy->target.Get(), &pig);
    EXPECT_TRUE(enemy->targetAtCreate) << "a later root is resolved before OnCreate";
    EXPECT_EQ(enemy->head.Get(), Child(*barn, "Door").GetComponent<TestCollider>());
    EXPECT_FLOAT_EQ(enemy->headRadiusAtCreate, 3);
    // An asset reference to a template yields the shared template itself; no zombie is created by
    // it.
    EXPECT_EQ(enemy->spawn.get(), zombie);

    EXPECT_EQ(Child(*farm, "Field").tag(), "Ground");
    EXPECT_EQ(Child(*farm, "Field").layer(), 8);
    ExpectNear(Child(*barn, "Door").transform().position(), Vec3(1, 2, 0));  // scaled by the parent
    // Farm turned 90 degrees about Y: its local +Z is world +X and its local +X world -Z.
    ExpectNear(pig.transform().position(), Vec3(1, 0, 9));
}

TEST_F(InstantiateTest, OverridesApplyAfterTheTemplatesOwnFieldsAtEveryLevel) {
    // A template whose root is itself an instance, which gives three levels that may set the same
    // field: Zombie, BigZombie and the scene.
    ASSERT_TRUE(f.AddAssets("templates/BigZombie.json", R"({"template": "BigZombie",
      "root": {"instance": "Zombie", "name": "Big", "scale": 2,
               "overrides": {"TestHealth": {"MaxHealth": 300}, "Head/TestCollider": {"radius": 0.4}},
               "components": [{"type": "TestBoss", "Rage": 1}]}})").ok);
    // The raw string needs the delimiter j because the name "Zombie (1)" contains a closing
    // parenthesis followed by a quote, which would end a plain one.
    Entity* first = f.LoadSceneJson(R"j({"entities": [
      {"name": "Pig"},
      {"instance": "Zombie", "name": "Zombie (1)", "position": [3, 0, 0], "active": false,
       "overrides": {"TestHealth": {"MaxHealth": 5}, "Head/TestCollider": {"radius": 1.5, "enabled": false},
                     "TestEnemy": {"target": "#/Pig"}}},
      {"instance": "BigZombie", "overrides": {"TestHealth": {"MaxHealth": 301}, "Head/TestCollider": {}}}
    ]})j");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(f.log().Entries().empty()) << f.log().Entries().front().text;

    std::vector<Entity*> all = f.world().Entities();
    // Only roots are considered, so a child that happens to share the name cannot be returned.
    auto named = [&](std::string_view n) -> Entity* {
        for (Entity* e : all)
            if (e->name() == n && !e->parentEntity()) return e;
        return nullptr;
    };
    Entity* one = named("Zombie (1)");
    // The scene gives this instance no name, so it carries the template root's Big, not the
    // template's name BigZombie.
    Entity* big = named("Big");
    ASSERT_TRUE(one && big);

    EXPECT_FALSE(one->activeSelf());
    ExpectNear(one->transform().localPosition(), Vec3(3, 0, 0));
    EXPECT_EQ(one->GetComponent<TestHealth>()->MaxHealth, 5);
    auto* oneHead = Child(*one, "Head").GetComponent<TestCollider>();
    EXPECT_FLOAT_EQ(oneHead->radius, 1.5f);
    EXPECT_FALSE(oneHead->enabled());
    EXPECT_EQ(one->GetComponent<TestEnemy>()->target.Get(), first) << "an override's reference reads in the scene";
    EXPECT_EQ(one->GetComponent<TestEnemy>()->head.Get(), oneHead) << "the template's own still read in the copy";

    // Template 100, variant 300, scene 301; the variant keeps its own radius.
    EXPECT_EQ(big->GetComponent<TestHealth>()->MaxHealth, 301);
    // The scene's override for this collider is an empty object, which must change nothing and so
    // leave the variant's 0.4 over Zombie's 0.2.
    EXPECT_FLOAT_EQ(Child(*big, "Head").GetComponent<TestCollider>()->radius, 0.4f);
    EXPECT_EQ(big->transform().localScale(), Vec3(2));
    ExpectNear(big->transform().localPosition(), Vec3(0, 0, 5));  // the template root's own position stays
    auto* boss = big->GetComponent<TestBoss>();
    ASSERT_NE(boss, nullptr);
    EXPECT_FLOAT_EQ(boss->Rage, 1);
}

TEST_F(InstantiateTest, OverrideOfABaseTypeReachesADerivedComponent) {
    ASSERT_TRUE(f.AddAssets("b.json", R"({"template": "Boss",
      "root": {"components": [{"type": "TestBoss", "MaxHealth": 7, "Rage": 2}]}})").ok);
    // Both override keys must land on the one TestBoss component: TestHealth matches it as a base
    // type and takes MaxHealth from 7 to 9, while TestBoss takes Rage from 2 to 3.
    Entity* boss = f.LoadSceneJson(R"({"entities": [
      {"instance": "Boss", "overrides": {"TestHealth": {"MaxHealth": 9}, "TestBoss": {"Rage": 3}}}]})");
    ASSERT_NE(boss, nullptr);
    auto* c = boss->GetComponent<TestBoss>();
    EXPECT_EQ(c->MaxHealth, 9);
    EXPECT_FLOAT_EQ(c->Rage, 3);
    EXPECT_EQ(boss->name(), "Boss") << "an unnamed root takes its template's name";
}

TEST_F(InstantiateTest, ProblemsOfATemplateAreReportedOnceNotPerCopy) {
    ASSERT_TRUE(f.AddAssets("t.json", R"({"template": "Broken",
      "root": {"components": [{"type": "TestEnemy", "target": "#/Missing", "config": "@TestEnemyConfig/Gone"}]}})").ok);
    const Template* t = f.assets().FindTemplate("Broken");
    ASSERT_NE(t, nullptr);
    // Unresolved references do not stop a copy from being made, so three calls leave three
    // entities while each problem is still logged once.
    for (int i = 0; i < 3; ++i) ASSERT_NE(Instantiate(f.world(), *t), nullptr);
    EXPECT_EQ(f.log().Count(LogLevel::Warning, "t.json: Broken/TestEnemy.target: reference #/Missing"), 1);
    EXPECT_EQ(f.log().Count(LogLevel::Warning, "t.json: Broken/TestEnemy.config: unknown asset @TestEnemyConfig/Gone"), 1);
    EXPECT_EQ(f.world().EntityCount(), 3u);
}

TEST_F(InstantiateTest, InstanceCycleIsCutWithoutOverflowing) {
    // A holds an instance of B and B holds an instance of A. Loading reports the loop as an error
    // but keeps both templates, so A can still be instantiated below.
    LoadResult r = f.assets().LoadTexts({
        {"a.json", R"({"template": "A", "root": {"components": [{"type": "TestHealth"}], "children": [{"instance": "B"}]}})"},
        {"b.json", R"({"template": "B", "root": {"children": [{"instance": "A", "name": "Inner"}]}})"},
    });
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.HasError("a.json: A/B: template instance cycle A -> B -> A"));
    Entity* a = Instantiate(f.world(), *f.assets().FindTemplate("A"));
    ASSERT_NE(a, nullptr);
    // The copy goes A, then B, and stops where B would start A again. B therefore exists and its
    // child Inner does not.
    EXPECT_NE(a->transform().Find("B"), nullptr);
    EXPECT_EQ(a->transform().Find("B/Inner"), nullptr);
    EXPECT_TRUE(f.log().Contains(LogLevel::Error, "b.json: B/Inner: template instance cycle through A"));
}

TEST(SceneSourceTest, TheWorldLoadsScenesOfTheDatabaseByBuildIndex) {
    SceneFixture f;
    LoadResult r = f.assets().LoadFolder(BARNHOLD_TEST_DATA_DIR "/assets/content");
    ASSERT_TRUE(r.ok);
    // Has to come before the scene list is used, since this is what connects the world to the
    // database's scenes.
    InstallSceneSource(f.world(), f.assets());
    EXPECT_EQ(f.world().scenes().buildList(), (std::vector<std::string>{"Boot", "Arena"}));
    ASSERT_TRUE(f.world().scenes().Start(0));
    EXPECT_NE(f.world().FindByName("Bootstrap"), nullptr);

    ASSERT_TRUE(f.world().scenes().Load("Arena"));
    // The world is stepped before looking, so the checks do not depend on Load swapping scenes at
    // once.
    f.Step();
    EXPECT_EQ(f.world().FindByName("Bootstrap"), nullptr);
    Entity* zombie = f.world().FindByName("Zombie (1)");
    ASSERT_NE(zombie, nullptr);
    // Arena is second in the build list, hence index 1.
    EXPECT_EQ(zombie->sceneIndex(), 1);
    EXPECT_EQ(zombie->GetComponent<TestEnemy>()->target.Get(), f.world().FindByName("Spawn"));
    EXPECT_EQ(zombie->GetComponent<TestEnemy>()->configHealthAtCreate, 20);

    EXPECT_FALSE(LoadScene(f.world(), f.assets(), "Nowhere"));
    EXPECT_TRUE(f.log().Contains(LogLevel::Error, "Nowhere"));
}

}  // namespace
}  // namespace bh
