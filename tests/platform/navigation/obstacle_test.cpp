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
        ASSERT_FALSE(agent->planPending());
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
    EXPECT_TRUE(agent->planPending());
    for (int f = 0; f < 30 * 4; ++f) {
        agent->SetDestination(goal);
        Step();
        ASSERT_TRUE(agent->planPending());
    }
    EXPECT_EQ(agent->planStatus(), NavPathStatus::Partial);
    EXPECT_LT(agent->transform().position().x, -0.7f) << "it waits on its side";

    // The barricade's own position is inside its cut; its reference point is on the edge.
    EXPECT_FALSE(nav().NearestPoint(barricade.transform().position(), 0.2f).has_value());
    Vec3 ref = barricade.ReferencePoint(agent->transform().position());
    auto hit = nav().NearestPoint(ref, 0.2f, agent->areaMask);
    ASSERT_TRUE(hit.has_value());
    EXPECT_LT(hit->distance, 1e-3f);
    EXPECT_LT(ref.x, -0.45f) << "on the asker's side";
    EXPECT_GT(ref.x, -0.8f);
    EXPECT_GT(barricade.ReferencePoint(goal).x, 0.45f) << "and on the other side for one over there";

    world().Destroy(barricade.entity());
    int frames = StepUntil(
        [&] {
            agent->SetDestination(goal);
            return !agent->planPending();
        },
        5);
    EXPECT_GT(frames, 0) << "the way is free again";
    frames = StepUntil([&] { return Flat(agent->transform().position(), goal) < 0.2f; }, 30 * 10);
    EXPECT_GT(frames, 0);
}

// An agent sent to a barricade's reference point must end within melee reach of its
// centre: half its depth, the bake's agent radius and 0.1 at most, wherever it stands
// on the cell grid.
using OpenGroundTest = test::NavTest;

TEST_F(OpenGroundTest, AnAgentSentToABarricadeEndsBesideItsCentre) {
    struct Case {
        float depth;
        float yaw;
        Vec3 at;
    };
    const Case cases[] = {
        {0.8f, 0, Vec3(0, 0, 0)},      {0.8f, 0, Vec3(0.13f, 0, 0.3f)}, {0.8f, 0, Vec3(-0.37f, 0, 0.1f)},
        {0.3f, 0, Vec3(0, 0, 0)},      {0.3f, 0, Vec3(0.2f, 0, 0.45f)}, {0.3f, 0, Vec3(-0.11f, 0, 0.07f)},
        {0.8f, 90, Vec3(0.07f, 0, 0)}, {0.3f, 180, Vec3(0.31f, 0, 0)},  {0.8f, 270, Vec3(-0.2f, 0, 0.2f)},
        {0.8f, 45, Vec3(0, 0, 0)},     {0.8f, 30, Vec3(0.1f, 0, 0)},    {0.3f, 45, Vec3(0, 0, 0.1f)},
        {0.8f, 15, Vec3(0, 0, 0)},
    };
    Ground(0, 0, 30, 30);
    Bake();
    for (const Case& c : cases) {
        Entity& e = tw().Create("Barricade");
        e.transform().SetPositionAndRotation(c.at, Euler(0, c.yaw, 0));
        auto& o = e.AddComponent<NavObstacle>();
        o.center = Vec3(0, 0.75f, 0);
        o.size = Vec3(2.5f, 1.5f, c.depth);
        Step();
        ASSERT_TRUE(o.isCarving());
        // A turned outline is simplified off the cells: a little more slack, still well
        // inside a zombie's reach of 1.2.
        const bool square = std::fmod(c.yaw, 90.0f) == 0;
        const float reach = c.depth * 0.5f + nav().settings.agentRadius + (square ? 0.1f : 0.15f);
        // From both sides across its depth (its local z).
        for (float side : {-1.0f, 1.0f}) {
            const Vec3 across = e.transform().forward() * side;
            NavAgent& a = Agent(c.at + across * 6.0f);
            Step();
            const Vec3 goal = o.ReferencePoint(a.transform().position());
            EXPECT_GT(glm::dot(goal - c.at, across), 0)
                << "the side facing the agent: depth " << c.depth << " yaw " << c.yaw << " side " << side;
            a.SetDestination(goal);
            StepUntil([&] { return a.velocity() == Vec3(0) && !a.planPending() && a.hasPlan(); }, 30 * 8);
            Step(15);
            EXPECT_LT(Flat(a.transform().position(), c.at), reach)
                << "depth " << c.depth << " yaw " << c.yaw << " at " << c.at.x << ", " << c.at.z << " side " << side;
            world().Destroy(a.entity());
        }
        world().Destroy(e);
        Step();
    }
}

