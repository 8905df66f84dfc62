// Internals of the physics service shared by its sources: the Bullet objects behind each
// collider and body, the Bullet world with its filters, and the contact bookkeeping. Not
// for use outside src/platform/physics (the benchmark borrows the conversions).
// Assumes: a slot's `world` is set exactly while its component is registered.
//
// Bullet layout: a static collider (no body) or a trigger is a btCollisionObject of its
// own; a body is a btRigidBody whose shape is its one solid collider's shape (when that
// sits at the body's centre of mass) or a compound of all its solid colliders. Every
// Bullet object's user pointer is its ObjRecord; every shape's user pointer is its
// Collider. Filter group = the layer bits of the object's colliders, mask = their rows
// of the collision matrix.
#pragma once

#include "platform/physics/physics.h"

#include <btBulletDynamicsCommon.h>

#include <unordered_set>
#include <utility>
#include <vector>

namespace bh::detail {

enum class ObjKind : uint8_t { StaticSolid, StaticTrigger, BodyTrigger, Body };

struct ObjRecord {
    ObjKind kind = ObjKind::StaticSolid;
    Collider* collider = nullptr;  // the one collider of the object; null for a compound body
    RigidBody* body = nullptr;     // BodyTrigger and Body
    bool dynamic = false;          // a Body that is not kinematic
    bool IsTrigger() const { return kind == ObjKind::StaticTrigger || kind == ObjKind::BodyTrigger; }
};

enum class Placement : uint8_t {
    None,        // not registered, or waiting for the next flush
    Own,         // its own Bullet object (static, or a trigger)
    Child,       // part of its body's shape
    Degenerate,  // registered but of no size: out of the Bullet world
};

struct ColliderSlot {
    Collider* owner = nullptr;
    Entity* entity = nullptr;       // the owner's, kept here for the per-step scan
    PhysicsWorld* world = nullptr;  // set while registered
    RigidBody* body = nullptr;      // attached body
    bool followsBody = false;       // on the body's own entity: moves and changes layer with it
    Placement placement = Placement::None;
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;
    ObjRecord record;
    geom::WorldShape dims;  // kind and scaled sizes (pose unused)
    btTransform local;      // Child: shape frame in the body's frame
    bool localIsIdentity = false;
    int childIndex = -1;
    size_t listIndex = 0;
    bool dirty = false;
    bool inBullet = false;
    int layer = -1;
    uint64_t seenVersion = 0;  // Own: the entity's version; Child: relative to the body's entity
    Vec3 seenScale{1, 1, 1};
    int ignoreCount = 0;
};

struct BodySlot {
    PhysicsWorld* world = nullptr;
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
    ObjRecord record;
    std::vector<Collider*> solids;    // compound order: creation order
    std::vector<Collider*> triggers;
    Vec3 com{0, 0, 0};                // centre of mass in the entity's frame, scaled
    bool direct = false;
    bool dirty = false;
    bool inBullet = false;
    size_t listIndex = 0;
    uint64_t seenVersion = 0;
    Vec3 seenScale{1, 1, 1};
    uint32_t group = 0, mask = 0;
    int layer = -1;
    // Summed until the next step, by ForceKind.
    Vec3 linear[4] = {Vec3(0), Vec3(0), Vec3(0), Vec3(0)};
    Vec3 angular[4] = {Vec3(0), Vec3(0), Vec3(0), Vec3(0)};
    bool forcesPending = false;
    bool hasMovePosition = false, hasMoveRotation = false;
    Vec3 movePosition{0, 0, 0};
    Quat moveRotation{1, 0, 0, 0};
    // Velocities kept while the body is out of Bullet, and before the step.
    Vec3 velocity{0, 0, 0}, angularVelocity{0, 0, 0};
    Vec3 preStepVelocity{0, 0, 0};
    int wheels = 0;
};

// Bullet skips its own narrowphase for triggers: their overlaps are tested exactly by us.
class Dispatcher : public btCollisionDispatcher {
public:
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
        if (!a->hasContactResponse() || !b->hasContactResponse()) return false;
        return btCollisionDispatcher::needsCollision(a, b);
    }
};

struct PairKey {
    uint64_t a, b;
    bool operator==(const PairKey&) const = default;
};
struct PairKeyHash {
    size_t operator()(const PairKey& k) const noexcept { return std::hash<uint64_t>()(k.a * 0x9E3779B97F4A7C15ull ^ k.b); }
};

