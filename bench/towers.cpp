// The cost of towers and their projectiles a frame: 20, 50 and 100 towers among 200 zombies
// too healthy to die, walking slow circles, with projectile pools (shooting) and without
// (towers that only target and aim).
//
// Goals, one core: at most 10 us a tower and 5 us a projectile in flight a frame, per-item
// costs at 100 towers within 1.25 times those at 20, and no entity created by a shot once
// the first magazines are out.
//
// Each run builds one world and times three blocks of frames in turn, so all three see the
// same zombies and the same machine state:
//   base      the zombies alone (the towers switched off),
//   aiming    the towers on without a projectile pool: target search, aim and cooldown,
//   shooting  the towers with their pools (only in the "pools" runs).
// us/tower = (aiming - base) / towers; us/projectile = (shooting - aiming) / projectiles in
// flight (averaged over the block). "created" counts the entities made during the timed
// blocks (after a warm-up of 6 s that empties the first magazines and fills the pools).
//
// Where it stands (one core of a 15-core machine shared with other builds, taskset; the
// machine's load moves these by a fifth or more between runs): us/tower 0.5-1.0 at 20, 50
// and 100 towers, us/projectile 3.1-3.4 with 10, 22 and 48 shots in flight, per-item costs
// at 100 within 1.1 times those at 20, nothing created after the warm-up: every goal met.
// The base frame grows with the pools (65 -> 93-150 us at 100 towers, 2400 pooled shots
// waiting): the frame loop still walks switched-off components (a sixth of the shooting
// frame in a profile); left to the engine's own work.
//
// Run: build/bench/bench_towers --benchmark_counters_tabular=true (pin it to one core with
// taskset for steadier numbers).
#include "building/building.h"
#include "building/towers.h"
#include "combat/health.h"
#include "combat/tower_projectiles.h"
#include "economy/shop.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/pool/pool.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "zombies/enemy.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace barnhold;
using bh::Entity;
using bh::Vec3;

constexpr int kZombies = 200;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kShotLayer = 14;
constexpr int kZombieLayer = 22;
constexpr int kBlockFrames = 120;
constexpr int kBlocks = 5;

// Moves its zombie round a circle, as a walking zombie moves its collider every step.
class BenchWalker : public bh::Component {
public:
    Vec3 centre{0, 0, 0};
    float radius = 2, speed = 0.5f, angle = 0;

    void OnFrame() override {
        angle += speed * bh::Time::deltaTime();
        transform().SetPosition(centre + Vec3(std::cos(angle) * radius, 0, std::sin(angle) * radius));
    }
};

class TowerField {
public:
    TowerField(int towers, bool pools) {
        world.MakeCurrent();
        auto& physics = world.Service<bh::PhysicsWorld>();
        for (int layer = 0; layer < 32; ++layer)
            physics.SetLayersCollide(kShotLayer, layer, layer == kZombieLayer);
        level = &world.CreateEntity("Level").AddComponent<LevelController>();
        Game& game = world.CreateEntity("Game").AddComponent<Game>();
        game.LevelController = level;
        item->title = "BENCH";
        item->baseDamage = 1;

        // Zombies on a 20 x 10 grid 3 apart; towers spread over the same field.
        for (int i = 0; i < kZombies; ++i) {
            Entity& e = world.CreateEntity("Zombie", nullptr, false);
            e.SetTag("Enemy");
            e.SetLayer(kZombieLayer);
            bh::CapsuleCollider& capsule = e.AddComponent<bh::CapsuleCollider>();
            capsule.SetCenter(Vec3(0, 0.7f, 0));
            capsule.SetRadius(0.35f);
            capsule.SetHeight(1.4f);
            e.AddComponent<bh::RigidBody>().SetKinematic(true);
            JUHealth& h = e.AddComponent<JUHealth>();
            h.Health = h.MaxHealth = 1e9f;
            Enemy& enemy = e.AddComponent<Enemy>();
            enemy.health = &h;
            BenchWalker& walk = e.AddComponent<BenchWalker>();
            walk.centre = Vec3(static_cast<float>(i % 20) * 3, 0, static_cast<float>(i / 20) * 3);
            walk.angle = static_cast<float>(i);
            e.SetActive(true);
            level->AddEnemy(&enemy);
        }
        if (pools) MakeShotPrototype();
        for (int i = 0; i < towers; ++i) MakeTower(i, towers, pools);
    }

    void SetTowersOn(bool on) {
        for (Tower* t : towers_) t->SetEnabled(on);
    }
    void SetPoolsOn(bool on) {
        for (size_t i = 0; i < towers_.size(); ++i) towers_[i]->_projectilePool = on ? pools_[i] : nullptr;
    }
    int InFlight() const {
        int n = 0;
        for (bh::ObjectPool* p : pools_) n += p->ActiveCount();
        return n;
    }
    // Sends every flying shot home, so the next blocks time no leftover flights.
    void Land() {
        for (Bullet* b : world.FindAll<Bullet>()) b->ReleaseMe();
    }

