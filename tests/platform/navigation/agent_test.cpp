// Agents: walking, planning, re-setting destinations, pending paths, warps, the stop flag.
#include "nav_fixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bh {
namespace {

using test::NavTest;

TEST_F(NavTest, AgentWalksAroundAWallToItsTarget) {
    Ground(0, 0, 24, 24);
    // The wall covers z from -6 to 6 across the direct line, and the ground reaches 12 either way,
    // so there is room to pass at both ends.
    Wall(Vec3(0, 1, 0), Vec3(0.5f, 2, 12));
    Bake();
    NavAgent& agent = Agent(Vec3(-6, 0, 0));
    const Vec3 target(6, 0, 0);
    ASSERT_TRUE(agent.SetDestination(target));
    EXPECT_TRUE(agent.planPending()) << "planned in the frame's update";
    bool faced = false;
    int frames = StepUntil(
        [&] {
            // StepUntil calls this as the simulation runs, so the wall and facing checks cover the
            // walk as well as the arrival. A result of 0 or less means the frame limit ran out.
            Vec3 p = agent.transform().position();
            EXPECT_FALSE(std::abs(p.x) < 0.25f + 0.45f && std::abs(p.z) < 6.45f) << "inside the wall at " << p.x << ", " << p.z;
            Vec3 v = agent.velocity();
            // Facing is judged only above 1 m/s, where the velocity gives a clear heading. A dot
            // product of 0.95 allows about 18 degrees, and one matching frame is enough.
            if (glm::length(v) > 1) faced = faced || glm::dot(agent.transform().forward(), Normalize(v)) > 0.95f;
            return Flat(p, target) < 0.1f;
        },
        30 * 15);
    ASSERT_GT(frames, 0) << "never arrived";
    // The simulation runs 30 frames a second. Going round an end of the wall takes about 17 m, or
    // 4.9 s at 3.5 m/s, so arriving within 4 s would mean it cut through.
    EXPECT_GT(frames, 30 * 4) << "a straight walk of 12 m at 3.5 m/s would take 3.4 s; the detour is longer";
    EXPECT_FALSE(agent.planPending());
    EXPECT_EQ(agent.planStatus(), NavPathStatus::Complete);
    EXPECT_LT(agent.distanceToGo(), 0.1f);
    EXPECT_TRUE(faced) << "the entity turns toward its velocity";
    // One more second shows that the agent rests at the target and does not drift or circle.
    Step(30);
    EXPECT_LT(glm::length(agent.velocity()), 0.05f) << "it stops at the end";
    EXPECT_LT(Flat(agent.transform().position(), target), 0.1f);
}

TEST_F(NavTest, TwoHundredAgentsReSettingDestinationsEveryFrameArrive) {
    Ground(0, 0, 40, 40);
    Bake();
    // Holds the unshifted target. The wander is added afresh each frame and so does not build up,
    // and arrival is measured against a fixed point.
    struct Walker {
        NavAgent* agent;
        Vec3 target;
    };
    std::vector<Walker> walkers;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 10; ++j) {
            // Starts form a grid with 1.5 m spacing, and each target lies 8 m further along z. The
            // paths run parallel and need not cross.
            Vec3 start(-14.25f + 1.5f * i, 0, -12 + 1.5f * j);
            walkers.push_back({&Agent(start), start + Vec3(0, 0, 8)});
        }
    const int perFrame = nav().settings.pathsPerFrame;
    // Rounds 200 / perFrame up and adds one spare frame. With 16 plans a frame it would be 13 + 1
    // = 14.
    const int bound = (200 + perFrame - 1) / perFrame + 1;
    int frame = 0;
    auto steer = [&] {
        ++frame;
        // Half of them aim at a point that wanders by a few centimetres each frame.
        for (size_t k = 0; k < walkers.size(); ++k) {
            Vec3 jitter = (k % 2) ? Vec3(0.03f * std::sin(frame * 0.7f), 0, 0.03f * std::cos(frame * 0.7f)) : Vec3(0.0f);
            walkers[k].agent->SetDestination(walkers[k].target + jitter);
        }
    };
    auto anyPending = [&] {
        for (auto& w : walkers)
            if (w.agent->planPending()) return true;
        return false;
    };
    int settled = -1;
    for (int f = 1; f <= bound && settled < 0; ++f) {
        // Destinations are set before the step, so a request that threw away its place in the
        // queue each frame would keep agents pending past the bound.
        steer();
        Step();
        if (!anyPending()) settled = f;
    }
    ASSERT_GT(settled, 0) << "still pending after " << bound << " frames";
    const uint64_t plans = nav().plansMade();
    // One plan for each of the 200 agents, with 10 to spare. Re-planning on each set would go far
    // beyond this within a few frames.
    EXPECT_LE(plans, 210u) << "a destination set again keeps its plan";

