/*
 * Answers ray, sphere-sweep and overlap questions about the physics scene in two stages. The
 * broadphase first gathers records whose boxes might match into a candidate list kept in the
 * engine, then exact geometry tests decide on each collider. Casts run through RayQuery and
 * overlaps through OverlapQuery; both flush the world first, filter with Accepts, place shapes
 * with ShapeOf, and cut the shared list back to its earlier length when done. Lists are sorted so
 * that their order does not depend on how the broadphase walks its tree. The free functions at the
 * end forward to the running world, or give a neutral answer when there is none.
 */
#include "platform/physics/physics_detail.h"

#include "platform/core/log.h"

#include <algorithm>
#include <cmath>

namespace bh {

using namespace detail;

namespace {
// Stands in for an infinite cast length. Multiplying a direction by infinity would give an
// unusable end point: for direction (1, 0, 0) the y part would be 0 x infinity, which is NaN.
constexpr float kUnlimitedDistance = 100000;
}  // namespace

// ---- Records ----

RigidBody* RayHit::body() const { return collider ? collider->attachedBody() : nullptr; }
// The accessors of both records test the collider first, so a record without one yields null
// instead of a dereference.
Entity* RayHit::entity() const { return collider ? &collider->entity() : nullptr; }
Transform* RayHit::transform() const { return collider ? &collider->transform() : nullptr; }
Entity* Collision::entity() const { return collider ? &collider->entity() : nullptr; }
Transform* Collision::transform() const { return collider ? &collider->transform() : nullptr; }

// ---- Queries ----

geom::WorldShape PhysicsWorld::ShapeOf(const Collider& c) const {
    // The shape is placed from the pose Bullet holds wherever the collider has an object or a body
    // there, so a query sees what the simulation sees. Other colliders fall back to their own
    // worldShape.
    const ColliderSlot& s = S(c);
    if (s.placement == Placement::Own) return detail::Place(s.dims, s.object->getWorldTransform());
    if (s.placement == Placement::Child && s.body) {
        const BodySlot& b = S(*s.body);
        // A direct shape sits exactly at the body's transform. Otherwise the collider's local
        // offset is applied inside the body's frame, so the multiplication order matters: an
        // unturned body at (5, 0, 0) with a local offset of (0, 1, 0) puts the shape at (5, 1, 0).
        if (b.direct) return detail::Place(s.dims, b.rb->getWorldTransform());
        return detail::Place(s.dims, b.rb->getWorldTransform() * s.local);
    }
    return c.worldShape();
}

// The shared filter of casts and overlaps, run before the exact geometry test so that rejected
// colliders cost little.
bool PhysicsWorld::Accepts(const Collider& c, uint32_t mask, TriggerPolicy triggers, const RigidBody* ignoreBody) const {
    const ColliderSlot& s = S(c);
    if (!(LayerBit(c.entity().layer()) & mask)) return false;
    if (triggers == TriggerPolicy::Ignore && c.isTrigger()) return false;
    // The null test matters: a collider without a body has a null s.body, which would equal a null
    // ignoreBody and be dropped from every query that ignores nothing.
    if (ignoreBody && s.body == ignoreBody) return false;
    return true;
}

namespace {
// Collects records during the broadphase walk and leaves the exact tests until the walk is over.
// The constructor has to fill the base class's ray fields itself, because Bullet's tree reads them
// for its ray-against-box test.
struct RayCallback : btBroadphaseRayCallback {
    std::vector<const ObjRecord*>* out = nullptr;
    RayCallback(const btVector3& from, const btVector3& to, std::vector<const ObjRecord*>& list) : out(&list) {
        btVector3 dir = to - from;
        dir.normalize();
        for (int i = 0; i < 3; ++i) {
            // An axis the ray does not move along gets a huge inverse instead of a division by
            // zero. For a ray from the origin to (0, 0, -4), the inverse is (large, large, -1),
            // the signs are 0, 0, 1 and m_lambda_max is 4.
            m_rayDirectionInverse[i] = dir[i] == 0 ? BT_LARGE_FLOAT : 1 / dir[i];
            m_signs[i] = m_rayDirectionInverse[i] < 0;
        }
        m_lambda_max = dir.dot(to - from);
    }
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Objects without a user pointer have no record to report and are skipped.
        if (auto* r = static_cast<const ObjRecord*>(o->getUserPointer())) out->push_back(r);
        return true;
    }
};
// The same collection for a box query; the base class needs no ray setup here.
struct BoxCallback : btBroadphaseAabbCallback {
    std::vector<const ObjRecord*>* out = nullptr;
    explicit BoxCallback(std::vector<const ObjRecord*>& list) : out(&list) {}
    bool process(const btBroadphaseProxy* proxy) override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (auto* r = static_cast<const ObjRecord*>(o->getUserPointer())) out->push_back(r);
        return true;
    }
};

