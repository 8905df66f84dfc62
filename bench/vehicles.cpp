// The cost of pedal carts wandering the fourth level: 1, 8 and 32 carts, each a wheeled
// vehicle on four wheel colliders with its computer driver, random destinations and
// crank, beside the same level without carts; and, beside that, the raw cost of the
// carts' wheel rays alone (four masked rays a cart a fixed step, cast straight into the
// level's physics world from where the wheels stand).
//
// Goals, one core: under 20 microseconds a cart a frame above the cart-free frame; the
// per-cart cost at 32 within 1.25 times that at 8; no allocation per frame once warm.
//
// The level is the shipped "Level2" (found by name in the build list) with its wave
// director off before its first frame, so no wave comes; its own cart is replaced by the
// benchmark's. Carts start on a grid of free mesh points and run 10 s before timing. Both
// levels run in alternating blocks of 60 frames at 1/60 s so they see the same machine
// state. The reported time is the cart level's frame; the counters hold the cart-free
// frame (base_us), the cost per cart per frame (cart_us), the wheel rays' raw cost per
// cart per frame (rays_us), allocations per frame above the cart-free level (alloc), and
// metres driven per cart per second (m_per_s) to show the carts do drive.
//
// Where it stands (one core of a 15-core machine shared with other builds, load about 18):
//   carts            1       8       32
//   cart_us          8.4     6.6     5.2     (goal under 20; 32 at 0.79 of 8, goal 1.25)
//   rays_us          1.2     1.4     1.2     (the wheel rays' share)
//   alloc            0.003   0.011   0.019   (a frame, above the cart-free level)
// The per-cart cost falls with the count as the level's fixed share spreads. Path plans
// reuse their scratch and the driver's corner list, so what allocations remain come every
// few seconds from elsewhere (contact pairs of carts that meet), not from every frame.
// Carts average 1 m/s: at 3-4 m/s between corners, less while they back off a fence or
// one another (at 32 they crowd the level and jam more often).
//
// Run: build/bench/bench_vehicles --benchmark_counters_tabular=true (pin it to one core
// with taskset for steadier numbers).
#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/physics.h"
#include "session/waves.h"
#include "shipped_content.h"
#include "vehicles/pedals.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<long long> gAllocations{0};
}  // namespace

void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace barnhold;
using bh::Entity;
using bh::Vec3;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kBlock = 60;
constexpr double kGoalMicroseconds = 20;
constexpr int kWarmUpFrames = 600;

class CartLevel {
public:
    CartLevel(int carts, std::string& error) {
        bh::Random::Seed(4242);
        world_.MakeCurrent();
        bh::InstallSceneSource(world_, bench::Content());
        const int index = world_.scenes().IndexOf("Level2");
        if (index < 0 || !world_.scenes().LoadNow(index)) {
            error = "Level2 did not load";
            return;
        }
        if (auto* director = world_.FindFirst<WaveManager>()) director->SetEnabled(false);
        for (auto* shipped : world_.FindAll<VehicleAIRandomDestination>()) world_.Destroy(shipped->entity());
        world_.Step(kFrame);
        const bh::Template* cart = bench::Content().FindTemplate("PedalCart");
        if (!cart) {
            error = "no PedalCart template";
            return;
        }
        for (const Vec3& at : Starts(carts)) {
            Entity* e = bh::Instantiate(world_, *cart, at, bh::Euler(0, bh::Random::Range(0.0f, 360.0f), 0));
            if (!e) continue;
            cars_.push_back(e->GetComponent<CarController>());
            for (auto* w : e->GetComponentsInChildren<bh::WheelCollider>()) wheels_.push_back(w);
        }
        if (static_cast<int>(cars_.size()) != carts) {
            error = "not every cart found a place";
            return;
        }
        world_.StepFrames(kWarmUpFrames, kFrame);
        last_.clear();
        for (CarController* c : cars_) last_.push_back(c->transform().position());
    }

