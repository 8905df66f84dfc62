/*
 * Drives a placement from its start to a confirm, a cancel or a sale, and checks position, tint,
 * gold, log and sound on the way. A start makes the preview, moving the camera moves the point it
 * goes to, and frames must then run so that the preview arrives and its detector sees the spot
 * before E or the panel can confirm. The first Step of a test runs the set-up that reads the range
 * disc, so anything that changes the set-up comes before it. Gold is compared as a difference, and
 * the log is cleared just before the part whose messages are counted.
 */
#include "building/placement_scene.h"

#include "platform/core/log.h"
#include "platform/pool/pool.h"
#include "platform/render/camera.h"
#include "platform/render/screen.h"
#include "platform/tween/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace barnhold::test {
namespace {

using bh::Vec3;

// An own fixture type gives these cases their own suite and a base for the sale and no-disc
// fixtures.
class PlacementTest : public PlacementScene {};

TEST_F(PlacementTest, SnappingRoundsHalvesToEvenOnEveryAxis) {
    struct Case {
        float in, step, out;
    };
    // The value is divided by the step, rounded and multiplied back: 1.25 / 0.5 is 2.5, which goes
    // to the even 2 and gives 1, while 0.3 / 0.5 is 0.6, which goes to 1 and gives 0.5. The halves
    // are exact in a float, so they are true ties.
    const Case cases[] = {{2.5f, 1, 2}, {3.5f, 1, 4}, {-2.5f, 1, -2}, {2.6f, 1, 3}, {1.25f, 0.5f, 1}, {0.3f, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(building->ConvertToGrid(Vec3(c.in, 0, 0), c.step), Vec3(c.out, 0, 0));
        EXPECT_EQ(building->ConvertToGrid(Vec3(0, c.in, 0), c.step), Vec3(0, c.out, 0));
        EXPECT_EQ(building->ConvertToGrid(Vec3(0, 0, c.in), c.step), Vec3(0, 0, c.out));
    }
}

TEST_F(PlacementTest, AnUnusableGridStepLeavesPositionsUnsnappedWithOneWarning) {
    log().Clear();
    const Vec3 p(2.6f, 1.3f, -0.4f);
    for (float step : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        EXPECT_EQ(building->ConvertToGrid(p, step), p) << step;
    // Four bad steps, one message: the warning is not repeated per call, which matters for a
    // function used while a preview is moving.
    EXPECT_EQ(log().Count(bh::LogLevel::Warning, "grid step"), 1);
}

// Over nothing, over a watched solid layer, over a no-build volume: the normal object and
// the one that needs something under it.
TEST_F(PlacementTest, TheOverlapRuleDecidesTintAndConfirm) {
    struct Case {
        const char* what;
        int layer;  // -1: nothing there
        bool trigger;
        bool normalCan, reversedCan;
    };
    // A watched solid swaps the two answers, so the reversed object may stand only there. The
    // no-build volume refuses both, and a layer nobody watches counts as nothing. Layer 18 is the
    // one the placed templates use, so pieces block each other.
    const Case cases[] = {
        {"nothing", -1, false, true, false},  {"props", 8, false, false, true},
        {"placed", 18, false, false, true},   {"terrain", 20, false, false, true},
        {"surface", 23, false, false, true},  {"no-build volume", 19, true, false, false},
        {"unwatched layer", 5, false, true, false},
    };
    Step();
    const Vec3 spot(6, 0, 6);
    for (const Case& c : cases) {
        for (const char* item : {"Crate", "Anchor"}) {
            const bool can = std::string(item) == "Crate" ? c.normalCan : c.reversedCan;
            SCOPED_TRACE(std::string(c.what) + " " + item);
            bh::Entity* obstacle = c.layer >= 0 ? &Obstacle(spot, c.layer, c.trigger) : nullptr;
            Start(item);
            PlacedObject* preview = Preview();
            ASSERT_TRUE(preview);
            AimAt(spot);
            StepSeconds(0.2);
            const auto* mesh = preview->SelfMR[0].Get();
            EXPECT_EQ(mesh->sharedMaterial(), Mat(can ? "Can" : "Cant"));
            // The disc has its own pair of materials but has to follow the same verdict as the
            // preview.
            EXPECT_EQ(building->buildRangeZoneMesh->sharedMaterial(), Mat(can ? "AuraCan" : "AuraCant"));
            PressE();
            // A confirm lets go of the active object, a refusal keeps it, so its absence must
            // equal `can`.
            EXPECT_EQ(building->ActiveObjectForBuilding.Get() == nullptr, can);
            // A refused preview is still running and would leak into the next round, where the new
            // start would cancel it first.
            if (!can) building->CancelBuilding();
            // A confirmed piece stays on the spot and would block the next round.
            if (preview && preview->isPlaced) world().Destroy(preview->entity());
            if (obstacle) world().Destroy(*obstacle);
            Step();
        }
    }
}

TEST_F(PlacementTest, TheFirstPlacementJumpsAndLaterOnesGlideExceptToTheLastPoint) {
    Step();
    EXPECT_EQ(Disc()->transform().position(), Building::kParkedDisc);
    Start("Crate");
    // With a grid of 1 the aim at (3.4, 2.6) snaps to (3, 3). The disc goes to the same point,
    // raised by 0.05.
    AimAt(Vec3(3.4f, 0, 2.6f));
    Step();
    PlacedObject* first = Preview();
    EXPECT_EQ(first->transform().position(), Vec3(3, 0, 3));  // at once
    EXPECT_EQ(Disc()->transform().position(), Vec3(3, 0.05f, 3));
    StepSeconds(0.1);
    PressE();
    ASSERT_TRUE(first->isPlaced);
    EXPECT_EQ(Disc()->transform().position(), Building::kParkedDisc);

    // The next preview starts at its template's point and glides to a new point in 0.05 s.
    Start("Crate");
    PlacedObject* second = Preview();
    AimAt(Vec3(-4, 0, 5));
    // The template's point is z = 100, so after one frame of the glide the preview is still well
    // away from the target.
    Step();
    const Vec3 midway = second->transform().position();
    EXPECT_NE(midway, Vec3(-4, 0, 5));
    StepSeconds(0.06);  // the glide began with the frame after the aim
    EXPECT_EQ(second->transform().position(), Vec3(-4, 0, 5));
    building->CancelBuilding();
    Step();
    EXPECT_EQ(Disc()->transform().position(), Building::kParkedDisc);

    // Back to the last point used: a jump.
    Start("Crate");
    // The camera has not moved since, so the aim is still (-4, 0, 5). That point came from a
    // cancelled placement, which shows that a cancel keeps the last point too. One frame is enough
    // because nothing glides.
    Step();
    EXPECT_EQ(Preview()->transform().position(), Vec3(-4, 0, 5));
}

TEST_F(PlacementTest, MissingTheMaskFreezesThePreviewAndMissingOnlyTheGroundKeepsItLive) {
    Step();
    Start("Crate");
    AimAt(Vec3(2, 0, 2));
    StepSeconds(0.2);
    PlacedObject* preview = Preview();
    ASSERT_TRUE(preview);

    // The sky: no Mask hit. A blocker moved under the preview changes nothing and E is ignored.
    AimAtSky();
    bh::Entity& blocker = Obstacle(Vec3(2, 0, 2), 8);
    StepSeconds(0.1);
    EXPECT_EQ(preview->transform().position(), Vec3(2, 0, 2));
    // The blocker already overlaps the preview, but the tint stays as it was because the overlap
    // is not looked at while the ray misses.
    EXPECT_EQ(preview->SelfMR[0]->sharedMaterial(), Mat("Can"));
    PressE();
    EXPECT_EQ(Preview(), preview);

    // A prop beyond the ground's edge: on Mask but off BuildingMask. The preview stays, the
    // tint follows the overlap.
    bh::Entity& wall = Obstacle(Vec3(10, 0, 40), 8);
    // The wall spans z = 38 to 42 and the ground ends at z = 30, so the ray hits the wall's top
    // and finds no ground behind it.
    wall.GetComponent<bh::BoxCollider>()->SetSize(Vec3(4, 6, 4));
    AimAt(Vec3(10, 3, 40));
    StepSeconds(0.1);
    EXPECT_EQ(preview->transform().position(), Vec3(2, 0, 2));
    // The blocker from the sky case is still under the preview; now that the ray hits something,
    // it counts.
    EXPECT_EQ(preview->SelfMR[0]->sharedMaterial(), Mat("Cant"));
    world().Destroy(blocker);
    StepSeconds(0.1);
    EXPECT_EQ(preview->SelfMR[0]->sharedMaterial(), Mat("Can"));
    // A confirm needs no ground under the ray: the piece is placed where the preview was left.
    PressE();
    EXPECT_TRUE(preview->isPlaced);
    EXPECT_EQ(preview->transform().position(), Vec3(2, 0, 2));
}

TEST_F(PlacementTest, EachConfirmGivesTheRenderersTheirOwnMaterialsBack) {
    Step();
    PlacedObject* crate = PlaceAt("Crate", Vec3(2, 0, 0));
    // The pieces stand 4 apart so that none blocks the next. The post matters most: its two
    // renderers have different materials, so a mix-up in the order they are given back would show.
    PlacedObject* post = PlaceAt("Post", Vec3(6, 0, 0));
    PlacedObject* skinned = PlaceAt("Skinned", Vec3(10, 0, 0));
    ASSERT_TRUE(crate && post && skinned);
    for (PlacedObject* p : {crate, post, skinned}) EXPECT_TRUE(p->isPlaced) << p->name();
    auto colorOf = [](const bh::Renderer* r) { return r->sharedMaterial()->color(); };
    EXPECT_EQ(colorOf(crate->SelfMR[0].Get()), Mat("Wood")->color());
    EXPECT_EQ(colorOf(post->SelfMR[0].Get()), Mat("Wood")->color());
    EXPECT_EQ(colorOf(post->SelfMR[1].Get()), Mat("Iron")->color());
    EXPECT_EQ(colorOf(skinned->SelfSMR[0].Get()), Mat("Cloth")->color());
    // Both stores must be empty after a confirm, or the next piece would be handed materials of
    // this one.
    EXPECT_TRUE(building->NormalBuldingObjectMaterials.empty());
    EXPECT_TRUE(building->NormalBuldingObjectMaterialsSMR.empty());
    // The placed object's own colliders are on; the preview had them off.
    EXPECT_TRUE(crate->AllSelfCollider[0]->enabled());
}

TEST_F(PlacementTest, ACancelRefundsExactlyTheStartAmountAndDestroysThePreview) {
    Step();
    const double before = Gold();
    // 17.25 is not the crate's price of 25, so the check tells the amount passed at the start from
    // the configured cost.
    Start("Crate", 17.25);
    PlacedObject* preview = Preview();
    Step();
    EXPECT_FALSE(preview->AllSelfCollider[0]->enabled());
    building->CancelBuilding();
    Step();
    EXPECT_DOUBLE_EQ(Gold() - before, 17.25);
    EXPECT_EQ(building->ActiveObjectForBuilding.Get(), nullptr);
    EXPECT_FALSE(building->BuildingMode);
    EXPECT_EQ(world().FindByName("Crate"), nullptr);
    // A second cancel has nothing to refund.
    building->CancelBuilding();
    EXPECT_DOUBLE_EQ(Gold() - before, 17.25);
}

TEST_F(PlacementTest, StartingAgainCancelsTheRunningPlacementFirst) {
    Step();
    const double before = Gold();
    Start("Crate");
    PlacedObject* first = Preview();
    Start("Post");
    Step();
    // Only the crate's 25 comes back. The start of the post takes nothing, since StartBuilding
    // only receives the amount to refund.
    EXPECT_DOUBLE_EQ(Gold() - before, 25);
    EXPECT_NE(Preview(), first);
    EXPECT_EQ(Preview()->name(), "Post");
    EXPECT_EQ(world().FindByName("Crate"), nullptr);
}

TEST_F(PlacementTest, AnUnusableTemplateRefundsWithAWarning) {
    ASSERT_TRUE(AddAssets("bare.json", R"({"template": "Bare", "root": {"name": "Bare"}})").ok);
    Step();
    const double before = Gold();
    log().Clear();
    building->StartBuilding(nullptr, 30);
    // Bare has no PlacedObject, so it fails later than the null template does. Both amounts
    // return, 30 + 20 = 50, with a warning each.
    building->StartBuilding(Template("Bare"), 20);
    Step();
    EXPECT_DOUBLE_EQ(Gold() - before, 50);
    EXPECT_FALSE(building->BuildingMode);
    EXPECT_EQ(log().Count(bh::LogLevel::Warning, "refunded"), 2);
    EXPECT_EQ(world().FindByName("Bare"), nullptr);
}

TEST_F(PlacementTest, AConfirmWaitsForAStepOfTheDetectorAtThePreviewsPoint) {
    Step();
    Obstacle(Vec3(5, 0, 5), 8);
    Start("Crate");
    AimAt(Vec3(1, 0, 1));
    StepSeconds(0.2);
    ASSERT_TRUE(building->CanConfirm());
    // Swinging onto a blocked spot and confirming on arrival: refused until the detector
    // has seen the spot, and then refused for what it sees.
    AimAt(Vec3(5, 0, 5));
    Step();
    // One frame is shorter than the 0.05 s glide, so the detector has not yet reported on the new
    // point and the free result from (1, 0, 1) must not count for it.
    EXPECT_FALSE(building->CanConfirm());  // gliding
    building->RequestToEndBuilding();
    EXPECT_TRUE(building->BuildingMode);
    StepSeconds(0.2);
    building->RequestToEndBuilding();
    EXPECT_TRUE(building->BuildingMode);
    // By now the preview has arrived, so this refusal comes from the obstacle and no longer from
    // the wait.
    EXPECT_TRUE(Preview()->Blocked());
}

TEST_F(PlacementTest, TheBuildSoundPlaysOnlyWithSoundEffectsOn) {
    Step();
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        audioManager->soundsOn = on;
        Recorder().Clear();
        // The two rounds use x = 3 and x = -3, so the first crate does not block the second.
        ASSERT_TRUE(PlaceAt("Crate", Vec3(on ? 3 : -3, 0, 3))->isPlaced);
        EXPECT_EQ(Recorder().Count(bh::AudioEventKind::Start, "SND_Build_Traps_1"), on ? 1 : 0);
    }
}

TEST_F(PlacementTest, EndBuildingEventsAndThePlaceAnimationFollowAConfirm) {
    Step();
    int raised = 0;
    building->EndBuildingEvents.resize(2);
    building->EndBuildingEvents[0].AddListener([&] { raised += 1; });
    building->EndBuildingEvents[1].AddListener([&] { raised += 10; });
    PlacedObject* crate = PlaceAt("Crate", Vec3(2, 0, 2));
    // The listeners add 1 and 10, so 11 means each ran exactly once; a repeated or skipped one
    // gives another sum.
    EXPECT_EQ(raised, 11);
    EXPECT_TRUE(crate->isPlaced);
    StepSeconds(0.05);
    // The scale rises above 1 shortly after the confirm and must be back at exactly 1 within 0.25
    // s.
    EXPECT_GT(crate->transform().localScale().x, 1.0f);
    StepSeconds(0.2);
    EXPECT_EQ(crate->transform().localScale(), Vec3(1, 1, 1));
}

// A place effect that returns itself to a pool comes from its template's pool; another
// is a plain copy.
TEST_F(PlacementTest, ThePlaceEffectComesFromItsPoolWhenItBelongsToOne) {
    ASSERT_TRUE(assets().LoadTexts({{"spark.json", R"({"template": "Spark", "root": {"name": "Spark",
        "components": [{"type": "PooledLifetime", "seconds": 0.5}]}})"},
                                    {"dust.json", R"({"template": "Dust", "root": {"name": "Dust",
        "components": [{"type": "DestroyAfter", "seconds": 0.5}]}})"}})
                    .ok);
    Step();
    log().Clear();
    // Spark comes twice so that the second use meets a pool that already exists. The 1 s wait in
    // each round outlasts the 0.5 s life of either effect, so the first spark is back by then.
    const char* effects[] = {"Spark", "Spark", "Dust"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(effects[i]);
        Start("Crate");
        Preview()->placeParticle = Template(effects[i]);
        // x runs 0, 4, 8, which keeps each crate clear of the earlier ones.
        AimAt(Vec3(4.0f * i, 0, 4));
        StepSeconds(0.2);
        PressE();
        ASSERT_FALSE(building->BuildingMode);
        StepSeconds(1);
    }
    EXPECT_EQ(log().Count(bh::LogLevel::Warning), 0);
    const bh::ObjectPool* sparks = world().Service<bh::PoolRegistry>().FindByTemplate(Template("Spark").get());
    ASSERT_NE(sparks, nullptr);
    EXPECT_EQ(world().FindByName("Dust"), nullptr) << "gone by itself";
}