// Calls f for each collider a record stands for: its own collider if it has one, else every solid
// collider of its body. A compound body is a single broadphase entry, so its parts must be tested
// one by one for a hit to name the right collider.
template <class F>
void ForEachCollider(const ObjRecord* r, F&& f) {
    if (r->collider) f(*r->collider);
    else if (r->kind == ObjKind::Body && r->body)
        for (Collider* c : Engine::S(*r->body).solids) f(*c);
}
}  // namespace

// Core of all casts. It writes the nearest hit to closest, every hit to all, or both, as either
// pointer may be null, and returns whether anything was hit. On a miss closest is left untouched,
// so callers must check the result before using it. A sweepRadius above 0 sweeps a sphere instead
// of a ray.
bool PhysicsWorld::RayQuery(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t mask,
                            TriggerPolicy triggers, const RigidBody* ignoreBody, RayHit* closest,
                            std::vector<RayHit>* all, float sweepRadius) {
    // Cleared before the early returns, so a rejected cast leaves an empty list and not the hits
    // of an earlier call.
    if (all) all->clear();
    float len = glm::length(direction);
    // Written as a negated comparison so that a NaN length is refused along with one of 1e-6 or
    // less.
    if (!(len > 1e-6f) || !std::isfinite(len)) {
        // Game code may aim at its own position every frame: said once, then quietly no hit.
        if (!engine_->warnedDirection) Log::Warning("Physics: a cast without a direction hits nothing");
        engine_->warnedDirection = true;
        return false;
    }
    Vec3 dir = direction / len;
    float maxD = std::isinf(maxDistance) ? kUnlimitedDistance : maxDistance;
    // Refuses a negative or NaN distance; 0 is allowed.
    if (!(maxD >= 0)) return false;
    // Flushing waits until the arguments have passed, so a rejected cast does not pay for it, but
    // it must come before the broadphase is asked.
    Flush();
    Engine& e = *engine_;
    auto& candidates = e.candidates;
    // New candidates go after whatever the list already holds, and just that tail is read and
    // later removed. Reusing one list also spares an allocation per query.
    size_t start = candidates.size();
    // The broadphase wants a box strictly before the ray's end: reach a little further.
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * (maxD + 1e-3f));
    // The extra reach affects candidate gathering alone. With maxD 10 the broadphase segment is
    // 10.001 long, while the exact tests still stop at 10.
    RayCallback cb(from, to, candidates);
    float r = sweepRadius + 1e-3f;
    btVector3 pad(r, r, r);
    // The pad grows each tested box by the sweep radius plus a small margin. Without it a sphere
    // whose centre line passes beside a box would miss a collider that its side touches.
    e.broadphase.rayTest(from, to, cb, -pad, pad);
    float best = maxD;
    bool found = false;
    const Collider* bestCollider = nullptr;
    for (size_t i = start; i < candidates.size(); ++i) {
        ForEachCollider(candidates[i], [&](Collider& c) {
            if (!Accepts(c, mask, triggers, ignoreBody)) return;
            geom::WorldShape shape = ShapeOf(c);
            geom::CastResult r;
            // When just the nearest hit is wanted, the limit shrinks to the best distance so far,
            // letting later tests give up sooner. Collecting all hits needs the full length each
            // time.
            float limit = all ? maxD : best;
            bool hit = sweepRadius > 0 ? geom::SphereSweep(shape, origin, sweepRadius, dir, limit, r)
                                       : geom::Raycast(shape, origin, dir, limit, r);
            if (!hit) return;
            if (all) all->push_back({r.point, r.normal, r.distance, Handle<Collider>(&c)});
            // At equal distance the collider with the lower sequence wins, so the answer does not
            // change with candidate order. If hits come at 5, 3 and 3, the second replaces the
            // first, and the third replaces the second just when its sequence is lower.
            bool better = !found || r.distance < best ||
                          (r.distance == best && bestCollider && c.sequence() < bestCollider->sequence());
            if (better) {
                found = true;
                best = r.distance;
                bestCollider = &c;
                if (closest) *closest = {r.point, r.normal, r.distance, Handle<Collider>(&c)};
            }
        });
    }
    candidates.resize(start);
    if (all)
        std::sort(all->begin(), all->end(), [](const RayHit& x, const RayHit& y) {
            if (x.distance != y.distance) return x.distance < y.distance;
            return x.collider->sequence() < y.collider->sequence();
        });
    return found;
}

