// Navigation: a navigation mesh baked from the scene's boxes, agents that walk it as a
// crowd, run-time obstacles that cut it while they stand, and queries on it.
//
// Assumes: one world per service; static walkable geometry is described by NavGeometry
// boxes (ground slabs, ramps as rotated boxes, walls and buildings as obstacles) and does
// not move after the bake; agents stand upright.
// Guarantees:
//  - The mesh is baked when a scene has loaded (OnSceneLoaded) and on Rebuild(), from the
//    active, enabled NavGeometry boxes. Obstacle boxes are cut out of the walkable surface,
//    grown by the bake's agent radius (plus up to about two cells of rounding), and their
//    tops are never walkable. Every polygon carries area i and flags 1 << i, so area
//    masks (bit i = area i, areas 0..15, -1 = all) select polygons in every query.
//    Surfaces at multiples of the cell height (y = 0 among them) read exactly; others
//    read up to one cell height (1/16) low. Geometry that leaves nothing walkable or is
//    too large for the mesh's references (more than 4096 tiles even at the largest tile
//    size) bakes no mesh, with an error naming the scene and the reason.
//  - NavObstacle boxes and cylinders cut the mesh while they stand (active and enabled),
//    grown by the agent radius: the cut's edge lies between a cell (less 0.05) inside
//    and 0.05 outside the grown shape, so an agent sent to the edge ends within the
//    radius + 0.1 of the obstacle's side (its arrival tolerance included), close enough
//    for a melee reach measured from the obstacle's centre. Outlines of turned shapes
//    are simplified by up to a third of a metre; along a side that costs a few
//    centimetres more. Switching one off or destroying it removes the cut. Cuts land
//    during the frame's AfterFrame phase, before agents plan and move. An obstacle's
//    own position is not on the mesh: ReferencePoint(from) is the middle of the cut's
//    edge on the side facing `from` once the cut has landed, and is what a search
//    "within 0.2 of the barricade" must sample and where an agent sent to the obstacle
//    must go (a destination at the position itself is projected to the nearest edge,
//    which may be the far side).
//  - Agents update once per frame in ServicePhase::AfterFrame (after OnFrame, so
//    destinations set in OnFrame are planned that frame) with the frame's scaled delta;
//    at time scale 0 they do not move. Each agent writes its entity's position (and, with
//    turnToMotion, turns its yaw toward its velocity at angularSpeed), so a kinematic
//    body on it follows. Within six radii of its end an agent no longer avoids others or
//    keeps its distance from them (both would hold it off an end by a wall or among
//    neighbours that have arrived); overlaps are still pushed apart. Elsewhere the push
//    from neighbours is at most half its speed, so it slows an agent but never holds it,
//    and an agent that has moved less than half a radius in a second (wedged against one
//    that stands) walks on without avoiding others until it has gone four radii,
//    shouldering through overlaps, so neighbours that stand cannot hold it for good.
//  - A destination is projected to the nearest mesh point within
//    NavSettings::destinationExtents (half extents, default (3, 4, 3)), so a point up to
//    about 1.5 m inside an obstacle is still reached at its edge. Setting the same
//    destination again costs nothing; one within retargetDistance of the current one
//    moves the end of the current plan along the mesh; only a farther one (or a blocked
//    move) plans again. Plans are made by the service, at most pathsPerFrame a frame
//    (new destinations and broken plans first, in request order), so a crowd of new
//    destinations is planned within ceil(count / pathsPerFrame) frames.
//  - planPending is true while an agent has a destination but no plan for it yet, or its
//    plan cannot reach the projected end (no mesh near the destination, a closed pen,
//    a barricade across the only way). An unreachable plan walks to the search's closest
//    approach to the end and is planned again when the mesh changes or its end moves to
//    another polygon (at most once a second); it is never searched for every frame.
//  - Enabling an agent places it at the nearest mesh point within placementExtents; PlaceAt
//    removes it and places it again there, without a path. With no mesh point in reach
//    the agent is off the mesh (isOnMesh false) and stands; it is placed as soon as
//    its entity moves or the mesh changes. Writing the position of an enabled agent's
//    entity warps it (turning it does not). A switched-off agent is moved by moving its
//    entity.
//  - Bad input (negative speeds or sizes, NaN, unknown enum names, more than 16 distinct
//    area masks) is logged once and replaced by a documented default; nothing throws.
#pragma once

#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/math/vector.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace bh {

class NavAgent;
class NavObstacle;
class NavGeometry;

inline constexpr int kAllNavAreas = -1;
inline constexpr int kNavAreaCount = 16;