TEST_F(PlacementTest, ConfirmingWithoutAPreviewDoesNothing) {
    Step();
    log().Clear();
    game->EndBuilding();
    building->EndBuilding();
    building->RequestToEndBuilding();
    Step();
    EXPECT_FALSE(building->BuildingMode);
    // All three ways to end a placement must return before they log or change anything when there
    // is no preview.
    EXPECT_FALSE(log().Contains("End building"));
}

TEST_F(PlacementTest, ThePanelConfirmsAndCancels) {
    Step();
    Start("Crate");
    AimAt(Vec3(4, 0, 4));
    StepSeconds(0.2);
    log().Clear();
    // The panel's call confirms at once, without a key or a further frame, but still needs the 0.2
    // s above for the detector.
    game->EndBuilding();
    EXPECT_EQ(log().Count("End building"), 1);
    EXPECT_FALSE(building->BuildingMode);
    const double before = Gold();
    Start("Post");
    game->CancelBuilding();
    EXPECT_DOUBLE_EQ(Gold() - before, 40);
}

// A sold neighbour leaves the preview's detector without an exit.
TEST_F(PlacementTest, ASoldNeighbourStopsBlockingThePreview) {
    Step();
    PlacedObject* crate = PlaceAt("Crate", Vec3(2, 0, 2));
    ASSERT_TRUE(crate->isPlaced);
    Start("Post");
    AimAt(Vec3(2, 0, 2));
    StepSeconds(0.2);
    EXPECT_TRUE(Preview()->Blocked());
    // Switching the crate off is how a sale ends, too. No exit is reported for it, so the preview
    // has to drop inactive neighbours by itself or it would stay blocked for good.
    crate->entity().SetActive(false);
    StepSeconds(0.1);
    EXPECT_FALSE(Preview()->Blocked());
    EXPECT_TRUE(building->CanConfirm());
}

