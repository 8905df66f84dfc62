/*
 * Puts each small visual component into a test world, advances it by a known number of frames and
 * checks the frame or value at which its effect shows. Most tests create their object inactive or
 * set its fields before the first step, so that start-up code sees the final values. Frame counts
 * rest on the world's usual step of 1/64 s, a power of two, so sums of steps stay exact and many
 * checks can ask for equality. Effects that end by themselves are watched through handles or pool
 * counts, because the object may be gone by then. Expected warnings are counted in the world's own
 * log.
 */
#include "feedback/visual_components.h"

#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/math/vector.h"
#include "platform/pool/pool.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/particles.h"
#include "platform/render/renderers.h"
#include "platform/render/screen.h"
#include "session/game.h"
#include "support/scene_fixture.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace bh;

namespace barnhold::test {
namespace {

// ---- Timer ----

class TimerTest : public ::testing::Test {
protected:
    // Every timer made here reports into the one `fired` list, so a test that makes several must
    // clear the list and stop the earlier timers. The object is created inactive because
    // cachedTime is taken on activation; activating it before currentTime is set would cache the
    // wrong start value.
    Timer& Make(float seconds, bool autoRestart) {
        Entity& e = f.Create("Timer", nullptr, false);
        Timer& timer = e.AddComponent<Timer>();
        timer.currentTime = seconds;
        timer.autoRestart = autoRestart;
        timer.event.AddListener([this] { fired.push_back(f.world().time().frameCount); });
        e.SetActive(true);  // created now: the start value is cached
        return timer;
    }
    bh::test::TestWorld f;
    // World frame numbers, not frames since Run. Tests subtract the frame count they read just
    // before Run.
    std::vector<uint64_t> fired;
};

// At 1/64 s the remaining time is exactly 0 after 64 frames, which is not below 0: the
// event comes on the 65th frame of the run, and a restart counts 65 frames again.
TEST_F(TimerTest, FiresInTheFirstFrameBelowZeroAndAgainOnlyWithAutoRestart) {
    // The expected frames count from Run. A restart goes back to the full second, so each round
    // takes 65 frames: 65, 130, 195.
    struct Case {
        bool autoRestart;
        std::vector<uint64_t> expected;
    } cases[] = {{false, {65}}, {true, {65, 130, 195}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoRestart);
        fired.clear();
        Timer& timer = Make(1, c.autoRestart);
        f.Step(3);
        EXPECT_TRUE(fired.empty()) << "idle until Run";
        const uint64_t base = f.world().time().frameCount;
        timer.Run();
        // 195 is 3 x 65, so the third firing of the restarting timer falls in the very last frame
        // stepped.
        f.Step(195);
        std::vector<uint64_t> relative;
        for (uint64_t frame : fired) relative.push_back(frame - base);
        EXPECT_EQ(relative, c.expected);
        EXPECT_EQ(timer.isRunning, c.autoRestart);
        EXPECT_EQ(timer.cachedTime, 1);
        // The world lives on into the next case. A timer left running would go on adding its
        // frames to the shared list.
        timer.SetEnabled(false);
    }
}

TEST_F(TimerTest, RestartResetsTheRemainingTimeAndRunResumesIt) {
    Timer& timer = Make(1, false);
    const uint64_t base = f.world().time().frameCount;
    timer.Run();
    f.Step(32);
    // Half of the second is used up by now. No Run follows, so Restart has to refill the time and
    // also leave the timer running. The firing then comes 65 frames later, at frame 32 + 65 = 97
    // from the base.
    timer.Restart();
    EXPECT_EQ(timer.currentTime, 1);
    f.Step(64);
    EXPECT_TRUE(fired.empty());
    f.Step();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0] - base, 32u + 65u);

    // Stopped after firing; Run goes on from where it stopped (below 0), so it fires at once.
    timer.Run();
    f.Step();
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_FALSE(timer.isRunning);
}

// ---- LoopScale, Rotator ----