    // Microseconds for a block of frames; allocations counted into `allocations`.
    double Block(long long& allocations) {
        world_.MakeCurrent();
        const long long before = gAllocations.load(std::memory_order_relaxed);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlock; ++i) world_.Step(kFrame);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        for (size_t i = 0; i < cars_.size(); ++i) {
            const Vec3 at = cars_[i]->transform().position();
            driven_ += std::hypot(at.x - last_[i].x, at.z - last_[i].z);
            last_[i] = at;
        }
        return us;
    }

    // The carts' wheel rays of a block's fixed steps, cast by hand: microseconds.
    double RawRays() {
        world_.MakeCurrent();
        bh::PhysicsWorld& physics = world_.Service<bh::PhysicsWorld>();
        const int steps = static_cast<int>(std::lround(kBlock * kFrame / world_.time().fixedDeltaTime));
        const auto start = std::chrono::steady_clock::now();
        int hits = 0;
        for (int s = 0; s < steps; ++s) {
            for (bh::WheelCollider* w : wheels_) {
                const bh::Transform& t = w->transform();
                const Vec3 down = -t.up();
                auto hit = physics.CastRay(t.TransformPoint(w->center()), down, w->suspensionDistance() + w->radius(),
                                           physics.CollisionMask(w->entity().layer()), bh::TriggerPolicy::Ignore);
                hits += hit ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(hits);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }

    double driven() const { return driven_; }

private:
    // Free mesh points on a grid around the barn, away from it and from each other.
    std::vector<Vec3> Starts(int count) {
        std::vector<Vec3> out;
        bh::Navigation& nav = world_.Service<bh::Navigation>();
        for (float z = -21; z <= 21 && static_cast<int>(out.size()) < count; z += 6)
            for (float x = -21; x <= 21 && static_cast<int>(out.size()) < count; x += 6) {
                if (std::abs(x) < 7 && std::abs(z) < 6) continue;
                auto p = nav.NearestPoint(Vec3(x, 0, z), 0.5f);
                if (p && std::hypot(p->position.x - x, p->position.z - z) < 0.1f) out.push_back(Vec3(x, 0, z));
            }
        return out;
    }

    bh::World world_;
    std::vector<CarController*> cars_;
    std::vector<bh::WheelCollider*> wheels_;
    std::vector<Vec3> last_;
    double driven_ = 0;
};

void PedalCartsWandering(benchmark::State& state) {
    const bh::LogLevel console = bh::Log::ConsoleLevel();
    bh::Log::SetConsoleLevel(bh::LogLevel::Error);
    const int carts = static_cast<int>(state.range(0));
    {
        std::string error;
        auto base = std::make_unique<CartLevel>(0, error);
        auto level = std::make_unique<CartLevel>(carts, error);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            bh::Log::SetConsoleLevel(console);
            return;
        }
        const double drivenBefore = level->driven();
        double baseUs = 0, cartUs = 0, rayUs = 0;
        long long baseAllocs = 0, cartAllocs = 0;
        int64_t frames = 0;
        for (auto _ : state) {
            baseUs += base->Block(baseAllocs);
            const double t = level->Block(cartAllocs);
            cartUs += t;
            rayUs += level->RawRays();
            frames += kBlock;
            state.SetIterationTime(t / 1e6 / kBlock);
        }
        const double n = static_cast<double>(frames);
        state.counters["base_us"] = baseUs / n;
        state.counters["cart_us"] = (cartUs - baseUs) / n / carts;
        state.counters["rays_us"] = rayUs / n / carts;
        state.counters["goal_us"] = kGoalMicroseconds;
        state.counters["alloc"] = static_cast<double>(cartAllocs - baseAllocs) / n;
        state.counters["m_per_s"] = (level->driven() - drivenBefore) / carts / (n * kFrame);
    }
    bh::Log::SetConsoleLevel(console);
}
BENCHMARK(PedalCartsWandering)->Arg(1)->Arg(8)->Arg(32)->Iterations(60)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