    auto allArrived = [&] {
        for (auto& w : walkers)
            if (Flat(w.agent->transform().position(), w.target) > 0.35f) return false;
        return true;
    };
    bool arrived = false;
    for (int f = 0; f < 30 * 8 && !arrived; ++f) {
        steer();
        Step();
        // Setting nearly the same destination again must not put an agent back into the pending
        // state while it walks.
        EXPECT_FALSE(anyPending());
        arrived = allArrived();
    }
    EXPECT_TRUE(arrived);
    // Up to 240 frames with 200 requests each could ask for 48000 plans; at most 20 are accepted.
    EXPECT_LE(nav().plansMade(), plans + 20) << "no re-planning from scratch every frame";
}

TEST_F(NavTest, DestinationInsideAnObstacleIsReachedAtItsEdge) {
    Ground(0, 0, 24, 24);
    Wall(Vec3(4, 1.5f, 0), Vec3(4, 3, 4));  // faces at x = 2 and 6
    Bake();
    NavAgent& agent = Agent(Vec3(-6, 0, 0));
    // The west face is the nearest way out: 1.5 m, against 2 m to either side and 2.5 m to the
    // east face. This is why the agent is expected at x just below 2.
    const Vec3 inside(3.5f, 0, 0);  // 1.5 past the west face
    agent.SetDestination(inside);
    // Waiting for the plan first keeps a distance read before it exists from ending the wait. The
    // distance runs to the projected point, so it can reach 0.1 although the requested point lies
    // inside the wall.
    int frames = StepUntil([&] { return !agent.planPending() && agent.distanceToGo() < 0.1f; }, 30 * 8);
    ASSERT_GT(frames, 0);
    EXPECT_EQ(agent.planStatus(), NavPathStatus::Complete);
    Vec3 p = agent.transform().position();
    EXPECT_LT(p.x, 2);
    EXPECT_GT(p.x, 2 - 1.1f) << "at the cut's edge, a radius and some rounding from the wall";
    EXPECT_NEAR(p.z, 0, 0.3f);
    EXPECT_NEAR(agent.destination().x, p.x, 0.1f) << "the destination reads as its projection";
}

TEST_F(NavTest, TargetInsideAClosedPenStaysPending) {
    Ground(0, 0, 30, 30);
    // The 6.4 m walls overlap at the corners and close the square. The ground inside is cut off
    // from the outside, so the target lies on walkable ground that no path reaches.
    Wall(Vec3(8, 1, -3), Vec3(6.4f, 2, 0.4f));
    Wall(Vec3(8, 1, 3), Vec3(6.4f, 2, 0.4f));
    Wall(Vec3(5, 1, 0), Vec3(0.4f, 2, 6.4f));
    Wall(Vec3(11, 1, 0), Vec3(0.4f, 2, 6.4f));
    Bake();
    NavAgent& agent = Agent(Vec3(0, 0, 0));
    for (int f = 0; f < 30 * 4; ++f) {
        // The same target is set in all 120 frames, which is what the limit of two plans at the
        // end is measured against.
        agent.SetDestination(Vec3(6.5f, 0, 0));
        Step();
        ASSERT_TRUE(agent.planPending()) << "frame " << f;
    }
    // Pending and Partial go together here: the agent has a route to the nearest point it can
    // reach, but the request still counts as unfulfilled.
    EXPECT_EQ(agent.planStatus(), NavPathStatus::Partial);
    Vec3 p = agent.transform().position();
    EXPECT_TRUE(p.x < 4.8f || p.x > 11.2f || std::abs(p.z) > 3.2f) << "it stays outside the pen";
    EXPECT_LT(Flat(p, Vec3(6.5f, 0, 0)), 4.5f) << "and waits by one of its walls";
    EXPECT_LT(glm::length(agent.velocity()), 0.05f);
    EXPECT_LE(nav().plansMade(), 2u) << "an unreachable target is not searched for every frame";
}