TEST(LoopScaleTest, PingPongsBetweenItsScalesOnGameTime) {
    bh::test::TestWorld f;
    Entity& e = f.Create("Loop");
    e.AddComponent<LoopScale>();
    // The scale is 1 plus a wave that climbs from 0 to 1 in one second and falls back in the next.
    // Frame 64 is 1 s, the top; 96 is 1.5 s, halfway down; 128 is 2 s, the bottom; 160 is 2.5 s,
    // halfway up again.
    struct Case {
        int frames;  // since the start of the world
        Vec3 scale;
    } cases[] = {{64, Vec3(2, 2, 2)}, {96, Vec3(1.5f, 1.5f, 1.5f)}, {128, Vec3(1, 1, 1)}, {160, Vec3(1.5f)}};
    f.Step();
    // Time has already moved on by one step when the component first updates, so the first frame
    // shows 1/64 and not 0.
    EXPECT_FLOAT_EQ(e.transform().localScale().x, 1 + 1.0f / 64);
    for (const Case& c : cases) {
        // Steps only the difference to the wanted frame, since one frame has already run: the
        // first case steps 64 - 1 = 63.
        f.Step(c.frames - static_cast<int>(f.world().time().frameCount));
        EXPECT_EQ(e.transform().localScale(), c.scale) << "frame " << c.frames;
    }
    // The wave runs on time x speed with a period of 2. For example 1 x 2 = 2 ends a full cycle at
    // 0, 0.25 x 2 = 0.5 is halfway up, and 0.5 x -1 = -0.5 mirrors to 0.5.
    EXPECT_FLOAT_EQ(LoopScale::PingPong(0, 1), 0);
    EXPECT_FLOAT_EQ(LoopScale::PingPong(1, 2), 0) << "a cycle takes 2 / speed";
    EXPECT_FLOAT_EQ(LoopScale::PingPong(0.25, 2), 0.5f);
    EXPECT_FLOAT_EQ(LoopScale::PingPong(0.5, -1), 0.5f) << "a negative speed stays within 0..1";
    EXPECT_FLOAT_EQ(LoopScale::PingPong(0.25, -1), 0.25f) << "the cycle is symmetric about 0";
}

TEST(LoopScaleTest, CountsItsGameTimeFromTheScenesLoad) {
    // A level loaded after the menu ran 0.7 s pulses as one loaded first does.
    bh::test::TestWorld f(1.0f / 32);
    f.world().scenes().SetBuildList({"Menu", "Level"});
    // Both scenes load successfully, but only the level gets an object, so the menu does nothing
    // but let world time pass.
    f.world().scenes().SetSource([](World& w, const std::string& name) {
        if (name == "Level") w.CreateEntity("Loop").AddComponent<LoopScale>();
        return true;
    });
    f.world().scenes().Start(0);
    // 0.7 s is not a whole number of 2 s cycles, so a component that read the world's total time
    // would show a different scale below.
    f.StepSeconds(0.7);
    f.world().scenes().Load(1);
    f.Step();
    Entity* loop = f.world().FindByName("Loop");
    ASSERT_NE(loop, nullptr);
    // The step before this one carried out the load. This one is the loop's first counted frame,
    // and the 31 after it make 32 x 1/32 = 1 s.
    f.Step();
    EXPECT_FLOAT_EQ(loop->transform().localScale().x, 1 + 1.0f / 32) << "its first frame, 1/32 s into the scene";
    f.Step(31);
    EXPECT_EQ(loop->transform().localScale(), Vec3(2, 2, 2)) << "1 s into the scene";
}

TEST(RotatorTest, SpinsAboutItsOwnAxes) {
    bh::test::TestWorld f;
    Entity& parent = f.Create("Tilted");
    parent.transform().SetRotation(Euler(0, 0, 90));
    Entity& e = f.Create("Spinner", &parent.transform());
    Rotator& r = e.AddComponent<Rotator>();
    // The direction's length counts: 45 degrees per second x 2 gives 90 degrees about y in the 64
    // frames, which are one second.
    r.RotationSpeed = 45;
    r.RotationDir = Vec3(0, 2, 0);
    f.Step(64);
    EXPECT_LT(Angle(e.transform().localRotation(), Euler(0, 90, 0)), 1e-2f);
    // The parent is tilted by 90 degrees about z, so the spinner's own y axis is not the world's.
    // The world rotation must be the parent's times the local one; a spin about the world's y
    // would end elsewhere.
    EXPECT_LT(Angle(e.transform().rotation(), Euler(0, 0, 90) * Euler(0, 90, 0)), 1e-2f);
}

