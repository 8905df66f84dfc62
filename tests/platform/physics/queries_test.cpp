// Ray casts, line casts, sphere casts and overlaps: masks, trigger policy, order, exactness.
#include "physics_fixture.h"

#include <cmath>

namespace bh::test {
namespace {

class QueryTest : public PhysicsTest {
protected:
    // Along +X from the origin: a trigger at 3 (layer 2), a wall at 6 (layer 5), a wall at
    // 9 (layer 7).
    void SetUp() override {
        // All three are unit cubes, so their near faces lie half a unit before their centres, at
        // 2.5, 5.5 and 8.5. The distances expected in the tests below come from these.
        Box("Gate", Vec3(3, 0, 0), Vec3(1), true).entity().SetLayer(2);
        Box("Near", Vec3(6, 0, 0), Vec3(1)).entity().SetLayer(5);
        Box("Far", Vec3(9, 0, 0), Vec3(1)).entity().SetLayer(7);
    }
    // Turns a miss into "none", so that hits and misses can be compared by the same string check.
    static std::string Name(const std::optional<RayHit>& h) { return h ? h->entity()->name() : "none"; }
};

TEST_F(QueryTest, RayHonoursMaskTriggerPolicyAndDistance) {
    struct Case {
        uint32_t mask;
        TriggerPolicy triggers;
        // The limit is inclusive: the face at 5.5 is missed with a limit of 5.4 and found with
        // exactly 5.5.
        float maxDistance;
        const char* expected;
        // Checked only when something was hit; the rows that expect "none" carry a 0 that is not
        // read.
        float distance;
    } cases[] = {
        {kAllLayers, TriggerPolicy::Hit, kUnlimited, "Gate", 2.5f},
        {kAllLayers, TriggerPolicy::Ignore, kUnlimited, "Near", 5.5f},
        {LayerBit(7), TriggerPolicy::Hit, kUnlimited, "Far", 8.5f},
        {Physics::MaskOf({5, 7}), TriggerPolicy::Hit, kUnlimited, "Near", 5.5f},
        {kAllLayers, TriggerPolicy::Ignore, 5.4f, "none", 0},
        {kAllLayers, TriggerPolicy::Ignore, 5.5f, "Near", 5.5f},
        {0, TriggerPolicy::Hit, kUnlimited, "none", 0},
    };
    for (const Case& c : cases) {
        auto hit = physics().CastRay(Vec3(0), Vec3(1, 0, 0), c.maxDistance, c.mask, c.triggers);
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Name(hit), c.expected);
        if (!hit) continue;
        EXPECT_NEAR(hit->distance, c.distance, 1e-5f);
        // The ray starts at the origin and runs along +X, so the hit's x equals its distance.
        ExpectNear(hit->point, Vec3(c.distance, 0, 0));
        ExpectNear(hit->normal, Vec3(-1, 0, 0));
    }
    // The free function answers from the current world.
    EXPECT_EQ(Name(Physics::CastRay(Vec3(0), Vec3(1, 0, 0), kUnlimited, LayerBit(5))), "Near");
}

TEST_F(QueryTest, AllHitsAreSortedAndLineCastsStopAtTheirEnd) {
    // The direction has length 2 on purpose: callers need not pass a unit vector to reach all
    // three boxes.
    auto all = physics().CastRayAll(Vec3(0), Vec3(2, 0, 0));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].entity()->name(), "Gate");
    EXPECT_EQ(all[1].entity()->name(), "Near");
    EXPECT_EQ(all[2].entity()->name(), "Far");
    EXPECT_EQ(physics().CastRayAll(Vec3(0), Vec3(1, 0, 0), kUnlimited, kAllLayers, TriggerPolicy::Ignore).size(), 2u);

    // The near wall's face is at 5.5, so a segment ending at 5.4 falls short of it and one ending
    // at 5.6 reaches it.
    EXPECT_EQ(Name(physics().CastLine(Vec3(0), Vec3(5.4f, 0, 0), kAllLayers, TriggerPolicy::Ignore)), "none");
    EXPECT_EQ(Name(physics().CastLine(Vec3(0), Vec3(5.6f, 0, 0), kAllLayers, TriggerPolicy::Ignore)), "Near");
    // Backwards from behind the far wall: the far wall first.
    EXPECT_EQ(Name(physics().CastLine(Vec3(12, 0, 0), Vec3(0), kAllLayers, TriggerPolicy::Ignore)), "Far");
}

