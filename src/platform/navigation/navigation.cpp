/*
 * Bakes the scene's box geometry into a tiled navigation mesh, cuts standing obstacles out of it,
 * and answers nearest-point, path and ray queries on the result. Rebuild drops the old mesh,
 * gathers the boxes, bakes, sets up the query and the crowd, and then has SyncObstacles apply the
 * cuts. Obstacles only mark themselves dirty when they register or move; SyncObstacles later turns
 * those marks into tile cache requests, finishes the tiles and passes the change on through
 * OnMeshChanged. The queries snap their input to the mesh with FindNearest before they use it. The
 * query and the crowd refer to the baked mesh, so they have to be torn down before it.
 */
#include "platform/navigation/navigation.h"

#include "platform/core/log.h"
#include "platform/navigation/nav_internal.h"

#include <DetourTileCache.h>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace bh {
namespace {

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Replaces a bad number with its default and says so.
float Checked(float value, float fallback, float min, float max, const char* name) {
    // Both ends of the range are allowed. NaN and infinities fail the first test; a cellSize of
    // 0.04 fails the range and takes the fallback.
    if (std::isfinite(value) && value >= min && value <= max) return value;
    Log::Warning("Navigation settings: {} = {} is out of range [{}, {}]; using {}", name, value, min, max, fallback);
    return fallback;
}

int Checked(int value, int fallback, int min, int max, const char* name) {
    if (value >= min && value <= max) return value;
    Log::Warning("Navigation settings: {} = {} is out of range [{}, {}]; using {}", name, value, min, max, fallback);
    return fallback;
}

// Each field is checked on its own, so one bad setting does not throw away the others. Agent
// height is raised last, once cellHeight is known to be valid: height 0.1 with cells 1.0 high
// becomes 3.0.
nav::BakeParams BakeParamsFrom(const NavSettings& s) {
    // A default-constructed settings object supplies the fallbacks, so the default values are not
    // repeated here.
    const NavSettings d;
    nav::BakeParams p;
    p.cellSize = Checked(s.cellSize, d.cellSize, 0.05f, 4.0f, "cellSize");
    p.cellHeight = Checked(s.cellHeight, d.cellHeight, 0.01f, 1.0f, "cellHeight");
    p.agentRadius = Checked(s.agentRadius, d.agentRadius, 0.0f, 20.0f, "agentRadius");
    p.agentHeight = Checked(s.agentHeight, d.agentHeight, 0.1f, 50.0f, "agentHeight");
    p.maxClimb = Checked(s.maxClimb, d.maxClimb, 0.0f, 20.0f, "maxClimb");
    p.maxSlope = Checked(s.maxSlope, d.maxSlope, 0.0f, 89.0f, "maxSlope");
    p.tileSize = Checked(s.tileSize, d.tileSize, 8, 240, "tileSize");
    // The tile cache keeps an obstacle's index in the low 16 bits of its reference, which is why
    // the count stops at 65535.
    p.maxObstacles = Checked(s.maxObstacles, d.maxObstacles, 1, 65535, "maxObstacles");
    // Recast needs at least three cells of clearance.
    p.agentHeight = std::max(p.agentHeight, 3 * p.cellHeight);
    return p;
}

Vec3 ToVec(const float* v) { return Vec3(v[0], v[1], v[2]); }

// The shape of an obstacle in the world, grown for the cut.
struct ObstaclePose {
    Vec3 center{0.0f};  // box: centre; cylinder: bottom centre
    Vec3 half{0.0f};    // box: half extents; cylinder: (radius, height, radius)
    float yaw = 0;      // radians, positive turns +Z toward +X (as Detour's boxes do)
};

// Only the heading of the rotation is kept, since the tile cache's cuts stand upright. The sides
// grow by the agent radius so that an agent's centre can follow the edge of the cut without its
// body entering the obstacle.
ObstaclePose PoseOf(const NavObstacle& o, const nav::BakeParams& p) {
    const Transform& t = o.transform();
    Vec3 c = t.TransformPoint(o.center);
    // A mirrored entity has negative scale; without the absolute value its extents would turn
    // negative.
    Vec3 s = glm::abs(t.lossyScale());
    Vec3 f = t.forward();
    // An object facing straight up or down has no heading, so it gets 0. Facing +Z also gives 0,
    // and facing +X gives a quarter turn.
    float yaw = (f.x * f.x + f.z * f.z) > 1e-8f ? std::atan2(f.x, f.z) : 0.0f;
    ObstaclePose pose;
    pose.yaw = yaw;
    if (o.shape == NavObstacleShape::Cylinder) {
        // With uneven scale the larger horizontal factor wins, so the circle covers the stretched
        // shape instead of leaving part of it walkable.
        float r = std::max(0.0f, o.radius) * std::max(s.x, s.z) + p.agentRadius;
        float h = std::max(0.0f, o.height) * s.y;
        // The bottom drops by the climb height while the top stays. With a centre at 1, height 2
        // and climb 0.5, the cut starts at -0.5 and is 2.5 high, so it still ends at 2.
        pose.center = Vec3(c.x, c.y - h * 0.5f - p.maxClimb, c.z);
        pose.half = Vec3(r, h + p.maxClimb, r);
    } else {
        // Negative sizes count as zero, which leaves a cut as wide as the agent radius alone.
        Vec3 h = glm::max(o.size, Vec3(0.0f)) * s * 0.5f;
        float bottom = c.y - h.y - p.maxClimb;
        float top = c.y + h.y;
        // The centre is taken again from the lowered bottom and the unchanged top. For a centre at
        // 1, half height 1 and climb 0.5, that is -0.5 to 2: centre 0.75, half height 1.25.
        pose.center = Vec3(c.x, (bottom + top) * 0.5f, c.z);
        pose.half = Vec3(h.x + p.agentRadius, (top - bottom) * 0.5f, h.z + p.agentRadius);
    }
    return pose;
}

// The tile cache marks a cell when its corner (not its centre) lies within the shape
// grown by half a cell, so a cut reaches up to one and a half cells past the shape on
// one side. Shifting the shape by half a cell tests cell centres instead, and taking
// off a cell leaves the cut's edge within (kCutSlack - cellSize, kCutSlack] of the
// grown shape: an agent at the edge stands at most the agent radius + kCutSlack from
// the obstacle, at the price of overlapping it by less than a cell at worst.
constexpr float kCutSlack = 0.05f;

// For a cylinder, center is the bottom, half[0] the radius and half[1] the full height; for a box
// they are the true centre and half extents.
struct DetourCut {
    float center[3];
    float half[3];
};

// With cells of 0.3, a box at x = 5 with half width 1 becomes a cut at 4.85 with half width 0.75.
// The shift follows the world axes even for a turned box, because the cell grid does.
DetourCut CutOf(const ObstaclePose& pose, NavObstacleShape shape, const nav::BakeParams& p) {
    // BakeParamsFrom lets no cell below 0.05 through, so with its parameters this does not go
    // negative and the cut is not enlarged.
    const float shrink = p.cellSize - kCutSlack;
    // Cylinders are already tested at cell centres.
    const float shift = shape == NavObstacleShape::Cylinder ? 0.0f : 0.5f * p.cellSize;
    // Shapes thinner than the shrink stop at zero width rather than going negative. Height is not
    // shrunk.
    DetourCut cut{{pose.center.x - shift, pose.center.y, pose.center.z - shift},
                  {std::max(0.0f, pose.half.x - shrink), pose.half.y, std::max(0.0f, pose.half.z - shrink)}};
    return cut;
}

class PolyCounter : public dtPolyQuery {
public:
    void process(const dtMeshTile*, dtPoly**, dtPolyRef*, int count) override { total += count; }
    int total = 0;
};

// The exact nearest point among the polygons overlapping a box (Detour's own nearest
// search ranks points above a polygon by height minus the climb, not by distance).
class NearestCollector : public dtPolyQuery {
public:
    NearestCollector(const dtNavMeshQuery& q, const float* p) : query_(q), point_(p) {}
    // Detour may deliver the polygons in several batches, so the best candidate is kept in members
    // between calls. A polygon whose closest point cannot be computed is passed over.
    void process(const dtMeshTile*, dtPoly**, dtPolyRef* refs, int count) override {
        for (int i = 0; i < count; ++i) {
            float closest[3];
            bool over = false;
            if (dtStatusFailed(query_.closestPointOnPoly(refs[i], point_, closest, &over))) continue;
            float dx = closest[0] - point_[0], dy = closest[1] - point_[1], dz = closest[2] - point_[2];
            float d2 = dx * dx + dy * dy + dz * dz;
            // best starts at 0, which no distance can beat, so the first candidate has to be
            // accepted because ref is still empty.
            if (!ref || d2 < best) {
                best = d2;
                ref = refs[i];
                std::copy(closest, closest + 3, position);
            }
        }
    }
    dtPolyRef ref = 0;
    // Squared distance, meaningful only once ref is set.
    float best = 0;
    float position[3] = {0, 0, 0};

private:
    const dtNavMeshQuery& query_;
    // Borrowed from the caller, whose array must outlive the collector.
    const float* point_;
};

// Null when there is no current world or it has no navigation service; the NavQuery functions turn
// that into an empty or blocked answer.
Navigation* CurrentNavigation() {
    World* w = World::Current();
    return w ? w->FindService<Navigation>() : nullptr;
}

}  // namespace