// ---- GlowBlink ----

// A chest of two renderers (one on a child) sharing a material with a fence nearby.
class GlowBlinkTest : public ::testing::Test {
protected:
    // The chest stays inactive until both renderers have their materials, so the glow finds the
    // finished object when it starts. Three slots belong to the chest, two on the lid and one on
    // the lock. The fence stands outside it and keeps the shared asset, which shows whether the
    // glow leaks.
    GlowBlinkTest() {
        shared->SetName("Wood");
        Entity& chest = f.Create("Chest", nullptr, false);
        lid = &chest.AddComponent<MeshRenderer>();
        lid->SetSharedMaterials({shared, other});
        Entity& child = f.Create("Lock", &chest.transform());
        lock = &child.AddComponent<MeshRenderer>();
        lock->SetSharedMaterial(shared);
        glow = &chest.AddComponent<GlowBlink>();
        fence = &f.Create("Fence").AddComponent<MeshRenderer>();
        fence->SetSharedMaterial(shared);
        chest.SetActive(true);
    }
    // Reads whatever material the slot holds at the moment, which is the renderer's own copy once
    // the glow has started.
    Color Emission(Renderer& r, int slot = 0) const {
        return r.sharedMaterials()[static_cast<size_t>(slot)]->GetColor(Material::kEmissionColor);
    }

    bh::test::TestWorld f;
    MaterialRef shared = std::make_shared<Material>("Wood");
    MaterialRef other = std::make_shared<Material>("Iron");
    MeshRenderer* lid = nullptr;
    MeshRenderer* lock = nullptr;
    MeshRenderer* fence = nullptr;
    GlowBlink* glow = nullptr;
};

TEST_F(GlowBlinkTest, BlinksEveryIntervalOnTheRenderersOwnCopiesOnly) {
    f.Step();
    // Meshes counts renderers, not materials: the chest's own and the one on its child.
    ASSERT_EQ(glow->Meshes.size(), 2u);
    for (Renderer* r : {static_cast<Renderer*>(lid), static_cast<Renderer*>(lock)})
        for (int i = 0; i < r->materialCount(); ++i) {
            EXPECT_TRUE(r->HasOwnMaterial(i));
            EXPECT_TRUE(r->sharedMaterials()[static_cast<size_t>(i)]->IsKeywordEnabled(Material::kEmissionKeyword));
        }

    f.Step(127);  // frame 128: 2 s counted, no blink yet
    EXPECT_FALSE(glow->IsBlinking);
    EXPECT_EQ(glow->EmissiveValue, 0);
    // This frame only starts the blink and resets the count. The brightness is still 0 and begins
    // to rise in the next frame.
    f.Step();  // frame 129: the interval is over
    EXPECT_TRUE(glow->IsBlinking);
    EXPECT_EQ(glow->currentime, 0);
    EXPECT_EQ(glow->EmissiveValue, 0);
    // Each frame adds 5/64, so the twelfth reaches 60/64 = 0.9375, the last value below the top.
    for (int k = 1; k <= 12; ++k) {
        f.Step();
        EXPECT_FLOAT_EQ(glow->EmissiveValue, 5.0f * k / 64) << "frame " << 129 + k;
    }
    const float v = glow->EmissiveValue;
    // The test leaves EmissiveColor at its default, 0.5 in each channel. The brightness scales
    // alpha along with the colour.
    EXPECT_EQ(Emission(*lid), Color(0.5f * v, 0.5f * v, 0.5f * v, 0.5f * v));
    EXPECT_EQ(Emission(*lid, 1), Emission(*lid));
    EXPECT_EQ(Emission(*lock), Emission(*lid));

    // Another 5/64 would make 65/64, so the value is held at 1 and the direction turns.
    f.Step();  // lands on 1 exactly and turns to falling
    EXPECT_EQ(glow->EmissiveValue, 1);
    EXPECT_FALSE(glow->IsBlinking);
    // The fall uses the same 5/64 per frame: after 12 frames 4/64 is left, and the 13th is held at
    // 0 instead of going negative.
    f.Step(13);
    EXPECT_EQ(glow->EmissiveValue, 0);
    // 155 is the frame reached so far: 129 + 12 + 1 + 13. The count that restarted in frame 129
    // keeps running during the blink, so frame 257 is the last one before the next blink.
    f.Step(257 - 155);
    EXPECT_FALSE(glow->IsBlinking);
    f.Step();  // frame 258: 128 frames after the first blink began
    EXPECT_TRUE(glow->IsBlinking);

    // Neither the asset nor the fence that shares it was touched.
    EXPECT_FALSE(shared->IsKeywordEnabled(Material::kEmissionKeyword));
    EXPECT_FALSE(shared->HasColor(Material::kEmissionColor));
    EXPECT_EQ(fence->sharedMaterial(), shared);
}

