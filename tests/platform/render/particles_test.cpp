/*
 * Steps particle systems through time and checks when they emit, when they count as alive, and
 * when they report that they stopped. Systems start playing as soon as they are created, so tests
 * that change the settings and need an exact start clear the system and play it again. Counts and
 * times are then checked on both sides of a frame boundary. The last test applies the same timing
 * to entities that destroy themselves after a delay.
 */
#include "platform/render/particles.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

using test::TestWorld;

// Length of one step. A power of two is exact in binary, so half a second is exactly 32 frames and
// the boundary checks do not drift.
constexpr double kFrame = 1.0 / 64;

class ParticleTest : public ::testing::Test {
protected:
    // All systems made here add to the same stop counter, and a system reports only if its
    // notifyOnStop is set.
    ParticleSystem& Make(const char* name, Transform* parent = nullptr) {
        auto& ps = tw.Create(name, parent).AddComponent<ParticleSystem>();
        ps.stopped.Subscribe([this] { ++stops; });
        return ps;
    }
    TestWorld tw;
    int stops = 0;
};

TEST_F(ParticleTest, OneShotLivesForItsLifetimeAfterTheLastEmissionThenReportsOnce) {
    auto& ps = Make("Puff");
    ps.looping = false;
    ps.duration = 1;
    ps.emissionRate = 10;
    ps.startLifetime = 0.5f;
    ps.notifyOnStop = true;
    // Creation already started the system with default settings. Clearing it may itself report a
    // stop, hence the counter is zeroed before the real run.
    ps.Stop(true, true);
    stops = 0;
    ps.Play();
    EXPECT_TRUE(ps.isPlaying());
    // Ten per second for half a second gives 5 particles. By one second 10 have come out and the
    // first 5 have passed their 0.5 s lifetime, so 5 remain.
    tw.StepSeconds(0.5);
    EXPECT_EQ(ps.particleCount(), 5);
    tw.StepSeconds(0.5);
    EXPECT_FALSE(ps.isEmitting());
    EXPECT_TRUE(ps.isPlaying()) << "its particles still live";
    EXPECT_EQ(ps.particleCount(), 5) << "the first half has died";
    // The last particle appears at 1.0 s and dies at 1.5 s, so the system is still alive one frame
    // earlier and reports on exactly the next step.
    tw.StepSeconds(0.5 - kFrame);
    EXPECT_TRUE(ps.IsAlive());
    EXPECT_EQ(stops, 0);
    tw.Step();
    EXPECT_FALSE(ps.IsAlive());
    EXPECT_TRUE(ps.isStopped());
    EXPECT_FALSE(ps.isPlaying());
    EXPECT_EQ(stops, 1);
    tw.StepSeconds(1);
    EXPECT_EQ(stops, 1);
}

TEST_F(ParticleTest, StopKeepsTheLivingParticlesUnlessCleared) {
    auto& ps = Make("Smoke");
    ps.emissionRate = 20;
    ps.startLifetime = 1;
    ps.notifyOnStop = true;
    tw.StepSeconds(0.5);
    ps.Stop();
    EXPECT_FALSE(ps.isPlaying());
    // There are three states: emitting has ended, but the system is not stopped until its last
    // particle dies.
    EXPECT_FALSE(ps.isStopped());
    EXPECT_TRUE(ps.IsAlive());
    tw.StepSeconds(1 - kFrame);
    EXPECT_EQ(stops, 0) << "the last particle came out at the stop";
    tw.Step();
    EXPECT_EQ(stops, 1);

    ps.Play();
    tw.StepSeconds(0.25);
    ps.Stop(true, true);
    EXPECT_TRUE(ps.isStopped());
    EXPECT_EQ(stops, 2) << "clearing reports at once";
    ps.Stop(true, true);
    EXPECT_EQ(stops, 2) << "a stopped system does not report again";
}

