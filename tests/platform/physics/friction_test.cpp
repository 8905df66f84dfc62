// Collider friction: a contact slows a sliding body by the product of its two colliders'
// frictions times gravity, read per collider even when a body has several.
#include "physics_fixture.h"

#include "support/scene_fixture.h"

namespace bh::test {
namespace {

struct SlideCase {
    const char* name;
    float bodyFriction;
    float groundFriction;
    bool twoColliders;  // the body is a compound of two boxes, both on the ground
};

// PhysicsTest supplies the scene helpers and is not itself parameterized, so the interface is
// mixed in to provide GetParam.
class FrictionSlide : public PhysicsTest, public ::testing::WithParamInterface<SlideCase> {};

TEST_P(FrictionSlide, SlowsBySlidingFrictionTimesGravity) {
    const SlideCase& c = GetParam();
    BoxCollider& ground = Ground();
    ground.SetFriction(c.groundFriction);
    Entity& crate = Make("Crate", Vec3(0, 0.5f, 0));
    RigidBody& body = Body(crate, false);
    // Friction acts at the bottom of the crate and would otherwise tip it, changing which parts
    // touch the ground.
    body.SetFreezeRotation(AxisFlags::All());
    if (c.twoColliders) {
        for (float x : {-0.6f, 0.6f}) {
            // The boxes leave a gap of 0.2 between them, and their undersides meet the ground at y
            // = 0. Sharing the weight, they must slow the body no more than one box would.
            BoxCollider& half = Box("Half", Vec3(x, 0.5f, 0), Vec3(1), false, &crate.transform());
            half.SetFriction(c.bodyFriction);
        }
    } else {
        BoxCollider& box = crate.AddComponent<BoxCollider>();
        box.SetFriction(c.bodyFriction);
    }
    StepFixed(25);  // settle
    body.SetVelocity(Vec3(4, 0, 0));
    StepFixed(25);  // 0.5 s of sliding
    // For Rough this is 4 - 0.5 * 0.4 * 18 * 0.5 = 2.2. Friction can stop a body but not reverse
    // it, hence the floor at zero.
    float expected = std::max(0.0f, 4 - c.bodyFriction * c.groundFriction * 18 * 0.5f);
    EXPECT_NEAR(body.velocity().x, expected, 0.2f);
}

// The cases with one friction at zero tell a product from an average: averaging 0 and 1 would take
// off 4.5 and stop the crate, while the product leaves it at 4.
INSTANTIATE_TEST_SUITE_P(Physics, FrictionSlide,
                         ::testing::Values(SlideCase{"Default", Collider::kDefaultFriction,
                                                     Collider::kDefaultFriction, false},
                                           SlideCase{"FrictionlessBody", 0, Collider::kDefaultFriction, false},
                                           SlideCase{"FrictionlessGround", 1, 0, false},
                                           SlideCase{"Rough", 0.5f, 0.4f, false},
                                           SlideCase{"CompoundFrictionless", 0, 1, true},
                                           SlideCase{"CompoundRough", 0.5f, 0.4f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsSceneData, FrictionLoadsAndRefusesNegatives) {
    SceneFixture f;
    Entity* root = f.LoadSceneJson(R"({"entities": [
      {"name": "Slick", "components": [{"type": "CapsuleCollider", "friction": 0}]},
      {"name": "Bad", "components": [{"type": "BoxCollider", "friction": -2}]}]})");
    ASSERT_NE(root, nullptr);
    // Zero is a valid friction and must not be mistaken for a missing value.
    EXPECT_EQ(root->GetComponent<CapsuleCollider>()->friction(), 0);
    Entity* bad = f.world().FindByName("Bad");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->GetComponent<BoxCollider>()->friction(), Collider::kDefaultFriction);
    EXPECT_TRUE(f.log().Contains(LogLevel::Warning, "friction"));
    // The setter refuses negatives just as loading does, leaving the value as it was.
    bad->GetComponent<BoxCollider>()->SetFriction(-1);
    EXPECT_EQ(bad->GetComponent<BoxCollider>()->friction(), Collider::kDefaultFriction);
}

}  // namespace
}  // namespace bh::test