// Counting from 1 makes a path with no corners or a single one measure 0. A partial path is
// measured only as far as it goes.
float NavPath::Length() const {
    float d = 0;
    for (size_t i = 1; i < corners.size(); ++i) d += Distance(corners[i - 1], corners[i]);
    return d;
}

// ---- Impl: mesh -----------------------------------------------------------------------

Navigation::Impl::~Impl() {
    // The crowd and the query go first because they refer to the mesh, which the baked member
    // frees only after this body has run. Freeing a null query is harmless.
    DestroyCrowd();
    dtFreeNavMeshQuery(query);
}

double Navigation::Impl::now() const { return world().time().frameTime; }

// A polygon passes if it shares at least one flag with the mask. Detour's flags are 16 bits wide,
// so a mask of -1 becomes 0xffff, while 0 lets nothing through.
dtQueryFilter Navigation::Impl::FilterFor(int areaMask) {
    dtQueryFilter f;
    f.setIncludeFlags(static_cast<unsigned short>(static_cast<unsigned>(areaMask) & 0xffffu));
    f.setExcludeFlags(0);
    return f;
}

// The extents choose which polygons are considered; they do not limit the result. Detour selects
// by bounding box, so the closest point on a large polygon can lie outside the search box, and a
// caller with a strict limit must compare distance itself, as NearestPoint does. Without a mesh,
// or with non-finite input, the result is empty.
std::optional<Navigation::Impl::Nearest> Navigation::Impl::FindNearest(const Vec3& point, const Vec3& halfExtents,
                                                                        int areaMask) const {
    if (!query || !Finite(point) || !Finite(halfExtents)) return std::nullopt;
    dtQueryFilter filter = FilterFor(areaMask);
    const float p[3] = {point.x, point.y, point.z};
    const float e[3] = {std::abs(halfExtents.x), std::abs(halfExtents.y), std::abs(halfExtents.z)};
    NearestCollector collector(*query, p);
    query->queryPolygons(p, e, &filter, &collector);
    if (!collector.ref) return std::nullopt;
    Nearest n;
    n.ref = collector.ref;
    n.position = ToVec(collector.position);
    n.distance = std::sqrt(collector.best);
    return n;
}

