/*
 * Checks how world points map to screen pixels and back, which camera counts as the main one, and
 * where arrows go for targets out of view. Expected values mostly come from the 1920 by 1080 reset
 * size, with the origin at the bottom left and z holding the depth along the camera's forward
 * axis. Screen settings are static state shared by the tests, so they are reset around each one.
 * The arrow tests place camera and targets first, step the world, and only then read positions and
 * angles.
 */
#include "platform/render/camera.h"
#include "platform/render/indicator.h"
#include "platform/render/screen.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace bh {
namespace {

using test::TestWorld;

void ExpectNear(const Vec3& a, const Vec3& b, float tol = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::Reset();
        cam = &tw.CreateWith<Camera>("Camera");
        cam->entity().SetTag(Camera::kMainCameraTag);
    }
    void TearDown() override { Screen::Reset(); }
    TestWorld tw;
    Camera* cam = nullptr;
};

// Half of 60 degrees is 30, so at depth 10 the view reaches 10 * tan(30) = 5.77 up and, times
// 16/9, 10.26 sideways. Points at those limits must land on the screen borders, with z returned as
// the plain depth.
TEST_F(CameraTest, PerspectiveProjectionPutsTheFrustumEdgesOnTheScreenEdges) {
    float top = 10 * std::tan(glm::radians(30.0f));  // 60 degrees vertical
    float right = top * 1920.0f / 1080.0f;
    ExpectNear(cam->WorldToScreen(Vec3(0, 0, 10)), Vec3(960, 540, 10));
    ExpectNear(cam->WorldToScreen(Vec3(0, top, 10)), Vec3(960, 1080, 10));
    ExpectNear(cam->WorldToScreen(Vec3(-right, -top, 10)), Vec3(0, 0, 10));
    ExpectNear(cam->WorldToViewport(Vec3(right, 0, 10)), Vec3(1, 0.5f, 10));

    // Dividing by a negative depth flips the sign: one unit right and five behind lands near x =
    // 773, left of the centre at 960. Callers have to look at z before they use x and y.
    Vec3 behind = cam->WorldToScreen(Vec3(1, 0, -5));
    EXPECT_LT(behind.z, 0);
    EXPECT_LT(behind.x, 960) << "a point behind projects mirrored";

    // On a square screen both half extents are equal, so the height limit now marks the right edge
    // too.
    Screen::SetSize(1000, 1000);  // the aspect follows the screen
    ExpectNear(cam->WorldToScreen(Vec3(top, 0, 10)), Vec3(1000, 500, 10));
}

TEST_F(CameraTest, OrthographicSizeIsHalfTheViewHeight) {
    cam->orthographic = true;
    cam->orthographicSize = 5;
    ExpectNear(cam->WorldToScreen(Vec3(0, 5, 3)), Vec3(960, 1080, 3));
    // Half the width is 5 * 16/9 = 8.89 units. Depths of 3 and 40 both reach the border, since
    // nothing shrinks with distance here.
    ExpectNear(cam->WorldToScreen(Vec3(-5 * 1920.0f / 1080.0f, 0, 40)), Vec3(0, 540, 40));
    // Parallel rays share the forward direction, so the chosen pixel can only show in the origin:
    // the top row starts 5 units up.
    ViewRay ray = cam->RayThroughScreen(Vec2(0, 1080));
    ExpectNear(ray.direction, Vec3(0, 0, 1));
    EXPECT_NEAR(ray.origin.y, 5, 1e-4f);
}

TEST_F(CameraTest, ScreenRaysAndProjectionAreInverses) {
    cam->transform().SetPositionAndRotation(Vec3(3, 12, -20), Euler(35, -20, 5));
    cam->fieldOfView = 50;
    Screen::SetSize(1280, 720);
    const Vec3 points[] = {{0, 0, 0}, {10, 2, 5}, {-30, 0, 40}, {3, 12.5f, -19}};
    for (const Vec3& p : points) {
        Vec3 s = cam->WorldToScreen(p);
        // The round trip is meant for points in front of the camera, so a badly chosen point ends
        // the test here.
        ASSERT_GT(s.z, 0);
        ExpectNear(cam->ScreenToWorld(s), p);
        ViewRay ray = cam->RayThroughScreen(Vec2(s.x, s.y));
        EXPECT_NEAR(glm::length(ray.direction), 1, 1e-5f);
        // With a unit direction the dot product is the distance along the ray. Walking that far
        // must arrive at p, which shows that the ray really passes through the point.
        float along = glm::dot(p - ray.origin, ray.direction);
        ExpectNear(ray.PointAt(along), p, 2e-3f);
        EXPECT_NEAR(glm::dot(ray.origin - cam->position(), cam->forward()), cam->nearClip, 1e-4f)
            << "rays start on the near plane";
    }
    // On the 1280 by 720 screen set above, 640 / 1280 = 0.5 and 180 / 720 = 0.25, while the depth
    // passes through unscaled.
    Vec3 v = Camera::ScreenToViewport(Vec3(640, 180, 7));
    ExpectNear(v, Vec3(0.5f, 0.25f, 7));
    ExpectNear(Camera::ViewportToScreen(v), Vec3(640, 180, 7));
}

