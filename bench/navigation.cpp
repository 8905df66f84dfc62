// The crowd update of 100, 200 and 400 agents through our layer (a world step with
// NavAgent components) beside the raw Detour crowd doing the same walk on the same mesh,
// whose loop also copies each agent's position into its entity's transform. The Ratio
// benchmark runs both in alternating blocks of frames and reports layer / raw.
#include "platform/core/world.h"
#include "platform/navigation/navigation.h"
#include "platform/navigation/navmesh_build.h"
#include "raw_detour.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace bh;

constexpr float kFrame = 1.0f / 60.0f;
// Both crowds walk this many frames before they are timed; the raw crowd first waits until
// its own planner has delivered every path, so neither side is still planning.
constexpr int kSettleFrames = 30;

// A 120 x 120 field with a row of buildings across the middle; agents start in a block at
// the south edge and walk to the north edge, around the buildings, slowly enough not to
// arrive during a run.
struct Layout {
    struct Box {
        Vec3 center, size;
        bool walkable;
    };
    std::vector<Box> boxes;
    Layout() {
        boxes.push_back({Vec3(0, -0.5f, 0), Vec3(120, 1, 120), true});
        for (int i = -3; i <= 3; ++i) boxes.push_back({Vec3(i * 14.0f, 2, 0), Vec3(8, 4, 6), false});
    }
    static Vec3 Start(int i) { return Vec3(-30 + 1.5f * (i % 40), 0, -50 + 1.5f * (i / 40)); }
    static Vec3 Target(int i) { return Vec3(-30 + 1.5f * (i % 40), 0, 50 - 1.5f * (i / 40)); }
};

constexpr float kSpeed = 1.5f;

class LayerCrowd {
public:
    LayerCrowd(int n, int warmUpFrames) {
        Layout layout;
        for (auto& b : layout.boxes) {
            Entity& e = world_.CreateEntity("Geometry");
            e.transform().SetPosition(b.center);
            auto& g = e.AddComponent<NavGeometry>();
            g.size = b.size;
            g.kind = b.walkable ? NavGeometryKind::Walkable : NavGeometryKind::Obstacle;
        }
        world_.Service<Navigation>().Rebuild();
        for (int i = 0; i < n; ++i) {
            Entity& e = world_.CreateEntity("Zombie");
            e.transform().SetPosition(Layout::Start(i));
            auto& a = e.AddComponent<NavAgent>();
            a.speed = kSpeed;
            agents_.push_back(&a);
        }
        for (int f = 0; f < warmUpFrames; ++f) Frame();
    }
    void Frame() {
        // As zombies do: the destination is set again every frame.
        for (size_t i = 0; i < agents_.size(); ++i) agents_[i]->SetDestination(Layout::Target(static_cast<int>(i)));
        world_.Step(kFrame);
    }

private:
    World world_;
    std::vector<NavAgent*> agents_;
};