// Leaves the obstacles registered but marked as uncut, so the next bake cuts them again. It does
// not set obstaclesDirty; Rebuild does that once a new tile cache exists.
void Navigation::Impl::DropMesh() {
    DestroyCrowd();
    dtFreeNavMeshQuery(query);
    query = nullptr;
    // These references belong to the old tile cache and mean nothing to the next one.
    removals.clear();
    for (NavObstacle* o : obstacles) {
        o->ref_ = 0;
        o->dirty_ = true;
        o->hasReference_ = false;
        o->sideCount_ = 0;
    }
    // Released last, after the crowd and the query that point into it.
    baked.reset();
}

// The old mesh goes first, so a return of false means there is no mesh at all, not that the
// previous one is still in use.
bool Navigation::Impl::Rebuild() {
    DropMesh();
    std::vector<nav::BakeBox> boxes;
    for (NavGeometry* g : world().FindAll<NavGeometry>()) {
        if (!g->isActiveAndEnabled()) continue;
        const Transform& t = g->transform();
        Vec3 size = g->size;
        if (!Finite(size) || !Finite(g->center) || size.x <= 0 || size.y <= 0 || size.z <= 0) {
            Log::Warning("NavGeometry on {}: size ({}, {}, {}) is not a box; left out of the bake", g->name(), size.x,
                         size.y, size.z);
            continue;
        }
        nav::BakeBox b;
        b.center = t.TransformPoint(g->center);
        // The axes are half edges carried through the transform: a size.x of 4 starts as (2, 0, 0)
        // in local space.
        b.axes[0] = t.TransformVector(Vec3(size.x * 0.5f, 0, 0));
        b.axes[1] = t.TransformVector(Vec3(0, size.y * 0.5f, 0));
        b.axes[2] = t.TransformVector(Vec3(0, 0, size.z * 0.5f));
        b.walkable = g->kind != NavGeometryKind::Obstacle;
        b.area = g->area;
        // Only walkable boxes have their area checked.
        if (b.walkable && (g->area < 0 || g->area >= kNavAreaCount)) {
            Log::Warning("NavGeometry on {}: area {} is not in 0..15; using 0", g->name(), g->area);
            b.area = 0;
        }
        if (!Finite(b.center)) continue;
        boxes.push_back(b);
    }
    // Raised before the bake can fail, because the old mesh is already gone and anything
    // remembered against the old version is stale either way.
    ++meshVersion;
    if (boxes.empty()) {
        // A scene without navigation (a menu, the boot scene) is not a fault.
        Log::Info("Navigation: no geometry to bake");
        return false;
    }
    std::string error;
    baked = nav::BakedMesh::Bake(BakeParamsFrom(settings()), boxes, error);
    if (!baked) {
        const std::string& scene = world().scenes().activeName();
        Log::Error("Navigation: no mesh baked for scene \"{}\" ({})", scene.empty() ? "(none)" : scene, error);
        return false;
    }
    query = dtAllocNavMeshQuery();
    // Detour indexes search nodes with 16 bits and refuses a larger pool, hence the upper clamp.
    if (!query || dtStatusFailed(query->init(baked->mesh(), std::clamp(settings().maxPathNodes, 64, 65535)))) {
        Log::Error("Navigation: the mesh query could not be set up");
        baked.reset();
        dtFreeNavMeshQuery(query);
        query = nullptr;
        return false;
    }
    // Agents may have registered while there was no mesh. With a setting of 32 and 50 agents
    // waiting, the crowd is made for 50.
    CreateCrowd(std::max<int>(settings().crowdCapacity, static_cast<int>(agents.size())));
    // DropMesh marked the obstacles but not this flag; without it SyncObstacles would return early
    // and the new mesh would have no cuts.
    obstaclesDirty = true;
    SyncObstacles();
    Log::Info("Navigation: baked {} boxes into {} tiles with {} polygons", boxes.size(), baked->tileCount(),
              owner.polygonCount());
    // SyncObstacles reports a change only if a cut was applied, so this call covers a scene
    // without obstacles. With obstacles it runs a second time.
    OnMeshChanged();
    return true;
}