TEST_F(GlowBlinkTest, EnablingAgainAndDestroyingClearTheGlow) {
    glow->EmissiveColor = Color(1, 0.5f, 0, 1);
    // Frame 140 is 11 frames into the first rise, so the glow is clearly lit when the component is
    // switched off.
    f.Step(140);
    ASSERT_GT(Emission(*lid).r, 0);
    glow->SetEnabled(false);
    glow->SetEnabled(true);
    EXPECT_EQ(Emission(*lid), Color(0, 0, 0, 0));
    EXPECT_FALSE(lid->sharedMaterial()->IsKeywordEnabled(Material::kEmissionKeyword));

    // Sets the brightness by hand rather than waiting out another interval; the next frame writes
    // it to the materials.
    glow->EmissiveValue = 1;
    f.Step();
    EXPECT_GT(Emission(*lock).r, 0);
    // Keeps the lock's copy reachable on its own, so it can still be read after the component is
    // destroyed. Only the component goes; the chest and its renderers stay.
    const MaterialRef lockCopy = lock->sharedMaterial();
    f.world().Destroy(*glow);
    f.Step();
    EXPECT_EQ(lockCopy->GetColor(Material::kEmissionColor), Color(0, 0, 0, 0));
    EXPECT_FALSE(lockCopy->IsKeywordEnabled(Material::kEmissionKeyword));
}

// ---- LookAtCamera ----

TEST(LookAtCameraTest, ShowsTheSessionCameraTheSameFaceAndStopsWithoutIt) {
    bh::test::TestWorld f;
    Entity& cam = f.Create("MainCamera");
    cam.SetTag(Camera::kMainCameraTag);
    cam.AddComponent<Camera>();
    f.Create("Session").AddComponent<Game>();
    Entity& bubble = f.Create("Bubble");
    // The bubble stands off the camera's axis. Turning it towards the camera's position would give
    // another direction than taking over the camera's rotation, so the checks below tell the two
    // apart.
    bubble.transform().SetPosition(Vec3(3, 1, 4));
    LookAtCamera& look = bubble.AddComponent<LookAtCamera>();
    f.Step();
    EXPECT_EQ(look.mainCamera.Get(), cam.GetComponent<Camera>());

    const Quat views[] = {Euler(20, 30, 0), Euler(-10, 200, 5), Euler(0, -90, 0)};
    for (const Quat& view : views) {
        cam.transform().SetRotation(view);
        f.Step();
        EXPECT_LT(glm::length(bubble.transform().forward() - cam.transform().forward()), 1e-4f);
        // Forward alone would leave the roll open, such as the 5 degrees about z in the second
        // view.
        EXPECT_LT(glm::length(bubble.transform().up() - cam.transform().up()), 1e-4f);
    }
    // With the camera gone the bubble must keep exactly this rotation and not snap back to a
    // default.
    const Quat last = bubble.transform().rotation();
    f.world().Destroy(cam);
    f.Step(2);
    EXPECT_EQ(bubble.transform().rotation(), last);
}

// ---- SpriteScaler ----

class SpriteScalerTest : public ::testing::Test {
protected:
    // The screen size is global and outlives the test's world, so it is put back even when a check
    // has failed.
    void TearDown() override { Screen::Reset(); }
};