TEST_F(ParticleTest, BurstsOpenEveryCycleAndTheCapHolds) {
    auto& ps = Make("Sparks");
    ps.emissionRate = 0;
    ps.burstCount = 5;
    ps.duration = 1;
    ps.startLifetime = 0.5f;
    ps.maxParticles = 3;
    ps.Stop(true, true);
    ps.Play();
    // The burst happens inside Play(), before any step, and the cap cuts it from 5 to 3. These die
    // after 0.5 s, and the next cycle opens at 1 s with a new burst.
    EXPECT_EQ(ps.particleCount(), 3);
    tw.StepSeconds(0.5);
    EXPECT_EQ(ps.particleCount(), 0);
    EXPECT_TRUE(ps.IsAlive()) << "a looping system is alive while it emits";
    tw.StepSeconds(0.5);
    EXPECT_EQ(ps.particleCount(), 3);
}

TEST_F(ParticleTest, ChildrenCountForAliveAndFollowPlayAndStop) {
    auto& root = Make("Explosion");
    root.emissionRate = 0;
    root.looping = false;
    root.duration = 0.1f;
    auto& debris = Make("Debris", &root.transform());
    debris.looping = false;
    debris.duration = 0.5f;
    debris.startLifetime = 1;
    // At 0.25 s the root's 0.1 s run is over with nothing emitted, while the child still emits
    // until 0.5 s. Only the call that includes children sees life.
    tw.StepSeconds(0.25);
    EXPECT_FALSE(root.IsAlive(false));
    EXPECT_TRUE(root.IsAlive());
    root.Stop(true, true);
    EXPECT_FALSE(root.IsAlive());
    root.Play();
    EXPECT_TRUE(debris.isEmitting());
    root.Stop(false, true);
    EXPECT_TRUE(debris.isEmitting()) << "without children only the root stops";
    debris.entity().SetActive(false);
    EXPECT_FALSE(root.IsAlive()) << "an inactive child is cleared";
}

TEST_F(ParticleTest, EnablingRestartsAndSilentSystemsNeverReport) {
    auto& ps = Make("Flame");
    EXPECT_TRUE(ps.isPlaying()) << "plays on enable";
    tw.StepSeconds(1);
    ps.entity().SetActive(false);
    EXPECT_FALSE(ps.IsAlive());
    ps.entity().SetActive(true);
    EXPECT_TRUE(ps.isEmitting());
    // The second already played must not carry over into the new run.
    EXPECT_DOUBLE_EQ(ps.model().playTime(), 0) << "a fresh start";
    ps.Stop(true, true);
    EXPECT_EQ(stops, 0) << "notifyOnStop is off";

    auto& quiet = Make("Quiet");
    quiet.playOnEnable = false;
    // The system began playing when it was made, so it has to be switched off and on for the new
    // playOnEnable value to matter.
    quiet.SetEnabled(false);
    quiet.SetEnabled(true);
    EXPECT_FALSE(quiet.isPlaying());
    quiet.SetEnabled(false);
    quiet.Play(false);
    EXPECT_FALSE(quiet.isPlaying()) << "a switched-off system would never advance";
}

TEST_F(ParticleTest, EffectsDieAfterTheirDelayOnScaledTime) {
    Entity& original = tw.Create("Blood");
    original.AddComponent<ParticleSystem>();
    Handle<Entity> copy = SpawnEffect(tw.world(), original, Vec3(1, 2, 3), Quat(1, 0, 0, 0), 2);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->transform().position(), Vec3(1, 2, 3));

    Entity& timed = tw.Create("Timed");
    timed.AddComponent<DestroyAfter>().seconds = 1;  // set after creation: the default 2 s runs
    // The handle turns false once its entity is destroyed, whereas the plain reference would
    // dangle.
    Handle<Entity> timedHandle(&timed);
    tw.world().SetTimeScale(0);
    // Three seconds would outlast both delays, but at time scale zero neither advances. The full 2
    // s still have to pass afterwards.
    tw.StepSeconds(3);
    EXPECT_TRUE(copy);
    tw.world().SetTimeScale(1);
    tw.StepSeconds(2 - kFrame);
    EXPECT_TRUE(copy);
    tw.Step();
    EXPECT_FALSE(copy);
    EXPECT_FALSE(timedHandle);
    EXPECT_TRUE(original.activeInHierarchy());
}

}  // namespace
}  // namespace bh