TEST_F(QueryTest, RayStartingInsideAColliderDoesNotHitIt) {
    // The start is the centre of "Near", which spans 5.5 to 6.5. That box is skipped, and the next
    // one along the ray answers.
    auto hit = physics().CastRay(Vec3(6, 0, 0), Vec3(1, 0, 0));
    EXPECT_EQ(Name(hit), "Far");
    EXPECT_FALSE(physics().CastRay(Vec3(0), Vec3(0)).has_value()) << "no direction, no hit";
}

// The crate hangs two levels below the entity being moved, so a sync has to pick up changes made
// to a parent or grandparent and not just to the collider's own transform.
TEST_F(PhysicsTest, SyncedQueriesSeeWritesMadeSinceTheLastStep) {
    Entity& top = Make("Top", Vec3(0));
    Entity& mid = Make("Mid", Vec3(0), &top.transform());
    Entity& crate = Box("Crate", Vec3(5, 0, 0), Vec3(1), false, &mid.transform()).entity();
    // One step first lets physics settle on the starting poses, so each later answer depends on
    // the sync and not on the first registration.
    StepFixed();
    // Syncs, then casts along +Z from z = -10, and packs name and distance into one string. The
    // distance is in tenths, rounded: a hit at 9.5 reads "Crate@95".
    auto hit = [&](uint32_t mask) {
        physics().SyncTransforms();
        auto h = physics().CastRay(Vec3(0, 0, -10), Vec3(0, 0, 1), kUnlimited, mask);
        return h ? h->entity()->name() + "@" + std::to_string(std::lround(h->distance * 10)) : std::string("none");
    };
    EXPECT_EQ(hit(kAllLayers), "none");
    // The crate moves from x = 5 to 0. Its near face is at z = -0.5, which is 9.5 from the start
    // of the ray.
    top.transform().SetPosition(Vec3(-5, 0, 0));  // the grandparent brings the crate onto the ray
    EXPECT_EQ(hit(kAllLayers), "Crate@95");
    // Two units further along the ray, the near face is at z = 1.5, hence 11.5.
    mid.transform().SetLocalPosition(Vec3(0, 0, 2));
    EXPECT_EQ(hit(kAllLayers), "Crate@115");
    crate.SetLayer(6);
    EXPECT_EQ(hit(LayerBit(0)), "none");
    EXPECT_EQ(hit(LayerBit(6)), "Crate@115");
    // The move happens while the crate is off. Switching it on again must use the new place, x =
    // 5, and not the pose it had when it was switched off.
    crate.SetActive(false);
    top.transform().SetPosition(Vec3(0));
    crate.SetActive(true);
    EXPECT_EQ(hit(kAllLayers), "none");
    // Moves of the grandparent must still reach the crate after it has been off and on.
    top.transform().SetPosition(Vec3(-5, 0, 0));
    EXPECT_EQ(hit(kAllLayers), "Crate@115");
}

TEST_F(PhysicsTest, RaysAreExactOnRoundShapes) {
    Sphere("Ball", Vec3(0, 0, 10), 2);
    CapsuleCollider& pill = Make("Pill", Vec3(10, 0, 0)).AddComponent<CapsuleCollider>();
    pill.SetRadius(0.5f);
    // The height includes both caps: with radius 0.5 the pill reaches from z = -1.5 to 1.5, and
    // its straight side from -1 to 1.
    pill.SetHeight(3);
    pill.SetDirection(CapsuleAxis::Z);
    // Off-centre ray at height 1: enters the sphere at z = 10 - sqrt(3).
    auto hit = physics().CastRay(Vec3(0, 1, 0), Vec3(0, 0, 1));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.z, 10 - std::sqrt(3.0f), 1e-4f);
    // The normal points from the centre to the hit: the offset (0, 1, -sqrt(3)) has the length of
    // the radius, 2.
    ExpectNear(hit->normal, Normalize(Vec3(0, 1, -std::sqrt(3.0f))), 1e-4f);
    // Down onto the capsule's side, and onto its cap end-on.
    hit = physics().CastRay(Vec3(10, 5, 0.7f), Vec3(0, -1, 0));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 0.5f, 1e-4f);
    hit = physics().CastRay(Vec3(10, 0, -5), Vec3(0, 0, 1));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.z, -1.5f, 1e-4f);
}

