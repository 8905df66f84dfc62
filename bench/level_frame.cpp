// The cost of a whole frame of a real level with 50, 100, 200, 300 and 1000 zombies walking
// from the entrances to the barn and hitting it, beside the raw cost of the same work with no
// game code: a Detour crowd of as many agents walking the same baked mesh to the same
// ends (positions copied into entities' transforms), and a Bullet world holding the
// level's static colliders and triggers with as many kinematic bodies moved before every
// fixed step, each holding its zombie's solid colliders (capsule, body box, head sphere) as
// one compound as the level does (with the exact trigger test of each of them and the
// enter/exit bookkeeping).
//
// Goals: a whole frame within 1.15 times the raw cost at every count, 1000 zombies in
// under 4 ms a frame on one core, and a cost that grows no worse than linearly with the
// number of zombies.
//
// Where it stands (one core of a 15-core machine shared with other builds, pinned with
// taskset, two alternating runs each; ratio = level / raw wall time, and the same ratio
// in instructions counted by callgrind over a whole run):
//   zombies                50      100     200     300     1000
//   ratio before           1.43    1.30    1.27    1.27    1.42
//   ratio now              1.38    1.27    1.27    1.23    1.44
//   instructions before    1.29    1.23    1.21    1.19
//   instructions now       1.24    1.19    1.17    1.15
//   ms a frame now         0.125   0.33    0.79    1.26    4.4 - 5.3
//   raw ms a frame         0.09    0.26    0.62    1.02    3.2 - 3.5
// Kept world poses in transforms, animator parameter keys, services found by number and
// marked first frames took a sixth to a fifth off what the level adds above the raw cost
// in instructions; at 1000 the wall times swing with the machine's load (a later run of
// the same build: 1.23-1.47 at 50-300, 1.49 at 1000, 4.6 ms a frame, raw 3.1 ms).
// Neither goal is met yet. The raw crowd alone takes about 3 ms at 1000, so 4 ms needs a
// cheaper crowd (its avoidance sampling and neighbour queries are two thirds of it). What
// the level adds above the raw cost, largest first: the physics step itself, the agents'
// pose writes (the walk up the parents to set a world position, two
// atan2 and a sin/cos per turn), the animators' transition tests, the zombies' frame
// callbacks, and the physics sync (about a fifth of the physics service's own cost).
// A change-driven sync was tried and dropped: transforms carrying a watch slot, writes
// listing their entity for physics to drain instead of a look at every collider. Here
// nearly every collider is on a walking zombie, so the list holds almost everything each
// step and the notice on every write costs more than the look it saves: instructions
// 1.195 -> 1.214 of the raw cost at 100 zombies and 1.158 -> 1.175 at 300 (the sync
// +30%, the agents' pose writes +25%). It would pay in a level of many still colliders.
// Input no longer steps keys that are idle: 1.4k instructions less a frame at any count
// (1.2505 -> 1.2487 of the raw cost at 50 zombies).
// The raw side first moved one capsule per zombie, so the ratio counted the zombie's three
// shapes as our layer's cost; it now carries the same shapes. On a quieter run of this
// machine, before -> after that change (level ms / raw ms = ratio, two runs each):
//   50: 1.42-1.43 -> 1.40-1.41   100: 1.34-1.35 -> 1.30-1.33   200: 1.37-1.45 -> 1.28-1.33
//   300: 1.31-1.38 -> 1.28        1000: 1.61-1.65 -> 1.56-1.59 (6.1-6.5 ms, raw 4.0 ms)
// so the three shapes were a few hundredths of the gap, not its bulk; wall times here
// swing by a fifth between runs, so compare builds in alternating runs or in instructions.
// The level is the last scene of the shipped build list, read at run time. Its barn and
// hit areas get a health of 1e7 so the level is never lost, the wave director is switched
// off before its first frame (the benchmark spawns through the level's own Spawner from
// its zombie pools instead), and the player is moved far away so no zombie turns to it.
// Mini zombies are left out of the mix: they explode on arrival and leave the count.
//
// Timing begins once every zombie has a target and a plan (about half a second after the
// spawn) and covers 30 s of game time at 1/60 s frames: the walk, the crowding at the barn
// and the blows. Raw agents hold still within their kind's reach of the target, as the
// zombies do. Both sides run in alternating blocks of frames so they see the same machine
// state; the reported time is the level's milliseconds per frame, and the counters hold
// the raw cost, the ratio and where the level's frame goes (p_*: ms per frame by phase).
//
// Run: build-bench/bench/bench_level_frame --benchmark_counters_tabular=true (pin it to
// one core with taskset for steadier numbers).
//
// DefendedFrame runs the same level plain and defended side by side at 100, 200 and 300
// zombies: one in four with an ability (vomit, fart, healer), the level's fat and jump
// bosses among the first when its pools have them, every zombie burning (endless burns of
// no damage), and 12 spike traps and 4 puddles on the roads when the content has them. A
// first run (before the traps and bosses were in the content, a loaded machine): at 100
// zombies 0.56 ms against 0.52 plain (ratio 1.08, 0.4 us more a zombie), at 300 3.03
// against 2.64 (ratio 1.15, 1.3 us a zombie); one healer's scan 116 us over 110 healths and
// 465 us over 310, 1-1.5 us a health, as it walks every entity of the scene.
#include "platform/assets/asset_database.h"
#include "platform/assets/entity_spec.h"
#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/navigation/navigation.h"
#include "platform/navigation/navmesh_build.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_detail.h"
#include "platform/pool/pool.h"
#include "raw_bullet.h"
#include "shipped_content.h"
#include "raw_detour.h"