TEST_F(CorridorTest, DeactivatedBarricadeStopsBlockingAndBlocksAgainWhenBack) {
    NavObstacle& barricade = Barricade(Vec3(0, 0, 0));
    Step();
    ASSERT_TRUE(agent->planPending());
    barricade.entity().SetActive(false);
    Step();
    EXPECT_FALSE(barricade.isCarving());
    EXPECT_FALSE(agent->planPending());
    barricade.entity().SetActive(true);
    Step();
    EXPECT_TRUE(agent->planPending());
    barricade.SetEnabled(false);
    Step();
    EXPECT_FALSE(agent->planPending());
}

TEST_F(CorridorTest, MovingOrTurningABarricadeMovesItsCut) {
    NavObstacle& barricade = Barricade(Vec3(0, 0, 0));
    Step();
    ASSERT_TRUE(agent->planPending());
    // Turned along the corridor it leaves room on both sides.
    barricade.transform().SetRotation(Euler(0, 90, 0));
    Step(2);
    EXPECT_FALSE(agent->planPending());
    EXPECT_FALSE(nav().NearestPoint(Vec3(2, 0, 0), 0.2f).has_value());
    EXPECT_TRUE(nav().NearestPoint(Vec3(0, 0, 1.2f), 0.2f).has_value());
    barricade.transform().SetPositionAndRotation(Vec3(6, 0, 0), Euler(0, 0, 0));
    Step(2);
    EXPECT_TRUE(agent->planPending());
    EXPECT_TRUE(nav().NearestPoint(Vec3(0, 0, 0), 0.1f).has_value());
    EXPECT_FALSE(nav().NearestPoint(Vec3(6, 0, 0), 0.2f).has_value());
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
    // Radius 0.4 + 0.5, less a cell of rounding and up to a third of a metre where the
    // outline is simplified; never more than 0.05 beyond it.
    for (float angle = 0; angle < 360; angle += 30) {
        Vec3 dir(std::sin(glm::radians(angle)), 0, std::cos(glm::radians(angle)));
        EXPECT_FALSE(nav().NearestPoint(Vec3(-4, 0, 0) + 0.35f * dir, 0.02f).has_value()) << angle;
        if (std::fmod(angle, 90.0f) == 0) {
            EXPECT_TRUE(nav().NearestPoint(Vec3(-4, 0, 0) + 0.95f * dir, 0.01f).has_value()) << angle;
        }
    }
    EXPECT_FALSE(agent->planPending()) << "a post leaves room around it";
}

TEST_F(CorridorTest, AgentCaughtByACutIsMovedOutOfIt) {
    Step(20);
    const Vec3 p = agent->transform().position();
    Barricade(Vec3(p.x, 0, 0));
    Step(2);
    EXPECT_TRUE(agent->isOnMesh());
    const float x = agent->transform().position().x;
    EXPECT_GT(std::abs(x - p.x), 0.5f);
    EXPECT_EQ(agent->planPending(), x < p.x) << "walled off unless it was put out on the goal's side";
}

TEST_F(CorridorTest, RebuildKeepsStandingObstacles) {
    NavObstacle& barricade = Barricade(Vec3(0, 0, 0));
    Step();
    ASSERT_TRUE(nav().Rebuild());
    EXPECT_TRUE(barricade.isCarving());
    EXPECT_TRUE(agent->isOnMesh());
    EXPECT_TRUE(agent->planPending());
    Step(3);
    EXPECT_TRUE(agent->planPending());
    EXPECT_EQ(agent->planStatus(), NavPathStatus::Partial);
}

}  // namespace
}  // namespace bh