// Core of the overlap queries. The box must enclose the whole query volume, since a collider
// outside it is not gathered; test then receives each accepted collider's world shape and has the
// final say. The list is replaced, sorted by sequence, and its size returned.
template <class Test>
int PhysicsWorld::OverlapQuery(const Aabb& box, uint32_t mask, TriggerPolicy triggers, std::vector<Collider*>& out,
                               Test&& test) {
    out.clear();
    Flush();
    Engine& e = *engine_;
    auto& candidates = e.candidates;
    size_t start = candidates.size();
    BoxCallback cb(candidates);
    e.broadphase.aabbTest(ToBt(box.min), ToBt(box.max), cb);
    for (size_t i = start; i < candidates.size(); ++i)
        ForEachCollider(candidates[i], [&](Collider& c) {
            if (Accepts(c, mask, triggers, nullptr) && test(ShapeOf(c))) out.push_back(&c);
        });
    candidates.resize(start);
    std::sort(out.begin(), out.end(), [](const Collider* x, const Collider* y) { return x->sequence() < y->sequence(); });
    return static_cast<int>(out.size());
}

std::optional<RayHit> PhysicsWorld::CastRay(const Vec3& origin, const Vec3& direction, float maxDistance,
                                            uint32_t mask, TriggerPolicy triggers, const RigidBody* ignoreBody) {
    RayHit hit;
    if (!RayQuery(origin, direction, maxDistance, mask, triggers, ignoreBody, &hit, nullptr)) return std::nullopt;
    return hit;
}

std::vector<RayHit> PhysicsWorld::CastRayAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                             uint32_t mask, TriggerPolicy triggers) {
    std::vector<RayHit> out;
    CastRayAll(origin, direction, out, maxDistance, mask, triggers);
    return out;
}

// RayQuery empties the list itself, even when it rejects the arguments, so the returned count
// covers this cast alone.
int PhysicsWorld::CastRayAll(const Vec3& origin, const Vec3& direction, std::vector<RayHit>& out, float maxDistance,
                             uint32_t mask, TriggerPolicy triggers) {
    RayQuery(origin, direction, maxDistance, mask, triggers, nullptr, nullptr, &out);
    return static_cast<int>(out.size());
}