struct NavSettings {
    // Bake (read by Rebuild).
    float agentRadius = 0.5f;
    float agentHeight = 2.0f;
    float maxClimb = 0.4f;
    float maxSlope = 45.0f;      // degrees
    float cellSize = 0.25f;
    float cellHeight = 0.0625f;  // a power of two keeps surfaces on the grid exact
    int tileSize = 48;           // cells along a tile's side; raised for very large levels
    int maxObstacles = 256;      // run-time obstacles standing at once
    // Agents (read every frame).
    Vec3 destinationExtents{3.0f, 4.0f, 3.0f};
    Vec3 placementExtents{3.0f, 4.0f, 3.0f};
    float retargetDistance = 1.0f;
    int pathsPerFrame = 64;
    int maxPathNodes = 4096;     // search limit of one plan
    int crowdCapacity = 512;     // grows by doubling when exceeded
    float maxAgentRadius = 2.0f;
};

struct NavHit {
    Vec3 position{0.0f};
    float distance = 0;
    Vec3 normal{0.0f, 1.0f, 0.0f};  // for ray casts: the normal of the edge hit
    int area = 0;
};

enum class NavPathStatus { Complete, Partial, Invalid };

struct NavPath {
    NavPathStatus status = NavPathStatus::Invalid;
    std::vector<Vec3> corners;
    float Length() const;
};

class Navigation : public WorldService {
public:
    Navigation();
    ~Navigation() override;

    NavSettings settings;

    // Bakes from the active, enabled NavGeometry of the world; false (with an error and
    // no mesh) when nothing walkable is found or the geometry is too large.
    bool Rebuild();
    void Clear();
    bool HasMesh() const;
    // Increases with every bake and every obstacle change that reached the mesh.
    uint64_t meshVersion() const;
    int polygonCount() const;

    // The nearest mesh point within maxDistance (straight-line) of point.
    std::optional<NavHit> NearestPoint(const Vec3& point, float maxDistance, int areaMask = kAllNavAreas) const;
    // Corners from `from` (projected within placementExtents) to `to` (projected within
    // destinationExtents). Partial when `to` cannot be reached: the corners then end at
    // the reachable point nearest to it. Invalid when either end has no mesh nearby.
    NavPath PlanPath(const Vec3& from, const Vec3& to, int areaMask = kAllNavAreas) const;
    // The same into a caller's list (cleared first), for callers that replan often.
    NavPathStatus PlanPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners,
                           int areaMask = kAllNavAreas) const;
    // Walks the mesh surface straight from `from` (projected) toward `to` (in plan view);
    // the hit is the first edge that stops it, none when it gets through. A start with no
    // mesh nearby is a hit at distance 0.
    std::optional<NavHit> Raycast(const Vec3& from, const Vec3& to, int areaMask = kAllNavAreas) const;

    // Agents in the crowd, and plans made since the service began (a measure of work).
    int agentCount() const;
    uint64_t plansMade() const;

    void OnPhase(ServicePhase phase) override;
    void OnSceneLoaded() override;
    void OnSceneUnloaded() override;

    struct Impl;

private:
    friend class NavAgent;
    friend class NavObstacle;
    std::unique_ptr<Impl> impl_;
};

// Queries on the current world's mesh (none / Invalid without one).
namespace NavQuery {
std::optional<NavHit> NearestPoint(const Vec3& point, float maxDistance, int areaMask = kAllNavAreas);
NavPath PlanPath(const Vec3& from, const Vec3& to, int areaMask = kAllNavAreas);
std::optional<NavHit> Raycast(const Vec3& from, const Vec3& to, int areaMask = kAllNavAreas);
}  // namespace NavQuery

// ---- Static geometry ----------------------------------------------------------------------

enum class NavGeometryKind { Walkable = 0, Obstacle = 1 };

// A box of static geometry for the bake, in the entity's space (position, rotation and
// scale apply): walkable ground (its faces flat enough to stand on are walkable, with
// `area`), or an obstacle (cut out, top not walkable).
class NavGeometry : public Component {
public:
    NavGeometryKind kind = NavGeometryKind::Walkable;
    Vec3 center{0.0f};
    Vec3 size{1.0f};
    int area = 0;  // 0..15, walkable ground only

    void OnCreate() override;
};

// ---- Run-time obstacles -------------------------------------------------------------------

enum class NavObstacleShape { Box = 0, Cylinder = 1 };

// Blocks paths while it stands. Position, yaw and scale of the entity apply (pitch and
// roll do not: obstacles stand upright); moving it moves the cut. The cut reaches from
// maxClimb below the shape's bottom to its top. A cut spans at most 8 tiles.
class NavObstacle : public Component {
public:
    NavObstacleShape shape = NavObstacleShape::Box;
    Vec3 center{0.0f};
    Vec3 size{1.0f};     // box
    float radius = 0.5f; // cylinder
    float height = 1.0f; // cylinder

    // True once the cut is in the mesh (from the AfterFrame after it was switched on).
    bool isCarving() const { return ref_ != 0; }
    // While the cut stands: the middle of the cut's edge on the side facing `from`,
    // among the sides nearest the obstacle's centre (where an agent comes closest to
    // it); the mesh point nearest the entity's position when no side has mesh beside
    // it. The entity's position while no cut stands.
    Vec3 ReferencePoint(const Vec3& from) const;