#include "combat/health.h"
#include "session/barn.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "session/spawner.h"
#include "session/waves.h"
#include "zombies/abilities.h"
#include "zombies/enemy.h"
#include "zombies/enemy_attacker.h"
#include "zombies/enemy_burning.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace bh;
using namespace barnhold;
using bench::RawFilter;
using bench::RawObject;
using bench::TriggerBook;
using Clock = std::chrono::steady_clock;
using bench::Content;

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kFixedStep = 0.02f;
constexpr int kBlock = 10;            // frames per side per alternation
constexpr int kLevelStartFrames = 5;  // the level's own first frames before any spawn
constexpr int kMaxWarmUpFrames = 1200;
constexpr int kSettleFrames = 30;
// Large, yet small enough that a float still counts single blows.
constexpr float kUnbreakable = 1e7f;
// Zombies of one spawn point stand about this far apart around it.
constexpr float kSpawnSpacing = 1.0f;
constexpr float kGoldenAngle = 2.39996f;
// Within this many radii of its end the layer's agent stops avoiding and separating; the
// raw crowd does the same, or it would pay for avoidance the level never runs.
constexpr float kNearEndRadii = 6.0f;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- Where a level's frame goes -----------------------------------------------------------

// Two marker services, one made before any other service and one after all of them, see
// every service phase begin and end; the gaps between them are the component callbacks,
// routines and bookkeeping of the frame.
enum Span {
    kFirstFixedCallbacks,  // first frames and OnFixedStep
    kPhysicsStep,
    kContacts,             // contacts and trigger callbacks
    kOnFrame,
    kNavigation,           // the crowd update and the agents' transform writes
    kRoutines,             // routines, scheduled calls, scene loads
    kTweens,
    kAnimation,
    kLateFrame,
    kDestruction,          // deferred destruction and end-of-frame waits
    kRest,                 // services' frame start and end, compaction
    kSpanCount
};
constexpr const char* kSpanNames[kSpanCount] = {"fixed_cb", "physics", "contacts", "on_frame", "nav",  "routines",
                                                "tweens",   "anim",    "late",     "destroy",  "rest"};

struct PhaseClock {
    std::array<double, kSpanCount> seconds{};
    Clock::time_point last;
    bool running = false;

    void Begin() {
        last = Clock::now();
        running = true;
    }
    void Mark(ServicePhase phase, bool tail) {
        if (!running) return;
        const Clock::time_point now = Clock::now();
        seconds[SpanEndingAt(phase, tail)] += Seconds(now - last);
        last = now;
    }
    void End() {
        if (!running) return;
        seconds[kRest] += Seconds(Clock::now() - last);
        running = false;
    }

    static Span SpanEndingAt(ServicePhase phase, bool tail) {
        if (tail) {
            switch (phase) {
                case ServicePhase::PhysicsStep: return kPhysicsStep;
                case ServicePhase::Contacts: return kContacts;
                case ServicePhase::AfterFrame: return kNavigation;
                case ServicePhase::Tweens: return kTweens;
                case ServicePhase::Animation: return kAnimation;
                default: return kRest;
            }
        }
        switch (phase) {
            case ServicePhase::PhysicsStep: return kFirstFixedCallbacks;
            case ServicePhase::AfterFrame: return kOnFrame;
            case ServicePhase::Tweens: return kRoutines;
            case ServicePhase::AfterLateFrame: return kLateFrame;
            case ServicePhase::EndOfFrame: return kDestruction;
            default: return kRest;
        }
    }
};

template <bool Tail>
class PhaseMarker : public WorldService {
public:
    PhaseClock* clock = nullptr;
    void OnPhase(ServicePhase phase) override {
        if (clock) clock->Mark(phase, Tail);
    }
};

// ---- The level with its zombies -----------------------------------------------------------

struct ZombieKind {
    ObjectPool* pool;
    int weight;  // share of the mix
};