TEST_F(NavTest, UnprojectableDestinationIsPendingAndStopsTheAgent) {
    Ground(0, 0, 10, 10);
    Bake();
    NavAgent& agent = Agent(Vec3(0, 0, 0));
    // The ground ends at x = 5, so this point is 35 m from the nearest mesh and has no projection,
    // unlike the point inside an obstacle above.
    agent.SetDestination(Vec3(40, 0, 0));
    Step(3);
    EXPECT_TRUE(agent.planPending());
    EXPECT_FALSE(agent.hasPlan());
    EXPECT_EQ(agent.planStatus(), NavPathStatus::Invalid);
    // An infinite distance keeps a check such as distanceToGo() < 0.1 from taking an impossible
    // destination for an arrival. With no destination at all the distance is 0, as checked below.
    EXPECT_TRUE(std::isinf(agent.distanceToGo()));
    EXPECT_NEAR(agent.transform().position().x, 0, 1e-3f);
    agent.ClearDestination();
    EXPECT_FALSE(agent.planPending());
    EXPECT_FALSE(agent.hasDestination());
    EXPECT_EQ(agent.distanceToGo(), 0);
}

TEST_F(NavTest, DestinationFollowingAMovingPointMovesOnlyItsEnd) {
    Ground(0, 0, 30, 30);
    Bake();
    NavAgent& agent = Agent(Vec3(-10, 0, 0));
    agent.speed = 2;
    Vec3 target(0, 0, -5);
    for (int f = 0; f < 30 * 6; ++f) {
        // Over 180 frames the target moves 9 m, from z = -5 to 4. The total far exceeds one
        // frame's shift, so the single plan shows that moves are judged in small steps, not from
        // where the first plan ended.
        target += Vec3(0, 0, 0.05f);  // 1.5 m/s
        agent.SetDestination(target);
        Step();
    }
    EXPECT_EQ(nav().plansMade(), 1u);
    EXPECT_LT(Flat(agent.destination(), target), 1e-3f);
    EXPECT_FALSE(agent.planPending());
    // A jump beyond the re-target distance plans again.
    agent.SetDestination(target + Vec3(5, 0, 0));
    Step();
    EXPECT_EQ(nav().plansMade(), 2u);
}

TEST_F(NavTest, PlacingOntoAndOffTheMesh) {
    Ground(0, 0, 10, 10);
    Bake();
    NavAgent& agent = Agent(Vec3(-3, 0, -3));
    agent.SetDestination(Vec3(3, 0, 3));
    Step(2);
    ASSERT_TRUE(agent.hasPlan());

    // Success puts the entity on the surface, dropping the 1.2 m of height, and clears the
    // destination it was walking to.
    ASSERT_TRUE(agent.PlaceAt(Vec3(2, 1.2f, 2)));
    EXPECT_TRUE(agent.isOnMesh());
    EXPECT_NEAR(agent.transform().position().y, 0, 1e-4f) << "placed on the mesh below";
    EXPECT_FALSE(agent.hasDestination()) << "a warp leaves it without a path";
    EXPECT_FALSE(agent.planPending());
    Step(5);
    EXPECT_LT(Flat(agent.transform().position(), Vec3(2, 0, 2)), 1e-3f) << "it stays where it was put";

    // False means no mesh was near enough, not that nothing happened: the entity has moved and the
    // agent is off the mesh.
    EXPECT_FALSE(agent.PlaceAt(Vec3(30, 0, 0)));
    EXPECT_FALSE(agent.isOnMesh());
    EXPECT_EQ(agent.transform().position(), Vec3(30, 0, 0)) << "the entity goes there anyway";
    // False here says the agent cannot plan yet. The destination is still stored, and the last
    // part of this test relies on that.
    EXPECT_FALSE(agent.SetDestination(Vec3(0, 0, 0)));
    EXPECT_TRUE(agent.planPending()) << "kept for when it is placed";
    Step(3);
    EXPECT_FALSE(agent.isOnMesh());
    EXPECT_EQ(agent.transform().position(), Vec3(30, 0, 0));

    // Moving its entity near the mesh places it, and the kept destination is planned.
    agent.transform().SetPosition(Vec3(6, 0, 1));
    // The move is noticed during the step. The entity is 1 m beyond the ground's edge at x = 5 and
    // is pulled to 4.5, where the walkable area ends, and the stored destination is planned in the
    // same step.
    Step();
    EXPECT_TRUE(agent.isOnMesh());
    EXPECT_NEAR(agent.transform().position().x, 4.5f, 0.05f);
    EXPECT_FALSE(agent.planPending());
}

