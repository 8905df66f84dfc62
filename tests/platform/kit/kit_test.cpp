/*
 * Checks how the damage overlay flashes and fades, which overlay answers a world-wide flash, and
 * which tags a melee hitbox accepts. The overlay tests share a fixture whose screen entity carries
 * both an image and an overlay; a flash is started, then frames are stepped and the colour read
 * back. The hitbox test loads its entities from JSON instead, so it covers the component's fields
 * as scene data sets them.
 */
#include "platform/kit/damage_overlay.h"
#include "platform/kit/melee.h"
#include "platform/ui/graphics.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

class OverlayTest : public ::testing::Test {
protected:
    // The scene must stay declared first: the members below are initialised from it in order and
    // refer to entities it holds.
    test::SceneFixture f;
    Entity& screen = f.Create("DamageScreen");
    UiImage& image = screen.AddComponent<UiImage>();
    DamageOverlay& overlay = screen.AddComponent<DamageOverlay>();
};

TEST_F(OverlayTest, AFlashGoesOpaqueWhiteAndFadesOverItsDuration) {
    f.Step();
    EXPECT_FALSE(overlay.IsFlashing());
    EXPECT_TRUE(DamageOverlay::FlashIn(f.world()));
    EXPECT_EQ(overlay.color(), Color::White());
    EXPECT_EQ(image.color, Color::White());
    EXPECT_EQ(overlay.flashCount(), 1u);
    // Frames last 1/64 s, so 16 of them are 0.25 s and leave 1 - 0.25 / 0.5 = 0.5 of the alpha.
    f.Step(16);  // a quarter of a second of 0.5
    EXPECT_NEAR(overlay.alpha(), 0.5f, 1e-4f);
    EXPECT_NEAR(image.color.a, 0.5f, 1e-4f);
    f.world().SetTimeScale(0);
    f.Step(16);  // paused: the flash stays
    EXPECT_NEAR(overlay.alpha(), 0.5f, 1e-4f);
    f.world().SetTimeScale(1);
    f.Step(16);
    EXPECT_EQ(overlay.alpha(), 0);
    EXPECT_FALSE(overlay.IsFlashing());
    overlay.Flash();  // a new blow restarts from opaque
    EXPECT_EQ(overlay.alpha(), 1);
    EXPECT_EQ(overlay.flashCount(), 2u);
}

TEST_F(OverlayTest, ANamedImageWinsAndAZeroDurationClearsAtTheNextFrame) {
    UiImage& other = f.Create("Other").AddComponent<UiImage>();
    overlay.image = &other;
    overlay.fadeDuration = 0;
    image.color = Color::Red();
    overlay.Flash();
    EXPECT_EQ(other.color, Color::White());
    EXPECT_EQ(image.color, Color::Red());  // the overlay's own image is left alone
    f.Step();
    EXPECT_EQ(other.color.a, 0);
}

TEST_F(OverlayTest, OnlyAnEnabledOverlayAnswersAndTheFirstEnabledWins) {
    Entity& second = f.Create("Second");
    DamageOverlay& later = second.AddComponent<DamageOverlay>();
    EXPECT_EQ(DamageOverlay::Find(f.world()), &overlay);
    // Deactivating the entity and disabling the component each take an overlay out of the search.
    screen.SetActive(false);
    EXPECT_EQ(DamageOverlay::Find(f.world()), &later);
    later.SetEnabled(false);
    EXPECT_FALSE(DamageOverlay::FlashIn(f.world()));
    EXPECT_EQ(overlay.flashCount() + later.flashCount(), 0u);
}

TEST(OverlayNone, AWorldWithoutOverlayIgnoresFlashes) {
    test::TestWorld w;
    EXPECT_FALSE(DamageOverlay::FlashIn(w.world()));
    // A flash request must not create the registry as a side effect, so the service is still
    // absent afterwards.
    EXPECT_EQ(w.world().FindService<DamageOverlayRegistry>(), nullptr);
}

TEST(MeleeHitbox, TargetTagsLimitWhatItMayHit) {
    test::SceneFixture f;
    f.LoadSceneJson(R"({"entities": [{"name": "Club", "components": [
        {"type": "MeleeHitbox", "damage": 35, "targetTags": ["Player", "Barricade"]}]},
        {"name": "Fist", "components": [{"type": "MeleeHitbox"}]}]})");
    auto* club = f.world().FindByName("Club")->GetComponent<MeleeHitbox>();
    auto* fist = f.world().FindByName("Fist")->GetComponent<MeleeHitbox>();
    ASSERT_NE(club, nullptr);
    ASSERT_NE(fist, nullptr);
    EXPECT_EQ(club->damage, 35);
    EXPECT_TRUE(club->CanHit("Barricade"));
    EXPECT_FALSE(club->CanHit("Enemy"));
    // No target tags means no limit: the fist may hit a tag that the club refuses.
    EXPECT_TRUE(fist->CanHit("Enemy"));
    EXPECT_EQ(f.log().Count(LogLevel::Warning), 0);
}

}  // namespace
}  // namespace bh