class LevelRun {
public:
    // Empty `error` on success.
    // `defended`: one zombie in four with an ability, the level's bosses among the first,
    // every zombie burning, and traps on the roads (see DefendedFrame).
    LevelRun(int zombies, std::string& error, bool defended = false) : defended_(defended) {
        Random::Seed(1234);
        world_.MakeCurrent();
        world_.Service<PhaseMarker<false>>().clock = &phases_;
        InstallSceneSource(world_, Content());
        const auto& build = world_.scenes().buildList();
        if (build.empty()) {
            error = "the build list is empty";
            return;
        }
        levelName_ = build.back();
        if (!world_.scenes().LoadNow(world_.scenes().sceneCount() - 1)) {
            error = "scene " + levelName_ + " did not load";
            return;
        }
        if (!Prepare(error)) return;
        world_.StepFrames(kLevelStartFrames, kFrame);
        world_.Service<PhaseMarker<true>>().clock = &phases_;
        if (!Spawn(zombies, error)) return;
        if (defended_) Defend();
        WarmUp();
    }

    void Frame() { world_.Step(kFrame); }
    void TimedFrame() {
        phases_.Begin();
        world_.Step(kFrame);
        phases_.End();
    }
    const PhaseClock& phases() const { return phases_; }

    World& world() { return world_; }
    const std::string& levelName() const { return levelName_; }
    // "Level3: 6 ZombieAverage, 3 ZombieHunter, 1 ZombieBoss".
    std::string Mix() const {
        std::string out = levelName_ + ":";
        for (const ZombieKind& k : kinds_) {
            auto it = spawned_.find(k.pool);
            out += (out.back() == ':' ? " " : ", ") + std::to_string(it == spawned_.end() ? 0 : it->second) + " " +
                   k.pool->PoolName();
        }
        for (const auto& [pool, count] : spawned_)
            if (std::none_of(kinds_.begin(), kinds_.end(), [&](const ZombieKind& k) { return k.pool == pool; }))
                out += ", " + std::to_string(count) + " " + pool->PoolName();
        return out;
    }
    int warmUpFrames() const { return warmUpFrames_; }
    const std::vector<Vec3>& starts() const { return starts_; }
    const std::vector<Enemy*>& enemies() const { return enemies_; }

    int Attacking() const {
        int n = 0;
        for (Enemy* e : enemies_)
            if (EnemyAttacker* a = e->attacker.Get()) n += a->isAttacking ? 1 : 0;
        return n;
    }
    int Listed() const {
        LevelController* level = registry_.Get();
        return level ? level->GetEnemeisInSceneCount() : 0;
    }
    double BarnDamage() const {
        const JUHealth* barn = barn_.Get();
        return barn ? kUnbreakable - barn->Health : 0;
    }

private:
    bool Prepare(std::string& error) {
        WaveManager* director = world_.FindFirst<WaveManager>();
        LevelController* level = world_.FindFirst<LevelController>();
        spawner_ = world_.FindFirst<Spawner>();
        if (!director || !level || !spawner_) {
            error = "scene " + levelName_ + " has no wave director, level registry or spawner";
            return false;
        }
        registry_ = level;
        // Off before its first frame: its routine never starts, so no wave comes and no
        // countdown ends.
        director->SetEnabled(false);
        for (WaveManager::LevelEntrance& e : director->levelEntrances) {
            e.Initialize();
            for (const Handle<Transform>& p : e.spawnPoints)
                if (p) spawnPoints_.push_back(p->position());
        }
        if (spawnPoints_.empty()) {
            error = "the wave director of " + levelName_ + " has no spawn points";
            return false;
        }
        // Set before the barn's first frame, which takes its damage steps from MaxHealth.
        std::vector<JUHealth*> barn;
        if (JUHealth* h = level->DestroyTarget.Get()) barn.push_back(h);
        if (Entity* areas = level->BarnDestroyAreasContainer.Get())
            for (JUHealth* h : areas->GetComponentsInChildren<JUHealth>(true)) barn.push_back(h);
        for (BarnHitArea* area : world_.FindAll<BarnHitArea>(true))
            if (JUHealth* h = area->GetComponent<JUHealth>()) barn.push_back(h);
        for (JUHealth* h : barn) h->MaxHealth = h->Health = kUnbreakable;
        barn_ = level->DestroyTarget;
        if (Entity* player = world_.FindWithTag("Player")) {
            player->transform().SetPosition(Vec3(0, 0, 1000));
            if (JUHealth* h = player->GetComponent<JUHealth>()) h->MaxHealth = h->Health = kUnbreakable;
        }
        for (ObjectPool* pool : world_.FindAll<ObjectPool>(true)) {
            const int weight = KindWeight(*pool);
            if (weight > 0) kinds_.push_back({pool, weight});
        }
        if (kinds_.empty()) {
            error = "scene " + levelName_ + " has no pool of walking zombies";
            return false;
        }
        if (defended_) {
            for (ObjectPool* pool : world_.FindAll<ObjectPool>(true)) {
                if (!pool->source) continue;
                for (const ComponentSpec& c : pool->source->root.components) {
                    if (!c.type) continue;
                    if (c.type->name == "EnemyVomit" || c.type->name == "EnemyFartAndPoop" ||
                        c.type->name == "EnemyHealer")
                        abilityPools_.push_back(pool);
                    if (c.type->name == "Enemy" && (c.fields.value("isFatBoss", false) || c.fields.value("isJumpBoss", false)))
                        bossPools_.push_back(pool);
                }
            }
            if (abilityPools_.empty()) {
                error = "scene " + levelName_ + " has no pool of zombies with an ability";
                return false;
            }
        }
        return true;
    }

