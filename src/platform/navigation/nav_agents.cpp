// Agents on the crowd: placement, planning, the per-frame update and the transform writes.
#include "platform/core/log.h"
#include "platform/navigation/nav_internal.h"

#include <DetourCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace bh {
namespace {

constexpr int kCorridorPolys = 250;  // the crowd gives each corridor room for 256 polygons
// Room for the search itself. Plan hands the crowd at most kCorridorPolys of the result and has
// the rest searched again later.
constexpr int kPlanPolys = 2048;
constexpr int kLookAhead = 10;       // a long plan is continued this many polygons before its end
// Lower limit for an agent's stop distance, so one set to 0 can still arrive.
constexpr float kArrival = 0.05f;
// Least gap, on the clock of now(), between searches for a partial plan whose end keeps moving.
// Searches caused by a mesh change don't wait for it.
constexpr double kPartialPlanInterval = 1.0;
// Below this horizontal speed the direction of the velocity says little, and the agent keeps its
// heading.
constexpr float kMinTurnSpeed = 0.1f;
// Within this many radii of its end an agent stops avoiding and keeping its distance: the
// avoidance shies away from walls and would never let it reach an end on the mesh's edge,
// and the separation from neighbours that have arrived would hold it short of its own.
constexpr float kNearEndRadii = 6.0f;
// The crowd adds the push from neighbours to the steering; at most half the agent's speed,
// it slows an agent among others but can never hold it (a stronger push from a neighbour
// ahead cancels the steering and the agent stands for good).
constexpr float kSeparationWeight = 2.0f;
constexpr float kSeparationShare = 0.5f;
// Avoidance can still wedge an agent: a neighbour that stands never gives way, and beside a
// wall every way round it can look worse than waiting. An agent that has moved less than
// kStallRadii radii in kStallSeconds walks on without avoiding or keeping its distance until
// it has gone kPushRadii radii; overlaps are still pushed apart, so it shoulders past.
constexpr float kStallRadii = 0.5f;
constexpr float kStallSeconds = 1.0f;
constexpr float kPushRadii = 4.0f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

Vec3 ToVec(const float* v) { return Vec3(v[0], v[1], v[2]); }
void ToFloats(const Vec3& v, float* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// NaN differs from itself, so without this a field left at NaN would look freshly edited, and be
// logged, on every frame.
bool Same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The agent's public fields after checking, as the crowd receives them. The fields themselves keep
// what the caller wrote.
struct AgentValues {
    float speed, acceleration, radius, height;
    int quality;
};

// A bad value is replaced by the fallback, not raised to min: a radius of -1 becomes 0.5, not
// 0.01. The value min itself is accepted.
float Valid(float v, float fallback, float min, bool log, const NavAgent& a, const char* name) {
    if (std::isfinite(v) && v >= min) return v;
    if (log) Log::Warning("NavAgent on {}: {} = {} is not valid; using {}", a.name(), name, v, fallback);
    return fallback;
}

// SyncParams calls this with log set when a field was edited; ParamsFor calls it silently, so
// rebuilding the parameters doesn't repeat the warning.
AgentValues ValuesOf(const NavAgent& a, float maxRadius, bool log) {
    AgentValues v;
    v.speed = Valid(a.speed, 0.0f, 0.0f, log, a, "speed");
    v.acceleration = Valid(a.acceleration, 8.0f, 0.0f, log, a, "acceleration");
    v.radius = Valid(a.radius, 0.5f, 0.01f, log, a, "radius");
    // maxRadius must be the limit the crowd was created with. CreateCrowd, ParamsFor and
    // SyncParams therefore clamp the setting in the same way.
    if (v.radius > maxRadius) {
        if (log) Log::Warning("NavAgent on {}: radius {} is above the crowd's {}; using {}", a.name(), v.radius,
                              maxRadius, maxRadius);
        v.radius = maxRadius;
    }
    v.height = Valid(a.height, 2.0f, 0.01f, log, a, "height");
    v.quality = std::clamp(a.avoidanceQuality, 0, 4);
    if (log && v.quality != a.avoidanceQuality)
        Log::Warning("NavAgent on {}: avoidanceQuality {} is not in 0..4; using {}", a.name(), a.avoidanceQuality,
                     v.quality);
    return v;
}

}  // namespace

// ---- Crowd ----------------------------------------------------------------------------

void Navigation::Impl::CreateCrowd(int capacity) {
    // The old crowd goes before anything else, even when there is no baked mesh to build a new one
    // on. A null crowd is a normal state afterwards: agents stay registered but unplaced.
    DestroyCrowd();
    if (!baked) return;
    capacity = std::max(capacity, 16);
    float maxRadius = std::clamp(settings().maxAgentRadius, 0.1f, 20.0f);
    crowd = dtAllocCrowd();
    if (!crowd || !crowd->init(capacity, maxRadius, baked->mesh())) {
        Log::Error("Navigation: a crowd of {} agents could not be set up", capacity);
        dtFreeCrowd(crowd);
        crowd = nullptr;
        return;
    }
    crowdCapacity = capacity;
    // Avoidance qualities 1..4: more samples, better choices, more time.
    const int divs[4] = {5, 5, 7, 7}, rings[4] = {2, 2, 2, 3}, depth[4] = {1, 2, 3, 3};
    for (int i = 0; i < 4; ++i) {
        // Each preset starts as a copy of the crowd's entry 0, so fields not set here keep their
        // values. Preset i serves avoidance quality i + 1, which is how ParamsFor picks it.
        dtObstacleAvoidanceParams p = *crowd->getObstacleAvoidanceParams(0);
        p.velBias = 0.5f;
        p.adaptiveDivs = static_cast<unsigned char>(divs[i]);
        p.adaptiveRings = static_cast<unsigned char>(rings[i]);
        p.adaptiveDepth = static_cast<unsigned char>(depth[i]);
        crowd->setObstacleAvoidanceParams(i, &p);
    }
    // Slot 0 is claimed for the mask of all areas before any agent asks for one, because SlotFor
    // falls back to it when the slots run out.
    if (slotCount == 0) slotMasks[slotCount++] = kAllNavAreas;
    // The filters live inside the crowd and must be written again into a new one. The slot numbers
    // held by agents stay valid across the change.
    for (int i = 0; i < slotCount; ++i) *crowd->getEditableFilter(i) = FilterFor(slotMasks[static_cast<size_t>(i)]);
}

void Navigation::Impl::DestroyCrowd() {
    // A plan lives in the crowd's corridor and is lost with it, so Planned falls back to Wanted
    // while the destination is kept. queue_ must be reset together with the cleared queues, or
    // Queue would take the agent for one already waiting.
    for (NavAgent* a : agents) {
        a->crowdIndex_ = -1;
        a->queue_ = 0;
        if (a->plan_ == NavAgent::Plan::Planned) a->plan_ = NavAgent::Plan::Wanted;
    }
    urgent.clear();
    background.clear();
    dtFreeCrowd(crowd);
    crowd = nullptr;
}

// The crowd has a fixed size; a bigger one takes every agent over where it stands.
void Navigation::Impl::GrowCrowd() {
    struct Kept {
        NavAgent* agent;
        Vec3 position, velocity;
    };
    // Positions and velocities are copied first, since CreateCrowd frees the agents they are read
    // from. Pointers to crowd agents or filters taken before a call to GrowCrowd are invalid after
    // it.
    std::vector<Kept> kept;
    for (NavAgent* a : agents)
        if (a->crowdIndex_ >= 0) {
            const dtCrowdAgent* ag = crowd->getAgent(a->crowdIndex_);
            kept.push_back({a, ToVec(ag->npos), ToVec(ag->vel)});
        }
    Log::Info("Navigation: the crowd grows to {} agents", crowdCapacity * 2);
    CreateCrowd(crowdCapacity * 2);
    // DestroyCrowd has already set crowdIndex_ to -1 everywhere, so on failure the agents are
    // consistently unplaced.
    if (!crowd) return;
    for (Kept& k : kept) {
        float p[3];
        ToFloats(k.position, p);
        dtCrowdAgentParams params = ParamsFor(*k.agent);
        int idx = crowd->addAgent(p, &params);
        k.agent->crowdIndex_ = idx;
        if (idx < 0) continue;
        // addAgent starts an agent at rest; giving the velocity back lets it walk on without a
        // visible stop.
        ToFloats(k.velocity, crowd->getEditableAgent(idx)->vel);
        // Those that were Planned became Wanted when the old crowd went, and the queues were
        // emptied, so they must be queued again here.
        if (k.agent->plan_ == NavAgent::Plan::Wanted) Queue(*k.agent, true);
    }
}

// Agents with the same area mask share a filter slot. Slots aren't given back, so each distinct
// mask uses one up for good. Without a crowd only the mask is recorded, and CreateCrowd writes the
// filter later.
int Navigation::Impl::SlotFor(int areaMask) {
    for (int i = 0; i < slotCount; ++i)
        if (slotMasks[static_cast<size_t>(i)] == areaMask) return i;
    if (slotCount < DT_CROWD_MAX_QUERY_FILTER_TYPE) {
        slotMasks[static_cast<size_t>(slotCount)] = areaMask;
        if (crowd) *crowd->getEditableFilter(slotCount) = FilterFor(areaMask);
        return slotCount++;
    }
    if (!warnedSlots)
        Log::Warning("Navigation: more than {} distinct area masks; agents with area mask {} use all areas",
                     DT_CROWD_MAX_QUERY_FILTER_TYPE, areaMask);
    warnedSlots = true;
    return 0;
}

dtCrowdAgentParams Navigation::Impl::ParamsFor(const NavAgent& a) const {
    AgentValues v = ValuesOf(a, std::clamp(settings().maxAgentRadius, 0.1f, 20.0f), false);
    dtCrowdAgentParams p{};
    p.radius = v.radius;
    p.height = v.height;
    p.maxAcceleration = v.acceleration;
    // A halted or arrived agent keeps its corridor and merely gets no speed, so it can walk on
    // once the state clears, without a new search.
    p.maxSpeed = (a.halted || a.arrived_) ? 0.0f : v.speed;
    p.collisionQueryRange = v.radius * 12.0f;
    p.pathOptimizationRange = v.radius * 30.0f;
    // Slow agents get a weaker push: at speed 3 the weight is 1.5, and from speed 4 upward it
    // stays at 2.
    p.separationWeight = std::min(kSeparationWeight, kSeparationShare * v.speed);
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
    const bool avoids = !a.nearEnd_ && !a.pushing_;
    if (avoids) p.updateFlags |= DT_CROWD_SEPARATION;
    if (v.quality > 0 && avoids) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
    // Quality 1..4 maps to presets 0..3. Quality 0 would give -1, which the cast would turn into
    // 255, so it is held at 0; its avoidance flag is off anyway.
    p.obstacleAvoidanceType = static_cast<unsigned char>(std::max(0, v.quality - 1));
    p.queryFilterType = static_cast<unsigned char>(a.filterSlot_);
    return p;
}

// Hands edits of the public fields to the crowd; a bad value is logged once per edit.
void Navigation::Impl::SyncParams(NavAgent& a) {
    // Packs the internal states that influence ParamsFor into bits, so that one comparison notices
    // a change: halted while pushing is 1 | 4 = 5. A new state that ParamsFor depends on needs a
    // bit here.
    const uint8_t mode =
        static_cast<uint8_t>(((a.halted || a.arrived_) ? 1 : 0) | (a.nearEnd_ ? 2 : 0) | (a.pushing_ ? 4 : 0));
    const float raw[4] = {a.speed, a.acceleration, a.radius, a.height};
    bool valuesChanged = a.seenQuality_ != a.avoidanceQuality;
    for (int i = 0; i < 4; ++i) valuesChanged = valuesChanged || !Same(raw[i], a.seen_[i]);
    const bool maskChanged = a.seenMask_ != a.areaMask;
    if (!valuesChanged && !maskChanged && mode == a.seenMode_) return;
    if (valuesChanged) ValuesOf(a, std::clamp(settings().maxAgentRadius, 0.1f, 20.0f), true);
    // The raw values are remembered, not the corrected ones; comparing with corrected values would
    // make a bad field look edited forever.
    std::copy(raw, raw + 4, a.seen_);
    a.seenQuality_ = a.avoidanceQuality;
    a.seenMask_ = a.areaMask;
    a.seenMode_ = mode;
    if (!crowd || a.crowdIndex_ < 0) return;
    // A corridor found under the old mask may cross areas now barred, and a destination out of
    // reach may have become reachable, so both are searched again. A plan already waiting picks up
    // the new filter by itself.
    if (maskChanged) {
        a.filterSlot_ = SlotFor(a.areaMask);
        if (a.plan_ == NavAgent::Plan::Planned || a.plan_ == NavAgent::Plan::Unreachable) {
            a.plan_ = NavAgent::Plan::Wanted;
            Queue(a, true);
        }
    }
    dtCrowdAgentParams p = ParamsFor(a);
    crowd->updateAgentParameters(a.crowdIndex_, &p);
}

// ---- Registration, placement, queues ---------------------------------------------------

void Navigation::Impl::Register(NavAgent& a) {
    // index_ is the agent's place in the list and -1 while it is switched off, which makes a
    // second call harmless. The list holds plain pointers, so an agent must be unregistered before
    // it goes away.
    if (a.index_ >= 0) return;
    a.index_ = static_cast<int>(agents.size());
    agents.push_back(&a);
    a.plan_ = NavAgent::Plan::None;
    a.queue_ = 0;
    a.arrived_ = a.nearEnd_ = a.checkPlan_ = a.endMoved_ = a.warned_ = a.pushing_ = false;
    a.velocity_ = a.desiredVelocity_ = Vec3(0.0f);
    a.remaining_ = 0;
    a.seenMask_ = a.areaMask;
    // May fail when no mesh is near. The agent then stays registered, and is tried again when its
    // transform changes or the mesh does.
    Place(a, a.transform().position());
}

void Navigation::Impl::Unregister(NavAgent& a) {
    if (a.index_ < 0) return;
    // Comes first so that neither the crowd nor a planning queue still refers to the agent.
    RemoveFromCrowd(a);
    size_t i = static_cast<size_t>(a.index_);
    // The last agent fills the gap and takes over its index. a.index_ is cleared afterwards,
    // because when a is itself the last one the line below writes to it.
    agents[i] = agents.back();
    agents[i]->index_ = static_cast<int>(i);
    agents.pop_back();
    a.index_ = -1;
    a.plan_ = NavAgent::Plan::None;
    a.arrived_ = false;
    a.velocity_ = a.desiredVelocity_ = Vec3(0.0f);
}

bool Navigation::Impl::Place(NavAgent& a, const Vec3& point) {
    Transform& t = a.transform();
    // Notes the current transform version, so a failed placement isn't repeated each frame but
    // waits until something moves the entity.
    auto remember = [&] {
        a.written_ = t.position();
        a.writtenVersion_ = t.version();
    };
    if (!crowd || !Finite(point)) {
        remember();
        return false;
    }
    a.filterSlot_ = SlotFor(a.areaMask);
    a.seenMask_ = a.areaMask;
    // The mesh lies heightOffset below the entity. With offset 1, an entity at height 3 is looked
    // up at height 2, and the offset is added back to the point found.
    const Vec3 offset(0.0f, std::isfinite(a.heightOffset) ? a.heightOffset : 0.0f, 0.0f);
    auto n = FindNearest(point - offset, settings().placementExtents, a.areaMask);
    if (!n) {
        remember();
        return false;
    }
    float p[3];
    ToFloats(n->position, p);
    dtCrowdAgentParams params = ParamsFor(a);
    int idx = crowd->addAgent(p, &params);
    // A full crowd refuses the agent; it is doubled and the agent tried once more. The agent's
    // crowdIndex_ must still be -1 here, or GrowCrowd would add it as well.
    if (idx < 0) {
        GrowCrowd();
        if (crowd) {
            params = ParamsFor(a);
            idx = crowd->addAgent(p, &params);
        }
    }
    if (idx < 0) {
        Log::Error("NavAgent on {}: the crowd refused it", a.name());
        remember();
        return false;
    }
    a.crowdIndex_ = idx;
    a.velocity_ = a.desiredVelocity_ = Vec3(0.0f);
    a.pushing_ = false;
    a.stalledFor_ = 0;
    a.progressFrom_ = n->position;
    // Stale values make the next frame hand the current fields to the crowd.
    std::fill(a.seen_, a.seen_ + 4, -1.0f);
    Vec3 target = n->position + offset;
    if (SqrMagnitude(target - t.position()) > 0) t.SetPosition(target);
    a.written_ = target;
    a.writtenVersion_ = t.version();
    // A destination given while the agent was unplaced, or kept when the crowd was rebuilt, gets
    // its search now.
    if (a.plan_ != NavAgent::Plan::None) {
        a.plan_ = NavAgent::Plan::Wanted;
        Queue(a, true);
    }
    return true;
}

void Navigation::Impl::RemoveFromCrowd(NavAgent& a) {
    // Plan looks up the crowd agent by crowdIndex_, so the queues may hold placed agents only;
    // leaving the queue belongs to leaving the crowd.
    Dequeue(a);
    if (crowd && a.crowdIndex_ >= 0) crowd->removeAgent(a.crowdIndex_);
    a.crowdIndex_ = -1;
    if (a.plan_ == NavAgent::Plan::Planned) a.plan_ = NavAgent::Plan::Wanted;
}

void Navigation::Impl::Queue(NavAgent& a, bool urgentPlan) {
    // queue_ is 0 for none, 1 for urgent and 2 for background. An agent waits in one queue at a
    // time: an urgent request moves it up from the background, and a background request doesn't
    // move it down.
    if (a.queue_ == 1 || (a.queue_ == 2 && !urgentPlan)) return;
    Dequeue(a);
    (urgentPlan ? urgent : background).push_back(&a);
    a.queue_ = urgentPlan ? 1 : 2;
}

void Navigation::Impl::Dequeue(NavAgent& a) {
    if (a.queue_ == 0) return;
    auto& q = a.queue_ == 1 ? urgent : background;
    q.erase(std::remove(q.begin(), q.end(), &a), q.end());
    a.queue_ = 0;
}

void Navigation::Impl::OnMeshChanged() {
    for (NavAgent* a : agents) {
        // Placed agents are only marked here; PrePass checks their plans on the next frame.
        // Unplaced ones get another try at once, since the change may have put mesh beneath them.
        if (a->crowdIndex_ >= 0) a->checkPlan_ = true;
        else if (crowd) Place(*a, a->transform().position());
    }
}

// ---- Destinations and plans -------------------------------------------------------------

bool Navigation::Impl::SetDestination(NavAgent& a, const Vec3& target) {
    // Returns true when the agent is placed and the point was taken. False can also mean that it
    // was remembered for an unplaced agent, which Place then queues. The warning is given once
    // until the agent is registered again.
    if (a.index_ < 0 || !Finite(target)) {
        if (!a.warned_)
            Log::Warning("NavAgent on {}: destination ({}, {}, {}) ignored: {}", a.name(), target.x, target.y, target.z,
                         a.index_ < 0 ? "the agent is switched off" : "not a finite point");
        a.warned_ = true;
        return false;
    }
    // Lets callers repeat the same point each frame at no cost: within 1e-4 units it starts no
    // search, even when the earlier one found the point unreachable.
    const bool same = a.plan_ != NavAgent::Plan::None && SqrMagnitude(target - a.destination_) < 1e-8f;
    a.destination_ = target;
    if (same) return a.crowdIndex_ >= 0;
    if (a.crowdIndex_ < 0) {
        a.plan_ = NavAgent::Plan::Wanted;
        return false;
    }
    if (a.plan_ == NavAgent::Plan::Wanted) {
        Queue(a, true);  // the plan will take the newest point
        return true;
    }
    // A short move of the destination tries to drag the corridor's end along, which is far cheaper
    // than a search. The distance is measured from endFor_, the point the end was last fitted to.
    if (a.plan_ == NavAgent::Plan::Planned && Distance(target, a.endFor_) <= settings().retargetDistance &&
        MoveEnd(a, target))
        return true;
    // The crowd's current target isn't cleared, so the agent keeps following its old corridor
    // until the new search has run.
    a.plan_ = NavAgent::Plan::Wanted;
    Queue(a, true);
    return true;
}

// Keeps the plan and moves only its end along the mesh; false when that cannot be done
// (no mesh near the point, or the way there is not straight along the surface).
bool Navigation::Impl::MoveEnd(NavAgent& a, const Vec3& target) {
    auto n = FindNearest(target, settings().destinationExtents, a.areaMask);
    if (!n) return false;
    dtCrowdAgent* ag = crowd->getEditableAgent(a.crowdIndex_);
    auto accept = [&] {
        a.end_ = n->position;
        a.endRef_ = n->ref;
        a.endFor_ = target;
        ag->targetRef = n->ref;
        ToFloats(n->position, ag->targetPos);
    };
    if (!a.reaches_ || a.truncated_) {
        // The corridor does not end at the destination anyway; a partial plan is looked at
        // again once its end has moved to another polygon.
        if (!a.reaches_ && n->ref != a.endRef_) a.endMoved_ = true;
        accept();
        return true;
    }
    // The destination moved but projects to the same spot on the mesh, as a target hovering above
    // it would; only the reference point for later moves changes.
    if (n->ref == a.endRef_ && SqrMagnitude(n->position - a.end_) < 1e-8f) {
        a.endFor_ = target;
        return true;
    }
    float p[3];
    ToFloats(n->position, p);
    const dtQueryFilter* filter = crowd->getFilter(a.filterSlot_);
    // Slides the corridor's end over the surface, which can stop at a wall. The result counts only
    // if it ended in the right polygon and within 0.01 units horizontally; otherwise the caller
    // asks for a full search, which replaces the corridor.
    if (!ag->corridor.moveTargetPosition(p, query, filter)) return false;
    const float* reached = ag->corridor.getTarget();
    if (ag->corridor.getLastPoly() != n->ref || dtVdist2DSqr(reached, p) > 1e-4f) return false;
    accept();
    // An arrived agent has maximum speed 0; clearing this lets SyncParams give the speed back.
    a.arrived_ = false;
    return true;
}

// One plan: a full search from the agent's polygon to the projected destination, handed
// to the crowd as a finished corridor. False when the agent cannot be planned this frame
// (a carve took its polygon and no other is in reach; the crowd then gives it up).
bool Navigation::Impl::Plan(NavAgent& a) {
    dtCrowdAgent* ag = crowd->getEditableAgent(a.crowdIndex_);
    const dtQueryFilter* filter = crowd->getFilter(a.filterSlot_);
    dtPolyRef start = ag->corridor.getFirstPoly();
    if (!query->isValidPolyRef(start, filter)) {
        // Its tile was rebuilt under it: step onto the nearest polygon, as the crowd would
        // in its own update, so the plan need not wait a frame.
        auto n = FindNearest(ToVec(ag->npos), settings().placementExtents, a.areaMask);
        crowd->resetMoveTarget(a.crowdIndex_);
        if (!n) return false;
        float p[3];
        ToFloats(n->position, p);
        ag->corridor.reset(n->ref, p);
        ag->boundary.reset();
        dtVcopy(ag->npos, p);
        start = n->ref;
    }
    ++plans;
    // Records what this search answers and clears the reasons for another one, before the early
    // exits, so an unreachable result counts as an answer too.
    a.endFor_ = a.destination_;
    a.arrived_ = false;
    a.endMoved_ = false;
    a.checkPlan_ = false;
    a.nextPartialPlan_ = now() + kPartialPlanInterval;
    // Returns true because the search was spent and the agent may leave its queue. It is tried
    // again on a mesh change, a new area mask, a different destination or a new placement.
    auto unreachable = [&] {
        crowd->resetMoveTarget(a.crowdIndex_);
        a.plan_ = NavAgent::Plan::Unreachable;
        a.reaches_ = a.truncated_ = false;
        return true;
    };
    auto n = FindNearest(a.destination_, settings().destinationExtents, a.areaMask);
    if (!n) return unreachable();
    float end[3];
    ToFloats(n->position, end);
    pathBuffer.resize(kPlanPolys);
    int count = 0;
    dtStatus st = query->findPath(start, n->ref, ag->npos, end, filter, pathBuffer.data(), &count, kPlanPolys);
    if (dtStatusFailed(st) || count <= 0) return unreachable();
    // When the destination can't be reached, findPath still succeeds with a path to the closest
    // polygon it found, so the last polygon tells the two cases apart. A path too long for the
    // buffer also counts as partial.
    const bool reaches = pathBuffer[static_cast<size_t>(count - 1)] == n->ref;
    // A path of 600 polygons keeps its first 250 and is marked truncated; PrePass asks for the
    // continuation when fewer than kLookAhead are left.
    const int keep = std::min(count, kCorridorPolys);
    float corridorEnd[3] = {end[0], end[1], end[2]};
    // The corridor's end must lie on its own last polygon. When that isn't the destination's
    // polygon, the closest point on it to the destination is used.
    if (!reaches || keep < count)
        query->closestPointOnPoly(pathBuffer[static_cast<size_t>(keep - 1)], end, corridorEnd, nullptr);
    ag->corridor.setCorridor(corridorEnd, pathBuffer.data(), keep);
    // The boundary caches the walls around the agent from before the new corridor, so it is
    // dropped and gathered afresh.
    ag->boundary.reset();
    ag->partial = !reaches;
    ag->targetRef = n->ref;
    dtVcopy(ag->targetPos, end);
    // Puts the crowd agent into the state it would have after a finished request of its own: a
    // valid target, no search pending and no replanning asked for.
    ag->targetState = DT_CROWDAGENT_TARGET_VALID;
    ag->targetPathqRef = DT_PATHQ_INVALID;
    ag->targetReplan = false;
    ag->targetReplanTime = 0;
    a.plan_ = NavAgent::Plan::Planned;
    a.reaches_ = reaches;
    a.truncated_ = reaches && keep < count;
    a.end_ = n->position;
    a.endRef_ = n->ref;
    return true;
}

void Navigation::Impl::RunPlanner() {
    // The budget is shared by both queues and is at least 1, so planning can't stall on a zero
    // setting. With 4 searches allowed and 3 urgent agents, one background agent gets its turn.
    int budget = std::max(1, settings().pathsPerFrame);
    auto run = [&](std::vector<NavAgent*>& q) {
        std::vector<NavAgent*> waiting;
        size_t i = 0;
        for (; i < q.size() && budget > 0; ++i) {
            NavAgent* a = q[i];
            if (Plan(*a)) {
                a->queue_ = 0;
                --budget;
            } else {
                // An agent that couldn't be planned costs no budget and keeps its place ahead of
                // those not yet looked at. Its queue_ stays as it is, matching the queue it
                // remains in.
                waiting.push_back(a);
            }
        }
        waiting.insert(waiting.end(), q.begin() + static_cast<std::ptrdiff_t>(i), q.end());
        q.swap(waiting);
    };
    run(urgent);
    run(background);
}

bool Navigation::Impl::PlaceAt(NavAgent& a, const Vec3& position) {
    Transform& t = a.transform();
    if (!Finite(position)) {
        Log::Warning("NavAgent on {}: placement at a point that is not finite ignored", a.name());
        return false;
    }
    // A switched-off agent isn't in the crowd, so only its transform moves, onto the mesh when
    // some is near and otherwise to the exact point.
    if (a.index_ < 0) {
        const Vec3 offset(0.0f, std::isfinite(a.heightOffset) ? a.heightOffset : 0.0f, 0.0f);
        auto n = FindNearest(position - offset, settings().placementExtents, a.areaMask);
        t.SetPosition(n ? n->position + offset : position);
        return n.has_value();
    }
    // Placement drops the destination: with the plan at None, Place doesn't queue a search. The
    // result tells whether the agent now stands on the mesh.
    RemoveFromCrowd(a);
    a.plan_ = NavAgent::Plan::None;
    a.arrived_ = false;
    if (Place(a, position)) return true;
    // Without mesh in reach the entity still goes where it was sent. The version is noted after
    // the write, so PrePass doesn't take it for a move from outside.
    t.SetPosition(position);
    a.written_ = t.position();
    a.writtenVersion_ = t.version();
    return false;
}

void Navigation::Impl::ClearDestination(NavAgent& a) {
    Dequeue(a);
    a.plan_ = NavAgent::Plan::None;
    a.arrived_ = false;
    a.remaining_ = 0;
    if (crowd && a.crowdIndex_ >= 0) crowd->resetMoveTarget(a.crowdIndex_);
}

// ---- The frame ------------------------------------------------------------------------------

void Navigation::Impl::Update() {
    SyncObstacles();
    if (!crowd) return;
    const float dt = world().time().deltaTime;
    // The order matters: PrePass fills the queues, the planner empties them, the crowd walks the
    // fresh corridors in the same frame, and PostPass reads the outcome. With dt = 0 the crowd
    // stands still, but planning goes on.
    PrePass();
    RunPlanner();
    if (dt > 0) crowd->update(dt, nullptr);
    PostPass(dt);
}

void Navigation::Impl::PrePass() {
    const double t0 = now();
    for (size_t i = 0; i < agents.size(); ++i) {
        NavAgent& a = *agents[i];
        Transform& t = a.transform();
        const uint64_t version = t.version();
        if (a.crowdIndex_ < 0) {
            if (version != a.writtenVersion_) Place(a, t.position());
            continue;
        }
        if (version != a.writtenVersion_) {
            const Vec3 p = t.position();
            // The version also rises for changes other than position. A shift of more than 0.001
            // units is a move by someone else, which places the agent anew and drops its
            // destination; anything less just updates the noted version.
            if (SqrMagnitude(p - a.written_) > 1e-6f) {
                PlaceAt(a, p);
                if (a.crowdIndex_ < 0) continue;
            } else {
                a.writtenVersion_ = version;
            }
        }
        SyncParams(a);
        if (a.plan_ == NavAgent::Plan::Unreachable && a.checkPlan_) {
            // The mesh may now reach the destination.
            a.checkPlan_ = false;
            Queue(a, false);
        }
        if (a.plan_ != NavAgent::Plan::Planned) continue;
        dtCrowdAgent* ag = crowd->getEditableAgent(a.crowdIndex_);
        // The crowd gave up the target on its own, so its corridor can no longer be relied on and
        // the plan is asked for again.
        if (ag->targetState != DT_CROWDAGENT_TARGET_VALID) {
            a.plan_ = NavAgent::Plan::Wanted;
            Queue(a, true);
            continue;
        }
        if (a.checkPlan_) {
            a.checkPlan_ = false;
            const dtQueryFilter* f = crowd->getFilter(a.filterSlot_);
            // Checks the whole remaining corridor and the target polygon, so a mesh change
            // elsewhere leaves the plan and the walk untouched.
            if (!query->isValidPolyRef(ag->targetRef, f) || !ag->corridor.isValid(ag->corridor.getPathCount(), query, f)) {
                // The carve went through the plan: stop and plan again.
                crowd->resetMoveTarget(a.crowdIndex_);
                a.plan_ = NavAgent::Plan::Wanted;
                Queue(a, true);
                continue;
            }
            // The corridor is still sound, but the change may have opened a way to the
            // destination. The agent walks on meanwhile, so the background queue will do.
            if (!a.reaches_) Queue(a, false);
        } else if (a.truncated_ && ag->corridor.getPathCount() < kLookAhead) {
            // The end of the kept part is near; the next piece is searched from the agent's
            // present polygon while it still has corridor to walk.
            Queue(a, false);
        } else if (!a.reaches_ && a.endMoved_ && t0 >= a.nextPartialPlan_) {
            Queue(a, false);
        }
        // Planning is ours; the crowd would otherwise re-plan partial corridors itself.
        ag->targetReplanTime = 0;
    }
}

// Adds up the corners the crowd currently knows, then straight lines for what lies beyond them.
// Two corners 3 and 4 units on, with the corridor's end 5 further, give 12. The straight parts
// make it a lower estimate on winding paths.
float Navigation::Impl::Remaining(const NavAgent& a, const dtCrowdAgent& ag) {
    float d = 0;
    Vec3 prev = ToVec(ag.npos);
    for (int i = 0; i < ag.ncorners; ++i) {
        Vec3 c = ToVec(&ag.cornerVerts[3 * i]);
        d += Distance(prev, c);
        prev = c;
    }
    const bool endSeen = ag.ncorners > 0 && (ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END);
    const Vec3 corridorEnd = ToVec(ag.corridor.getTarget());
    if (!endSeen) d += Distance(prev, corridorEnd);
    if (a.truncated_) d += Distance(corridorEnd, a.end_);
    return d;
}

void Navigation::Impl::PostPass(float dt) {
    for (size_t i = 0; i < agents.size(); ++i) {
        NavAgent& a = *agents[i];
        if (a.crowdIndex_ < 0) continue;
        const dtCrowdAgent* ag = crowd->getAgent(a.crowdIndex_);
        if (!ag->active || ag->state == DT_CROWDAGENT_STATE_INVALID) {
            // A carve left it with no mesh in reach: it stands until its entity moves or
            // the mesh changes.
            RemoveFromCrowd(a);
            a.written_ = a.transform().position();
            a.writtenVersion_ = a.transform().version();
            a.velocity_ = a.desiredVelocity_ = Vec3(0.0f);
            continue;
        }
        a.velocity_ = ToVec(ag->vel);
        a.desiredVelocity_ = ToVec(ag->dvel);
        if (a.plan_ == NavAgent::Plan::Planned) {
            a.remaining_ = Remaining(a, *ag);
            // A stopDistance of 0, a negative one or one that isn't finite ends up as kArrival.
            const float stop = std::isfinite(a.stopDistance) ? std::max(a.stopDistance, kArrival) : kArrival;
            // A partial or truncated corridor ends short of the destination, so reaching its end
            // isn't an arrival. SyncParams passes the stop to the crowd on the next frame.
            a.arrived_ = a.reaches_ && !a.truncated_ && a.remaining_ <= stop;
            // Partial plans count here too, since their end can also lie at the mesh's edge. With
            // radius 0.5 this begins 3 units before the end.
            a.nearEnd_ = !a.truncated_ && a.remaining_ < kNearEndRadii * ag->params.radius;
        } else {
            // Without a destination nothing remains; with one that is waiting or unreachable the
            // distance is unknown and reported as infinite.
            a.remaining_ = a.plan_ == NavAgent::Plan::None ? 0.0f : kInfinity;
            a.arrived_ = a.nearEnd_ = false;
        }
        // Reads arrived_ and nearEnd_, so it must follow the lines that set them.
        TrackProgress(a, *ag, dt);
        WriteTransform(a, *ag, dt);
    }
}

void Navigation::Impl::TrackProgress(NavAgent& a, const dtCrowdAgent& ag, float dt) {
    const Vec3 p = ToVec(ag.npos);
    auto restart = [&] {
        a.progressFrom_ = p;
        a.stalledFor_ = 0;
    };
    const bool walking = a.plan_ == NavAgent::Plan::Planned && !a.halted && !a.arrived_ && !a.nearEnd_ &&
                         ag.params.maxSpeed > 0;
    // Standing still on purpose isn't a stall, so the timer and the starting point begin afresh
    // each time.
    if (!walking) {
        a.pushing_ = false;
        restart();
        return;
    }
    // Straight horizontal distance from the starting point, not path length, so jittering on the
    // spot doesn't pass for progress. With radius 0.5 an agent must get 0.25 units away within a
    // second, and pushing ends after 2 units.
    const float moved = glm::length(Vec2(p.x - a.progressFrom_.x, p.z - a.progressFrom_.z));
    if (a.pushing_) {
        if (moved >= kPushRadii * ag.params.radius) {
            a.pushing_ = false;
            restart();
        }
        return;
    }
    if (moved >= kStallRadii * ag.params.radius) {
        restart();
        return;
    }
    a.stalledFor_ += dt;
    if (a.stalledFor_ >= kStallSeconds) {
        // Takes effect on the next frame, when SyncParams sees the changed mode and ParamsFor
        // leaves out avoidance and separation.
        a.pushing_ = true;
        restart();
    }
}

void Navigation::Impl::WriteTransform(NavAgent& a, const dtCrowdAgent& ag, float dt) {
    Transform& t = a.transform();
    const Vec3 p = ToVec(ag.npos) + Vec3(0.0f, std::isfinite(a.heightOffset) ? a.heightOffset : 0.0f, 0.0f);
    // Standing agents skip the write, so their transform version stays put.
    if (p != a.written_) {
        t.SetPosition(p);
        a.written_ = p;
    }
    if (a.turnToMotion && dt > 0) {
        const float vx = ag.vel[0], vz = ag.vel[2];
        if (vx * vx + vz * vz > kMinTurnSpeed * kMinTurnSpeed) {
            // Taking x before z measures the heading from +Z toward +X, so that motion along +X is
            // 90, matching a yaw about Y.
            const float want = std::atan2(vx, vz) * Rad2Deg;
            const Vec3 f = t.forward();
            // Looking straight up or down leaves no heading to turn from, so the wanted one is
            // taken as current.
            const float current = (f.x * f.x + f.z * f.z) > 1e-8f ? std::atan2(f.x, f.z) * Rad2Deg : want;
            const float turn = std::isfinite(a.angularSpeed) ? std::max(0.0f, a.angularSpeed) * dt : 0.0f;
            // An angularSpeed of 120 with dt = 0.05 allows 6 degrees in this frame, taken the
            // shorter way round.
            const float next = MoveTowardsAngle(current, want, turn);
            // Sets a pure yaw, which drops any pitch or roll the entity had. Tiny differences are
            // skipped to avoid needless writes.
            if (std::abs(DeltaAngle(current, next)) > 1e-4f) t.SetRotation(AngleAxis(next, Vec3Up()));
        }
    }
    // Taken after both writes, so PrePass recognises them as the agent's own.
    a.writtenVersion_ = t.version();
}

// ---- NavAgent -----------------------------------------------------------------------------

void NavAgent::OnEnabled() { world().Service<Navigation>().impl_->Register(*this); }

void NavAgent::OnDisabled() {
    // The service may be gone by now, and then there is nothing left to leave.
    if (Navigation* n = world().FindService<Navigation>()) n->impl_->Unregister(*this);
}

bool NavAgent::SetDestination(const Vec3& target) {
    Navigation* n = world().FindService<Navigation>();
    if (!n || index_ < 0) {
        if (!warned_) Log::Warning("NavAgent on {}: destination ignored: the agent is switched off", name());
        warned_ = true;
        return false;
    }
    return n->impl_->SetDestination(*this, target);
}

void NavAgent::ClearDestination() {
    if (Navigation* n = world().FindService<Navigation>()) n->impl_->ClearDestination(*this);
    else plan_ = Plan::None;
}

bool NavAgent::PlaceAt(const Vec3& position) { return world().Service<Navigation>().impl_->PlaceAt(*this, position); }

bool NavAgent::planPending() const {
    // A partial plan counts as pending even while the agent walks it, and so does an unreachable
    // destination; only a plan that reaches its destination ends the wait.
    if (plan_ == Plan::None) return false;
    if (plan_ != Plan::Planned) return true;
    return !reaches_;
}

NavPathStatus NavAgent::planStatus() const {
    if (plan_ != Plan::Planned) return NavPathStatus::Invalid;
    return reaches_ ? NavPathStatus::Complete : NavPathStatus::Partial;
}

float NavAgent::distanceToGo() const {
    if (plan_ == Plan::None) return 0.0f;
    // remaining_ is refreshed by PostPass, so right after a plan is replaced or lost the distance
    // reads as infinite rather than stale.
    return plan_ == Plan::Planned ? remaining_ : kInfinity;
}

}  // namespace bh
