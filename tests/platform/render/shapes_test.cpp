/*
 * Checks the lookup tables that give meshes a simple shape and sprites a colour, and the list of
 * things to draw. Tables are gathered from all loaded assets of their type into one, with damaged
 * entries dropped or given defaults. The draw list is read through one reference that must keep up
 * as entities are switched off, on or destroyed.
 */
#include "platform/render/renderers.h"
#include "platform/render/particles.h"
#include "platform/render/shapes.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

// How much is lost depends on the fault: an unknown primitive removes the whole entry, while a bad
// size only falls back to (1, 1, 1). Ball is in both mesh tables, so it shows which one wins.
TEST(MeshShapesTest, TablesLoadTheirEntriesWarnAboutBadOnesAndMerge) {
    test::SceneFixture f;
    f.AddAssets("meshes.json", R"({"type": "MeshShapes", "name": "A", "shapes": {
        "Wall": {"primitive": "box", "offset": [0, 1, 0], "size": [4, 2, 0.2]},
        "Ball": {"primitive": "sphere"},
        "Odd": {"primitive": "torus"},
        "Bent": {"primitive": "cone", "size": "big"}}})");
    f.AddAssets("more.json", R"({"type": "MeshShapes", "name": "B", "shapes": {"Ball": {"primitive": "capsule"}}})");
    f.AddAssets("sprites.json", R"({"type": "SpriteColors", "name": "S", "sprites": {"Red": "#FF0000", "Bad": 3}})");
    const MeshShapeTable meshes = MeshShapeTable::Gather(f.assets());
    ASSERT_NE(meshes.Find("Wall"), nullptr);
    EXPECT_EQ(meshes.Find("Wall")->primitive, Primitive::Box);
    EXPECT_EQ(meshes.Find("Wall")->offset, Vec3(0, 1, 0));
    EXPECT_EQ(meshes.Find("Wall")->size, Vec3(4, 2, 0.2f));
    EXPECT_EQ(meshes.Find("Ball")->primitive, Primitive::Capsule);  // the later table wins
    EXPECT_EQ(meshes.Find("Ball")->size, Vec3(1, 1, 1));
    EXPECT_EQ(meshes.Find("Odd"), nullptr);
    ASSERT_NE(meshes.Find("Bent"), nullptr);  // a bad size keeps the default
    EXPECT_EQ(meshes.Find("Bent")->size, Vec3(1, 1, 1));
    const SpriteColorTable sprites = SpriteColorTable::Gather(f.assets());
    ASSERT_NE(sprites.Find("Red"), nullptr);
    EXPECT_EQ(*sprites.Find("Red"), Color(1, 0, 0, 1));
    // A number is not a colour, so the sprite gets no entry at all rather than a default colour.
    EXPECT_EQ(sprites.Find("Bad"), nullptr);
    // Either name will do, so the wording of the warning can change freely.
    EXPECT_TRUE(f.log().Contains("torus") || f.log().Contains("Odd"));
}

// Switching an entity off or on shows in the list at once, while a destroyed one is checked only
// after a step. The same reference is used throughout, so callers need not fetch the list again.
TEST(RenderListTest, ListsWhatIsSwitchedOnAndForgetsWhatIsOffOrGone) {
    test::TestWorld tw;
    auto& mesh = tw.CreateWith<MeshRenderer>("Barn");
    auto& sparks = tw.CreateWith<ParticleSystem>("Sparks");
    const RenderList& list = tw.world().Service<RenderList>();
    EXPECT_EQ(list.renderers(), std::vector<Renderer*>{&mesh});
    EXPECT_EQ(list.particleSystems(), std::vector<ParticleSystem*>{&sparks});
    mesh.entity().SetActive(false);
    EXPECT_TRUE(list.renderers().empty());
    mesh.entity().SetActive(true);
    EXPECT_EQ(list.renderers().size(), 1u);
    tw.world().Destroy(sparks.entity());
    // The reference to the particle system is no longer valid after this, so the test looks only
    // at the list.
    tw.Step();
    EXPECT_TRUE(list.particleSystems().empty());
}

}  // namespace
}  // namespace bh