// Applies obstacle changes to the tile cache and rebuilds the touched tiles at once, so
// that agents plan on the new mesh in the same frame.
void Navigation::Impl::SyncObstacles() {
    for (NavObstacle* o : obstacles) {
        // Obstacles without a cut have nothing to compare, and dirty ones are cut again below
        // anyway.
        if (o->ref_ == 0 || o->dirty_) continue;
        uint64_t v = o->transform().version();
        // The version check keeps the cost low for obstacles that stand still: their pose is not
        // computed at all.
        if (v == o->appliedVersion_) continue;
        o->appliedVersion_ = v;
        if (!baked) continue;
        ObstaclePose pose = PoseOf(*o, baked->params());
        // The squared limit of 1e-6 means a move of 0.001. The applied pose is left alone after a
        // smaller move, so drift adds up: three steps of 0.0004 make 0.0012 and trigger a new cut.
        const bool same = SqrMagnitude(o->appliedCenter_ - pose.center) < 1e-6f &&
                          SqrMagnitude(o->appliedHalf_ - pose.half) < 1e-6f && std::abs(o->appliedYaw_ - pose.yaw) < 1e-3f;
        if (!same) {
            removals.push_back(o->ref_);
            o->ref_ = 0;
            o->dirty_ = true;
            obstaclesDirty = true;
        }
    }
    // Without a mesh the flag stays set, so pending changes are kept.
    if (!obstaclesDirty || !baked) return;
    obstaclesDirty = false;
    dtTileCache* cache = baked->cache();
    // One update call takes in the queued requests and rebuilds at most one tile, so it is
    // repeated until the cache reports that it is done. The cap ends the loop if that never
    // happens.
    auto flush = [&] {
        bool upToDate = false;
        for (int i = 0; i < 100000 && !upToDate; ++i)
            if (dtStatusFailed(cache->update(0, baked->mesh(), &upToDate))) break;
    };
    bool changed = false;
    for (dtObstacleRef ref : removals) {
        dtStatus st = cache->removeObstacle(ref);
        // The tile cache's request queue has a fixed size. When it is full, working it off makes
        // room and the request is tried once more.
        if (dtStatusDetail(st, DT_BUFFER_TOO_SMALL)) {
            flush();
            st = cache->removeObstacle(ref);
        }
        changed = changed || dtStatusSucceed(st);
    }
    removals.clear();
    for (NavObstacle* o : obstacles) {
        if (!o->dirty_) continue;
        // Cleared before the attempt, so an obstacle that cannot be cut is not tried again on each
        // sync. It becomes dirty again when it registers anew or the mesh is dropped.
        o->dirty_ = false;
        ObstaclePose pose = PoseOf(*o, baked->params());
        if (!Finite(pose.center) || !Finite(pose.half)) {
            Log::Warning("NavObstacle on {}: its shape is not finite; it does not cut the mesh", o->name());
            continue;
        }
        const DetourCut cut = CutOf(pose, o->shape, baked->params());
        dtObstacleRef ref = 0;
        auto add = [&] {
            return o->shape == NavObstacleShape::Cylinder
                       ? cache->addObstacle(cut.center, cut.half[0], cut.half[1], &ref)
                       : cache->addBoxObstacle(cut.center, cut.half, pose.yaw, &ref);
        };
        dtStatus st = add();
        if (dtStatusDetail(st, DT_BUFFER_TOO_SMALL)) {
            flush();
            st = add();
        }
        if (dtStatusFailed(st)) {
            if (!warnedObstacleLimit)
                Log::Error("NavObstacle on {}: more than {} obstacles stand at once; it does not cut the mesh",
                           o->name(), baked->params().maxObstacles);
            warnedObstacleLimit = true;
            continue;
        }
        // Records the pose before CutOf adjusted it, because the movement check above compares
        // against PoseOf's result.
        o->ref_ = ref;
        o->appliedVersion_ = o->transform().version();
        o->appliedCenter_ = pose.center;
        o->appliedHalf_ = pose.half;
        o->appliedYaw_ = pose.yaw;
        changed = true;
    }
    // With nothing applied, the version stays put and agents are not told of a change.
    if (!changed) return;
    // The tiles must be finished first: the reference points are sampled from the mesh, and agents
    // are to plan on the new one.
    flush();
    ++meshVersion;
    RefreshReferencePoints();
    OnMeshChanged();
}

