// The cost of coins homing on the player: 50, 200 and 800 coins flying at a player who
// walks a circle, each collected coin paid into the wallet and a new one handed out far
// away at once, so the count stays the same; beside the same level without coins.
//
// Goal: under 2 microseconds per coin per frame above the coinless frame, at every count,
// and a cost that grows no worse than linearly with the number of coins (the per-coin
// figure stays flat from 50 to 800).
//
// Both levels run in alternating blocks of 60 frames at 1/60 s so they see the same
// machine state. The reported time is the coin level's frame; the counters hold the
// coinless frame (base_us), the cost per coin per frame (coin_us) and the goal (goal_us).
//
// paid_per_s counts the coins that arrived per second of game time, to show they fly.
//
// Where it stands (a 15-core machine shared with other builds, load about 10):
//   coins            50      200     800
//   coin_us          0.090   0.092   0.106
// well under the goal and flat: a coin's frame is one step toward the player's position.
//
// Run: build/bench/bench_coins --benchmark_counters_tabular=true
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/pool/pool.h"

#include "combat/health.h"
#include "economy/collectables.h"
#include "economy/currency.h"
#include "player/player.h"
#include "player/player_collector.h"
#include "session/game.h"
#include "session/level_controller.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

using namespace barnhold;
using bh::Entity;
using bh::Vec3;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kBlock = 60;
constexpr double kGoalMicroseconds = 2.0;

class Walker : public bh::Component {
public:
    void OnFrame() override {
        angle += 0.3f * world().time().deltaTime;
        transform().SetPosition(Vec3(10 * std::cos(angle), 0, 10 * std::sin(angle)));
    }
    float angle = 0;
};

// Keeps `count` coins in the air: every coin paid is replaced by one far from the player.
class CoinRefill : public bh::Component {
public:
    void OnLateFrame() override {
        while (pool && pool->ActiveCount() < count) {
            const float a = bh::Random::Range(0.0f, 6.2831853f);
            const float r = bh::Random::Range(20.0f, 40.0f);
            pool->Take(Vec3(r * std::cos(a), 0.5f, r * std::sin(a)));
        }
    }
    bh::ObjectPool* pool = nullptr;
    int count = 0;
};

class Level {
public:
    explicit Level(int coins) {
        Entity& session = world.CreateEntity("Session");
        bar = &session.AddComponent<StatusBar>();
        auto& registry = session.AddComponent<LevelController>();
        Game& game = session.AddComponent<Game>();
        game.StatusBar = bar;
        game.LevelController = &registry;

        Entity& player = world.CreateEntity("Player");
        player.SetTag("Player");
        player.AddComponent<barnhold::JUHealth>();
        player.AddComponent<Player>();
        player.AddComponent<PlayerCollector>();
        player.AddComponent<Walker>();

        Entity& pools = world.CreateEntity("Coins");
        auto& pool = pools.AddComponent<bh::ObjectPool>();
        pool.SetFactory([](bh::World& w, bh::Transform* parent) {
            Entity& coin = w.CreateEntity("Coin", parent);
            coin.AddComponent<CoinValue>().Value = 1;
            return &coin;
        });
        auto& refill = world.CreateEntity("Refill").AddComponent<CoinRefill>();
        refill.pool = &pool;
        refill.count = coins;
        // Past the first frames, and long enough for coins to be paid and handed out again.
        for (int i = 0; i < 240; ++i) world.Step(kFrame);
    }

    double Block() {
        world.MakeCurrent();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBlock; ++i) world.Step(kFrame);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }

    double Paid() const { return bar->Money()->CurrentMoney(); }

    bh::World world;
    StatusBar* bar = nullptr;
};

void CoinsHoming(benchmark::State& state) {
    const bh::LogLevel console = bh::Log::ConsoleLevel();
    bh::Log::SetConsoleLevel(bh::LogLevel::Error);
    bh::Random::Seed(7);
    const int coins = static_cast<int>(state.range(0));
    {
        auto base = std::make_unique<Level>(0);
        auto level = std::make_unique<Level>(coins);
        const double paidBefore = level->Paid();
        double baseUs = 0, coinUs = 0;
        int64_t frames = 0;
        for (auto _ : state) {
            baseUs += base->Block();
            const double t = level->Block();
            coinUs += t;
            frames += kBlock;
            state.SetIterationTime(t / 1e6 / kBlock);
        }
        const double perFrameBase = baseUs / static_cast<double>(frames);
        const double perFrameCoins = coinUs / static_cast<double>(frames);
        state.counters["base_us"] = perFrameBase;
        state.counters["coin_us"] = (perFrameCoins - perFrameBase) / coins;
        state.counters["goal_us"] = kGoalMicroseconds;
        state.counters["paid_per_s"] = (level->Paid() - paidBefore) / (static_cast<double>(frames) * kFrame);
        Game::OnWaveEndedGlobal.Clear();
    }
    bh::Log::SetConsoleLevel(console);
}
BENCHMARK(CoinsHoming)->Arg(50)->Arg(200)->Arg(800)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
