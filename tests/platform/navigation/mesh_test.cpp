// The bake and the queries on the mesh: nearest points, paths, ray casts, areas.
#include "nav_fixture.h"

#include "platform/core/scene.h"
#include "support/scene_fixture.h"

#include <cmath>

namespace bh {
namespace {

using test::NavTest;

// 20 x 20 of ground with a 4 x 3 x 4 building in the middle.
class MeshTest : public NavTest {
protected:
    // Runs before each MeshTest case. The geometry has to exist before Bake, which asserts that a
    // mesh came out. The wall's centre at y 1.5 with a height of 3 stands it on the ground, with
    // its sides at -2 and 2 in x and z and its roof at 3.
    void SetUp() override {
        Ground(0, 0, 20, 20);
        Wall(Vec3(0, 1.5f, 0), Vec3(4, 3, 4));
        Bake();
    }
};

TEST_F(MeshTest, NearestPointWithinAndBeyondTheDistance) {
    struct Case {
        const char* what;
        Vec3 point;
        float maxDistance;
        bool found;
        Vec3 expected;  // when found
    };
    // The outer edge of the ground is at 10 - radius = 9.5; the building's cut ends
    // about a radius (and up to two cells) beyond its walls at 2.
    const Case cases[] = {
        {"on the ground", {5, 0, 5}, 0.1f, true, {5, 0, 5}},
        {"above the ground, in reach", {5, 0.5f, 5}, 0.6f, true, {5, 0, 5}},
        {"above the ground, out of reach", {5, 0.5f, 5}, 0.4f, false, {}},
        {"beyond the edge, in reach", {9.6f, 0, 3}, 0.2f, true, {9.5f, 0, 3}},
        {"beyond the edge, out of reach", {9.8f, 0, 3}, 0.2f, false, {}},
        {"inside the building", {0, 0, 0}, 0.2f, false, {}},
        {"on the building's roof", {0, 3, 0}, 0.5f, false, {}},
        {"below the ground", {5, -0.3f, 5}, 0.5f, true, {5, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto hit = nav().NearestPoint(c.point, c.maxDistance);
        // An assert, not an expect: a row that should hit but doesn't must end the test here,
        // before the checks below dereference an empty optional.
        ASSERT_EQ(hit.has_value(), c.found);
        // Rows that expect nothing have no hit to look into.
        if (!c.found) continue;
        EXPECT_NEAR(hit->position.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(hit->position.y, c.expected.y, 1e-4f) << "ground on the height grid is exact";
        EXPECT_NEAR(hit->position.z, c.expected.z, 1e-3f);
        // The reported distance is the full 3D one from the asked point, height included, and it
        // is the same measure that maxDistance limits.
        EXPECT_NEAR(hit->distance, Distance(c.point, hit->position), 1e-4f);
        EXPECT_LE(hit->distance, c.maxDistance);
    }
    // The free function reaches the current world's mesh.
    EXPECT_TRUE(NavQuery::NearestPoint(Vec3(5, 0, 5), 0.1f).has_value());
    // The point lies on the ground, at distance 0, yet a negative reach still finds nothing.
    EXPECT_FALSE(nav().NearestPoint(Vec3(5, 0, 5), -1.0f).has_value());
}

// The line at z = 0.3 runs straight into the building, so the planner has to turn. Lying slightly
// off the centre line, it makes the way round on the +z side the shorter one.
TEST_F(MeshTest, PathGoesAroundTheBuildingAndStaysOffIt) {
    NavPath path = nav().PlanPath(Vec3(-6, 0, 0.3f), Vec3(6, 0, 0.3f));
    ASSERT_EQ(path.status, NavPathStatus::Complete);
    ASSERT_GE(path.corners.size(), 3u) << "a straight line would cross the building";
    // The straight line is 12 long. Going by way of corners near (-2.5, 2.5) and (2.5, 2.5) takes
    // about 4.1 + 5 + 4.1 = 13.3, so 12.5 tells a detour from a shortcut.
    EXPECT_GT(path.Length(), 12.5f);
    EXPECT_NEAR(path.corners.front().x, -6, 1e-3f);
    EXPECT_NEAR(path.corners.back().x, 6, 1e-3f);
    // The cut reaches about 2 + 0.5 = 2.5 from the centre. Checking against 2.4 leaves 0.1 for
    // rounding while still catching a corner that lies inside the cut.
    for (const Vec3& c : path.corners) EXPECT_FALSE(std::abs(c.x) < 2.4f && std::abs(c.z) < 2.4f);

    // The same line as a ray: from x = -6 it meets the cut's edge near -2.5, which is 3.5 away.
    // The 0.35 of slack covers the cells by which that edge may be off.
    auto blocked = nav().Raycast(Vec3(-6, 0, 0.3f), Vec3(6, 0, 0.3f));
    ASSERT_TRUE(blocked.has_value());
    EXPECT_NEAR(blocked->position.x, -2.5f, 0.35f);
    EXPECT_NEAR(blocked->distance, 3.5f, 0.35f);
    EXPECT_LT(blocked->normal.x, -0.9f) << "the edge faces the start";
    // At z = 6 the ray passes clear of the building. An empty result means that nothing was in the
    // way.
    EXPECT_FALSE(nav().Raycast(Vec3(-6, 0, 6), Vec3(6, 0, 6)).has_value());
}

TEST_F(MeshTest, AreaMasksSelectPolygons) {
    // Every polygon of a plain bake is area 0 with flags 1: mask 1 finds it, mask 2 nothing.
    EXPECT_TRUE(nav().NearestPoint(Vec3(5, 0, 5), 0.1f, 1 << 0).has_value());
    EXPECT_FALSE(nav().NearestPoint(Vec3(5, 0, 5), 0.1f, 1 << 1).has_value());
    EXPECT_EQ(nav().PlanPath(Vec3(-6, 0, 6), Vec3(6, 0, 6), 1 << 0).status, NavPathStatus::Complete);
    // With no polygon allowed at either end there is nothing to start from, so the status is
    // Invalid and not Partial.
    EXPECT_EQ(nav().PlanPath(Vec3(-6, 0, 6), Vec3(6, 0, 6), 1 << 1).status, NavPathStatus::Invalid);
}

// The first slab covers z -5 to 5 and the second 5 to 15, so they share the edge at z = 5. The
// areas have to survive the bake on both sides of that edge, and the default mask has to let a
// path cross it.
TEST_F(NavTest, AreasOfWalkableBoxesReachThePolygons) {
    Ground(0, 0, 10, 10);
    Ground(0, 10, 10, 10, 0, 3);  // a second slab of area 3 touching the first
    Bake();
    auto a = nav().NearestPoint(Vec3(0, 0, 0), 0.1f);
    auto b = nav().NearestPoint(Vec3(0, 0, 12), 0.1f);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->area, 0);
    EXPECT_EQ(b->area, 3);
    EXPECT_FALSE(nav().NearestPoint(Vec3(0, 0, 12), 0.1f, 1 << 0).has_value());
    EXPECT_TRUE(nav().NearestPoint(Vec3(0, 0, 12), 0.1f, 1 << 3).has_value());
    EXPECT_EQ(nav().PlanPath(Vec3(0, 0, 0), Vec3(0, 0, 12)).status, NavPathStatus::Complete);
    // Restricted to area 0 the far slab is no destination; a point near area 0 projects onto it.
    EXPECT_EQ(nav().PlanPath(Vec3(0, 0, 0), Vec3(0, 0, 12), 1 << 0).status, NavPathStatus::Invalid);
    // The goal at z = 7 is 2 beyond area 0 and is pulled back to its border at z = 5, whereas z =
    // 12 above was 7 away and too far. Hence the bound of 5.01 on the last corner.
    NavPath near = nav().PlanPath(Vec3(0, 0, 0), Vec3(0, 0, 7), 1 << 0);
    ASSERT_EQ(near.status, NavPathStatus::Complete);
    EXPECT_LT(near.corners.back().z, 5.01f);
}

TEST_F(NavTest, RampAsARotatedBoxLeadsOntoAPlatform) {
    Ground(0, 0, 12, 24);
    // A platform 1.5 high at z 6..10, and a 20 degree ramp up to it from the south.
    Box(NavGeometryKind::Walkable, Vec3(0, 0.75f, 8), Vec3(6, 1.5f, 4));
    // The slope's length follows from its rise: 1.5 / sin 20° is about 4.39, which covers about
    // 4.12 of ground.
    const float len = 1.5f / std::sin(glm::radians(20.0f));
    Entity& ramp = tw().Create("Ramp");
    // Centred half a run (about 2.06) south of the platform's edge at z = 6, so that the upper end
    // meets it. Lowering the centre by 0.1, half the thickness, brings the top face rather than
    // the middle of the box to the two heights. The pitch of -20 raises the +z end.
    ramp.transform().SetPositionAndRotation(Vec3(0, 0.75f - 0.1f, 6 - std::cos(glm::radians(20.0f)) * len / 2),
                                            Euler(-20, 0, 0));
    auto& g = ramp.AddComponent<NavGeometry>();
    g.size = Vec3(3, 0.2f, len);
    Bake();
    auto top = nav().NearestPoint(Vec3(0, 1.5f, 8), 0.1f);
    ASSERT_TRUE(top.has_value());
    EXPECT_NEAR(top->position.y, 1.5f, 0.07f);
    NavPath path = nav().PlanPath(Vec3(0, 0, -8), Vec3(0, 1.5f, 8));
    // Complete is possible only if the ramp joins both the ground at its foot and the platform at
    // its head.
    EXPECT_EQ(path.status, NavPathStatus::Complete);
}

TEST_F(NavTest, ClosedPenGivesAPartialPath) {
    Ground(0, 0, 30, 30);
    // Walls of a 6 x 6 pen around (8, 0, 0).
    Wall(Vec3(8, 1, -3), Vec3(6.4f, 2, 0.4f));
    Wall(Vec3(8, 1, 3), Vec3(6.4f, 2, 0.4f));
    Wall(Vec3(5, 1, 0), Vec3(0.4f, 2, 6.4f));
    Wall(Vec3(11, 1, 0), Vec3(0.4f, 2, 6.4f));
    Bake();
    // Makes sure the goal itself is on the mesh, so that the Partial below comes from the walls
    // and not from a goal that can't be found.
    ASSERT_TRUE(nav().NearestPoint(Vec3(6.5f, 0, 0), 0.1f).has_value()) << "the pen's floor is on the mesh";
    NavPath path = nav().PlanPath(Vec3(-8, 0, 0), Vec3(6.5f, 0, 0));
    EXPECT_EQ(path.status, NavPathStatus::Partial);
    ASSERT_FALSE(path.corners.empty());
    const Vec3 end = path.corners.back();
    EXPECT_TRUE(end.x < 4.8f || end.x > 11.2f || std::abs(end.z) > 3.2f) << "it ends outside the pen";
    // From the goal at x = 6.5 the mesh outside the west wall, near x = 4.3, is 2.2 away, and that
    // outside the north and south walls 3.7. Stopping beyond the east wall, about 5.2 away, would
    // fail.
    EXPECT_LT(Flat(end, Vec3(6.5f, 0, 0)), 4.5f) << "by one of its walls";
}

// Tells two empty results apart: a scene with no geometry makes Rebuild return false without a
// warning, while one with geometry but nothing to walk on also logs an error.
TEST_F(NavTest, NothingWalkableBakesNoMeshAndQueriesFindNothing) {
    EXPECT_FALSE(nav().Rebuild());
    EXPECT_EQ(tw().log().Count(LogLevel::Warning), 0) << "a scene without geometry is no fault";
    Wall(Vec3(0, 1, 0), Vec3(2, 2, 2));
    EXPECT_FALSE(nav().Rebuild());
    EXPECT_TRUE(tw().log().Contains(LogLevel::Error, "no mesh"));
    EXPECT_FALSE(nav().HasMesh());
    EXPECT_FALSE(nav().NearestPoint(Vec3(0, 0, 0), 10).has_value());
    EXPECT_EQ(nav().PlanPath(Vec3(0, 0, 0), Vec3(1, 0, 1)).status, NavPathStatus::Invalid);
    // Without a mesh a ray counts as blocked, so a caller that takes an empty result for a clear
    // way is not told the way is free.
    EXPECT_TRUE(nav().Raycast(Vec3(0, 0, 0), Vec3(1, 0, 1)).has_value());
}

// One bad box, one area out of range and one bad setting, next to a sound slab: the bake must
// still succeed, with a warning for each of the three.
TEST_F(NavTest, BadGeometryAndSettingsAreLoggedAndReplaced) {
    Ground(0, 0, 10, 10);
    Box(NavGeometryKind::Walkable, Vec3(0, 0, 0), Vec3(-1, 1, 1));
    Ground(20, 0, 10, 10, 0, 40);
    nav().settings.cellSize = -1;
    Bake();
    EXPECT_TRUE(tw().log().Contains(LogLevel::Warning, "not a box"));
    EXPECT_TRUE(tw().log().Contains(LogLevel::Warning, "area 40"));
    EXPECT_TRUE(tw().log().Contains(LogLevel::Warning, "cellSize"));
    auto far = nav().NearestPoint(Vec3(20, 0, 0), 0.1f);
    ASSERT_TRUE(far.has_value());
    // The slab with area 40 is kept and baked as area 0, not dropped.
    EXPECT_EQ(far->area, 0);
}

// Grounds too large for the tile budget are refused with the scene named, including
// sizes whose tile count per side (65536 at the largest tiles) squared wraps an int to 0.
TEST_F(NavTest, AGroundSpanningTooManyTilesIsRefusedNamingTheScene) {
    // The sides of one ground slab. The rows cover both sides huge, one side huge, values beyond
    // the range of an int and a plain case of 4000 by 4000.
    struct Case {
        float width, depth;
    };
    const Case cases[] = {{3932150, 3932150}, {3932150, 10}, {4e9f, 4e9f}, {1e30f, 20}, {4000, 4000}};
    world().scenes().SetBuildList({"Prairie"});
    for (const Case& c : cases) {
        // The source runs when the scene starts and builds the slab with one corner at the origin.
        // It captures the row by reference, so it is set anew on each pass.
        world().scenes().SetSource([&](World&, const std::string&) {
            Ground(c.width * 0.5f, c.depth * 0.5f, c.width, c.depth);
            return true;
        });
        // Without this, the errors of an earlier row could satisfy the checks for the present one.
        tw().log().Clear();
        // Starting succeeds even though the bake is refused: the scene runs on without a mesh.
        ASSERT_TRUE(world().scenes().Start(0));
        EXPECT_FALSE(nav().HasMesh()) << c.width << " x " << c.depth;
        EXPECT_TRUE(tw().log().Contains(LogLevel::Error, "no mesh baked for scene \"Prairie\"")) << c.width;
        EXPECT_TRUE(tw().log().Contains(LogLevel::Error, "too many tiles") ||
                    tw().log().Contains(LogLevel::Error, "too tall"))
            << c.width;
    }
}

// The agent is created inside the scene source, when there is no mesh yet. Start then bakes and
// puts it on the mesh, which takes its height from 0.3 to 0.
TEST_F(NavTest, SceneLoadBakesTheSceneAndPlacesItsAgents) {
    NavAgent* agent = nullptr;
    world().scenes().SetBuildList({"Field"});
    world().scenes().SetSource([&](World&, const std::string&) {
        Ground(0, 0, 10, 10);
        agent = &Agent(Vec3(1, 0.3f, 1));
        return true;
    });
    ASSERT_TRUE(world().scenes().Start(0));
    EXPECT_TRUE(nav().HasMesh());
    ASSERT_NE(agent, nullptr);
    EXPECT_TRUE(agent->isOnMesh()) << "enabled before the bake, placed by it";
    EXPECT_NEAR(agent->transform().position().y, 0, 1e-4f);
}

// Loads components from JSON, checks the parsed fields, then bakes the same scene to show that the
// values take effect together. The agent's mask 4 is 1 << 2, which matches the ground's area 2.
TEST(NavScene, ComponentsReadTheirFieldsFromSceneData) {
    test::SceneFixture f;
    Entity* root = f.LoadSceneJson(R"({"entities": [
        {"name": "Ground", "position": [0, -0.5, 0], "components": [
            {"type": "NavGeometry", "kind": "Walkable", "size": [20, 1, 20], "area": 2}]},
        {"name": "Barn", "position": [0, 1, 0], "components": [
            {"type": "NavGeometry", "kind": "Obstacle", "center": [0, 0.5, 0], "size": [4, 2, 4]}]},
        {"name": "Post", "position": [6, 0, 0], "components": [
            {"type": "NavObstacle", "shape": "Cylinder", "radius": 0.3, "height": 2}]},
        {"name": "Odd", "components": [{"type": "NavGeometry", "kind": "Wall"}]},
        {"name": "Zombie", "position": [-6, 0, 0], "components": [
            {"type": "NavAgent", "speed": 2.5, "stopDistance": 1, "areaMask": 4, "turnToMotion": false}]}
    ]})");
    ASSERT_NE(root, nullptr);
    auto* barn = f.world().FindByName("Barn")->GetComponent<NavGeometry>();
    EXPECT_EQ(barn->kind, NavGeometryKind::Obstacle);
    EXPECT_EQ(barn->center, Vec3(0, 0.5f, 0));
    EXPECT_EQ(f.world().FindByName("Ground")->GetComponent<NavGeometry>()->area, 2);
    auto* post = f.world().FindByName("Post")->GetComponent<NavObstacle>();
    EXPECT_EQ(post->shape, NavObstacleShape::Cylinder);
    EXPECT_FLOAT_EQ(post->radius, 0.3f);
    auto* zombie = f.world().FindByName("Zombie")->GetComponent<NavAgent>();
    EXPECT_FLOAT_EQ(zombie->speed, 2.5f);
    EXPECT_FLOAT_EQ(zombie->stopDistance, 1);
    EXPECT_EQ(zombie->areaMask, 4);
    EXPECT_FALSE(zombie->turnToMotion);
    // An unknown kind is reported by its text and does not stop the rest of the scene from
    // loading.
    EXPECT_TRUE(f.log().Contains(LogLevel::Warning, "Wall"));

    Navigation& nav = f.world().Service<Navigation>();
    ASSERT_TRUE(nav.Rebuild());
    EXPECT_TRUE(zombie->isOnMesh());
    // The query needs mask 4 as well. With a mask that left out area 2 it would come back empty
    // whether or not the barn had been cut.
    EXPECT_FALSE(nav.NearestPoint(Vec3(0, 0, 0), 0.3f, 4).has_value()) << "the barn is cut out";
    // A NavObstacle cuts the mesh while frames are stepped, unlike the barn, which is part of the
    // bake.
    f.Step();
    EXPECT_TRUE(post->isCarving());
    EXPECT_FALSE(nav.NearestPoint(Vec3(6, 0, 0), 0.3f, 4).has_value());
}

}  // namespace
}  // namespace bh