// Finds, for each obstacle with a cut, the mesh point nearest to it and the mesh point at the
// middle of each side. Both are measured on the mesh after cutting, so they are places where an
// agent can stand.
void Navigation::Impl::RefreshReferencePoints() {
    const float cs = baked->params().cellSize;
    for (NavObstacle* o : obstacles) {
        o->hasReference_ = false;
        o->sideCount_ = 0;
        if (!o->ref_) continue;
        // Far enough to leave the cut from anywhere inside it, with the rounding of cells.
        const Vec3 p = o->transform().position();
        // The shape may sit away from the entity's own position, so the search is widened by that
        // offset.
        const Vec3 off = glm::abs(p - o->appliedCenter_);
        // The factor 1.5 exceeds the square root of two, so the corners of a turned square box are
        // covered. With a half width of 1 and cells of 0.3 this gives 1.5 + 0.6 + 1 = 3.1.
        const float across = std::max(o->appliedHalf_.x, o->appliedHalf_.z) * 1.5f + 2.0f * cs + 1.0f;
        const float up = off.y + o->appliedHalf_.y + 2.0f;
        if (auto n = FindNearest(p, Vec3(off.x + across, up, off.z + across), kAllNavAreas)) {
            o->reference_ = n->position;
            o->hasReference_ = true;
        }
        // The middle of each side: sampled from just inside the cut, so the point found is
        // the edge itself and not a spot further out.
        const float yaw = o->appliedYaw_;
        // Must agree with the yaw from PoseOf: at 0, right is +X and forward +Z; after a quarter
        // turn forward is +X.
        const Vec3 right(std::cos(yaw), 0, -std::sin(yaw));
        const Vec3 forward(std::sin(yaw), 0, std::cos(yaw));
        Vec3 dirs[NavObstacle::kMaxSides];
        float reach[NavObstacle::kMaxSides];
        int count = 0;
        if (o->shape == NavObstacleShape::Cylinder) {
            for (int i = 0; i < NavObstacle::kMaxSides; ++i) {
                const float a = glm::two_pi<float>() * static_cast<float>(i) / NavObstacle::kMaxSides;
                dirs[count] = std::cos(a) * right + std::sin(a) * forward;
                reach[count++] = o->appliedHalf_.x;
            }
        } else {
            // Fills four entries, so kMaxSides must be at least 4.
            for (float sign : {1.0f, -1.0f}) {
                dirs[count] = sign * right;
                reach[count++] = o->appliedHalf_.x;
                dirs[count] = sign * forward;
                reach[count++] = o->appliedHalf_.z;
            }
        }
        const Vec3 centre(o->appliedCenter_.x, p.y, o->appliedCenter_.z);
        const float sideways = 2.0f * cs + kCutSlack;
        o->sideTolerance_ = cs;  // the cut's edges are on the cell grid
        for (int i = 0; i < count; ++i) {
            // Starts one cell inside the edge: a reach of 1.2 with cells of 0.3 probes 0.9 from
            // the centre. Shapes narrower than a cell are probed at the centre.
            const Vec3 probe = centre + dirs[i] * std::max(0.0f, reach[i] - cs);
            auto n = FindNearest(probe, Vec3(sideways, up, sideways), kAllNavAreas);
            // A side with no mesh near it gets no entry. The stored sides are packed, so their
            // index does not tell which direction they face.
            if (!n) continue;
            NavObstacle::Side& side = o->sides_[o->sideCount_++];
            side.point = n->position;
            // Measured on the ground plane, so a slope does not make one side seem further away
            // than another.
            side.fromCentre = Distance(Vec3(n->position.x, 0, n->position.z), Vec3(centre.x, 0, centre.z));
        }
    }
}

