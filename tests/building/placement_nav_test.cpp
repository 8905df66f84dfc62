// Placement and the navigation mesh: a blocking piece cuts the mesh only once confirmed,
// the cut goes with a sale, and a piece confirmed on a walking zombie leaves it outside,
// walking on.
#include "building/placement_scene.h"

#include "platform/navigation/navigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace barnhold::test {
namespace {

using bh::Vec3;

// A 2 x 2 post whose cut is off in the template and switched on by its placement.
constexpr const char* kPost = R"({"template": "Blocker", "root": {"name": "Blocker", "layer": 18,
  "position": [0, 0, 100],
  "components": [
    {"type": "RigidBody", "useGravity": false, "freezePosition": [true, true, true], "freezeRotation": [true, true, true]},
    {"type": "BoxCollider", "center": [0, 1, 0], "size": [2, 2, 2]},
    {"type": "NavObstacle", "enabled": false, "center": [0, 1, 0], "size": [2, 2, 2]},
    {"type": "PlacedObject", "config": "@ShopItemConfig/Blocker", "SelfRB": "#self", "AllSelfCollider": ["#self"],
     "Trigger": "#self/Detector", "triggerDetectionRadius": 0.9,
     "onPlaced": [{"target": "#self/NavObstacle", "op": "SetEnabled", "arg": 1}]}],
  "children": [{"name": "Detector", "layer": 18, "components": [{"type": "SphereCollider", "isTrigger": true}]}]}})";

// Adds a walkable ground and the post's template to the placement level, so the tests run the real
// building flow against a real mesh. The post goes to the origin and the zombie walks between x =
// -8 and x = 8, a line through the middle of it.
class PlacementNavTest : public PlacementScene {
protected:
    PlacementNavTest() {
        EXPECT_TRUE(assets().LoadTexts({{"blocker.json", kPost},
                                        {"blocker_item.json", R"({"assets": [{"type": "ShopItemConfig",
                                           "name": "Blocker", "moneyCost": 30, "placedObject": "@Template/Blocker"}]})"}})
                        .ok);
        bh::Entity& ground = Create("NavGround");
        // The box is 1 high and centred at y = -0.5, so its top lies at y = 0, level with the
        // ground the placement ray hits. It reaches 20 units to each side, past both ends of the
        // walk.
        ground.transform().SetPosition(Vec3(0, -0.5f, 0));
        ground.AddComponent<bh::NavGeometry>().size = Vec3(40, 1, 40);
        // Comes after the geometry is in place, since the mesh is built from what exists at this
        // call.
        EXPECT_TRUE(world().Service<bh::Navigation>().Rebuild());
    }
    bh::NavAgent& Zombie(const Vec3& at) {
        bh::Entity& e = Create("Zombie");
        e.SetLayer(GameLayers::Enemy);
        e.transform().SetPosition(at);
        auto& agent = e.AddComponent<bh::NavAgent>();
        agent.radius = 0.4f;
        agent.speed = 3;
        return agent;
    }
    bh::NavObstacle* Cut(PlacedObject* p) { return p ? p->GetComponent<bh::NavObstacle>() : nullptr; }
    // How near the zombie comes to `centre` (flat) while it walks for `seconds`.
    float ClosestApproach(bh::NavAgent& z, const Vec3& centre, double seconds) {
        // The first measured distance replaces the infinity; with no time to walk, it is what the
        // caller gets.
        float best = std::numeric_limits<float>::infinity();
        for (double t = 0; t < seconds; t += frameTime()) {
            Step();
            const Vec3 p = z.transform().position();
            best = std::min(best, glm::length(bh::Vec2(p.x - centre.x, p.z - centre.z)));
        }
        return best;
    }
    // Inside the post's square grown by the zombie's radius.
    static bool InsidePost(const Vec3& p, const Vec3& centre, float grow) {
        // 1 is half the post's width. The comparison is strict, so a point on the edge counts as
        // outside. The calls below pass 0 for `grow` and so test the zombie's centre alone.
        return std::abs(p.x - centre.x) < 1 + grow && std::abs(p.z - centre.z) < 1 + grow;
    }
};

