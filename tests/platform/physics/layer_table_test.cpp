// The physics layer table: its content form, what it does to a world's collision matrix
// and names, and that creating a scene applies it.
#include "physics_fixture.h"

#include "platform/physics/layer_table.h"
#include "support/scene_fixture.h"

namespace bh::test {
namespace {

// The pairs may mix forms: one is given by names, the other by numbers, and [22, 22] sets a layer
// against itself. Each pair is listed in one direction only.
constexpr const char* kTable = R"({"type": "PhysicsLayers", "name": "Layers",
  "layers": {"0": "Default", "9": "Player", "15": "BodyPart", "22": "Enemy"},
  "noCollision": [["Player", "BodyPart"], [22, 22]]})";

// Adding the asset changes nothing by itself as far as this test relies on it; the matrix and
// names are checked only after a scene has been created from JSON.
TEST(PhysicsLayerTable, AppliedWhenASceneIsCreated) {
    SceneFixture f;
    ASSERT_TRUE(f.AddAssets("layers.json", kTable).ok);
    PhysicsWorld& physics = f.world().Service<PhysicsWorld>();
    physics.SetLayersCollide(3, 4, false);  // code's own change; the table's whole matrix replaces it
    ASSERT_NE(f.LoadSceneJson(R"({"entities": [{"name": "A"}]})"), nullptr);
    EXPECT_EQ(physics.LayerName(9), "Player");
    // A layer without a name reads as an empty string, while a name without a layer reads as -1.
    EXPECT_EQ(physics.LayerName(5), "");
    EXPECT_EQ(physics.LayerByName("Enemy"), 22);
    EXPECT_EQ(physics.LayerByName("Nothing"), -1);
    EXPECT_FALSE(physics.LayersCollide(9, 15));
    // The table lists Player before BodyPart, so this reversed lookup shows that one entry clears
    // both halves of the matrix.
    EXPECT_FALSE(physics.LayersCollide(15, 9));
    EXPECT_FALSE(physics.LayersCollide(22, 22));
    EXPECT_TRUE(physics.LayersCollide(9, 22));
    // The pair 3 and 4 is not in the table, so it is back to colliding although the code switched
    // it off before the scene was made.
    EXPECT_TRUE(physics.LayersCollide(3, 4));
}

// Both bodies start at the same height over one floor. Only the layers differ: 9 against 15 is
// listed, 22 against 15 is not.
TEST(PhysicsLayerTable, ListedPairsStopContacts) {
    SceneFixture f;
    ASSERT_TRUE(f.AddAssets("layers.json", kTable).ok);
    Entity* ground = f.LoadSceneJson(R"({"entities": [
      {"name": "Ground", "layer": 15, "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
      {"name": "Hero", "layer": 9, "position": [0, 1, 0],
       "components": [{"type": "RigidBody"}, {"type": "SphereCollider"}]},
      {"name": "Zombie", "layer": 22, "position": [3, 1, 0],
       "components": [{"type": "RigidBody"}, {"type": "SphereCollider"}]}]})");
    ASSERT_NE(ground, nullptr);
    f.StepSeconds(1);
    // The floor spans y from -1 to 0, so a centre below -2 is well past its underside and not just
    // sunk into it.
    EXPECT_LT(f.world().FindByName("Hero")->transform().position().y, -2) << "falls through the body-part floor";
    // The floor's top is at -0.5 + 0.5 = 0, so the sphere's centre rests one radius above it, at
    // 0.5.
    EXPECT_NEAR(f.world().FindByName("Zombie")->transform().position().y, 0.5f, 0.02f);
}