// ---- Impl: obstacles ------------------------------------------------------------------

void Navigation::Impl::Register(NavObstacle& o) {
    // A non-negative index means already listed, so registering twice has no effect. The cut
    // itself waits for the next SyncObstacles.
    if (o.index_ >= 0) return;
    o.index_ = static_cast<int>(obstacles.size());
    obstacles.push_back(&o);
    o.ref_ = 0;
    o.dirty_ = true;
    o.hasReference_ = false;
    o.sideCount_ = 0;
    obstaclesDirty = true;
}

void Navigation::Impl::Unregister(NavObstacle& o) {
    if (o.index_ < 0) return;
    size_t i = static_cast<size_t>(o.index_);
    obstacles[i] = obstacles.back();
    // The last entry takes the freed place and learns its new index. If the obstacle is itself the
    // last entry, this writes its own index back, which is why index_ is set to -1 only
    // afterwards.
    obstacles[i]->index_ = static_cast<int>(i);
    obstacles.pop_back();
    o.index_ = -1;
    // Only the tile cache reference is kept for the removal, so the obstacle may be destroyed
    // before the cut is taken out.
    if (o.ref_) {
        removals.push_back(o.ref_);
        obstaclesDirty = true;
    }
    o.ref_ = 0;
    o.dirty_ = false;
    o.hasReference_ = false;
    o.sideCount_ = 0;
}

// ---- Navigation -----------------------------------------------------------------------

Navigation::Navigation() : impl_(std::make_unique<Impl>(*this)) {}

Navigation::~Navigation() {
    // The world destroys its entities before its services, so nothing should be listed
    // here; whatever is must not reach into a freed crowd later.
    for (NavAgent* a : impl_->agents) a->index_ = a->crowdIndex_ = -1;
    // With an index of -1, a later Unregister returns at its first check.
    for (NavObstacle* o : impl_->obstacles) o->index_ = -1;
}

bool Navigation::Rebuild() { return impl_->Rebuild(); }

void Navigation::Clear() {
    impl_->DropMesh();
    // Raised although no new mesh exists, so that a holder of the old version can tell its results
    // no longer apply.
    ++impl_->meshVersion;
}

bool Navigation::HasMesh() const { return impl_->baked != nullptr; }
uint64_t Navigation::meshVersion() const { return impl_->meshVersion; }
uint64_t Navigation::plansMade() const { return impl_->plans; }

int Navigation::polygonCount() const {
    // Rebuild and DropMesh set and clear the query together with the baked mesh, so a query
    // implies that the mesh is there too.
    if (!impl_->query) return 0;
    const dtNavMesh* mesh = impl_->baked->mesh();
    int total = 0;
    for (int i = 0; i < mesh->getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh->getTile(i);
        // The mesh has a fixed number of tile slots; an empty slot has no header.
        if (tile && tile->header) total += tile->header->polyCount;
    }
    return total;
}

// Counts only agents placed in the crowd; those still waiting for a mesh have a crowdIndex_ of -1.
int Navigation::agentCount() const {
    int n = 0;
    for (NavAgent* a : impl_->agents) n += a->crowdIndex_ >= 0 ? 1 : 0;
    return n;
}

std::optional<NavHit> Navigation::NearestPoint(const Vec3& point, float maxDistance, int areaMask) const {
    // Written as a negated comparison so that NaN is refused along with negative distances. Zero
    // is allowed.
    if (!(maxDistance >= 0) || !std::isfinite(maxDistance)) {
        Log::Warning("Navigation: NearestPoint with distance {}; nothing sampled", maxDistance);
        return std::nullopt;
    }
    auto n = impl_->FindNearest(point, Vec3(maxDistance), areaMask);
    // The search volume is a box: with a distance of 2 its corners are about 3.46 away, so
    // anything beyond the true radius is dropped here.
    if (!n || n->distance > maxDistance) return std::nullopt;
    NavHit hit;
    hit.position = n->position;
    hit.distance = n->distance;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusSucceed(impl_->baked->mesh()->getTileAndPolyByRef(n->ref, &tile, &poly))) hit.area = poly->getArea();
    return hit;
}

NavPath Navigation::PlanPath(const Vec3& from, const Vec3& to, int areaMask) const {
    NavPath path;
    path.status = PlanPath(from, to, path.corners, areaMask);
    return path;
}