enum EventKind { kEnter = 0, kStay = 1, kExit = 2 };

struct PairEntry {
    uint64_t seqA = 0, seqB = 0;  // seqA < seqB
    Collider* a = nullptr;
    Collider* b = nullptr;
    bool trigger = false;
    int firstPoint = 0, numPoints = 0;
};

struct RawPoint {
    uint64_t seqA, seqB;
    Collider* a;
    Collider* b;
    Vec3 onA, onB, normal;  // normal from b toward a
    float distance;
    int order;
};

struct PointRecord {
    Vec3 onA, onB, normal;
    float distance;
};

struct Event {
    int kind;
    bool trigger;
    Collider* a;
    Collider* b;
    int entry;  // index in `current`, -1 for exits
};

struct Engine {
    explicit Engine(PhysicsWorld& w);

    struct Filter : btOverlapFilterCallback {
        Engine* engine = nullptr;
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
            // Most candidates are solid pairs with no dynamic body; the flags tell without
            // reaching for the records.
            const int still = btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT;
            int f0 = static_cast<btCollisionObject*>(p0->m_clientObject)->getCollisionFlags();
            int f1 = static_cast<btCollisionObject*>(p1->m_clientObject)->getCollisionFlags();
            if (!((f0 | f1) & btCollisionObject::CF_NO_CONTACT_RESPONSE) && (f0 & still) && (f1 & still)) return false;
            bool masks = (p0->m_collisionFilterGroup & p1->m_collisionFilterMask) != 0 &&
                         (p1->m_collisionFilterGroup & p0->m_collisionFilterMask) != 0;
            auto* r0 = static_cast<const ObjRecord*>(static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
            auto* r1 = static_cast<const ObjRecord*>(static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
            if (!r0 || !r1) return masks;
            if (!r0->body && !r1->body) return false;
            if (r0->body == r1->body) return false;
            if (!masks) return false;
            if (!r0->IsTrigger() && !r1->IsTrigger() && !r0->dynamic && !r1->dynamic) return false;
            // Layers were the masks' test; what is left is an ignored pair.
            if (r0->collider && r1->collider && engine->owner.ContactsIgnored(*r0->collider, *r1->collider))
                return false;
            return true;
        }
    };

    // Per child shape of compounds: the layer matrix and ignored pairs of the colliders.
    static bool ChildPairAllowed(const btCollisionShape* s0, const btCollisionShape* s1) {
        auto* c0 = static_cast<const Collider*>(s0->getUserPointer());
        auto* c1 = static_cast<const Collider*>(s1->getUserPointer());
        if (!c0 || !c1) return true;
        PhysicsWorld* w = c0->slot_->world;
        if (!w || w != c1->slot_->world) return true;
        return w->PairAllowed(*c0, *c1);
    }

    static ColliderSlot& S(const Collider& c) { return *c.slot_; }
    static BodySlot& S(const RigidBody& b) { return *b.slot_; }

    PhysicsWorld& owner;
    btDefaultCollisionConfiguration config;
    Dispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    Filter filter;

    std::vector<ColliderSlot*> colliders;
    std::vector<RigidBody*> bodies;
    std::vector<WheelCollider*> wheels;
    std::vector<Collider*> dirtyColliders;
    std::vector<RigidBody*> dirtyBodies;
    std::unordered_set<PairKey, PairKeyHash> ignored;
    std::vector<uint64_t> removed;  // colliders switched off since the last contact diff

    std::vector<RawPoint> raw;
    std::vector<PairEntry> current, previous;
    std::vector<PointRecord> points;
    std::vector<Event> events;
    bool eventsPending = false;
    bool hadWheels = false;
    bool warnedDirection = false;
    std::vector<Component*> targets;
    std::vector<const ObjRecord*> candidates;
    Collision record;
};

inline ColliderSlot& S(const Collider& c) { return Engine::S(c); }
inline BodySlot& S(const RigidBody& b) { return Engine::S(b); }

inline btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
inline btQuaternion ToBt(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat FromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

// A WorldShape of the given sizes at a Bullet transform.
inline geom::WorldShape Place(const geom::WorldShape& dims, const btTransform& t) {
    geom::WorldShape s = dims;
    s.center = FromBt(t.getOrigin());
    const btMatrix3x3& m = t.getBasis();
    for (int i = 0; i < 3; ++i) s.axis[i] = Vec3(m[0][i], m[1][i], m[2][i]);
    return s;
}

}  // namespace bh::detail