TEST_F(PlacementNavTest, AConfirmedPieceCutsTheMeshAndAZombieGoesRound) {
    Step();
    PlacedObject* post = PlaceAt("Blocker", Vec3(0, 0, 0));
    ASSERT_TRUE(post && post->isPlaced);
    Step();
    ASSERT_TRUE(Cut(post)->isCarving());
    bh::NavAgent& z = Zombie(Vec3(-8, 0, 0));
    Step();
    z.SetDestination(Vec3(8, 0, 0));
    // The post's edge is 1 from its centre and the zombie's radius adds 0.4, so a way round stays
    // about 1.4 off; 1.3 leaves slack. The straight 16 units take 5.3 s at speed 3, and 8 s leaves
    // time for the detour.
    EXPECT_GT(ClosestApproach(z, Vec3(0, 0, 0), 8), 1.3f);
    EXPECT_LT(bh::Distance(z.transform().position(), Vec3(8, 0, 0)), 0.5f);
}

TEST_F(PlacementNavTest, APreviewOrACancelledPieceNeverCuts) {
    Step();
    Start("Blocker");
    PlacedObject* preview = Preview();
    AimAt(Vec3(0, 0, 0));
    StepSeconds(0.2);
    EXPECT_FALSE(Cut(preview)->isCarving());
    bh::NavAgent& z = Zombie(Vec3(-8, 0, 0));
    Step();
    z.SetDestination(Vec3(8, 0, 0));
    // 4 s at speed 3 make 12 units, from x = -8 to about x = 4, so the walk has passed the centre
    // when it is measured.
    EXPECT_LT(ClosestApproach(z, Vec3(0, 0, 0), 4), 0.3f) << "straight through the preview";
    building->CancelBuilding();
    Step();
    z.SetDestination(Vec3(-8, 0, 0));
    EXPECT_LT(ClosestApproach(z, Vec3(0, 0, 0), 4), 0.3f) << "and through the spot it left";
}

TEST_F(PlacementNavTest, ASaleTakesTheCutAway) {
    Step();
    PlacedObject* post = PlaceAt("Blocker", Vec3(0, 0, 0));
    ASSERT_TRUE(post && post->isPlaced);
    StepSeconds(0.3);
    game->SellRequest(post);
    // Long enough for the piece to shrink away. It ends switched off, not destroyed, so `post` and
    // its obstacle can still be read.
    StepSeconds(0.4);
    EXPECT_FALSE(post->entity().activeSelf());
    EXPECT_FALSE(Cut(post)->isCarving());
    bh::NavAgent& z = Zombie(Vec3(-8, 0, 0));
    Step();
    z.SetDestination(Vec3(8, 0, 0));
    EXPECT_LT(ClosestApproach(z, Vec3(0, 0, 0), 4), 0.3f);
}

TEST_F(PlacementNavTest, APieceConfirmedOnAWalkingZombieLeavesItOutsideWalking) {
    Step();
    bh::NavAgent& z = Zombie(Vec3(-8, 0, 0));
    Step();
    z.SetDestination(Vec3(8, 0, 0));
    Start("Blocker");
    AimAt(Vec3(0, 0, 0));
    // The preview waits on the zombie's road and is confirmed as the zombie walks into it.
    for (int i = 0; i < 64 * 6 && z.transform().position().x < -0.2f; ++i) Step();
    // The loop above also ends at its frame limit; this makes sure the zombie really stands in the
    // post.
    ASSERT_TRUE(InsidePost(z.transform().position(), Vec3(0, 0, 0), 0));
    // The zombie has no collider here, so the detector reports a free spot and the confirm goes
    // through.
    ASSERT_TRUE(building->CanConfirm());
    PressE();
    ASSERT_FALSE(building->BuildingMode);
    StepSeconds(1);
    const Vec3 at = z.transform().position();
    EXPECT_FALSE(InsidePost(at, Vec3(0, 0, 0), 0)) << at.x << " " << at.z;
    EXPECT_GT(glm::length(z.velocity()), 0.5f) << "walking";
    EXPECT_FALSE(z.planPending());
    StepSeconds(6);
    EXPECT_LT(bh::Distance(z.transform().position(), Vec3(8, 0, 0)), 0.5f);
}

}  // namespace
}  // namespace barnhold::test