TEST_F(NavTest, MovingAnEnabledAgentsEntityWarpsIt) {
    Ground(0, 0, 10, 10);
    Bake();
    NavAgent& agent = Agent(Vec3(-3, 0, 0));
    agent.SetDestination(Vec3(3, 0, 0));
    Step(3);
    // Writing the transform from outside during a walk acts like PlaceAt: the new position wins,
    // the height snaps to the mesh and the old destination is dropped.
    agent.transform().SetPosition(Vec3(0, 0.5f, 3));
    Step();
    EXPECT_TRUE(agent.isOnMesh());
    EXPECT_LT(Flat(agent.transform().position(), Vec3(0, 0, 3)), 1e-3f);
    EXPECT_NEAR(agent.transform().position().y, 0, 1e-4f);
    EXPECT_FALSE(agent.hasDestination());
    // Turning it is not a move.
    agent.SetDestination(Vec3(3, 0, 3));
    Step();
    // A new destination was planned in the step before, so a turn wrongly taken for a move would
    // show up as a lost plan.
    agent.transform().SetRotation(Euler(0, 90, 0));
    Step();
    EXPECT_TRUE(agent.hasPlan());
}

TEST_F(NavTest, SwitchedOffAgentIsMovedByItsEntityAndSnapsWhenSwitchedOn) {
    Ground(0, 0, 10, 10);
    Bake();
    NavAgent& agent = Agent(Vec3(0, 0, 0));
    // Switching off takes the agent out of the simulation at once, without a step, and the count
    // drops to 0.
    agent.SetEnabled(false);
    EXPECT_FALSE(agent.isOnMesh());
    EXPECT_EQ(nav().agentCount(), 0);
    agent.transform().SetPosition(Vec3(3, 0.4f, -2));
    Step(3);
    // The height of 0.4 is kept, which shows that a switched-off agent does not pull its entity to
    // the mesh.
    EXPECT_EQ(agent.transform().position(), Vec3(3, 0.4f, -2));
    EXPECT_FALSE(agent.SetDestination(Vec3(1, 0, 1)));
    EXPECT_TRUE(tw().log().Contains(LogLevel::Warning, "switched off"));
    EXPECT_TRUE(agent.PlaceAt(Vec3(-2, 0.3f, 0))) << "a switched-off agent's warp moves the entity onto the mesh";
    EXPECT_NEAR(agent.transform().position().y, 0, 1e-4f);
    // Switching on places the agent straight away; no step is needed before isOnMesh() holds.
    agent.SetEnabled(true);
    EXPECT_TRUE(agent.isOnMesh());
    EXPECT_EQ(nav().agentCount(), 1);
}

TEST_F(NavTest, TimeScaleZeroFreezesAgents) {
    Ground(0, 0, 20, 20);
    Bake();
    NavAgent& agent = Agent(Vec3(-5, 0, 0));
    agent.SetDestination(Vec3(5, 0, 0));
    Step(10);
    world().SetTimeScale(0);
    const Vec3 held = agent.transform().position();
    // The target jumps 5 m, far enough to need a new plan, so this shows planning and movement are
    // paused separately.
    agent.SetDestination(Vec3(5, 0, 5));
    Step(20);
    // Compared exactly: with no time passing, the position must not change even by rounding.
    EXPECT_EQ(agent.transform().position(), held);
    EXPECT_FALSE(agent.planPending()) << "plans are still made while paused";
    world().SetTimeScale(1);
    Step(5);
    EXPECT_GT(Distance(agent.transform().position(), held), 0.1f);
}

TEST_F(NavTest, StopFlagBrakesAndKeepsThePlan) {
    Ground(0, 0, 30, 10);
    Bake();
    NavAgent& agent = Agent(Vec3(-12, 0, 0));
    agent.SetDestination(Vec3(12, 0, 0));
    Step(30);
    ASSERT_GT(glm::length(agent.velocity()), 3.0f);
    // Halting is separate from clearing the destination. The agent slows to rest, keeps its route
    // and continues on it once the flag is cleared, so the plan count stays at 1.
    agent.halted = true;
    Step(30);
    EXPECT_LT(glm::length(agent.velocity()), 1e-3f);
    const Vec3 held = agent.transform().position();
    Step(10);
    EXPECT_LT(Distance(agent.transform().position(), held), 1e-3f);
    EXPECT_TRUE(agent.hasPlan());
    EXPECT_FALSE(agent.planPending());
    agent.halted = false;
    Step(10);
    EXPECT_GT(agent.transform().position().x, held.x + 0.3f);
    EXPECT_EQ(nav().plansMade(), 1u);
}

TEST_F(NavTest, StoppingDistanceEndsTheWalkShortOfTheTarget) {
    Ground(0, 0, 30, 10);
    Bake();
    NavAgent& agent = Agent(Vec3(-10, 0, 0));
    agent.stopDistance = 2;
    agent.SetDestination(Vec3(10, 0, 0));
    Step(30 * 10);
    const float x = agent.transform().position().x;
    EXPECT_LT(x, 10 - 1.0f);
    // Braking starts 2 m from the target, at x = 8, and the agent rolls on a little from there. It
    // may therefore rest anywhere between 7.9 and 9.
    EXPECT_GT(x, 10 - 2.0f - 0.1f) << "it brakes from the stopping distance on";
    EXPECT_LT(glm::length(agent.velocity()), 1e-3f);
}