TEST(PhysicsLayerTable, BadEntriesWarnAndDropOnlyThemselves) {
    SceneFixture f;
    // Only "4", "7" and [4, 7] are good. 40 is outside the 32 layers, "x" is no number, 5 has an
    // empty name and 6 repeats a name; the pairs fail on an unknown name, a single member and a
    // bare string.
    LoadResult r = f.AddAssets("layers.json", R"({"type": "PhysicsLayers", "name": "Layers",
      "layers": {"4": "Water", "40": "Far", "x": "Odd", "5": "", "6": "Water", "7": "Glass"},
      "noCollision": [["Water", "Lava"], [4], "Glass", [4, 7]], "colour": 1})");
    // Bad entries are warnings, so the load as a whole still succeeds.
    ASSERT_TRUE(r.ok);
    auto table = PhysicsLayers::Find(f.assets());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->LayerOf("Water"), 4);
    EXPECT_EQ(table->LayerOf("Glass"), 7);
    EXPECT_EQ(table->LayerOf("Far"), -1);
    // Layer 4 keeps the name Water; the repeat on layer 6 is dropped, which leaves that layer
    // unnamed.
    EXPECT_EQ(table->names[6], "");
    ASSERT_EQ(table->noCollision.size(), 1u);
    EXPECT_EQ(table->noCollision[0], std::make_pair(4, 7));
    // Each dropped entry has to be named in a warning, so that whoever edits the content can find
    // it.
    for (const char* text : {"\"40\"", "\"x\"", "layer 5", "layer 6", "Lava", "[4]", "\"Glass\"", "colour"})
        EXPECT_TRUE(r.HasWarning(text)) << text;

    // A second table is named and left alone; the first loaded stays in force.
    ASSERT_TRUE(f.AddAssets("more.json", R"({"type": "PhysicsLayers", "name": "More", "layers": {"4": "Ice"}})").ok);
    EXPECT_EQ(PhysicsLayers::Find(f.assets())->LayerOf("Water"), 4);
    EXPECT_TRUE(f.log().Contains(LogLevel::Warning, "also found and ignored: More"));
}

TEST(PhysicsLayerTable, TheGamesTableNamesItsLayersAndKeepsAllButBulletsColliding) {
    AssetDatabase db;
    ASSERT_TRUE(db.LoadFolder(BARNHOLD_ASSETS_DIR).ok);
    auto table = PhysicsLayers::Find(db);
    ASSERT_NE(table, nullptr);
    for (auto [layer, name] : std::vector<std::pair<int, const char*>>{{22, "Enemy"},
                                                                        {27, "EnemyHead"},
                                                                        {15, "BodyPart"},
                                                                        {9, "Player"},
                                                                        {8, "Props"},
                                                                        {11, "Ground"},
                                                                        {18, "Placed"},
                                                                        {19, "NoBuild"},
                                                                        {14, "TowerProjectile"}})
        EXPECT_EQ(table->LayerOf(name), layer) << name;
    // These two layers must have a name, but the test leaves open which one.
    for (int layer : {20, 23}) EXPECT_FALSE(table->names[layer].empty()) << layer;
    // The player's bullets touch neither each other nor the player; tower projectiles touch
    // only the ground, props (the barn among them) and zombie roots; vehicles pass zombie
    // roots and heads, and vehicle damage triggers meet only zombie roots; every other pair
    // collides.
    const int bullet = table->LayerOf("Bullet");
    const int shot = table->LayerOf("TowerProjectile");
    // A missing name gives -1, which the loops from 0 to 31 never reach, so the rules for that
    // layer would silently drop out of the expectation.
    ASSERT_GE(bullet, 0);
    PhysicsWorld physics;
    table->ApplyTo(physics);
    auto shotTouches = [](int other) { return other == 11 || other == 8 || other == 22; };
    const int vehicle = table->LayerOf("Vehicle");
    const int damage = table->LayerOf("VehicleDamage");
    ASSERT_GE(vehicle, 0);
    ASSERT_GE(damage, 0);
    // Walking all 32 x 32 ordered pairs checks both directions of each pair, so a matrix that is
    // not symmetric fails here.
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b) {
            bool collide = !((a == bullet && (b == bullet || b == 9)) || (b == bullet && a == 9));
            // From here on, later rules overwrite earlier ones, so their order matters. For a
            // projectile and a damage trigger the last two rules decide: neither layer is 22, so
            // the pair does not collide.
            if (a == shot) collide = shotTouches(b);
            if (b == shot) collide = shotTouches(a);
            if ((a == vehicle && (b == 22 || b == 27)) || (b == vehicle && (a == 22 || a == 27))) collide = false;
            if (a == vehicle && b == vehicle) collide = false;  // a wandering cart passes a parked animal
            // The trigger rule comes last because it replaces whatever was worked out before: with
            // a vehicle as the other layer, b == 22 is false and the pair passes.
            if (a == damage) collide = b == 22;
            if (b == damage) collide = a == 22;
            EXPECT_EQ(physics.LayersCollide(a, b), collide) << a << " " << b;
        }
}

}  // namespace
}  // namespace bh::test