    bh::World world;
    LevelController* level = nullptr;

private:
    void MakeShotPrototype() {
        Entity& e = world.CreateEntity("Shot", nullptr, false);
        e.SetLayer(kShotLayer);
        e.AddComponent<bh::SphereCollider>().SetRadius(0.08f);
        bh::RigidBody& body = e.AddComponent<bh::RigidBody>();
        body.SetUseGravity(false);
        body.SetCollisionDetection(bh::CollisionDetection::Continuous);
        Bullet& b = e.AddComponent<Bullet>();
        b.Speed = 30;
        shot_ = &e;
    }

    void MakeTower(int i, int count, bool pools) {
        const int columns = static_cast<int>(std::ceil(std::sqrt(count * 2.0)));
        const Vec3 at(static_cast<float>(i % columns) * 57.0f / columns + 1.5f, 0,
                      static_cast<float>(i / columns) * 27.0f / std::max(1, count / columns) + 1.5f);
        Entity& e = world.CreateEntity("Tower", nullptr, false);
        e.transform().SetPosition(at);
        PlacedObject& placed = e.AddComponent<PlacedObject>();
        placed.config = item;
        placed.range = 8;
        Entity& base = world.CreateEntity("Base", &e.transform());
        Entity& gun = world.CreateEntity("Gun", &base.transform());
        gun.transform().SetLocalPosition(Vec3(0, 1.5f, 0));
        Entity& pivot = world.CreateEntity("Pivot", &gun.transform());
        pivot.transform().SetLocalPosition(Vec3(0, 0, 0.6f));
        Tower& t = e.AddComponent<Tower>();
        t.BaseRoot = &base;
        t.GunRoot = &gun;
        t.FirePivot = &pivot;
        t.placedObject = &placed;
        t.MaxFireCooldown = 0.15f;
        t.BulletsPerMagazine = 20;
        if (pools) {
            bh::ObjectPool& pool = world.CreateEntity("Shots").AddComponent<bh::ObjectPool>();
            pool.SetPrototype(*shot_);
            pool.initialSize = 24;
            t._projectilePool = &pool;
            pools_.push_back(&pool);
        }
        t.SetEnabled(false);
        e.SetActive(true);
        towers_.push_back(&t);
    }

    std::shared_ptr<ShopItemConfig> item = std::make_shared<ShopItemConfig>();
    Entity* shot_ = nullptr;
    std::vector<Tower*> towers_;
    std::vector<bh::ObjectPool*> pools_;
};

// Seconds a frame; the count of shots in flight (every 8th frame) is kept out of the time.
double TimeBlock(TowerField& field, double* inFlight = nullptr) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    Clock::duration counting{};
    double flying = 0;
    int samples = 0;
    for (int i = 0; i < kBlockFrames; ++i) {
        field.world.StepFrames(1, kFrame);
        if (inFlight && i % 8 == 0) {
            const auto before = Clock::now();
            flying += field.InFlight();
            ++samples;
            counting += Clock::now() - before;
        }
    }
    const auto end = Clock::now();
    if (inFlight) *inFlight += flying / samples;
    return std::chrono::duration<double>(end - start - counting).count() / kBlockFrames;
}

void Towers(benchmark::State& state) {
    const int towers = static_cast<int>(state.range(0));
    const bool pools = state.range(1) != 0;
    const bh::LogLevel console = bh::Log::ConsoleLevel();
    bh::Log::SetConsoleLevel(bh::LogLevel::Error);
    bh::Random::Seed(7);
    TowerField field(towers, pools);
    field.world.StepFrames(30, kFrame);
    field.SetTowersOn(true);
    field.world.StepSeconds(6, kFrame);  // first magazines out, pools at their working size

    double base = 0, aiming = 0, shooting = 0, inFlight = 0;
    size_t created = 0;
    int blocks = 0;
    for (auto _ : state) {
        const size_t before = field.world.EntityCount();
        field.SetTowersOn(false);
        base += TimeBlock(field);
        field.SetTowersOn(true);
        if (pools) field.SetPoolsOn(false);
        aiming += TimeBlock(field);
        if (pools) {
            field.SetPoolsOn(true);
            shooting += TimeBlock(field, &inFlight);
            state.PauseTiming();
            field.Land();
            state.ResumeTiming();
        }
        created += field.world.EntityCount() - std::min(before, field.world.EntityCount());
        ++blocks;
    }
    base /= blocks;
    aiming /= blocks;
    state.counters["base_us"] = base * 1e6;
    state.counters["aiming_us"] = aiming * 1e6;
    state.counters["us/tower"] = (aiming - base) * 1e6 / towers;
    if (pools) {
        shooting /= blocks;
        inFlight /= blocks;
        state.counters["shooting_us"] = shooting * 1e6;
        state.counters["in_flight"] = inFlight;
        state.counters["us/projectile"] = inFlight > 0 ? (shooting - aiming) * 1e6 / inFlight : 0;
        state.counters["created"] = static_cast<double>(created);
    }
    bh::Log::SetConsoleLevel(console);
}

BENCHMARK(Towers)
    ->ArgsProduct({{20, 50, 100}, {0, 1}})
    ->ArgNames({"towers", "pools"})
    ->Iterations(kBlocks)
    ->Unit(benchmark::kMillisecond);

}  // namespace