    // The pool of the i-th zombie: in a defended level the bosses come first, then one
    // in four has an ability.
    ObjectPool* PoolFor(int i, const std::vector<ObjectPool*>& order) const {
        if (defended_) {
            if (static_cast<size_t>(i) < bossPools_.size()) return bossPools_[static_cast<size_t>(i)];
            if (i % 4 == 3) return abilityPools_[static_cast<size_t>(i / 4) % abilityPools_.size()];
        }
        return order[static_cast<size_t>(i) % order.size()];
    }

    // Burns that never end nor hurt (nobody dies, every zombie ticks), and the traps
    // bought on the roads: 12 spike traps and 4 puddles spread from the entrances towards
    // the barn (templates the content lacks are left out).
    void Defend() {
        for (Enemy* e : enemies_)
            if (EnemyBurning* burning = e->GetComponent<EnemyBurning>()) burning->ApplyBurn(1e9f, 0, 1);
        const JUHealth* barn = barn_.Get();
        const Vec3 home = barn ? barn->transform().position() : Vec3(0, 0, 0);
        auto place = [&](const char* name, int count) {
            TemplateRef tmpl = Content().GetTemplate(name);
            if (!tmpl) return;
            for (int i = 0; i < count; ++i) {
                const Vec3& from = spawnPoints_[static_cast<size_t>(i) % spawnPoints_.size()];
                const float along = 0.3f + 0.4f * static_cast<float>(i / static_cast<int>(spawnPoints_.size())) /
                                               static_cast<float>(std::max<size_t>(1, count / spawnPoints_.size()));
                Vec3 at = from + (home - from) * along;
                if (auto hit = world_.Service<Navigation>().NearestPoint(at, 3.0f)) at = hit->position;
                if (Instantiate(world_, *tmpl, at, Quat(1, 0, 0, 0))) ++traps_;
            }
        };
        place("SpikeTrap", 12);
        place("SlimePuddle", 4);
    }

public:
    int traps() const { return traps_; }
    // Seconds one healer's scan takes, over `calls` scans, and the healths each looks at.
    std::pair<double, size_t> HealerScan(int calls) {
        EnemyHealer* healer = nullptr;
        for (Enemy* e : enemies_)
            if ((healer = e->GetComponent<EnemyHealer>())) break;
        if (!healer) return {0, 0};
        const auto t0 = Clock::now();
        for (int i = 0; i < calls; ++i) healer->HealNearbyZombies();
        const double seconds = Seconds(Clock::now() - t0) / calls;
        return {seconds, world_.FindAll<JUHealth>().size()};
    }

private:

    // Ordinary zombies dominate a wave; hunters are common, bosses rare. Pools of minis
    // (which explode on arrival), of zombies with an ability (the plain frame stays the one
    // measured before they came) and of anything but zombies weigh nothing.
    static int KindWeight(const ObjectPool& pool) {
        if (!pool.source) return 0;
        bool enemy = false, mini = false, boss = false, hunter = false, ability = false;
        for (const ComponentSpec& c : pool.source->root.components) {
            if (!c.type) continue;
            if (c.type->name == "EnemyVomit" || c.type->name == "EnemyFartAndPoop" || c.type->name == "EnemyHealer")
                ability = true;
            if (c.type->name == "Enemy") {
                enemy = true;
                boss = c.fields.value("isFatBoss", false) || c.fields.value("isJumpBoss", false) ||
                       pool.source->name.find("Boss") != std::string::npos;
            }
            if (c.type->name == "EnemyAttacker") {
                mini = c.fields.value("miniZombie", false);
                hunter = c.fields.value("isHunter", false);
            }
        }
        if (!enemy || mini || ability) return 0;
        return boss ? 1 : hunter ? 3 : 6;
    }

    bool Spawn(int zombies, std::string& error) {
        std::vector<ObjectPool*> order;
        for (const ZombieKind& k : kinds_)
            for (int w = 0; w < k.weight; ++w) order.push_back(k.pool);
        const size_t points = spawnPoints_.size();
        for (int i = 0; i < zombies; ++i) {
            // Round robin over the spawn points, each crowd spreading on a sunflower
            // spiral around its point (about one zombie per square metre).
            const size_t point = static_cast<size_t>(i) % points;
            const float slot = static_cast<float>(i / static_cast<int>(points));
            const float radius = kSpawnSpacing * 0.55f * std::sqrt(slot);
            const float angle = slot * kGoldenAngle;
            Vec3 at = spawnPoints_[point] + Vec3(std::cos(angle), 0, std::sin(angle)) * radius;
            if (auto hit = world_.Service<Navigation>().NearestPoint(at, 3.0f)) at = hit->position;
            ObjectPool* pool = PoolFor(i, order);
            Entity* e = spawner_->Spawn(pool, at);
            Enemy* enemy = e ? e->GetComponent<Enemy>() : nullptr;
            if (!enemy) {
                error = "the spawner handed out no zombie";
                return false;
            }
            enemies_.push_back(enemy);
            starts_.push_back(at);
            ++spawned_[pool];
        }
        return true;
    }