class SaleTest : public PlacementTest {
protected:
    // A click at the screen point where the camera shows `p`.
    void ClickOn(const Vec3& p) {
        const Vec3 s = game->MainCamera->WorldToScreen(p);
        auto& input = world().Service<bh::Input>();
        // Only x and y of the projected point are the pointer's position. The camera must be where
        // the click needs it before this call.
        input.SetPointer(bh::Vec2(s.x, s.y));
        input.PressPointer(0);
        Step();
        Step();
    }
};

TEST_F(SaleTest, ATapOnAPlacedObjectSellsItForHalfItsPriceOnce) {
    Step();
    PlacedObject* crate = PlaceAt("Crate", Vec3(2, 0, 2));
    ASSERT_TRUE(crate->isPlaced);
    StepSeconds(0.3);
    // Placing left the crate at the screen centre; aiming at the origin moves it off, so the tap
    // has to be found by the pointer and not by the centre ray.
    AimAt(Vec3(0, 0, 0));
    Step();
    ClickOn(Vec3(2, 0.5f, 2));
    EXPECT_EQ(OpenWindows(), std::vector<std::string>{"Sell"});
    // Half of the crate's 25.
    EXPECT_EQ(game->sellCostText->text, "+12.5");
    const double before = Gold();
    game->sellButton->Click();
    EXPECT_DOUBLE_EQ(Gold() - before, 12.5);
    EXPECT_TRUE(crate->isRemoving());

    // A second tap while it shrinks: no window, and a stale button credits nothing.
    StepSeconds(0.1);
    // Aimed lower than the first tap because the crate is already shrinking.
    ClickOn(Vec3(2, 0.3f, 2));
    EXPECT_EQ(OpenWindows(), std::vector<std::string>{"GameUI"});
    // Stands for the window's button pressed again: a piece that is being removed must not be paid
    // for twice.
    game->SellRequest(crate);
    EXPECT_DOUBLE_EQ(Gold() - before, 12.5);

    StepSeconds(0.3);
    EXPECT_FALSE(crate->entity().activeSelf());
    EXPECT_FALSE(crate->entity().IsPendingDestroy());
}