// An agent rounding a building's corner, past one that stands by the wall with its plan
// kept: the standing one never gives way, the gap beside it is narrower than the walker,
// and its push used to cancel the walker's steering outright.
TEST_F(NavTest, WalkerPassesAStandingAgentByAWall) {
    Ground(0, 0, 24, 24);
    Wall(Vec3(0, 2, 0), Vec3(8, 4, 6));
    Bake();
    // The building's face is at z = -3, so the centre stands 1.11 m from it. Less its radius of
    // 0.4, that leaves a gap of 0.71 m, while the walker is 0.8 m wide and has to go round the
    // outside.
    NavAgent& standing = Agent(Vec3(-2.88f, 0, -4.11f), "Standing");
    standing.radius = 0.4f;
    standing.SetDestination(Vec3(-2, 0, -4.5f));
    standing.halted = true;
    NavAgent& walker = Agent(Vec3(-6.4f, 0, 3.9f), "Walker");
    walker.radius = 0.4f;
    walker.speed = 1.6f;
    const Vec3 target(2, 0, -4.5f);
    float slowest = walker.speed;
    int frames = StepUntil(
        [&] {
            walker.SetDestination(target);
            // Samples only while more than 6 radii, or 2.4 m, remain, so that slowing down to
            // arrive is not mistaken for being held up. It reads the intended velocity, which is
            // the steering the neighbour's push acts on.
            if (walker.hasPlan() && walker.distanceToGo() > 6 * walker.radius)
                slowest = std::min(slowest, glm::length(walker.intendedVelocity()));
            return Flat(walker.transform().position(), target) < 0.2f;
        },
        30 * 20);
    EXPECT_GT(frames, 0) << "held at " << walker.transform().position().x << ", " << walker.transform().position().z
                         << " with " << walker.distanceToGo() << " m to go";
    EXPECT_FALSE(walker.planPending());
    // The floor is 0.45 * 1.6 = 0.72 m/s.
    EXPECT_GE(slowest, 0.45f * walker.speed) << "a neighbour's push slows the steering, never cancels it";
}

TEST_F(NavTest, BadAgentValuesAreLoggedOnceAndReplaced) {
    Ground(0, 0, 20, 10);
    Bake();
    NavAgent& agent = Agent(Vec3(-5, 0, 0));
    agent.speed = -3;
    agent.radius = std::nanf("");
    agent.SetDestination(Vec3(5, 0, 0));
    Step(30);
    // The bad speed stays in place for 30 frames, so a count of exactly 1 shows that the warning
    // is not repeated each frame.
    EXPECT_EQ(tw().log().Count(LogLevel::Warning, "speed = -3"), 1);
    EXPECT_EQ(tw().log().Count(LogLevel::Warning, "radius = nan"), 1);
    EXPECT_NEAR(agent.transform().position().x, -5, 1e-3f) << "a negative speed stands still";
    // The fields are plain values read while stepping, so a corrected speed takes effect without
    // setting the destination again.
    agent.speed = 3;
    Step(30);
    EXPECT_GT(agent.transform().position().x, -4);
    EXPECT_FALSE(agent.SetDestination(Vec3(NAN, 0, 0)));
}

TEST_F(NavTest, CrowdGrowsBeyondItsCapacity) {
    // Set before any agent exists, so that adding 40 agents has to go past the limit of 16.
    nav().settings.crowdCapacity = 16;
    Ground(0, 0, 30, 30);
    Bake();
    std::vector<NavAgent*> agents;
    for (int i = 0; i < 40; ++i) {
        // Two rows of 20, 1.2 m apart along x, starting at z = -6 and -4.5. Their targets are at z
        // = 2 and 3.5, so passing z = 0 shows real progress from either row.
        agents.push_back(&Agent(Vec3(-12 + 1.2f * (i % 20), 0, -6 + 1.5f * (i / 20))));
        agents.back()->SetDestination(agents.back()->transform().position() + Vec3(0, 0, 8));
    }
    EXPECT_EQ(nav().agentCount(), 40);
    Step(30 * 5);
    // Checks the agents added before the limit was passed as well as the later ones: growing must
    // not cost the early ones their place on the mesh or their plan.
    for (NavAgent* a : agents) {
        EXPECT_TRUE(a->isOnMesh());
        EXPECT_FALSE(a->planPending());
        EXPECT_GT(a->transform().position().z, 0);
    }
}

}  // namespace
}  // namespace bh