    // Until every zombie has its target and a plan to reach it, then a little longer.
    void WarmUp() {
        auto planned = [&] {
            for (Enemy* e : enemies_) {
                const NavAgent* a = e->agent.Get();
                const EnemyAttacker* at = e->attacker.Get();
                if (!a || !at || !at->_target || !a->hasPlan()) return false;
            }
            return true;
        };
        while (warmUpFrames_ < kMaxWarmUpFrames && !planned()) {
            Frame();
            ++warmUpFrames_;
        }
        for (int f = 0; f < kSettleFrames; ++f, ++warmUpFrames_) Frame();
    }

    PhaseClock phases_;
    World world_;
    std::string levelName_;
    Spawner* spawner_ = nullptr;
    Handle<LevelController> registry_;
    Handle<JUHealth> barn_;
    std::vector<Vec3> spawnPoints_;
    std::vector<ZombieKind> kinds_;
    bool defended_ = false;
    std::vector<ObjectPool*> abilityPools_, bossPools_;
    int traps_ = 0;
    std::map<ObjectPool*, int> spawned_;
    std::vector<Enemy*> enemies_;
    std::vector<Vec3> starts_;
    int warmUpFrames_ = 0;
};

// ---- The same work with no game code ------------------------------------------------------

struct AgentSpec {
    Vec3 start, end;
    float speed, acceleration, radius, height;
    // A zombie holds still while its target is within reach; the raw agent does the same.
    Vec3 goal;
    float reach;
};

class RawRun {
public:
    // `level` gives the mesh's boxes, the static colliders and the agents' parameters and
    // ends; the raw side then walks as many frames as the level did before timing.
    // Empty `error` on success.
    RawRun(LevelRun& level, std::string& error) {
        if (!BuildCrowd(level, error)) return;
        BuildPhysics(level);
        auto planned = [&] {
            for (int idx : indices_)
                if (crowd_->getAgent(idx)->targetState != DT_CROWDAGENT_TARGET_VALID) return false;
            return true;
        };
        int frames = 0;
        while (frames < kMaxWarmUpFrames && !planned()) {
            Frame();
            ++frames;
        }
        for (; frames < level.warmUpFrames(); ++frames) Frame();
        warmUpFrames_ = frames;
        crowdSeconds_ = physicsSeconds_ = 0;
    }
    ~RawRun() {
        for (auto& rb : bodies_) physics_->removeRigidBody(rb.get());
        for (auto& o : statics_) physics_->removeCollisionObject(o.get());
        dtFreeCrowd(crowd_);
        dtFreeNavMeshQuery(query_);
    }

    void Frame() {
        const auto t0 = Clock::now();
        crowd_->update(kFrame, nullptr);
        for (size_t i = 0; i < entities_.size(); ++i) {
            const dtCrowdAgent* ag = crowd_->getAgent(indices_[i]);
            entities_[i]->transform().SetPosition(Vec3(ag->npos[0], ag->npos[1], ag->npos[2]));
            UpdateMode(i, *ag);
        }
        const auto t1 = Clock::now();
        // The level's clock: a fixed step whenever 0.02 s of frame time has gathered.
        frameTime_ += kFrame;
        while (fixedTime_ + kFixedStep <= frameTime_ + 1e-9) {
            fixedTime_ += kFixedStep;
            PhysicsStep();
        }
        const auto t2 = Clock::now();
        crowdSeconds_ += Seconds(t1 - t0);
        physicsSeconds_ += Seconds(t2 - t1);
    }