TEST_F(SaleTest, APreviewIsNotForSale) {
    Step();
    Start("Crate");
    AimAt(Vec3(2, 0, 2));
    StepSeconds(0.2);
    const double before = Gold();
    // Both ways into a sale are tried, the piece's own request and the one on the game; a preview
    // must open no window, earn nothing and not start to shrink.
    Preview()->SellRequest();
    game->SellRequest(Preview());
    EXPECT_EQ(OpenWindows(), std::vector<std::string>{"GameUI"});
    EXPECT_DOUBLE_EQ(Gold(), before);
    EXPECT_FALSE(Preview()->isRemoving());
}

class NoDiscTest : public PlacementTest {};

TEST_F(NoDiscTest, PlacementWorksWithoutADiscRenderer) {
    // Before the first Step, because the set-up in that frame reads the disc and has to cope with
    // none.
    game->buildRangeZone = nullptr;
    log().Clear();
    Step();
    EXPECT_TRUE(log().Contains("building zone = null True"));
    ASSERT_TRUE(PlaceAt("Crate", Vec3(2, 0, 2))->isPlaced);
}

TEST_F(PlacementTest, TheSetUpReadsTheDisc) {
    log().Clear();
    Step();
    EXPECT_TRUE(log().Contains("building zone = null False"));
    EXPECT_EQ(building->buildingRangeZoneBaseRange, 2);
    EXPECT_EQ(building->canBuildAuraMat, Mat("AuraCan"));
    EXPECT_EQ(game->m_playerBuilding.Get(), building);
    Start("Crate");  // range 3
    // The base range of 2 is the zone's own scale in x and z. The crate's range of 3 multiplies it
    // to 6, and the height stays 1.
    EXPECT_EQ(Disc()->transform().localScale(), Vec3(6, 1, 6));
}

