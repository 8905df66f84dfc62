// Placement in the shipped levels: every level has its range-zone disc, the player's
// Building with tints and masks, and no-build volumes; the shipped placeable templates are
// wired for placement; a tower is placed with the player's own camera, cannot go onto the
// barn or a spawn point, never fires as a preview and fires once confirmed.
#include "building/building.h"
#include "building/towers.h"
#include "combat/health.h"
#include "combat/tower_projectiles.h"
#include "economy/shop.h"
#include "platform/input/input.h"
#include "platform/input/world_tap.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/physics.h"
#include "platform/pool/pool.h"
#include "platform/render/renderers.h"
#include "platform/ui/controls.h"
#include "platform/ui/group.h"
#include "session/barn.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "zombies/enemy.h"

#include "content/shipped_content.h"
#include "support/test_zombies.h"

namespace barnhold::test {
namespace {

using bh::Entity;
using bh::Vec3;

// Building::Mask is compared with this for equality, so an extra layer in a level's settings fails
// just as a missing one does.
constexpr uint32_t kMask = (1u << GameLayers::Ground) | (1u << GameLayers::Props) | (1u << GameLayers::Placed);
constexpr uint32_t kGround = 1u << GameLayers::Ground;

class PlacementContentTest : public ShippedContentTest {
protected:
    // Null when the open scene has no Building. Callers ask again after each Open, because every
    // level brings its own player.
    Building* PlayerBuilding() { return world().FindFirst<Building>(); }
    // Aims the player's camera at p and gives the preview time to arrive and look.
    void AimAt(const Vec3& p) {
        // Aiming alone moves nothing in the test's eyes: the preview follows during the steps
        // below, so a check made without them would still describe the previous spot.
        world().Service<bh::Input>().AimAt(p);
        StepSeconds(0.25);
    }
    // A missing preview counts as blocked. So a false result also proves that a preview exists,
    // while a true one does not; a test that expects true has to check the preview separately.
    bool Blocked(Building& b) {
        PlacedObject* preview = b.ActiveObjectForBuilding.Get();
        return !preview || preview->Blocked();
    }
};

TEST_F(PlacementContentTest, EveryLevelHasTheDiscThePlayersBuildingAndNoBuildVolumes) {
    for (const char* level : kLevelScenes) {
        SCOPED_TRACE(level);
        // ASSERT leaves the whole test, not just this turn of the loop, so the levels after a
        // failing one are not visited.
        ASSERT_TRUE(Open(level, 0.5));
        Game* game = Game::Instance();
        ASSERT_NE(game, nullptr);
        // The text is matched literally, so rewording that log message means changing this line
        // too.
        EXPECT_TRUE(log().Contains("building zone = null False"));
        Entity* disc = game->buildRangeZone.Get();
        ASSERT_NE(disc, nullptr);
        // Nothing is being built yet, so the disc has to be exactly at its parking position.
        EXPECT_EQ(disc->transform().position(), Building::kParkedDisc);
        const BuildingRangeZone* zone = disc->GetComponentInChildren<BuildingRangeZone>(true);
        ASSERT_NE(zone, nullptr);
        EXPECT_TRUE(zone->canBuildAuraMetarial && zone->cantBuildAuraMetarial);

        Building* building = PlayerBuilding();
        ASSERT_NE(building, nullptr);
        EXPECT_EQ(game->m_playerBuilding.Get(), building);
        EXPECT_TRUE(building->CanBuldingObjectMaterial && building->CantBuldingObjectMaterial);
        // Both references could be set and still name one material, and then the tint could not
        // tell a free spot from a blocked one.
        EXPECT_NE(building->CanBuldingObjectMaterial, building->CantBuldingObjectMaterial);
        EXPECT_EQ(building->Mask, kMask);
        EXPECT_EQ(building->BuildingMask, kGround);
        EXPECT_EQ(building->buildRangeZoneMesh.Get(), disc->GetComponentInChildren<bh::MeshRenderer>(true));
        // Ties the stored base range to the disc's own width, so the two cannot drift apart when
        // one of them is changed.
        EXPECT_EQ(building->buildingRangeZoneBaseRange, disc->transform().localScale().x);
        // The building panel's buttons confirm and cancel through the session.
        ASSERT_TRUE(game->buildingInterface);
        using Wiring = std::pair<const char*, const char*>;
        for (auto [button, op] : {Wiring{"ConfirmButton", "EndBuilding"}, Wiring{"CancelButton", "CancelBuilding"}}) {
            const bh::Transform* t = game->buildingInterface->transform().Find(button);
            // A button that is not found gives a null b instead of a crash, and the assertion
            // below then prints its name.
            const bh::UiButton* b = t ? t->entity().GetComponent<bh::UiButton>() : nullptr;
            ASSERT_NE(b, nullptr) << button;
            // Exactly one binding: a second would run something more on the same click. It is an
            // ASSERT because the next lines read bindings()[0].
            ASSERT_EQ(b->onClick.bindings().size(), 1u) << button;
            EXPECT_EQ(b->onClick.bindings()[0].target.Get(), game);
            EXPECT_EQ(b->onClick.bindings()[0].operation, op);
        }

        // The ground is what placement stands on; the barn and every spawn point sit in a
        // no-build volume.
        auto& physics = world().Service<bh::PhysicsWorld>();
        // The ray starts at height 10 and runs 20 down, so it finds ground anywhere between 10 and
        // -10. Triggers are ignored so that only a solid collider can answer.
        EXPECT_TRUE(physics.CastRay(Vec3(7, 10, 7), Vec3(0, -1, 0), 20, kGround, bh::TriggerPolicy::Ignore));
        // The small radius makes this nearly a point test: the volume has to reach the point
        // itself, not merely come near it.
        auto noBuildAt = [&](const Vec3& p) {
            return !physics.CollidersInSphere(p, 0.1f, 1u << GameLayers::NoBuild).empty();
        };
        // Probed one unit above the target's origin, and the spawn points half a unit above
        // theirs, so a volume has to have height there and not just touch the floor.
        EXPECT_TRUE(noBuildAt(game->LevelController->DestroyTarget->transform().position() + Vec3(0, 1, 0)));
        for (const auto* area : world().FindAll<BarnHitArea>()) EXPECT_TRUE(noBuildAt(area->transform().position()));
        int points = 0;
        for (const char* side : {"Front", "Right", "Left", "Back"}) {
            Entity* entrance = world().FindByName(std::string("Level/Entrances/") + side + "/Points");
            ASSERT_NE(entrance, nullptr);
            for (Entity* p : entrance->transform().children()) {
                EXPECT_TRUE(noBuildAt(p->transform().position() + Vec3(0, 0.5f, 0))) << side << " " << p->name();
                ++points;
            }
        }
        // Four gates with no points under them would run the loop without a single check; the
        // count rules that out.
        EXPECT_GT(points, 0);
        EXPECT_EQ(Problems(), "");
    }
}

// No level is opened here. Each template is instantiated straight into the fixture's world,
// checked as a copy and destroyed before the next one.
TEST_F(PlacementContentTest, EveryShippedPlaceableIsWiredForPlacement) {
    int seen = 0;
    for (const auto& item : assets().All<ShopItemConfig>("ShopItemConfig")) {
        // Shop items that place nothing have no template to check and do not count towards seen.
        if (!item->placedObject) continue;
        SCOPED_TRACE(item->title);
        ++seen;
        Entity* copy = bh::Instantiate(world(), *item->placedObject);
        ASSERT_NE(copy, nullptr);
        const PlacedObject* placed = copy->GetComponent<PlacedObject>();
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(copy->layer(), GameLayers::Placed);
        // The link has to run both ways: the item names the template and the template names that
        // same item, so a template still carrying another item's config fails.
        EXPECT_EQ(placed->config, item);
        ASSERT_TRUE(placed->SelfRB);
        EXPECT_TRUE(placed->SelfRB->freezePosition().all());
        ASSERT_TRUE(placed->Trigger);
        EXPECT_TRUE(placed->Trigger->isTrigger());
        EXPECT_FALSE(placed->Trigger->enabled()) << "the detector starts off";
        EXPECT_FALSE(placed->AllSelfCollider.empty());
        // Each entry is asserted before use because the list may hold empty references. The layer
        // matters for every collider, not only the root, since Building::Mask includes Placed.
        for (const auto& c : placed->AllSelfCollider) {
            ASSERT_TRUE(c);
            EXPECT_EQ(c->entity().layer(), GameLayers::Placed);
        }
        // Either list may be empty as long as the other is not.
        EXPECT_FALSE(placed->SelfMR.empty() && placed->SelfSMR.empty());
        const bh::WorldTap* tap = copy->GetComponent<bh::WorldTap>();
        ASSERT_NE(tap, nullptr);
        ASSERT_EQ(tap->onTap.bindings().size(), 1u);
        // The target has to be this copy's own PlacedObject, so a tap on one piece cannot ask to
        // sell another.
        EXPECT_EQ(tap->onTap.bindings()[0].target.Get(), placed);
        EXPECT_EQ(tap->onTap.bindings()[0].operation, "SellRequest");
        // A tower starts switched off, which keeps the preview from firing; confirming the
        // placement enables it.
        if (const Tower* tower = copy->GetComponent<Tower>()) {
            EXPECT_FALSE(tower->enabled());
        }
        // A blocking piece carries its cut switched off; its placement switches it on.
        if (const bh::NavObstacle* obstacle = copy->GetComponent<bh::NavObstacle>()) {
            EXPECT_FALSE(obstacle->enabled());
            bool switchedOn = false;
            // One matching binding is enough, and others may stand beside it. The argument counts
            // as well: SetEnabled with anything but 1 does not satisfy the check.
            for (const auto& b : placed->onPlaced.bindings())
                switchedOn |= b.target.Get() == obstacle && b.operation == "SetEnabled" && b.argument == 1;
            EXPECT_TRUE(switchedOn);
        }
        // Every tower blocks the road but the saw, whose blade the zombies must run into.
        const bool blocking = copy->GetComponent<Tower>() != nullptr;
        if (blocking) {
            EXPECT_NE(copy->GetComponent<bh::NavObstacle>(), nullptr);
        }
        // Children are searched too, so an obstacle cannot hide below the root. Together with the
        // check above, this means the Saw's root carries no Tower.
        if (item->placedObject->name == "Saw") {
            EXPECT_EQ(copy->GetComponentInChildren<bh::NavObstacle>(true), nullptr);
        }
        world().Destroy(*copy);
    }
    // Keeps the test from passing on an empty or nearly empty list of items.
    EXPECT_GE(seen, 3);
}

TEST_F(PlacementContentTest, APreviewAmongZombiesNeverFiresAndTheConfirmedTowerDoes) {
    ASSERT_TRUE(Open("Level1", 0.5));
    Building* building = PlayerBuilding();
    ASSERT_NE(building, nullptr);
    auto item = assets().Get<ShopItemConfig>("ShopItemConfig", "GatlingTower");
    ASSERT_TRUE(item && item->placedObject);
    building->StartBuilding(item->placedObject, item->moneyCost);
    const Vec3 spot(8, 0, -12);
    AimAt(spot);
    ASSERT_FALSE(Blocked(*building));
    // The zombie is made only after the spot was found free, so its body plays no part in that
    // check. It stands three units from the tower.
    Entity& zombie = MakeZombie(*this, "Walker", spot + Vec3(3, 0, 0));
    auto flying = [&] {
        int n = 0;
        // launchState adds one for a launched bullet and nothing for one that merely exists.
        for (const Bullet* b : world().FindAll<Bullet>()) n += b->launchState;
        return n;
    };
    // Four times as long as the confirmed tower gets below, so silence here is not just a slow
    // first shot.
    StepSeconds(2);
    EXPECT_EQ(flying(), 0);
    EXPECT_FLOAT_EQ(zombie.GetComponent<JUHealth>()->Health, 100);
    // The same operation the ConfirmButton is bound to.
    Game::Instance()->EndBuilding();
    ASSERT_FALSE(building->BuildingMode);
    StepSeconds(0.5);
    // A shot may already have hit and gone, so either sign will do: no bullet in flight but a hurt
    // zombie gives 0 + 1, which passes.
    EXPECT_GT(flying() + (zombie.GetComponent<JUHealth>()->Health < 100 ? 1 : 0), 0);
}

TEST_F(PlacementContentTest, ATowerIsPlacedWithThePlayersCameraAwayFromTheBarnAndTheGates) {
    for (const char* level : kLevelScenes) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(Open(level, 0.5));
        Building* building = PlayerBuilding();
        ASSERT_NE(building, nullptr);
        auto item = assets().Get<ShopItemConfig>("ShopItemConfig", "GatlingTower");
        ASSERT_TRUE(item && item->placedObject);
        building->StartBuilding(item->placedObject, item->moneyCost);
        Game* game = Game::Instance();
        AimAt(Vec3(2, 0, 4));  // beside the barn, inside its no-build volume
        EXPECT_TRUE(Blocked(*building));
        AimAt(world().FindByName("Level/Entrances/Front/Points/P2")->transform().position());
        EXPECT_TRUE(Blocked(*building));
        // Blocked is also true without a preview, so this shows that the two results above came
        // from a real one.
        PlacedObject* preview = building->ActiveObjectForBuilding.Get();
        ASSERT_NE(preview, nullptr);
        Tower* tower = preview->GetComponent<Tower>();
        ASSERT_NE(tower, nullptr);
        EXPECT_FALSE(tower->enabled());

        // Open ground: the preview follows the aim onto the grid and a confirm places it.
        const Vec3 spot(8, 0, -12);
        AimAt(spot);
        // Snapping to the grid may shift the preview from the aimed point, here by up to about one
        // unit.
        EXPECT_LT(bh::Distance(preview->transform().position(), spot), 1.01f);
        // Snapping a position that is already on the grid returns it unchanged, so equality shows
        // that the preview sits on the grid.
        EXPECT_EQ(preview->transform().position(),
                  building->ConvertToGrid(preview->transform().position(), game->LevelController->GridRect));
        ASSERT_FALSE(Blocked(*building)) << "the open field at (8, 0, -12)";
        game->EndBuilding();
        // The preview itself becomes the placed tower, so the pointers taken before the confirm
        // still describe it.
        EXPECT_TRUE(preview->isPlaced);
        EXPECT_TRUE(tower->enabled());
        EXPECT_FALSE(building->BuildingMode);
        StepSeconds(0.2);
        const bh::NavObstacle* cut = preview->GetComponent<bh::NavObstacle>();
        ASSERT_NE(cut, nullptr);
        // Asks whether the cut is in effect, which says more than the obstacle being enabled; the
        // steps above give it time to happen.
        EXPECT_TRUE(cut->isCarving());
        EXPECT_EQ(Problems(), "");
    }
}

}  // namespace
}  // namespace barnhold::test
