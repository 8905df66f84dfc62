// The navigation service's state, shared by its two sources (mesh and queries in
// navigation.cpp, agents in nav_agents.cpp). Internal to the module.
//
// Assumes: Detour 1.5.1 with 32-bit polygon references; the crowd's agent records are
// public data that the service may write (it plans paths itself and hands the crowd
// finished corridors, because the crowd's own planner serves about one long path per
// frame, far too few for a wave of zombies).
// Guarantees: the crowd never plans on its own: every corridor comes from Plan(), and the
// replan timers the crowd would act on are held at zero.
#pragma once

#include "platform/navigation/navigation.h"
#include "platform/navigation/navmesh_build.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourTileCache.h>

#include <array>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace bh {

static_assert(std::is_same_v<dtPolyRef, uint32_t>, "agents store polygon references as uint32_t");

struct Navigation::Impl {
    struct Nearest {
        dtPolyRef ref = 0;
        Vec3 position{0.0f};
        float distance = 0;
    };

    explicit Impl(Navigation& owner) : owner(owner) {}
    ~Impl();

    Navigation& owner;
    std::unique_ptr<nav::BakedMesh> baked;
    dtNavMeshQuery* query = nullptr;
    dtCrowd* crowd = nullptr;
    int crowdCapacity = 0;
    std::array<int, DT_CROWD_MAX_QUERY_FILTER_TYPE> slotMasks{};
    int slotCount = 0;
    bool warnedSlots = false;
    uint64_t meshVersion = 0;
    uint64_t plans = 0;

    std::vector<NavAgent*> agents;        // switched on: in the crowd or waiting for the mesh
    std::vector<NavObstacle*> obstacles;  // standing
    std::vector<dtObstacleRef> removals;  // cuts to take out of the tile cache
    bool obstaclesDirty = false;
    bool warnedObstacleLimit = false;
    std::vector<NavAgent*> urgent;      // new destinations and broken plans
    std::vector<NavAgent*> background;  // refreshes of plans that still work
    std::vector<dtPolyRef> pathBuffer;

    World& world() const { return *owner.world_; }
    const NavSettings& settings() const { return owner.settings; }
    double now() const;

    // ---- mesh and queries (navigation.cpp) ----
    bool Rebuild();
    void DropMesh();
    void SyncObstacles();
    void RefreshReferencePoints();
    std::optional<Nearest> FindNearest(const Vec3& point, const Vec3& halfExtents, int areaMask) const;
    static dtQueryFilter FilterFor(int areaMask);

    // ---- agents (nav_agents.cpp) ----
    void CreateCrowd(int capacity);
    void DestroyCrowd();
    void GrowCrowd();
    void Update();
    void OnMeshChanged();
    void Register(NavAgent& a);
    void Unregister(NavAgent& a);
    bool SetDestination(NavAgent& a, const Vec3& target);
    void ClearDestination(NavAgent& a);
    bool PlaceAt(NavAgent& a, const Vec3& position);
    bool Place(NavAgent& a, const Vec3& point);
    void RemoveFromCrowd(NavAgent& a);
    void Queue(NavAgent& a, bool urgentPlan);
    void Dequeue(NavAgent& a);
    bool Plan(NavAgent& a);
    bool MoveEnd(NavAgent& a, const Vec3& target);
    void SyncParams(NavAgent& a);
    dtCrowdAgentParams ParamsFor(const NavAgent& a) const;
    int SlotFor(int areaMask);
    void PrePass();
    void RunPlanner();
    void PostPass(float dt);
    void TrackProgress(NavAgent& a, const dtCrowdAgent& ag, float dt);
    void WriteTransform(NavAgent& a, const dtCrowdAgent& ag, float dt);
    static float Remaining(const NavAgent& a, const dtCrowdAgent& ag);

    // ---- obstacles (navigation.cpp) ----
    void Register(NavObstacle& o);
    void Unregister(NavObstacle& o);
};

}  // namespace bh
