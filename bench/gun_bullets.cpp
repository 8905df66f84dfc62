// The cost of the player's gun bullets in a real level: Level1 at 1/60 s frames with 100 to
// 2000 shipped gun bullets flying over its open ground, beside the raw cost of as many
// Bullet rigid bodies (sphere, continuous detection) with a ray cast back along each one's
// path every fixed step, the work our bullet asks of physics. The level's cost per bullet
// per frame is (frame with bullets - empty frame) / count; the raw one is a raw step with
// as many bodies and casts, per body, scaled to the fixed steps of a 1/60 s frame.
// A second benchmark times one shot whole: made from the template, flown into a target on
// the plain-health layer, its blow, its pooled impact effect and its destruction.
//
// Goals: under 10 us per bullet per frame, at 2000 within 1.3 times the cost at 100, and a
// shot under 50 us.
//
// Where it stands (this machine, shared with other builds, one run):
//   bullets                 100     500     1000    2000
//   level us/bullet/frame   2.27    2.82    3.31    4.32
//   raw us/body/frame       2.24    2.94    3.29    3.93
//   a shot: 43 us (86 us in a run beside a test suite), about 5 frames from muzzle to end.
// The per-bullet goal is met; the growth is not (1.9 times at 2000), and the raw bodies
// grow nearly as much (1.75 times): the physics library's broadphase and continuous
// sweeps, not our layer, set the slope. Bullets packed closer (a ring of 12 instead of
// 80 across) grow much faster on both sides, through broadphase pairs of bullets that the
// layer matrix then drops.
//
// The wave director is switched off before its first frame, so no zombie walks; bullets
// start 20 above the ground, rise slowly and are made anew every 120 frames (untimed), so
// none reaches its 7 s end or hits anything while timed.
//
// Run: build/bench/bench_gun_bullets --benchmark_counters_tabular=true
#include "platform/assets/asset_database.h"
#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_detail.h"
#include "shipped_content.h"

#include "combat/gun_bullet.h"
#include "combat/health.h"
#include "session/waves.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace bh;
using namespace barnhold;
using Clock = std::chrono::steady_clock;
using bench::Content;

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kFixedStep = 0.02f;
constexpr int kRenewEvery = 120;
constexpr float kSpeed = 30;

class LevelRun {
public:
    explicit LevelRun(std::string& error) {
        Random::Seed(99);
        world_.MakeCurrent();
        InstallSceneSource(world_, Content());
        const int index = world_.scenes().IndexOf("Level1");
        if (index < 0 || !world_.scenes().LoadNow(index)) {
            error = "Level1 did not load";
            return;
        }
        if (WaveManager* director = world_.FindFirst<WaveManager>()) director->SetEnabled(false);
        world_.StepFrames(5, kFrame);
        bullet_ = Content().GetTemplate("GunBullet");
        if (!bullet_) error = "no GunBullet template";
    }

    World& world() { return world_; }

    void Renew(int count) {
        for (const Handle<Entity>& h : bullets_)
            if (Entity* e = h.Get()) world_.Destroy(*e);
        bullets_.clear();
        for (int i = 0; i < count; ++i) bullets_.emplace_back(Make(i));
        world_.Step(kFrame);  // first frames, outside the timed ones
    }

    Entity* Make(int i, const Vec3& at, const Vec3& direction) {
        Entity* e = Instantiate(world_, *bullet_, at, LookRotation(direction));
        if (!e) return nullptr;
        if (auto* b = e->GetComponent<WeaponSystem::Bullet>()) {
            b->MovementType = BulletMovementType::Physics;
            b->BulletVelocity = kSpeed;
        }
        (void)i;
        return e;
    }
    Entity* Make(int i) {
        const float angle = 2.39996f * static_cast<float>(i);
        const float ring = 2.0f + 0.4f * static_cast<float>(i % 200);
        const Vec3 at(std::cos(angle) * ring, 20.0f + 1.0f * static_cast<float>(i / 200), std::sin(angle) * ring);
        return Make(i, at, Normalize(Vec3(std::cos(angle), 0.05f, std::sin(angle))));
    }

    void Frame() { world_.Step(kFrame); }

private:
    World world_;
    TemplateRef bullet_;
    std::vector<Handle<Entity>> bullets_;
};

double TimeFrames(LevelRun& run, int frames) {
    const auto start = Clock::now();
    for (int i = 0; i < frames; ++i) run.Frame();
    return std::chrono::duration<double>(Clock::now() - start).count() / frames;
}