int PhysicsWorld::CastSphereAll(const Vec3& origin, float radius, const Vec3& direction, std::vector<RayHit>& out,
                                float maxDistance, uint32_t mask, TriggerPolicy triggers) {
    // Needed here because a bad radius returns before RayQuery could clear the list.
    out.clear();
    // The negated test also catches a NaN radius.
    if (!(radius >= 0)) {
        Log::Warning("Physics: sphere cast radius {} is negative; none cast", radius);
        return 0;
    }
    if (radius > 0) RayQuery(origin, direction, maxDistance, mask, triggers, nullptr, nullptr, &out, radius);
    else RayQuery(origin, direction, maxDistance, mask, triggers, nullptr, nullptr, &out);
    return static_cast<int>(out.size());
}

// Turns the segment into a unit direction and a length: from (1, 0, 0) to (1, 0, 4) casts along
// (0, 0, 1) for 4. Points 1e-6 or less apart give no hit here, without reaching the warning
// RayQuery logs for a missing direction.
std::optional<RayHit> PhysicsWorld::CastLine(const Vec3& from, const Vec3& to, uint32_t mask, TriggerPolicy triggers) {
    Vec3 d = to - from;
    float len = glm::length(d);
    if (!(len > 1e-6f)) return std::nullopt;
    return CastRay(from, d / len, len, mask, triggers);
}

std::optional<RayHit> PhysicsWorld::CastSphere(const Vec3& origin, float radius, const Vec3& direction,
                                               float maxDistance, uint32_t mask, TriggerPolicy triggers,
                                               const RigidBody* ignoreBody) {
    if (!(radius >= 0)) {
        Log::Warning("Physics: sphere cast radius {} is negative; none cast", radius);
        return std::nullopt;
    }
    RayHit hit;
    // A radius of 0 is valid and leaves the sweep radius at its default.
    bool found = radius > 0
                     ? RayQuery(origin, direction, maxDistance, mask, triggers, ignoreBody, &hit, nullptr, radius)
                     : RayQuery(origin, direction, maxDistance, mask, triggers, ignoreBody, &hit, nullptr);
    if (!found) return std::nullopt;
    return hit;
}

std::vector<Collider*> PhysicsWorld::CollidersInSphere(const Vec3& center, float radius, uint32_t mask,
                                                       TriggerPolicy triggers) {
    std::vector<Collider*> out;
    CollidersInSphere(center, radius, out, mask, triggers);
    return out;
}

// The caller's list is reused, which avoids a new vector per call; the overload returning a vector
// wraps this one.
int PhysicsWorld::CollidersInSphere(const Vec3& center, float radius, std::vector<Collider*>& out, uint32_t mask,
                                    TriggerPolicy triggers) {
    if (!(radius >= 0)) {
        Log::Warning("Physics: sphere overlap radius {} is negative; nothing found", radius);
        out.clear();
        return 0;
    }
    float r2 = radius * radius;
    Aabb box{center - Vec3(radius), center + Vec3(radius)};
    // Squared distances are compared to avoid a square root, and touching counts. With radius 2 at
    // the origin the gathering box reaches (2, 2, 2), but a point there has squared distance 12,
    // more than 4, and is left out.
    return OverlapQuery(box, mask, triggers, out,
                        [&](const geom::WorldShape& s) { return geom::SqrDistance(s, center) <= r2; });
}

std::vector<Collider*> PhysicsWorld::CollidersInBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                                                    uint32_t mask, TriggerPolicy triggers) {
    std::vector<Collider*> out;
    CollidersInBox(center, halfExtents, rotation, out, mask, triggers);
    return out;
}

int PhysicsWorld::CollidersInBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                                 std::vector<Collider*>& out, uint32_t mask, TriggerPolicy triggers) {
    // Each half extent must pass, so one NaN is enough to refuse the box. Zero is allowed and
    // gives a flat box.
    if (!(halfExtents.x >= 0 && halfExtents.y >= 0 && halfExtents.z >= 0)) {
        Log::Warning("Physics: box overlap half extents must not be negative; nothing found");
        out.clear();
        return 0;
    }
    geom::WorldShape q;
    q.kind = geom::ShapeKind::Box;
    q.center = center;
    // A quaternion that is not of unit length would also scale the axes, making the box larger or
    // smaller than its half extents say.
    Quat r = glm::normalize(rotation);
    q.axis[0] = r * Vec3(1, 0, 0);
    q.axis[1] = r * Vec3(0, 1, 0);
    q.axis[2] = r * Vec3(0, 0, 1);
    q.half = halfExtents;
    // The broadphase takes axis-aligned boxes, so the bounds of the turned box gather candidates
    // and Overlap with the turned box itself decides.
    Aabb box = geom::Bounds(q);
    return OverlapQuery(box, mask, triggers, out, [&](const geom::WorldShape& s) { return geom::Overlap(q, s); });
}