class RawCrowd {
public:
    explicit RawCrowd(int n) {
        Layout layout;
        std::vector<nav::BakeBox> boxes;
        for (auto& b : layout.boxes) {
            nav::BakeBox box;
            box.center = b.center;
            box.axes[0] = Vec3(b.size.x / 2, 0, 0);
            box.axes[1] = Vec3(0, b.size.y / 2, 0);
            box.axes[2] = Vec3(0, 0, b.size.z / 2);
            box.walkable = b.walkable;
            boxes.push_back(box);
        }
        std::string error;
        mesh_ = nav::BakedMesh::Bake(nav::BakeParams{}, boxes, error);
        query_ = dtAllocNavMeshQuery();
        query_->init(mesh_->mesh(), 4096);
        crowd_ = bench::MakeRawCrowd(512, 2.0f, mesh_->mesh());
        dtQueryFilter filter;
        const float ext[3] = {3, 4, 3};
        for (int i = 0; i < n; ++i) {
            Entity& e = world_.CreateEntity("Zombie");
            Vec3 s = Layout::Start(i);
            e.transform().SetPosition(s);
            entities_.push_back(&e);
            dtCrowdAgentParams ap{};
            ap.radius = 0.5f;
            ap.height = 2;
            ap.maxAcceleration = 8;
            ap.maxSpeed = kSpeed;
            ap.collisionQueryRange = 6;
            ap.pathOptimizationRange = 15;
            ap.separationWeight = 2;
            ap.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                             DT_CROWD_SEPARATION | DT_CROWD_OBSTACLE_AVOIDANCE;
            ap.obstacleAvoidanceType = 1;
            const float pos[3] = {s.x, s.y, s.z};
            int idx = crowd_->addAgent(pos, &ap);
            Vec3 t = Layout::Target(i);
            const float tp[3] = {t.x, t.y, t.z};
            dtPolyRef ref = 0;
            float nearest[3];
            query_->findNearestPoly(tp, ext, &filter, &ref, nearest);
            crowd_->requestMoveTarget(idx, ref, nearest);
            indices_.push_back(idx);
        }
        auto planned = [&] {
            for (int idx : indices_)
                if (crowd_->getAgent(idx)->targetState != DT_CROWDAGENT_TARGET_VALID) return false;
            return true;
        };
        while (warmUpFrames_ < 5000 && !planned()) {
            Frame();
            ++warmUpFrames_;
        }
        for (int f = 0; f < kSettleFrames; ++f, ++warmUpFrames_) Frame();
    }
    int warmUpFrames() const { return warmUpFrames_; }
    ~RawCrowd() {
        dtFreeCrowd(crowd_);
        dtFreeNavMeshQuery(query_);
    }
    void Frame() {
        crowd_->update(kFrame, nullptr);
        for (size_t i = 0; i < entities_.size(); ++i) {
            const float* p = crowd_->getAgent(indices_[i])->npos;
            entities_[i]->transform().SetPosition(Vec3(p[0], p[1], p[2]));
        }
    }

private:
    World world_;
    std::unique_ptr<nav::BakedMesh> mesh_;
    dtNavMeshQuery* query_ = nullptr;
    dtCrowd* crowd_ = nullptr;
    std::vector<Entity*> entities_;
    std::vector<int> indices_;
    int warmUpFrames_ = 0;
};

void Layer(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int warmUp = RawCrowd(n).warmUpFrames();
    LayerCrowd crowd(n, warmUp);
    for (auto _ : state) crowd.Frame();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Layer)->Arg(100)->Arg(200)->Arg(400)->Iterations(600)->Unit(benchmark::kMicrosecond);

void Raw(benchmark::State& state) {
    RawCrowd crowd(static_cast<int>(state.range(0)));
    for (auto _ : state) crowd.Frame();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Raw)->Arg(100)->Arg(200)->Arg(400)->Iterations(600)->Unit(benchmark::kMicrosecond);

// Alternating blocks of ten frames, so both see the same machine state.
void Ratio(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    RawCrowd raw(n);
    LayerCrowd layer(n, raw.warmUpFrames());
    state.counters["warm_up_frames"] = raw.warmUpFrames();
    using Clock = std::chrono::steady_clock;
    double layerSeconds = 0, rawSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < 10; ++i) layer.Frame();
        auto t1 = Clock::now();
        for (int i = 0; i < 10; ++i) raw.Frame();
        auto t2 = Clock::now();
        layerSeconds += std::chrono::duration<double>(t1 - t0).count();
        rawSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t0).count());
    }
    const double frames = 10.0 * static_cast<double>(state.iterations());
    state.counters["layer_us"] = layerSeconds / frames * 1e6;
    state.counters["raw_us"] = rawSeconds / frames * 1e6;
    state.counters["ratio"] = rawSeconds > 0 ? layerSeconds / rawSeconds : 0;
}
BENCHMARK(Ratio)->Arg(100)->Arg(200)->Arg(400)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