// The order follows the colliders and not their entities: the cart is made first, but its own box
// is added after the seat, the wheel and the zone and so comes after them.
TEST_F(PhysicsTest, SphereOverlapListsEachColliderOnceInCreationOrder) {
    Entity& cart = Make("Cart", Vec3(0));
    Body(cart, false).SetUseGravity(false);
    BoxCollider& c1 = Box("Seat", Vec3(0.5f, 0, 0), Vec3(0.5f), false, &cart.transform());
    SphereCollider& c2 = Sphere("Wheel", Vec3(-0.5f, 0, 0), 0.3f, false, &cart.transform());
    BoxCollider& zone = Box("Zone", Vec3(0, 0, 0.5f), Vec3(1), true);
    BoxCollider& own = cart.AddComponent<BoxCollider>();
    Sphere("Far", Vec3(5, 0, 0), 0.5f);
    auto found = physics().CollidersInSphere(Vec3(0), 1);
    std::vector<Collider*> expected{&c1, &c2, &zone, &own};
    EXPECT_EQ(found, expected);
    found = physics().CollidersInSphere(Vec3(0), 1, kAllLayers, TriggerPolicy::Ignore);
    EXPECT_EQ(found, (std::vector<Collider*>{&c1, &c2, &own}));
    // Exact: just short of the sphere "Far" at x = 5 - 0.5.
    EXPECT_TRUE(physics().CollidersInSphere(Vec3(3, 0, 0), 1.49f).empty());
    // The query at x = 3 reaches 4.49 in the first call and 4.51 in this one, on either side of
    // the surface at 4.5.
    EXPECT_EQ(physics().CollidersInSphere(Vec3(3, 0, 0), 1.51f).size(), 1u);
}

// The post is sqrt(8), about 2.83, from the origin on the diagonal between +X and +Z, within the
// bar's half length of 3. Only a turn that brings the bar onto that diagonal finds it.
TEST_F(PhysicsTest, BoxOverlapTurnsWithItsRotation) {
    Sphere("Post", Vec3(2, 0, 2), 0.2f);
    Vec3 half(3, 0.1f, 0.1f);  // a long thin bar along its own X
    EXPECT_TRUE(physics().CollidersInBox(Vec3(0), half, QuatIdentity()).empty());
    // A yaw of -45 turns +X toward +Z and so onto the post; +45 turns it toward -Z.
    EXPECT_EQ(physics().CollidersInBox(Vec3(0), half, Euler(0, -45, 0)).size(), 1u) << "turned onto the post";
    EXPECT_TRUE(physics().CollidersInBox(Vec3(0), half, Euler(0, 45, 0)).empty());
}