TEST_F(SpriteScalerTest, StretchesTheSpriteToTwiceTheScreensWorldWidthAtTheOrigin) {
    // In the first row the view is 2 x 5 = 10 units high and 10 x 1920 / 1080 = 17.78 wide. Twice
    // that is 35.56, and over a sprite width of 10 it gives a scale of 3.556. The other rows
    // cannot be computed, so they keep the initial 0.75 and log one warning.
    struct Case {
        const char* name;
        bool camera;
        float spriteWidth;
        float scaleX;  // expected
        const char* warning;
    } cases[] = {
        {"1920 x 1080, size 5, 10 wide", true, 10, 2 * (2 * 5 * 1920.0f / 1080) / 10, nullptr},
        {"no width", true, 0, 0.75f, "no width"},
        {"no camera", false, 10, 0.75f, "no main camera"},
    };
    Screen::SetSize(1920, 1080);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case keeps the camera and the warnings of one row out of the next.
        bh::test::TestWorld f;
        if (c.camera) {
            Entity& cam = f.Create("MainCamera");
            cam.SetTag(Camera::kMainCameraTag);
            Camera& camera = cam.AddComponent<Camera>();
            camera.orthographic = true;
            camera.orthographicSize = 5;
        }
        Entity& bg = f.Create("Background");
        bg.transform().SetPosition(Vec3(4, 5, 6));
        bg.transform().SetLocalScale(Vec3(0.75f, 2, 3));
        SpriteRenderer& sprite = bg.AddComponent<SpriteRenderer>();
        sprite.spriteSize = Vec2(c.spriteWidth, 4);
        bg.AddComponent<SpriteScaler>();
        f.Step();
        EXPECT_FLOAT_EQ(bg.transform().localScale().x, c.scaleX);
        EXPECT_EQ(bg.transform().localScale().y, 2);
        EXPECT_EQ(bg.transform().localScale().z, 3);
        // The move to the origin happens in the warning cases too; only the x scale depends on a
        // usable camera and width.
        EXPECT_EQ(bg.transform().position(), Vec3(0, 0, 0));
        EXPECT_EQ(f.log().Count(LogLevel::Warning), c.warning ? 1 : 0);
        if (c.warning) EXPECT_TRUE(f.log().Contains(LogLevel::Warning, c.warning));
    }
    EXPECT_NEAR(SpriteScaler::ScaleFor(5, 1920.0f / 1080, 10), 3.556f, 1e-3f);
}

// ---- Particle clean-up ----

ParticleSystem& Effect(Entity& e, float duration, float lifetime) {
    // The effect emits for `duration`, and its last particles live up to `lifetime` longer, so it
    // is over after the sum of both. Looping is off because a looping system would not end by
    // itself.
    ParticleSystem& ps = e.AddComponent<ParticleSystem>();
    ps.duration = duration;
    ps.looping = false;
    ps.startLifetime = lifetime;
    ps.emissionRate = 20;
    ps.notifyOnStop = true;
    return ps;
}

TEST(ParticleDestroyerTest, DestroysItsObjectOnlyOnceTheChildrenAreOverToo) {
    bh::test::TestWorld f;
    Entity& e = f.Create("Burst", nullptr, false);
    Effect(e, 0.25f, 0.25f);  // over after 0.5 s
    Entity& child = f.Create("Smoke", &e.transform());
    Effect(child, 0.5f, 0.5f);  // over after 1 s
    e.AddComponent<ParticleDestroyer>();
    Handle<Entity> burst(&e);
    e.SetActive(true);
    f.StepSeconds(0.75);
    EXPECT_TRUE(burst.IsAlive()) << "the child still plays";
    // Passing false asks about the parent's own system only. It is over by 0.75 s, so only the
    // child can be what keeps the object.
    EXPECT_FALSE(e.GetComponent<ParticleSystem>()->IsAlive(false));
    f.StepSeconds(0.3);
    EXPECT_FALSE(burst.IsAlive());

    Entity& bare = f.Create("Bare");
    bare.AddComponent<ParticleDestroyer>();
    // A second is 64 frames, so a count of 1 also shows that the warning is not repeated every
    // frame.
    f.StepSeconds(1);
    EXPECT_EQ(f.log().Count(LogLevel::Warning, "no ParticleSystem"), 1);
}

template <class T>
class ParticleReleaseTest : public ::testing::Test {};
using ReleaseKinds = ::testing::Types<ParticleSystemPool, Despawn>;
// Both components must keep the same contract, so each test below runs once with either type as
// TypeParam.
TYPED_TEST_SUITE(ParticleReleaseTest, ReleaseKinds);