// Both ends are first moved onto the mesh, then a corridor of polygons is found and pulled tight
// into corners. The corners begin at the snapped start, not at from. On Invalid the list is left
// empty.
NavPathStatus Navigation::PlanPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners, int areaMask) const {
    corners.clear();
    auto start = impl_->FindNearest(from, settings.placementExtents, areaMask);
    auto end = impl_->FindNearest(to, settings.destinationExtents, areaMask);
    if (!start || !end) return NavPathStatus::Invalid;
    dtQueryFilter filter = Impl::FilterFor(areaMask);
    // Scratch kept between plans: a caller that replans often allocates nothing.
    static thread_local std::vector<dtPolyRef> polys(1024);
    // The scratch is separate for each thread. It limits a plan to 1024 polygons and 512 corners.
    static thread_local std::vector<float> straight(3 * 512);
    int n = 0;
    const float s[3] = {start->position.x, start->position.y, start->position.z};
    const float e[3] = {end->position.x, end->position.y, end->position.z};
    impl_->query->findPath(start->ref, end->ref, s, e, &filter, polys.data(), &n, static_cast<int>(polys.size()));
    if (n <= 0) return NavPathStatus::Invalid;
    // Detour returns the best corridor it found even if the goal is unreachable, the node pool
    // runs out or the buffer fills up, so only the last polygon tells whether the plan arrives.
    const bool reaches = polys[static_cast<size_t>(n - 1)] == end->ref;
    float last[3] = {e[0], e[1], e[2]};
    // A partial corridor does not contain the goal, so the path ends at the point of its last
    // polygon closest to it.
    if (!reaches) impl_->query->closestPointOnPoly(polys[static_cast<size_t>(n - 1)], e, last, nullptr);
    int count = 0;
    impl_->query->findStraightPath(s, last, polys.data(), n, straight.data(), nullptr, nullptr, &count, 512);
    for (int i = 0; i < count; ++i) corners.push_back(ToVec(&straight[static_cast<size_t>(3 * i)]));
    return reaches ? NavPathStatus::Complete : NavPathStatus::Partial;
}

// An empty result means the way is clear; a hit means it is blocked. A start off the mesh or a
// non-finite target therefore returns a hit at from, not an empty result.
std::optional<NavHit> Navigation::Raycast(const Vec3& from, const Vec3& to, int areaMask) const {
    auto start = impl_->FindNearest(from, settings.placementExtents, areaMask);
    if (!start || !Finite(to)) {
        NavHit hit;
        hit.position = from;
        return hit;
    }
    dtQueryFilter filter = Impl::FilterFor(areaMask);
    const float s[3] = {start->position.x, start->position.y, start->position.z};
    const float e[3] = {to.x, to.y, to.z};
    dtRaycastHit r{};
    impl_->query->raycast(start->ref, s, e, &filter, 0, &r);
    // Detour sets t to FLT_MAX when the ray reaches its end without meeting a wall. A cast that
    // fails leaves t at 0, which reads as blocked at the start.
    if (r.t >= FLT_MAX * 0.5f) return std::nullopt;
    NavHit hit;
    // t is a fraction of the way: 0.4 of a ray 10 long stops at 4. Height is interpolated along
    // the straight line, not read from the mesh, and the distance below ignores it.
    hit.position = start->position + (to - start->position) * r.t;
    Vec3 flat = hit.position - start->position;
    hit.distance = std::sqrt(flat.x * flat.x + flat.z * flat.z);
    hit.normal = ToVec(r.hitNormal);
    return hit;
}

void Navigation::OnPhase(ServicePhase phase) {
    if (phase == ServicePhase::AfterFrame) impl_->Update();
}

void Navigation::OnSceneLoaded() { impl_->Rebuild(); }

void Navigation::OnSceneUnloaded() { Clear(); }

namespace NavQuery {
std::optional<NavHit> NearestPoint(const Vec3& point, float maxDistance, int areaMask) {
    Navigation* n = CurrentNavigation();
    return n ? n->NearestPoint(point, maxDistance, areaMask) : std::nullopt;
}
NavPath PlanPath(const Vec3& from, const Vec3& to, int areaMask) {
    Navigation* n = CurrentNavigation();
    return n ? n->PlanPath(from, to, areaMask) : NavPath{};
}
std::optional<NavHit> Raycast(const Vec3& from, const Vec3& to, int areaMask) {
    Navigation* n = CurrentNavigation();
    if (n) return n->Raycast(from, to, areaMask);
    // Without a service the way counts as blocked, since an empty result would say it is clear.
    NavHit hit;
    hit.position = from;
    return hit;
}
}  // namespace NavQuery

// ---- Components -----------------------------------------------------------------------

// The service must exist before the scene finishes loading, or it would miss the bake.
void NavGeometry::OnCreate() { world().Service<Navigation>(); }

void NavObstacle::OnEnabled() { world().Service<Navigation>().impl_->Register(*this); }

