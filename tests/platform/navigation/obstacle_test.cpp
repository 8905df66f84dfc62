// Run-time obstacles: barricades that block a corridor while they stand.
#include "nav_fixture.h"

#include <cmath>

namespace bh {
namespace {

// A corridor 30 long and 4 wide (3 walkable after the agent radius), an agent at its west
// end heading for its east end.
class CorridorTest : public test::NavTest {
protected:
    void SetUp() override {
        Ground(0, 0, 30, 4);
        Bake();
        agent = &Agent(Vec3(-12, 0, 0));
        agent->SetDestination(goal);
        Step(15);
        ASSERT_FALSE(agent->pathPending());
    }
    NavObstacle& Barricade(const Vec3& at, float yaw = 0) {
        Entity& e = tw().Create("Barricade");
        e.transform().SetPositionAndRotation(at, Euler(0, yaw, 0));
        auto& o = e.AddComponent<NavObstacle>();
        o.center = Vec3(0, 0.75f, 0);
        o.size = Vec3(0.4f, 1.5f, 5);
        return o;
    }
    NavAgent* agent = nullptr;
    const Vec3 goal{12, 0, 0};
};

TEST_F(CorridorTest, BarricadeMakesThePathPendingUntilItIsDestroyed) {
    NavObstacle& barricade = Barricade(Vec3(0, 0, 0));
    EXPECT_FALSE(barricade.isCarving());
    Step();
    ASSERT_TRUE(barricade.isCarving()) << "the cut lands in the frame it appeared";
    EXPECT_TRUE(agent->pathPending());
    for (int f = 0; f < 30 * 4; ++f) {
        agent->SetDestination(goal);
        Step();
        ASSERT_TRUE(agent->pathPending());
    }
    EXPECT_EQ(agent->planStatus(), NavPathStatus::Partial);
    EXPECT_LT(agent->transform().position().x, -0.7f) << "it waits on its side";

    // The barricade's own position is inside its cut; its reference point is on the edge.
    EXPECT_FALSE(nav().SamplePosition(barricade.transform().position(), 0.2f).has_value());
    Vec3 ref = barricade.ReferencePoint();
    auto hit = nav().SamplePosition(ref, 0.2f, agent->areaMask);
    ASSERT_TRUE(hit.has_value());
    EXPECT_LT(hit->distance, 1e-3f);
    EXPECT_GT(std::abs(ref.x), 0.65f);
    EXPECT_LT(std::abs(ref.x), 1.3f);

    world().Destroy(barricade.entity());
    int frames = StepUntil(
        [&] {
            agent->SetDestination(goal);
            return !agent->pathPending();
        },
        5);
    EXPECT_GT(frames, 0) << "the way is free again";
    frames = StepUntil([&] { return Flat(agent->transform().position(), goal) < 0.2f; }, 30 * 10);
    EXPECT_GT(frames, 0);
}

TEST_F(CorridorTest, DeactivatedBarricadeStopsBlockingAndBlocksAgainWhenBack) {
    NavObstacle& barricade = Barricade(Vec3(0, 0, 0));
    Step();
    ASSERT_TRUE(agent->pathPending());
    barricade.entity().SetActive(false);
    Step();
    EXPECT_FALSE(barricade.isCarving());
    EXPECT_FALSE(agent->pathPending());
    barricade.entity().SetActive(true);
    Step();
    EXPECT_TRUE(agent->pathPending());
    barricade.SetEnabled(false);
    Step();
    EXPECT_FALSE(agent->pathPending());
}

TEST_F(CorridorTest, MovingOrTurningABarricadeMovesItsCut) {
    NavObstacle& barricade = Barricade(Vec3(0, 0, 0));
    Step();
    ASSERT_TRUE(agent->pathPending());
    // Turned along the corridor it leaves room on both sides.
    barricade.transform().SetRotation(Euler(0, 90, 0));
    Step(2);
    EXPECT_FALSE(agent->pathPending());
    EXPECT_FALSE(nav().SamplePosition(Vec3(2, 0, 0), 0.2f).has_value());
    EXPECT_TRUE(nav().SamplePosition(Vec3(0, 0, 1.2f), 0.2f).has_value());
    barricade.transform().SetPositionAndRotation(Vec3(6, 0, 0), Euler(0, 0, 0));
    Step(2);
    EXPECT_TRUE(agent->pathPending());
    EXPECT_TRUE(nav().SamplePosition(Vec3(0, 0, 0), 0.1f).has_value());
    EXPECT_FALSE(nav().SamplePosition(Vec3(6, 0, 0), 0.2f).has_value());
}

TEST_F(CorridorTest, CylinderObstacleCutsItsCircleGrownByTheRadius) {
    Entity& e = tw().Create("Post");
    e.transform().SetPosition(Vec3(-4, 0, 0));
    auto& post = e.AddComponent<NavObstacle>();
    post.shape = NavObstacleShape::Cylinder;
    post.radius = 0.4f;
    post.height = 2;
    post.center = Vec3(0, 1, 0);
    Step();
    ASSERT_TRUE(post.isCarving());
    // Radius 0.4 + 0.5, less up to a third of a metre where the outline is simplified.
    for (float angle = 0; angle < 360; angle += 30) {
        Vec3 dir(std::sin(glm::radians(angle)), 0, std::cos(glm::radians(angle)));
        EXPECT_FALSE(nav().SamplePosition(Vec3(-4, 0, 0) + 0.55f * dir, 0.02f).has_value()) << angle;
    }
    EXPECT_TRUE(nav().SamplePosition(Vec3(-4 + 1.3f, 0, 0), 0.05f).has_value());
    EXPECT_FALSE(agent->pathPending()) << "a post leaves room around it";
}

TEST_F(CorridorTest, AgentCaughtByACutIsMovedOutOfIt) {
    Step(20);
    const Vec3 p = agent->transform().position();
    Barricade(Vec3(p.x, 0, 0));
    Step(2);
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_GT(std::abs(agent->transform().position().x - p.x), 0.5f);
    EXPECT_TRUE(agent->pathPending());
}

TEST_F(CorridorTest, RebuildKeepsStandingObstacles) {
    NavObstacle& barricade = Barricade(Vec3(0, 0, 0));
    Step();
    ASSERT_TRUE(nav().Rebuild());
    EXPECT_TRUE(barricade.isCarving());
    EXPECT_TRUE(agent->isOnNavMesh());
    EXPECT_TRUE(agent->pathPending());
    Step(3);
    EXPECT_TRUE(agent->pathPending());
    EXPECT_EQ(agent->planStatus(), NavPathStatus::Partial);
}

}  // namespace
}  // namespace bh
