// What the window front end costs a frame, beside the game frame itself, for the last level
// with 50, 100, 200 and 300 zombies walking to the barn: the CPU milliseconds of building
// the instance lists from the renderers, building the UI's draw lists and handing both to
// OpenGL (the display's own work on other threads and the buffer swap are not counted).
//
// Goals: a front-end cost below half the game frame's, growing no worse than linearly with
// the number of zombies.
//
// The level is the last scene of the shipped build list; its wave director is switched
// off before its first frame, and the zombies come from the level's own spawner and
// pools (every pool of walking zombies in turn), at its spawn points. The camera looks
// down on the barn from above the front entrance, so the crowd is in view. Timing covers
// 10 s of game time at 1/60 s frames after a second of warm-up.
//
// Where it stands (Xvfb with Mesa's llvmpipe on a shared 15-core machine during other
// builds; ms a frame, two runs):
//   zombies                 50          100         200         300
//   game frame              0.74-0.77   1.25-1.37   2.35-2.42   3.67-4.17
//   scene lists             0.14        0.24-0.28   0.46-0.58   0.75-0.88
//   UI draw lists           0.21-0.71   0.22-1.08   0.24-0.53   0.39-0.83
//   submit                  5.3-7.6     6.8-12.8    14-16       23-25
// The lists (ours) are under half the game frame from 200 zombies on and grow linearly;
// at 50 the UI's fixed cost (about 0.2 ms, more when the machine is busy) keeps them just
// above half. Submitting misses the goal by far on this display: Mesa's software driver
// runs its vertex stage on the calling thread inside the draw calls, so "submit" is
// mostly the driver's own drawing (it grows with the vertices of the instanced shapes), and
// a hardware driver takes that off the CPU. The renderers are read from the world's
// RenderList, not from a walk of every entity: that took the scene lists from 0.5-1.9 ms
// to the above; the normal matrices are worked out once per instance instead of per vertex.
//
// Needs a display: run it under Xvfb, as
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_draw --benchmark_counters_tabular=true
#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/kit/orbit_camera.h"
#include "platform/pool/pool.h"
#include "platform/render/camera.h"
#include "platform/window/front_end.h"
#include "session/spawner.h"
#include "session/waves.h"
#include "shipped_content.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace bh;
using namespace barnhold;
using Clock = std::chrono::steady_clock;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 60;
constexpr int kTimedFrames = 600;

window::FrontEnd* Window() {
    static std::unique_ptr<window::FrontEnd> front = [] {
        window::WindowOptions o;
        o.vsync = false;
        std::string problem;
        bool noDisplay = false;
        auto f = window::FrontEnd::Open(o, problem, noDisplay);
        if (!f) Log::Error("bench: no window: {}", problem);
        return f;
    }();
    return front.get();
}

bool SpawnZombies(World& world, int count, std::string& error) {
    WaveManager* director = world.FindFirst<WaveManager>();
    Spawner* spawner = world.FindFirst<Spawner>();
    if (!director || !spawner) {
        error = "the level has no wave director or spawner";
        return false;
    }
    director->SetEnabled(false);
    std::vector<Vec3> points;
    for (WaveManager::LevelEntrance& e : director->levelEntrances) {
        e.Initialize();
        for (const Handle<Transform>& p : e.spawnPoints)
            if (p) points.push_back(p->position());
    }
    std::vector<ObjectPool*> pools;
    for (ObjectPool* pool : world.FindAll<ObjectPool>(true))
        if (pool->source && pool->source->name.rfind("Zombie", 0) == 0 && pool->source->name != "ZombieMini")
            pools.push_back(pool);
    if (points.empty() || pools.empty()) {
        error = "the level has no spawn points or zombie pools";
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const Vec3 jitter(static_cast<float>(i % 7) * 0.6f - 1.8f, 0, static_cast<float>(i / 7 % 7) * 0.6f - 1.8f);
        if (!spawner->Spawn(pools[static_cast<size_t>(i) % pools.size()], points[static_cast<size_t>(i) % points.size()] + jitter)) {
            error = "the spawner handed out no zombie";
            return false;
        }
    }
    return true;
}

void BM_DrawLevel(benchmark::State& state) {
    window::FrontEnd* front = Window();
    if (!front) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    const int zombies = static_cast<int>(state.range(0));
    Random::Seed(1234);
    World world;
    world.MakeCurrent();
    InstallSceneSource(world, bench::Content());
    if (!world.scenes().LoadNow(world.scenes().sceneCount() - 1)) {
        state.SkipWithError("the last level did not load");
        return;
    }
    std::string error;
    if (!SpawnZombies(world, zombies, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (OrbitCamera* orbit : world.FindAll<OrbitCamera>()) orbit->SetEnabled(false);
    if (Camera* cam = Camera::MainOf(world)) {
        cam->transform().SetParent(nullptr);
        const Vec3 eye(0, 30, 34);
        cam->transform().SetPositionAndRotation(eye, glm::quatLookAtLH(glm::normalize(-eye), Vec3(0, 1, 0)));
    }
    for (int i = 0; i < kWarmUpFrames; ++i) {
        world.Step(kFrame);
        front->Render(world);
        front->Present();
        front->PumpEvents(world);
    }
    double game = 0, scene = 0, ui = 0, submit = 0, display = 0;
    long frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < kTimedFrames; ++i) {
            const auto t0 = Clock::now();
            world.Step(kFrame);
            game += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            front->Render(world);
            const window::FrameCost& c = front->lastCost();
            scene += c.scene;
            ui += c.ui;
            submit += c.submit;
            display += c.display;
            front->Present();
            front->PumpEvents(world);
            ++frames;
        }
    }
    const double n = static_cast<double>(frames);
    state.counters["game_ms"] = game / n;
    state.counters["front_ms"] = (scene + ui + submit) / n;
    state.counters["scene_ms"] = scene / n;
    state.counters["ui_ms"] = ui / n;
    state.counters["submit_ms"] = submit / n;
    state.counters["display_ms"] = display / n;
    state.counters["front/game"] = (scene + ui + submit) / game;
}
BENCHMARK(BM_DrawLevel)->Arg(50)->Arg(100)->Arg(200)->Arg(300)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
