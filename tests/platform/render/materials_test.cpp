/*
 * Checks how renderers share materials, when they get their own copies, and how their world sizes
 * follow the transform. Materials and a small scene are loaded from JSON, so two renderers start
 * out naming one asset. A change made through the shared material shows on both, while asking a
 * renderer for its own material replaces the slot's content with a copy that only this renderer
 * owns. The bounds and sprite tests build their entities directly and compare against sizes worked
 * out by hand.
 */
#include "platform/render/renderers.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

using test::SceneFixture;

// Skin is well formed and leaves out alpha, which must load as 1. Bad has a colour that is not a
// colour, a keyword that is not a string and an unknown member, yet it must still load with
// defaults.
constexpr const char* kMaterials = R"({"assets": [
  {"type": "Material", "name": "Skin", "color": [0.2, 0.4, 0.6],
   "colors": {"_EmissionColor": "#000000"}, "floats": {"_Metallic": 0.5}, "keywords": ["_EMISSION"]},
  {"type": "Material", "name": "Bad", "color": "blue", "keywords": [3], "shine": 1}]})";

// Covers both spellings, a single "material" and a "materials" list, and both renderer types. Skin
// is used twice so that sharing can be seen.
constexpr const char* kScene = R"({"entities": [
  {"name": "Player", "components": [{"type": "SkinnedMeshRenderer", "material": "@Material/Skin"}]},
  {"name": "Twin", "components": [{"type": "MeshRenderer", "materials": ["@Material/Skin", "@Material/Bad"]}]}]})";

class MaterialTest : public ::testing::Test {
protected:
    // Assets go in before the scene that refers to them by name. A failed ASSERT here keeps the
    // test body from running with null renderers.
    void SetUp() override {
        f.AddAssets("materials.json", kMaterials);
        ASSERT_NE(f.LoadSceneJson(kScene), nullptr);
        player = f.world().FindByName("Player")->GetComponent<Renderer>();
        twin = f.world().FindByName("Twin")->GetComponent<Renderer>();
        ASSERT_TRUE(player && twin);
    }
    SceneFixture f;
    Renderer* player = nullptr;
    Renderer* twin = nullptr;
};

TEST_F(MaterialTest, AssetsLoadTheirPropertiesAndWarnAboutBadMembers) {
    const MaterialRef& skin = player->sharedMaterial();
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin, twin->sharedMaterial()) << "both name the same asset";
    EXPECT_EQ(skin->color(), Color(0.2f, 0.4f, 0.6f, 1));
    EXPECT_EQ(skin->GetColor(Material::kEmissionColor), Color(0, 0, 0, 1));
    EXPECT_FLOAT_EQ(skin->GetFloat("_Metallic"), 0.5f);
    EXPECT_TRUE(skin->IsKeywordEnabled(Material::kEmissionKeyword));
    EXPECT_FALSE(skin->HasColor("_RimColor"));
    // A colour that was never set reads as transparent black, with alpha 0, unlike the loaded
    // "#000000" above, which has alpha 1. HasColor tells the two apart for certain.
    EXPECT_EQ(skin->GetColor("_RimColor"), Color(0, 0, 0, 0));

    ASSERT_EQ(twin->materialCount(), 2);
    const MaterialRef& bad = twin->sharedMaterials()[1];
    EXPECT_EQ(bad->color(), Color::White()) << "a bad colour keeps the default";
    EXPECT_TRUE(bad->keywords().empty());
    EXPECT_TRUE(f.log().Contains(LogLevel::Warning, "shine"));
    EXPECT_TRUE(f.log().Contains(LogLevel::Warning, "color"));
}