void NavObstacle::OnDisabled() {
    // If the service is already gone there is no list left to leave; its destructor has reset the
    // index.
    if (Navigation* n = world().FindService<Navigation>()) n->impl_->Unregister(*this);
}

// Prefers a side's midpoint, then the mesh point nearest the obstacle, and last the entity's own
// position when no mesh was found around it.
Vec3 NavObstacle::ReferencePoint(const Vec3& from) const {
    // The sides nearest the centre (both long sides of a plank, every side of a post)
    // are within reach of it; of those, the one facing the asker.
    float closest = std::numeric_limits<float>::max();
    for (int i = 0; i < sideCount_; ++i) closest = std::min(closest, sides_[i].fromCentre);
    const Side* best = nullptr;
    float bestDistance = 0;
    for (int i = 0; i < sideCount_; ++i) {
        const Side& side = sides_[i];
        // With sides at 0.5 and 2 from the centre and a tolerance of 0.3, only those within 0.8
        // compete, so the ends of a plank are left out even if the asker stands beside one.
        if (side.fromCentre > closest + sideTolerance_) continue;
        const float d = SqrMagnitude(side.point - from);
        if (!best || d < bestDistance) {
            best = &side;
            bestDistance = d;
        }
    }
    if (best) return best->point;
    return hasReference_ ? reference_ : transform().position();
}

// ---- Scene data -----------------------------------------------------------------------

namespace {
// Accepts either an exact, case-sensitive name or its index. On failure out keeps its previous
// value.
template <class E, size_t N>
bool ReadEnum(const Json& j, E& out, FieldLoadContext& ctx, const char* const (&names)[N]) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        for (size_t i = 0; i < N; ++i)
            if (s == names[i]) {
                out = static_cast<E>(i);
                return true;
            }
        ctx.Warn("unknown value \"" + s + "\"");
        return false;
    }
    long long v = 0;
    if (!detail::ReadInt(j, v, ctx)) return false;
    // Tested at full width before the cast, so a huge number cannot wrap round into a valid value.
    if (v < 0 || v >= static_cast<long long>(N)) {
        ctx.Warn("value " + std::to_string(v) + " is out of range");
        return false;
    }
    out = static_cast<E>(v);
    return true;
}
// A name's position is its enum value, so both tables must keep the order of their enums.
const char* const kGeometryKinds[] = {"Walkable", "Obstacle"};
const char* const kObstacleShapes[] = {"Box", "Cylinder"};
}  // namespace

bool FieldCodec<NavGeometryKind>::Read(const Json& j, NavGeometryKind& out, FieldLoadContext& ctx) {
    return ReadEnum(j, out, ctx, kGeometryKinds);
}
// The mask keeps the index inside a table of two names; a third kind would need a different bound
// here.
Json FieldCodec<NavGeometryKind>::Write(const NavGeometryKind& v) { return kGeometryKinds[static_cast<int>(v) & 1]; }
bool FieldCodec<NavObstacleShape>::Read(const Json& j, NavObstacleShape& out, FieldLoadContext& ctx) {
    return ReadEnum(j, out, ctx, kObstacleShapes);
}
Json FieldCodec<NavObstacleShape>::Write(const NavObstacleShape& v) { return kObstacleShapes[static_cast<int>(v) & 1]; }

// The field strings are separate from the member names, so a member can be renamed without
// changing its key.
BH_REGISTER_COMPONENT(NavGeometry, "NavGeometry") {
    r.Field("kind", &NavGeometry::kind);
    r.Field("center", &NavGeometry::center);
    r.Field("size", &NavGeometry::size);
    r.Field("area", &NavGeometry::area);
}

BH_REGISTER_COMPONENT(NavObstacle, "NavObstacle") {
    r.Field("shape", &NavObstacle::shape);
    r.Field("center", &NavObstacle::center);
    r.Field("size", &NavObstacle::size);
    r.Field("radius", &NavObstacle::radius);
    r.Field("height", &NavObstacle::height);
}

BH_REGISTER_COMPONENT(NavAgent, "NavAgent") {
    r.Field("speed", &NavAgent::speed);
    r.Field("acceleration", &NavAgent::acceleration);
    r.Field("angularSpeed", &NavAgent::angularSpeed);
    r.Field("stopDistance", &NavAgent::stopDistance);
    r.Field("radius", &NavAgent::radius);
    r.Field("height", &NavAgent::height);
    r.Field("heightOffset", &NavAgent::heightOffset);
    r.Field("avoidanceQuality", &NavAgent::avoidanceQuality);
    r.Field("areaMask", &NavAgent::areaMask);
    r.Field("turnToMotion", &NavAgent::turnToMotion);
    r.Field("halted", &NavAgent::halted);
    r.Op("ClearDestination", &NavAgent::ClearDestination);
}

}  // namespace bh