// ---- Free functions ----

namespace Physics {

// Logs an error at each call made without a running world. The functions below then fall back:
// gravity to the default, yes-or-no questions to false, setters to doing nothing, and queries to
// an empty result.
PhysicsWorld* Current() {
    World* w = World::Current();
    if (!w) {
        Log::Error("Physics: no world is running");
        return nullptr;
    }
    return &w->Service<PhysicsWorld>();
}

Vec3 gravity() {
    PhysicsWorld* p = Current();
    return p ? p->gravity() : PhysicsWorld::DefaultGravity();
}
bool LayersCollide(int a, int b) {
    PhysicsWorld* p = Current();
    return p && p->LayersCollide(a, b);
}
void SetLayersCollide(int a, int b, bool collide) {
    if (PhysicsWorld* p = Current()) p->SetLayersCollide(a, b, collide);
}
void SetIgnoreContacts(Collider& a, Collider& b, bool ignore) {
    if (PhysicsWorld* p = Current()) p->SetIgnoreContacts(a, b, ignore);
}
bool ContactsIgnored(const Collider& a, const Collider& b) {
    PhysicsWorld* p = Current();
    return p && p->ContactsIgnored(a, b);
}
std::optional<RayHit> CastRay(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t mask,
                              TriggerPolicy triggers) {
    PhysicsWorld* p = Current();
    return p ? p->CastRay(origin, direction, maxDistance, mask, triggers) : std::nullopt;
}
std::vector<RayHit> CastRayAll(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t mask,
                               TriggerPolicy triggers) {
    PhysicsWorld* p = Current();
    return p ? p->CastRayAll(origin, direction, maxDistance, mask, triggers) : std::vector<RayHit>{};
}
std::optional<RayHit> CastLine(const Vec3& from, const Vec3& to, uint32_t mask, TriggerPolicy triggers) {
    PhysicsWorld* p = Current();
    return p ? p->CastLine(from, to, mask, triggers) : std::nullopt;
}
std::optional<RayHit> CastSphere(const Vec3& origin, float radius, const Vec3& direction, float maxDistance,
                                 uint32_t mask, TriggerPolicy triggers) {
    PhysicsWorld* p = Current();
    return p ? p->CastSphere(origin, radius, direction, maxDistance, mask, triggers) : std::nullopt;
}
std::vector<Collider*> CollidersInSphere(const Vec3& center, float radius, uint32_t mask, TriggerPolicy triggers) {
    PhysicsWorld* p = Current();
    return p ? p->CollidersInSphere(center, radius, mask, triggers) : std::vector<Collider*>{};
}
std::vector<Collider*> CollidersInBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, uint32_t mask,
                                      TriggerPolicy triggers) {
    PhysicsWorld* p = Current();
    return p ? p->CollidersInBox(center, halfExtents, rotation, mask, triggers) : std::vector<Collider*>{};
}
// Bits are combined with OR, so naming a layer twice changes nothing. An empty list gives 0, a
// mask under which Accepts refuses every collider.
uint32_t MaskOf(std::initializer_list<int> layers) {
    uint32_t m = 0;
    for (int l : layers) {
        if (l < 0 || l > 31) Log::Warning("Physics: layer {} is outside 0-31; left out of the mask", l);
        m |= LayerBit(l);
    }
    return m;
}

}  // namespace Physics

}  // namespace bh