TEST_F(PhysicsTest, SphereCastFindsTheFirstTouch) {
    Box("Wall", Vec3(5, 0, 0), Vec3(1, 4, 4));
    auto hit = physics().CastSphere(Vec3(0, 1.5f, 0), 0.5f, Vec3(1, 0, 0));
    ASSERT_TRUE(hit);
    // The distance is how far the sphere's centre travels: the wall's face is at 4.5, less the
    // radius of 0.5, gives 4. The hit point is on the wall, not at the centre.
    EXPECT_NEAR(hit->distance, 4, 1e-4f);
    ExpectNear(hit->point, Vec3(4.5f, 1.5f, 0));
    ExpectNear(hit->normal, Vec3(-1, 0, 0));
    // Grazing the top edge (y = 2) with its lower side.
    hit = physics().CastSphere(Vec3(0, 2.4f, 0), 0.5f, Vec3(1, 0, 0));
    ASSERT_TRUE(hit);
    // The centre passes 0.4 above the edge, so it touches when it is sqrt(0.25 - 0.16) = 0.3
    // before the face, after 4.2.
    EXPECT_NEAR(hit->distance, 4.5f - std::sqrt(0.5f * 0.5f - 0.4f * 0.4f), 1e-4f);

    // Every touch along the way, nearest first, triggers by choice.
    Box("Near", Vec3(2, 0.8f, 0), Vec3(0.5f, 0.5f, 4));  // grazed by the sweep's lower side only
    Box("Mist", Vec3(3, 1.5f, 0), Vec3(0.2f, 4, 4), true);
    std::vector<RayHit> all;
    EXPECT_EQ(physics().CastSphereAll(Vec3(0, 1.5f, 0), 0.5f, Vec3(1, 0, 0), all), 3);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].entity()->name(), "Near");
    EXPECT_EQ(all[1].entity()->name(), "Mist");
    EXPECT_EQ(all[2].entity()->name(), "Wall");
    EXPECT_NEAR(all[2].distance, 4, 1e-4f);
    // The limit of 3.5 leaves out the wall at 4, and the policy leaves out the trigger, so only
    // "Near" remains.
    EXPECT_EQ(physics().CastSphereAll(Vec3(0, 1.5f, 0), 0.5f, Vec3(1, 0, 0), all, 3.5f, kAllLayers,
                                      TriggerPolicy::Ignore),
              1);
}

TEST_F(PhysicsTest, QueriesSeeMovedCollidersAfterAStepAndOnOffAtOnce) {
    SphereCollider& s = Sphere("Ball", Vec3(0), 0.5f);
    EXPECT_EQ(physics().CollidersInSphere(Vec3(0), 0.1f).size(), 1u) << "on at once";
    s.transform().SetPosition(Vec3(10, 0, 0));
    EXPECT_EQ(physics().CollidersInSphere(Vec3(0), 0.1f).size(), 1u) << "the pose of the last step";
    // Writing a transform does not move the collider for queries. Code that moves something and
    // queries before the next step has to sync first; switching a collider on or off needs no
    // sync.
    physics().SyncTransforms();
    EXPECT_TRUE(physics().CollidersInSphere(Vec3(0), 0.1f).empty());
    EXPECT_EQ(physics().CollidersInSphere(Vec3(10, 0, 0), 0.1f).size(), 1u);
    s.SetEnabled(false);
    EXPECT_TRUE(physics().CollidersInSphere(Vec3(10, 0, 0), 0.1f).empty()) << "off at once";
}

TEST_F(PhysicsTest, ScaleScalesShapesForQueriesAndBounds) {
    Entity& parent = Make("Parent", Vec3(0));
    // The scale is uneven on purpose: a sphere stays a sphere, so the radius takes one factor for
    // all axes, 0.5 x 2 = 1, while the centre is scaled by axis.
    parent.transform().SetLocalScale(Vec3(2, 1, 1));
    SphereCollider& s = Sphere("Ball", Vec3(0), 0.5f, false, &parent.transform());
    s.SetCenter(Vec3(1, 0, 0));  // 2 along world X after the parent's scale
    Aabb b = s.bounds();
    ExpectNear(b.center(), Vec3(2, 0, 0));
    ExpectNear(b.extents(), Vec3(1));  // radius x the largest scale
    // A point outside is pulled to the surface, at 2 + 1 = 3; a point inside, as in the next
    // check, comes back unchanged.
    ExpectNear(s.ClosestPoint(Vec3(10, 0, 0)), Vec3(3, 0, 0));
    ExpectNear(s.ClosestPoint(Vec3(2.5f, 0, 0)), Vec3(2.5f, 0, 0));
    // The ray has to agree with the bounds and the closest point about the scaled surface.
    auto hit = physics().CastRay(Vec3(10, 0, 0), Vec3(-1, 0, 0));
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.x, 3, 1e-4f);
}

}  // namespace
}  // namespace bh::test