TYPED_TEST(ParticleReleaseTest, GoesBackToItsPoolWhenTheEffectStopsAndIsReusedAgain) {
    bh::test::TestWorld f;
    Entity& prototype = f.Create("Puff", nullptr, false);
    Effect(prototype, 0.25f, 0.25f);
    // The release component sits on the prototype, so what the pool hands out carries it. The
    // prototype itself stays inactive and never plays.
    prototype.AddComponent<TypeParam>();
    ObjectPool& pool = f.Create("Pool").AddComponent<ObjectPool>();
    pool.SetPrototype(prototype);

    // The effect lasts 0.5 s: at 0.4 s it must still be out, at 0.55 s back. The second round
    // shows that a returned object plays and reports its stop again, and the total of 1 after the
    // loop shows that it was the same object.
    for (int use = 0; use < 2; ++use) {
        SCOPED_TRACE(use);
        Entity* puff = pool.Take(Vec3(1, 0, 0));
        ASSERT_NE(puff, nullptr);
        EXPECT_EQ(pool.ActiveCount(), 1);
        f.StepSeconds(0.4);
        EXPECT_EQ(pool.ActiveCount(), 1);
        f.StepSeconds(0.15);
        EXPECT_EQ(pool.ActiveCount(), 0) << "back once its last particle died";
        EXPECT_TRUE(pool.IsInPool(*puff));
    }
    EXPECT_EQ(pool.TotalCount(), 1);
    EXPECT_EQ(f.log().Count(LogLevel::Warning), 0);
}

TYPED_TEST(ParticleReleaseTest, AnEffectFromNoPoolIsDestroyedWhenItStops) {
    bh::test::TestWorld f;
    Entity& e = f.Create("Loose", nullptr, false);
    Effect(e, 0.25f, 0.25f);
    e.AddComponent<TypeParam>();
    Handle<Entity> loose(&e);
    e.SetActive(true);
    f.StepSeconds(0.6);
    EXPECT_FALSE(loose.IsAlive());
    EXPECT_EQ(f.log().Count(LogLevel::Warning, "came from no pool"), 1);

    // Without a stop report or a system there is nothing to wait for: each says so.
    Entity& quiet = f.Create("Quiet", nullptr, false);
    // Overrides the stop report that Effect switches on. The effect still ends after 0.5 s, but
    // the component never hears of it, so the object stays active.
    Effect(quiet, 0.25f, 0.25f).notifyOnStop = false;
    quiet.AddComponent<TypeParam>();
    quiet.SetActive(true);
    f.Create("Bare").AddComponent<TypeParam>();
    f.StepSeconds(1);
    EXPECT_TRUE(quiet.activeInHierarchy());
    EXPECT_EQ(f.log().Count(LogLevel::Warning, "does not report its stop"), 1);
    EXPECT_EQ(f.log().Count(LogLevel::Warning, "no ParticleSystem"), 1);
}

// ---- Debug aids ----

TEST(WhoIsEnablingThisTest, LogsEachEnablingAndDisablingWithItsObject) {
    bh::test::TestWorld f;
    Entity& e = f.Create("Suspect");
    WhoIsEnablingThis& who = e.AddComponent<WhoIsEnablingThis>();
    // Only changes of the combined state are logged. Adding the component logs the first enabling
    // and this call the one disabling. Switching the component off under an inactive object
    // changes nothing, nor does activating the object while the component is off. The last call
    // logs the second enabling.
    e.SetActive(false);
    who.SetEnabled(false);
    e.SetActive(true);
    who.SetEnabled(true);
    EXPECT_EQ(f.log().Count(LogLevel::Info, "I just got enabled! (\"Suspect\")"), 2);
    EXPECT_EQ(f.log().Count(LogLevel::Info, "I just got disabled! (\"Suspect\")"), 1);

    GizmoWireSphereDrawer& gizmo = e.AddComponent<GizmoWireSphereDrawer>();
    gizmo.radius = 2;
    gizmo.DrawGuides();  // the running game draws nothing
    f.Step();
    EXPECT_EQ(f.log().Count(LogLevel::Warning), 0);
}

}  // namespace
}  // namespace barnhold::test