TEST_F(MaterialTest, SharedTintReachesEveryUserButOwnCopiesStayApart) {
    // The poop tint goes to the shared material: every renderer naming it shows it.
    player->sharedMaterial()->SetColor(Material::kEmissionColor, Color(0, 1, 0, 1));
    EXPECT_EQ(twin->sharedMaterial()->GetColor(Material::kEmissionColor), Color(0, 1, 0, 1));

    // A hit flash goes to the renderer's own copy, made once.
    MaterialRef own = player->material();
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->isCopy());
    EXPECT_NE(own, twin->sharedMaterial());
    EXPECT_EQ(player->material(), own) << "asking again gives the same copy";
    EXPECT_EQ(player->sharedMaterial(), own) << "the copy now sits in the slot";
    // The copy was taken after the green tint, so it keeps that emission colour, but from here on
    // changes to it no longer reach the shared asset.
    own->SetColor(Color::Red());
    EXPECT_EQ(twin->sharedMaterial()->color(), Color(0.2f, 0.4f, 0.6f, 1));
    EXPECT_EQ(own->GetColor(Material::kEmissionColor), Color(0, 1, 0, 1)) << "copied with its state";

    // The building preview swaps a tint in and its own copy back.
    auto tint = std::make_shared<Material>("CanBuild");
    player->SetMaterial(tint);
    // Ownership depends on what sits in the slot now, not on whether a copy was ever made.
    EXPECT_FALSE(player->HasOwnMaterial());
    // The renderer must recognise its earlier copy. If it did not, each preview would end in a
    // further copy, and changes made through the old reference would stop showing.
    player->SetMaterial(own);
    EXPECT_TRUE(player->HasOwnMaterial());
    EXPECT_EQ(player->material(), own) << "a copy put back is not copied again";

    // The plural form copies every slot, not just the first.
    std::vector<MaterialRef> copies = twin->materials();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_TRUE(copies[0]->isCopy() && copies[1]->isCopy());
}

// Ownership belongs to a renderer, not to the material. The material in the new entity's slot is
// itself a copy, but it was made for the original, so the new renderer has to make another before
// changing it alone.
TEST(Renderers, CopiesOfAnEntityShareItsMaterialsUntilTheyAskForTheirOwn) {
    test::TestWorld tw;
    MeshRenderer& r = tw.CreateWith<MeshRenderer>("Crate");
    r.SetSharedMaterial(std::make_shared<Material>("Wood"));
    MaterialRef own = r.material();
    Entity* copy = tw.world().Instantiate(r.entity());
    ASSERT_NE(copy, nullptr);
    auto* cr = copy->GetComponent<MeshRenderer>();
    EXPECT_EQ(cr->sharedMaterial(), own);
    EXPECT_FALSE(cr->HasOwnMaterial()) << "the original's copy is not the copy's own";
    EXPECT_NE(cr->material(), own);
}

// The local size (1, 1, 2) doubles to (2, 2, 4), and the quarter turn about y swaps x and z to
// give (4, 2, 2). The centre's height of 0.5 is scaled to 1. The box therefore spans x 8 to 12, y
// 0 to 2 and z -1 to 1, which puts the first probe point just inside and the second just above.
TEST(Renderers, WorldBoundsFollowThePose) {
    test::TestWorld tw;
    MeshRenderer& r = tw.CreateWith<MeshRenderer>("Box");
    r.SetLocalBounds(Bounds{Vec3(0, 0.5f, 0), Vec3(1, 1, 2)});
    r.transform().SetPosition(Vec3(10, 0, 0));
    r.transform().SetLocalScale(Vec3(2, 2, 2));
    r.transform().SetRotation(Euler(0, 90, 0));
    Bounds b = r.bounds();
    EXPECT_NEAR(b.center.x, 10, 1e-4f);
    EXPECT_NEAR(b.center.y, 1, 1e-4f);
    EXPECT_NEAR(b.size.x, 4, 1e-4f) << "the 2-deep box turned sideways, scaled by 2";
    EXPECT_NEAR(b.size.z, 2, 1e-4f);
    EXPECT_TRUE(b.Contains(Vec3(11.9f, 1.9f, 0.9f)));
    EXPECT_FALSE(b.Contains(Vec3(10, 2.1f, 0)));
}

TEST(Renderers, SpriteWorldWidthUsesTheWorldScale) {
    test::TestWorld tw;
    Entity& parent = tw.Create("Background");
    // The negative scale mirrors the parent. Combined with the child it gives -2 * 1.5 = -3, and
    // the width must come out as 10 * 3 = 30, not -30.
    parent.transform().SetLocalScale(Vec3(-2, 1, 1));
    Entity& child = tw.Create("Sprite", &parent.transform());
    auto& s = child.AddComponent<SpriteRenderer>();
    s.spriteSize = Vec2(10, 5);
    child.transform().SetLocalScale(Vec3(1.5f, 1, 1));
    EXPECT_FLOAT_EQ(s.worldWidth(), 30);
}

}  // namespace
}  // namespace bh