    int warmUpFrames() const { return warmUpFrames_; }
    double crowdSeconds() const { return crowdSeconds_; }
    double physicsSeconds() const { return physicsSeconds_; }

private:
    bool BuildCrowd(LevelRun& level, std::string& error) {
        World& w = level.world();
        const NavSettings& s = w.Service<Navigation>().settings;
        std::vector<nav::BakeBox> boxes;
        for (NavGeometry* g : w.FindAll<NavGeometry>()) {
            if (!g->isActiveAndEnabled()) continue;
            const Transform& t = g->transform();
            nav::BakeBox b;
            b.center = t.TransformPoint(g->center);
            b.axes[0] = t.TransformVector(Vec3(g->size.x * 0.5f, 0, 0));
            b.axes[1] = t.TransformVector(Vec3(0, g->size.y * 0.5f, 0));
            b.axes[2] = t.TransformVector(Vec3(0, 0, g->size.z * 0.5f));
            b.walkable = g->kind != NavGeometryKind::Obstacle;
            b.area = g->area;
            boxes.push_back(b);
        }
        nav::BakeParams p;
        p.cellSize = s.cellSize;
        p.cellHeight = s.cellHeight;
        p.agentRadius = s.agentRadius;
        p.agentHeight = s.agentHeight;
        p.maxClimb = s.maxClimb;
        p.maxSlope = s.maxSlope;
        p.tileSize = s.tileSize;
        p.maxObstacles = s.maxObstacles;
        mesh_ = nav::BakedMesh::Bake(p, boxes, error);
        if (!mesh_) {
            error = "the raw mesh did not bake: " + error;
            return false;
        }
        query_ = dtAllocNavMeshQuery();
        query_->init(mesh_->mesh(), s.maxPathNodes);
        crowd_ = bench::MakeRawCrowd(std::max<int>(s.crowdCapacity, static_cast<int>(level.enemies().size())),
                                     s.maxAgentRadius, mesh_->mesh());

        dtQueryFilter filter;
        const float ext[3] = {s.destinationExtents.x, s.destinationExtents.y, s.destinationExtents.z};
        for (size_t i = 0; i < level.enemies().size(); ++i) {
            const Enemy& zombie = *level.enemies()[i];
            const NavAgent& a = *zombie.agent.Get();
            const EnemyAttacker& attacker = *zombie.attacker.Get();
            AgentSpec agent{level.starts()[i], a.destination(), a.speed,           a.acceleration,
                           a.radius,          a.height,        a.destination(), attacker.attackDistance};
            if (const JUHealth* target = attacker._target.Get()) agent.goal = target->transform().position();
            const float pos[3] = {agent.start.x, agent.start.y, agent.start.z};
            dtCrowdAgentParams ap = Params(agent, Mode{});
            const int idx = crowd_->addAgent(pos, &ap);
            if (idx < 0) {
                error = "the raw crowd took no more agents";
                return false;
            }
            const float tp[3] = {agent.end.x, agent.end.y, agent.end.z};
            dtPolyRef ref = 0;
            float nearest[3];
            query_->findNearestPoly(tp, ext, &filter, &ref, nearest);
            crowd_->requestMoveTarget(idx, ref, nearest);
            Entity& e = world_.CreateEntity("Zombie");
            e.transform().SetPosition(agent.start);
            entities_.push_back(&e);
            specs_.push_back(agent);
            indices_.push_back(idx);
            modes_.push_back(Mode{});
        }
        return true;
    }

    struct Mode {
        bool nearEnd = false;
        bool holding = false;
        bool operator==(const Mode& o) const { return nearEnd == o.nearEnd && holding == o.holding; }
    };

    static dtCrowdAgentParams Params(const AgentSpec& s, Mode mode) {
        dtCrowdAgentParams ap{};
        ap.radius = s.radius;
        ap.height = s.height;
        ap.maxAcceleration = s.acceleration;
        ap.maxSpeed = mode.holding ? 0.0f : s.speed;
        ap.collisionQueryRange = s.radius * 12.0f;
        ap.pathOptimizationRange = s.radius * 30.0f;
        ap.separationWeight = 2;
        ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
        if (!mode.nearEnd) ap.updateFlags |= DT_CROWD_SEPARATION | DT_CROWD_OBSTACLE_AVOIDANCE;
        ap.obstacleAvoidanceType = 1;
        return ap;
    }

    void UpdateMode(size_t i, const dtCrowdAgent& ag) {
        const AgentSpec& s = specs_[i];
        const Vec3 p(ag.npos[0], ag.npos[1], ag.npos[2]);
        const float dx = p.x - s.end.x, dz = p.z - s.end.z;
        const float nearReach = kNearEndRadii * s.radius;
        Mode mode;
        mode.nearEnd = dx * dx + dz * dz < nearReach * nearReach;
        mode.holding = glm::distance(p, s.goal) < s.reach;
        if (mode == modes_[i]) return;
        modes_[i] = mode;
        dtCrowdAgentParams ap = Params(s, mode);
        crowd_->updateAgentParameters(indices_[i], &ap);
    }

    void BuildPhysics(LevelRun& level) {
        config_ = std::make_unique<btDefaultCollisionConfiguration>();
        dispatcher_ = std::make_unique<detail::Dispatcher>(config_.get());
        broadphase_ = std::make_unique<btDbvtBroadphase>();
        solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
        physics_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                             config_.get());
        physics_->setGravity(btVector3(0, -18, 0));
        physics_->setForceUpdateAllAabbs(false);
        physics_->getPairCache()->setOverlapFilterCallback(&filter_);