TEST_F(CameraTest, MainCameraIsTheFirstEnabledTaggedOne) {
    EXPECT_EQ(Camera::Main(), cam);
    Camera& other = tw.CreateWith<Camera>("Other");
    other.entity().SetTag(Camera::kMainCameraTag);
    // This camera stays enabled throughout but is never chosen: with both tagged ones off, Main()
    // gives null instead of falling back to it.
    tw.CreateWith<Camera>("Untagged");
    EXPECT_EQ(Camera::Main(), cam);
    cam->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), &other);
    other.entity().SetActive(false);
    EXPECT_EQ(Camera::Main(), nullptr);
    cam->SetEnabled(true);
    EXPECT_EQ(Camera::Main(), cam);
}

TEST(ScreenSettings, RefuseBadSizesAndKeepTheSleepSetting) {
    test::TestWorld tw;
    Screen::Reset();
    EXPECT_EQ(Screen::size(), Vec2(1920, 1080));
    // A zero width is refused with a warning and the old width stays in force.
    Screen::SetSize(0, 500);
    EXPECT_EQ(Screen::width(), 1920);
    EXPECT_TRUE(tw.log().Contains(LogLevel::Warning, "Screen"));
    Screen::SetSleepTimeout(Screen::kNeverSleep);
    EXPECT_EQ(Screen::sleepTimeout(), Screen::kNeverSleep);
    // No fixture cleans up after this test, so without the reset its sleep setting would carry
    // over into later ones.
    Screen::Reset();
}

// ---- Off-screen indicator ----

class IndicatorTest : public CameraTest {
protected:
    // Adding the component is enough to enrol the entity; no Mark call is needed.
    Entity& Target(const char* name, const Vec3& at) {
        Entity& e = tw.Create(name);
        e.transform().SetPosition(at);
        e.AddComponent<IndicatorTarget>();
        return e;
    }
    OffscreenIndicator& indicator() { return tw.world().Service<OffscreenIndicator>(); }
};

// An arrow sits where the line from the screen centre towards the target meets the screen
// rectangle shrunk by the margin. Below-left falls 0.5625 pixels for each one across, so it meets
// the bottom margin after 500 down and 500 / 0.5625 = 889 across, at x = 71. A target behind on
// the left must still point left despite its mirrored projection, and one straight behind has no
// sideways direction and gets the bottom centre.
TEST_F(IndicatorTest, ArrowsSitOnTheMarginEdgeAndPointAtTheTarget) {
    indicator().margin = 40;
    struct Case {
        const char* name;
        Vec3 at;
        bool onScreen;
        bool behind;
        Vec2 arrow;
        // Degrees counted from the right: 90 is up, 180 left and -90 down.
        float angle;
    } cases[] = {
        {"right", {100, 0, 10}, false, false, {1880, 540}, 0},
        {"above", {0, 100, 10}, false, false, {960, 1040}, 90},
        {"below-left", {-1000, -1000 * 1080.0f / 1920.0f, 10}, false, false, {960 - 500 / 0.5625f, 40}, -180 + 29.3578f},
        {"behind-left", {-5, 0, -10}, false, true, {40, 540}, 180},
        {"right behind", {0, 0, -10}, false, true, {960, 40}, -90},
        {"in view", {1, 1, 10}, true, false, {0, 0}, 0},
    };
    for (const Case& c : cases) Target(c.name, c.at);
    tw.Step();
    ASSERT_EQ(indicator().states().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IndicatorState* s = indicator().Find(*tw.world().FindByName(c.name));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->onScreen, c.onScreen);
        EXPECT_EQ(s->behindCamera, c.behind);
        // The arrow values in an on-screen row are fillers and are not compared.
        if (c.onScreen) continue;
        EXPECT_NEAR(s->arrowPosition.x, c.arrow.x, 0.05f);
        EXPECT_NEAR(s->arrowPosition.y, c.arrow.y, 0.05f);
        // The wrapped difference makes 180 and -180 count as the same direction.
        EXPECT_NEAR(std::fabs(DeltaAngle(s->arrowAngle, c.angle)), 0, 0.01f);
    }
}

TEST_F(IndicatorTest, TargetsComeAndGoWithTheirComponentAndFollowMoves) {
    Entity& barn = Target("Barn", Vec3(0, 0, 10));
    tw.Step();
    ASSERT_NE(indicator().Find(barn), nullptr);
    EXPECT_TRUE(indicator().Find(barn)->onScreen);

    cam->transform().SetRotation(Euler(0, 180, 0));  // turn around
    tw.Step();
    EXPECT_FALSE(indicator().Find(barn)->onScreen);
    EXPECT_TRUE(indicator().Find(barn)->behindCamera);

    barn.GetComponent<IndicatorTarget>()->SetEnabled(false);
    // Switching the component off or on takes effect at once, with no step in between.
    EXPECT_FALSE(indicator().IsMarked(barn));
    barn.GetComponent<IndicatorTarget>()->SetEnabled(true);
    EXPECT_TRUE(indicator().IsMarked(barn));

    Entity& plain = tw.Create("Plain");
    indicator().Mark(plain);
    // A repeated mark must not add a second state: the two entries are the barn and this entity.
    indicator().Mark(plain);
    EXPECT_EQ(indicator().states().size(), 2u);
    tw.world().Destroy(plain);
    tw.world().Destroy(barn);
    // After this step the references to both entities must not be used, so only the indicator's
    // own list is checked.
    tw.Step();
    EXPECT_TRUE(indicator().states().empty());
}

}  // namespace
}  // namespace bh