void LevelBullets(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::string error;
    LevelRun run(error);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    run.Renew(0);
    const double empty = TimeFrames(run, 60);
    double total = 0;
    long frames = 0;
    int sinceRenew = kRenewEvery;
    for (auto _ : state) {
        if (sinceRenew >= kRenewEvery) {
            state.PauseTiming();
            run.Renew(count);
            sinceRenew = 0;
            state.ResumeTiming();
        }
        const auto start = Clock::now();
        run.Frame();
        total += std::chrono::duration<double>(Clock::now() - start).count();
        ++frames;
        ++sinceRenew;
    }
    const double frame = frames ? total / frames : 0;
    state.counters["frame_us"] = frame * 1e6;
    state.counters["empty_us"] = empty * 1e6;
    state.counters["per_bullet_us"] = (frame - empty) * 1e6 / count;
}
BENCHMARK(LevelBullets)->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

// As many raw bodies over a ground box, each with its velocity set and a ray cast back
// along its last step before every step, as our bullet does.
void RawBullets(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -18, 0));
    btBoxShape groundShape(btVector3(200, 0.5f, 200));
    btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &groundShape));
    ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    world.addRigidBody(&ground);
    btSphereShape sphere(0.05f);
    btVector3 inertia(0, 0, 0);
    sphere.calculateLocalInertia(0.02f, inertia);
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btVector3> directions, old;
    auto renew = [&] {
        for (auto& b : bodies) world.removeRigidBody(b.get());
        bodies.clear();
        directions.clear();
        old.clear();
        for (int i = 0; i < count; ++i) {
            const float angle = 2.39996f * static_cast<float>(i);
            const float ring = 2.0f + 0.4f * static_cast<float>(i % 200);
            btRigidBody::btRigidBodyConstructionInfo info(0.02f, nullptr, &sphere, inertia);
            auto body = std::make_unique<btRigidBody>(info);
            const btVector3 at(std::cos(angle) * ring, 20.0f + static_cast<float>(i / 200), std::sin(angle) * ring);
            body->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
            body->setCcdMotionThreshold(0.05f);
            body->setCcdSweptSphereRadius(0.045f);
            body->setGravity(btVector3(0, 0, 0));
            body->setActivationState(DISABLE_DEACTIVATION);
            body->setAngularFactor(0);
            world.addRigidBody(body.get());
            directions.push_back(btVector3(std::cos(angle), 0.05f, std::sin(angle)).normalized() * kSpeed);
            old.push_back(at);
            bodies.push_back(std::move(body));
        }
    };
    renew();
    int steps = 0;
    for (auto _ : state) {
        if (steps >= kRenewEvery) {
            state.PauseTiming();
            renew();
            steps = 0;
            state.ResumeTiming();
        }
        for (int i = 0; i < count; ++i) {
            btRigidBody& b = *bodies[i];
            const btVector3 here = b.getWorldTransform().getOrigin();
            btCollisionWorld::ClosestRayResultCallback back(here, old[i]);
            world.rayTest(here, old[i], back);
            old[i] = here;
            b.setLinearVelocity(directions[i]);
        }
        world.stepSimulation(kFixedStep, 0, kFixedStep);
        ++steps;
    }
    // A step per 0.02 s, so a 1/60 s frame holds 5/6 of a step on average.
    const double stepsPerFrame = kFrame / kFixedStep;
    state.counters["per_body_us_frame"] =
        benchmark::Counter(static_cast<double>(count) / stepsPerFrame,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(RawBullets)->Arg(100)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

// One shot whole: made, flown 1.5 units into a target on layer 22, hurt, effect, destroyed.
void OneShot(benchmark::State& state) {
    std::string error;
    LevelRun run(error);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    Entity& target = run.world().CreateEntity("Target");
    target.SetLayer(WeaponSystem::Bullet::kHealthLayer);
    target.SetTag("Enemy");
    target.transform().SetPosition(Vec3(0, 30, 2));
    target.AddComponent<BoxCollider>();
    JUHealth& health = target.AddComponent<JUHealth>();
    run.Frame();
    const double empty = TimeFrames(run, 60);
    double total = 0;
    long shots = 0, frames = 0;
    for (auto _ : state) {
        health.Health = health.MaxHealth = 1e9f;
        const auto start = Clock::now();
        Handle<Entity> bullet = run.Make(0, Vec3(0, 30, 0), Vec3(0, 0, 1));
        int f = 0;
        while (bullet && f < 30) {
            run.Frame();
            ++f;
        }
        total += std::chrono::duration<double>(Clock::now() - start).count();
        frames += f;
        ++shots;
    }
    state.counters["shot_us"] = shots ? (total - empty * frames) * 1e6 / shots : 0;
    state.counters["frames_per_shot"] = shots ? static_cast<double>(frames) / shots : 0;
}
BENCHMARK(OneShot)->Unit(benchmark::kMicrosecond);

}  // namespace