// A cutscene or scripted camera tagged like the player's takes the screen while the
// player's is switched off: the placement ray leaves the camera on screen.
TEST_F(PlacementTest, ThePlacementRayFollowsTheCameraOnScreen) {
    Step();
    Start("Crate");
    AimAt(Vec3(2, 0, 2));
    Step();
    ASSERT_EQ(Preview()->transform().position(), Vec3(2, 0, 2));

    bh::Entity& other = world().CreateEntity("CutsceneCamera");
    other.SetTag(bh::Camera::kMainCameraTag);
    other.AddComponent<bh::Camera>();
    // The same offset above and behind the target that AimAt uses, so this camera's centre ray
    // lands on (-4, 0, 5).
    other.transform().SetPosition(Vec3(-4, 8, -1));
    other.transform().LookAt(Vec3(-4, 0, 5));
    // Both cameras carry the main tag, so the player's has to be off for the other to become the
    // main one.
    camera->SetActive(false);
    StepSeconds(0.1);
    EXPECT_EQ(bh::Camera::Main(), other.GetComponent<bh::Camera>());
    // The ray must start at the new camera; one kept from the set-up would still start at the
    // player's.
    EXPECT_EQ(building->cameraRay.origin, other.GetComponent<bh::Camera>()->RayThroughScreen(
                                              bh::Vec2(bh::Screen::width() * 0.5f, bh::Screen::height() * 0.5f)).origin);
    EXPECT_EQ(Preview()->transform().position(), Vec3(-4, 0, 5));

    // The player's back: it is the first tagged one again.
    other.SetActive(false);
    camera->SetActive(true);
    AimAt(Vec3(3, 0, 3));
    StepSeconds(0.1);
    EXPECT_EQ(Preview()->transform().position(), Vec3(3, 0, 3));
}

}  // namespace
}  // namespace barnhold::test