        // The level's colliders that stand still: its ground, props, barn and hit areas.
        for (Collider* c : level.world().FindAll<Collider>()) {
            if (!c->isActiveAndEnabled() || c->attachedBody()) continue;
            const geom::WorldShape ws = c->worldShape();
            std::unique_ptr<btCollisionShape> shape = ShapeOf(ws);
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(shape.get());
            o->setWorldTransform(PoseOf(ws));
            o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                 (c->isTrigger() ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
            o->setUserPointer(Record(c->isTrigger(), false, ws));
            physics_->addCollisionObject(o.get(), 1, -1);
            o->forceActivationState(ISLAND_SLEEPING);
            shapes_.push_back(std::move(shape));
            statics_.push_back(std::move(o));
        }
        // Each zombie as the level builds it: one kinematic body holding the zombie's solid
        // colliders (its capsule, body box and head sphere) as a compound, each of them
        // tested against the triggers it touches.
        uint64_t childId = uint64_t{1} << 32;
        for (size_t i = 0; i < entities_.size(); ++i) {
            const Transform& root = level.enemies()[i]->transform();
            const btTransform toRoot = btTransform(detail::ToBt(root.rotation()), detail::ToBt(root.position())).inverse();
            auto compound = std::make_unique<btCompoundShape>();
            RawObject* record = Record(false, true, geom::WorldShape{});
            for (const Collider* c : level.enemies()[i]->GetComponentsInChildren<Collider>()) {
                if (c->isTrigger() || !c->isActiveAndEnabled()) continue;
                const geom::WorldShape ws = c->worldShape();
                const btTransform local = toRoot * PoseOf(ws);
                shapes_.push_back(ShapeOf(ws));
                compound->addChildShape(local, shapes_.back().get());
                record->children.push_back({local, ws, childId++});
            }
            btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, compound.get());
            shapes_.push_back(std::move(compound));
            auto rb = std::make_unique<btRigidBody>(info);
            rb->setCollisionFlags(rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            rb->setWorldTransform(BodyPose(i));
            rb->setUserPointer(record);
            physics_->addRigidBody(rb.get(), 1, -1);
            rb->forceActivationState(DISABLE_DEACTIVATION);
            bodies_.push_back(std::move(rb));
        }
    }

    RawObject* Record(bool trigger, bool kinematic, const geom::WorldShape& dims) {
        records_.push_back(std::make_unique<RawObject>(RawObject{trigger, kinematic, dims, records_.size(), {}}));
        return records_.back().get();
    }

    static std::unique_ptr<btCollisionShape> ShapeOf(const geom::WorldShape& ws) {
        switch (ws.kind) {
            case geom::ShapeKind::Box: return std::make_unique<btBoxShape>(detail::ToBt(ws.half));
            case geom::ShapeKind::Sphere: return std::make_unique<btSphereShape>(ws.radius);
            case geom::ShapeKind::Capsule:
                if (ws.capsuleAxis == 0) return std::make_unique<btCapsuleShapeX>(ws.radius, 2 * ws.halfSegment);
                if (ws.capsuleAxis == 2) return std::make_unique<btCapsuleShapeZ>(ws.radius, 2 * ws.halfSegment);
                return std::make_unique<btCapsuleShape>(ws.radius, 2 * ws.halfSegment);
        }
        return nullptr;
    }

    static btTransform PoseOf(const geom::WorldShape& ws) {
        const btMatrix3x3 basis(ws.axis[0].x, ws.axis[1].x, ws.axis[2].x, ws.axis[0].y, ws.axis[1].y, ws.axis[2].y,
                                ws.axis[0].z, ws.axis[1].z, ws.axis[2].z);
        return btTransform(basis, detail::ToBt(ws.center));
    }

    // A raw zombie stands where its entity is; its turn is left out (the compound keeps the
    // facing the zombie had when it was built).
    btTransform BodyPose(size_t i) const {
        return btTransform(btQuaternion::getIdentity(), detail::ToBt(entities_[i]->transform().position()));
    }

    void PhysicsStep() {
        for (size_t i = 0; i < bodies_.size(); ++i) bodies_[i]->setWorldTransform(BodyPose(i));
        physics_->stepSimulation(kFixedStep, 0, kFixedStep);
        events_ += book_.Update(*physics_);
    }

    World world_;
    std::unique_ptr<nav::BakedMesh> mesh_;
    dtNavMeshQuery* query_ = nullptr;
    dtCrowd* crowd_ = nullptr;
    std::vector<Entity*> entities_;
    std::vector<AgentSpec> specs_;
    std::vector<int> indices_;
    std::vector<Mode> modes_;

    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<detail::Dispatcher> dispatcher_;
    std::unique_ptr<btDbvtBroadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> physics_;
    RawFilter filter_;
    std::vector<std::unique_ptr<btCollisionShape>> shapes_;
    std::vector<std::unique_ptr<btCollisionObject>> statics_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
    std::vector<std::unique_ptr<RawObject>> records_;
    TriggerBook book_;
    long events_ = 0;

    double frameTime_ = 0, fixedTime_ = 0;
    double crowdSeconds_ = 0, physicsSeconds_ = 0;
    int warmUpFrames_ = 0;
};