    static constexpr int kMaxSides = 8;

    void OnEnabled() override;
    void OnDisabled() override;

private:
    friend class Navigation;
    friend struct Navigation::Impl;
    int index_ = -1;
    uint32_t ref_ = 0;
    bool dirty_ = false;
    uint64_t appliedVersion_ = 0;
    Vec3 appliedCenter_{0.0f};
    Vec3 appliedHalf_{0.0f};
    float appliedYaw_ = 0;
    Vec3 reference_{0.0f};
    bool hasReference_ = false;
    struct Side {
        Vec3 point{0.0f};
        float fromCentre = 0;
    };
    float sideTolerance_ = 0;
    Side sides_[kMaxSides];
    int sideCount_ = 0;
};

// ---- Agents -------------------------------------------------------------------------------

// Walks its entity over the mesh as one of the crowd while it is switched on. The public
// fields may be changed at any time; the next frame's update hands them to the crowd.
class NavAgent : public Component {
public:
    float speed = 3.5f;
    float acceleration = 8.0f;
    float angularSpeed = 120.0f;  // degrees per second
    float stopDistance = 0.0f;
    float radius = 0.5f;          // for avoidance and separation; at most maxAgentRadius
    float height = 2.0f;
    float heightOffset = 0.0f;    // the entity's pivot above the mesh surface
    int avoidanceQuality = 2;     // 0 none, 1 low .. 4 high
    int areaMask = kAllNavAreas;
    bool turnToMotion = true;
    bool halted = false;          // keeps the plan, brakes at `acceleration`

    // False when the agent is switched off or off the mesh (an off-mesh agent keeps the
    // destination and plans it once placed).
    bool SetDestination(const Vec3& target);
    void ClearDestination();
    // See the header note; true when a mesh point was found (and the agent, if on,
    // placed there).
    bool PlaceAt(const Vec3& position);

    bool isOnMesh() const { return crowdIndex_ >= 0; }
    bool planPending() const;
    bool hasPlan() const { return plan_ == Plan::Planned; }
    bool hasDestination() const { return plan_ != Plan::None; }
    NavPathStatus planStatus() const;
    // The projected end of the current plan, else the requested point.
    Vec3 destination() const { return plan_ == Plan::Planned ? end_ : destination_; }
    // Along the plan (exact over the next four corners, straight beyond); 0 without a
    // destination, infinity while no plan exists.
    float distanceToGo() const;
    Vec3 velocity() const { return velocity_; }
    Vec3 intendedVelocity() const { return desiredVelocity_; }

    void OnEnabled() override;
    void OnDisabled() override;

private:
    friend class Navigation;
    friend struct Navigation::Impl;
    enum class Plan : uint8_t { None, Wanted, Planned, Unreachable };

    int index_ = -1;
    int crowdIndex_ = -1;
    int filterSlot_ = 0;
    Plan plan_ = Plan::None;
    uint8_t queue_ = 0;  // 0 none, 1 urgent, 2 background
    bool reaches_ = false;
    bool truncated_ = false;
    bool arrived_ = false;
    bool nearEnd_ = false;
    bool checkPlan_ = false;
    bool endMoved_ = false;
    bool warned_ = false;
    Vec3 destination_{0.0f};
    Vec3 endFor_{0.0f};
    Vec3 end_{0.0f};
    uint32_t endRef_ = 0;
    double nextPartialPlan_ = 0;
    Vec3 written_{0.0f};
    uint64_t writtenVersion_ = 0;
    float remaining_ = 0;
    Vec3 velocity_{0.0f};
    Vec3 desiredVelocity_{0.0f};
    // Last values handed to the crowd, to notice edits of the public fields.
    float seen_[4] = {-1, -1, -1, -1};  // speed, acceleration, radius, height
    int seenQuality_ = -1;
    int seenMask_ = 0;
    uint8_t seenMode_ = 0;  // bit 0: braking, bit 1: near the end, bit 2: pushing
    bool pushing_ = false;
    float stalledFor_ = 0;
    Vec3 progressFrom_{0.0f};
};

// Scene data names the enums by name ("Walkable", "Obstacle", "Box", "Cylinder") or
// number.
template <>
struct FieldCodec<NavGeometryKind> {
    static bool Read(const Json& j, NavGeometryKind& out, FieldLoadContext& ctx);
    static Json Write(const NavGeometryKind& v);
    static void Copy(const NavGeometryKind& s, NavGeometryKind& d, const CloneMap&) { d = s; }
};
template <>
struct FieldCodec<NavObstacleShape> {
    static bool Read(const Json& j, NavObstacleShape& out, FieldLoadContext& ctx);
    static Json Write(const NavObstacleShape& v);
    static void Copy(const NavObstacleShape& s, NavObstacleShape& d, const CloneMap&) { d = s; }
};

}  // namespace bh