// ---- The benchmark ------------------------------------------------------------------------

// A run that could not be set up: the console's level back, the error reported.
void SkipRun(benchmark::State& state, LogLevel console, const std::string& error) {
    Log::SetConsoleLevel(console);
    state.SkipWithError(error.c_str());
    for (auto _ : state) {
    }
}

void LevelFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const LogLevel console = Log::ConsoleLevel();
    Log::SetConsoleLevel(LogLevel::Warning);
    std::string error;
    auto skip = [&] { SkipRun(state, console, error); };
    auto level = std::make_unique<LevelRun>(n, error);
    if (!error.empty()) return skip();
    RawRun raw(*level, error);
    level->world().MakeCurrent();
    if (!error.empty()) return skip();
    state.SetLabel(level->Mix());

    double levelSeconds = 0, rawSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kBlock; ++i) level->TimedFrame();
        const auto t1 = Clock::now();
        for (int i = 0; i < kBlock; ++i) raw.Frame();
        const auto t2 = Clock::now();
        levelSeconds += Seconds(t1 - t0);
        rawSeconds += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t1 - t0) / kBlock);
    }
    const double frames = static_cast<double>(kBlock) * static_cast<double>(state.iterations());
    const double frameMs = levelSeconds / frames * 1e3;
    state.counters["frame_ms"] = frameMs;
    state.counters["raw_ms"] = rawSeconds / frames * 1e3;
    state.counters["ratio"] = rawSeconds > 0 ? levelSeconds / rawSeconds : 0;
    state.counters["us/zombie"] = frameMs * 1e3 / n;
    state.counters["extra_us/zombie"] = (levelSeconds - rawSeconds) / frames * 1e6 / n;
    state.counters["raw_crowd_ms"] = raw.crowdSeconds() / frames * 1e3;
    state.counters["raw_bullet_ms"] = raw.physicsSeconds() / frames * 1e3;
    for (int s = 0; s < kSpanCount; ++s)
        state.counters[std::string("p_") + kSpanNames[s]] = level->phases().seconds[static_cast<size_t>(s)] / frames * 1e3;
    state.counters["warm_up"] = level->warmUpFrames();
    state.counters["listed"] = level->Listed();
    state.counters["attacking"] = level->Attacking();
    state.counters["barn_damage"] = level->BarnDamage();
    state.counters["entities"] = static_cast<double>(level->world().EntityCount());
    level.reset();
    Log::SetConsoleLevel(console);
}
BENCHMARK(LevelFrame)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(300)
    ->Arg(1000)
    ->Iterations(180)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The defended level beside the plain one, in alternating blocks: one zombie in four with
// an ability, the bosses among them, every zombie burning, traps on the roads. Goal: within
// 1.2 times the plain frame at each count, the extra a flat cost per zombie. The healers'
// scan (every health of the scene, once per interval) is reported per health it looks at.
void DefendedFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const LogLevel console = Log::ConsoleLevel();
    Log::SetConsoleLevel(LogLevel::Warning);
    std::string error;
    auto skip = [&] { SkipRun(state, console, error); };
    auto plain = std::make_unique<LevelRun>(n, error);
    if (!error.empty()) return skip();
    auto defended = std::make_unique<LevelRun>(n, error, true);
    if (!error.empty()) return skip();
    state.SetLabel(defended->Mix());

    double plainSeconds = 0, defendedSeconds = 0;
    for (auto _ : state) {
        plain->world().MakeCurrent();
        const auto t0 = Clock::now();
        for (int i = 0; i < kBlock; ++i) plain->Frame();
        const auto t1 = Clock::now();
        defended->world().MakeCurrent();
        for (int i = 0; i < kBlock; ++i) defended->Frame();
        const auto t2 = Clock::now();
        plainSeconds += Seconds(t1 - t0);
        defendedSeconds += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t2 - t1) / kBlock);
    }
    const double frames = static_cast<double>(kBlock) * static_cast<double>(state.iterations());
    state.counters["frame_ms"] = defendedSeconds / frames * 1e3;
    state.counters["plain_ms"] = plainSeconds / frames * 1e3;
    state.counters["ratio"] = plainSeconds > 0 ? defendedSeconds / plainSeconds : 0;
    state.counters["extra_us/zombie"] = (defendedSeconds - plainSeconds) / frames * 1e6 / n;
    state.counters["traps"] = defended->traps();
    const auto [scan, healths] = defended->HealerScan(100);
    state.counters["heal_scan_us"] = scan * 1e6;
    state.counters["heal_scan_ns/health"] = healths ? scan * 1e9 / static_cast<double>(healths) : 0;
    state.counters["listed"] = defended->Listed();
    defended.reset();
    plain.reset();
    Log::SetConsoleLevel(console);
}
BENCHMARK(DefendedFrame)->Arg(100)->Arg(200)->Arg(300)->Iterations(180)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
