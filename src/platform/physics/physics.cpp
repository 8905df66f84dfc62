/*
 * Keeps a Bullet dynamics world in step with the scene's colliders, rigid bodies and wheels, and
 * turns Bullet's contacts into enter, stay and exit calls on components. Registration and shape
 * changes only queue work; Flush later builds the shapes and Bullet objects, colliders before
 * bodies, because a body is assembled from colliders already placed. A step flushes, copies
 * changed transforms in, runs wheels and forces, simulates once, copies poses out and gathers
 * contacts; the Contacts phase then delivers the events. Slots reached through S() hold the state
 * shared by these stages, with inBullet telling whether an object is in the Bullet world at the
 * moment.
 */
#include "platform/physics/physics_detail.h"

#include "platform/core/log.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

#include <algorithm>
#include <cmath>

namespace bh {
namespace detail {

namespace {
// Solid contact points count this far apart (Bullet keeps points a little beyond touching).
constexpr float kContactOffset = 0.01f;
constexpr float kMinSize = 1e-6f;
constexpr float kPi = 3.14159265358979f;
}  // namespace

// The pair filter goes in before any object is added, because Bullet consults it when a pair is
// formed and then caches the result.
Engine::Engine(PhysicsWorld& w) : owner(w), dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config) {
    filter.engine = this;
    world.getPairCache()->setOverlapFilterCallback(&filter);
    // Static colliders and triggers keep their boxes until we move them.
    world.setForceUpdateAllAabbs(false);
    // These two hooks are Bullet globals, shared by all worlds in the process. They are needed
    // because a compound body is one broadphase object, so pairs of single children can only be
    // refused later, in the narrow phase.
    gCompoundChildShapePairCallback = &ChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = &ChildPairAllowed;
}

namespace {

// A box counts as degenerate only when its largest half extent is tiny, so a flat box such as (1,
// 0, 1) still gets a shape. Spheres and capsules are judged by radius alone.
bool Degenerate(const geom::WorldShape& d) {
    switch (d.kind) {
        case geom::ShapeKind::Box:
            return std::max({d.half.x, d.half.y, d.half.z}) <= kMinSize;
        default:
            return d.radius <= kMinSize;
    }
}

// Used as relative weight when RebuildBody splits mass. A capsule is a cylinder plus one full
// sphere: radius 0.5 and halfSegment 0.5 give about 0.785 + 0.524 = 1.309. A flat box yields 0,
// which RebuildBody handles separately.
float Volume(const geom::WorldShape& d) {
    switch (d.kind) {
        case geom::ShapeKind::Box:
            return 8 * d.half.x * d.half.y * d.half.z;
        case geom::ShapeKind::Sphere:
            return 4.0f / 3.0f * kPi * d.radius * d.radius * d.radius;
        case geom::ShapeKind::Capsule:
            return kPi * d.radius * d.radius * (2 * d.halfSegment) + 4.0f / 3.0f * kPi * d.radius * d.radius * d.radius;
    }
    return 0;
}

std::unique_ptr<btCollisionShape> MakeShape(const geom::WorldShape& d) {
    switch (d.kind) {
        case geom::ShapeKind::Box: {
            // Flat boxes pass Degenerate, so each half extent is raised to at least 1e-4 to give
            // Bullet a solid with some thickness.
            btVector3 h(std::max(d.half.x, 1e-4f), std::max(d.half.y, 1e-4f), std::max(d.half.z, 1e-4f));
            auto box = std::make_unique<btBoxShape>(h);
            // The margin is capped at half the thinnest half extent, so a thin box keeps a core
            // inside it: a half extent of 0.02 gives a margin of 0.01 rather than 0.04.
            box->setMargin(std::min(0.04f, 0.5f * std::min({h.x(), h.y(), h.z()})));
            return box;
        }
        case geom::ShapeKind::Sphere:
            return std::make_unique<btSphereShape>(d.radius);
        case geom::ShapeKind::Capsule:
            // With next to no straight part a capsule is a sphere, which is simpler to collide.
            if (d.halfSegment < 1e-5f) return std::make_unique<btSphereShape>(d.radius);
            // Bullet takes the full distance between the two cap centres, hence twice halfSegment.
            // Axis values other than 0 and 2 mean Y.
            switch (d.capsuleAxis) {
                case 0:
                    return std::make_unique<btCapsuleShapeX>(d.radius, 2 * d.halfSegment);
                case 2:
                    return std::make_unique<btCapsuleShapeZ>(d.radius, 2 * d.halfSegment);
                default:
                    return std::make_unique<btCapsuleShape>(d.radius, 2 * d.halfSegment);
            }
    }
    return nullptr;
}

// Drag as a per-step loss v *= 1 / (1 + drag dt), in Bullet's damping form.
float DragToDamping(float drag, float dt) {
    // Leaving early here also keeps a zero dt out of the 1 / dt below.
    if (drag <= 0 || dt <= 0) return 0;
    float keep = 1.0f / (1.0f + drag * dt);
    // Bullet multiplies velocity by (1 - damping)^dt each step, so the wanted factor is raised to
    // 1 / dt. With drag 1 and dt 0.02, keep is 0.9804 and damping about 0.6285; 0.3715^0.02 then
    // gives 0.9804 again.
    return std::clamp(1.0f - std::pow(keep, 1.0f / dt), 0.0f, 1.0f);
}

// The offset goes through the whole transform, scale included, but the result holds only rotation
// and position. Size reaches Bullet through the shape's dimensions instead.
btTransform PoseOf(const Transform& t, const Vec3& localOffset) {
    Quat r = t.rotation();
    return btTransform(ToBt(r), ToBt(t.TransformPoint(localOffset)));
}

// Compares the squared distance, so differences shorter than 1e-6 count as no change and do not
// cause a rebuild.
bool SameScale(const Vec3& a, const Vec3& b) {
    Vec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z < 1e-12f;
}

Vec3 AbsScale(const Vec3& s) { return Vec3(std::abs(s.x), std::abs(s.y), std::abs(s.z)); }

// Removes the first match and keeps the order of the rest, which the sorted solids list relies on.
// A missing value is ignored.
template <class T>
void EraseValue(std::vector<T*>& v, T* x) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it != v.end()) v.erase(it);
}

}  // namespace
}  // namespace detail

using namespace detail;

// ---- Service ----

namespace {

// A contact's friction is the product of its two colliders' frictions. Bullet keeps one
// friction per collision object, and a body's colliders share one object, so the
// colliders are read from the touching shapes (each shape points at its collider).
float ShapeFriction(const btCollisionObjectWrapper* w) {
    const btCollisionShape* shape = w->getCollisionShape();
    // For a compound body the wrapper holds the child that touches, so this finds that child's
    // collider. A shape without a user pointer falls back to the friction of the whole object.
    if (auto* c = shape ? static_cast<const Collider*>(shape->getUserPointer()) : nullptr) return c->friction();
    return w->getCollisionObject()->getFriction();
}

bool CombineFriction(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                     const btCollisionObjectWrapper* b, int, int) {
    // Overwrites the friction Bullet worked out from the two objects. Colliders with 0.6 and 0.5
    // give 0.3.
    cp.m_combinedFriction = ShapeFriction(a) * ShapeFriction(b);
    return true;
}

}  // namespace

PhysicsWorld::PhysicsWorld() : engine_(std::make_unique<Engine>(*this)) {
    // A Bullet global as well. It is called only for objects that carry
    // CF_CUSTOM_MATERIAL_CALLBACK, which Place and ApplyBodySettings set.
    gContactAddedCallback = &CombineFriction;
    matrix_.fill(kAllLayers);
    engine_->world.setGravity(ToBt(gravity_));
}

PhysicsWorld::~PhysicsWorld() {
    Engine& e = *engine_;
    // The loops run over copies because each Remove call edits the list it comes from. Bodies go
    // first: that detaches their colliders and queues them as dirty, and RemoveCollider then takes
    // them off the queue again.
    for (RigidBody* b : std::vector<RigidBody*>(e.bodies)) RemoveBody(*b);
    for (ColliderSlot* s : std::vector<ColliderSlot*>(e.colliders)) RemoveCollider(*s->owner);
    for (WheelCollider* w : std::vector<WheelCollider*>(e.wheels)) RemoveWheel(*w);
}

void PhysicsWorld::SetGravity(const Vec3& g) {
    gravity_ = g;
    engine_->world.setGravity(ToBt(g));
    // World gravity is switched off per body, so a new value has to be written into each one.
    // Bodies outside Bullet pick it up when RebuildBody runs.
    for (RigidBody* b : engine_->bodies)
        if (S(*b).inBullet) ApplyBodySettings(*b);
}

void PhysicsWorld::OnPhase(ServicePhase phase) {
    if (phase == ServicePhase::PhysicsStep) Step();
    else if (phase == ServicePhase::Contacts) Deliver();
}

// Counts the pairs found by the latest step, solid and trigger pairs together.
size_t PhysicsWorld::touchingPairCount() const { return engine_->current.size(); }

// ---- Layers and ignored pairs ----

static bool ValidLayer(int layer, const char* what) {
    if (layer >= 0 && layer < 32) return true;
    Log::Warning("Physics: {} layer {} is outside 0-31; ignored", what, layer);
    return false;
}

// Reading row a alone is enough because the writers keep the matrix symmetric. Layers out of range
// collide with nothing.
bool PhysicsWorld::LayersCollide(int a, int b) const {
    if (a < 0 || a > 31 || b < 0 || b > 31) return false;
    return (matrix_[a] >> b) & 1u;
}

void PhysicsWorld::SetLayersCollide(int a, int b, bool collide) {
    if (!ValidLayer(a, "collision matrix") || !ValidLayer(b, "collision matrix")) return;
    if (LayersCollide(a, b) == collide) return;
    if (collide) {
        // Both rows change together to keep the symmetry: for layers 3 and 5, bit 5 of row 3 and
        // bit 3 of row 5.
        matrix_[a] |= 1u << b;
        matrix_[b] |= 1u << a;
    } else {
        matrix_[a] &= ~(1u << b);
        matrix_[b] &= ~(1u << a);
    }
    // Bullet has already cached pairs under the old rules, so the objects must be taken out and
    // added again for the filter to be asked anew.
    RefreshAllPairs();
}

uint32_t PhysicsWorld::CollisionMask(int layer) const { return layer >= 0 && layer < 32 ? matrix_[layer] : 0u; }

void PhysicsWorld::SetCollisionMatrix(const std::array<uint32_t, 32>& rows) {
    // Kept symmetric: a pair collides only when both rows say so.
    std::array<uint32_t, 32> next{};
    // A one-sided entry is dropped: if row 1 has bit 2 but row 2 lacks bit 1, layers 1 and 2 do
    // not collide.
    for (int a = 0; a < 32; ++a)
        for (int b = 0; b < 32; ++b)
            if (((rows[a] >> b) & 1u) && ((rows[b] >> a) & 1u)) next[a] |= 1u << b;
    // Every scene load applies the layer table; an unchanged matrix need not re-pair.
    if (next == matrix_) return;
    matrix_ = next;
    RefreshAllPairs();
}

const std::string& PhysicsWorld::LayerName(int layer) const {
    // A static string lets the function return a valid reference for a layer out of range.
    static const std::string none;
    return layer >= 0 && layer < 32 ? layerNames_[static_cast<size_t>(layer)] : none;
}

void PhysicsWorld::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= 32) {
        Log::Warning("Physics layer {} is outside 0-31; not named \"{}\"", layer, name);
        return;
    }
    layerNames_[static_cast<size_t>(layer)] = std::move(name);
}

int PhysicsWorld::LayerByName(std::string_view name) const {
    // Without this test an empty name would match the first layer that has no name. Among layers
    // sharing a name, the lowest index wins.
    if (name.empty()) return -1;
    for (int i = 0; i < 32; ++i)
        if (layerNames_[static_cast<size_t>(i)] == name) return i;
    return -1;
}

// Orders the two sequence numbers so both argument orders give one key: 9 and 4 become {4, 9}.
static PairKey KeyOf(const Collider& a, const Collider& b) {
    uint64_t x = a.sequence(), y = b.sequence();
    return x < y ? PairKey{x, y} : PairKey{y, x};
}

// The set holds the truth and the two counts are a quick filter for ContactsIgnored. The results
// of insert and erase guard the counts, so repeating the same call neither changes them nor
// refreshes any pairs.
void PhysicsWorld::SetIgnoreContacts(Collider& a, Collider& b, bool ignore) {
    if (&a == &b) return;
    Engine& e = *engine_;
    PairKey k = KeyOf(a, b);
    if (ignore) {
        if (!e.ignored.insert(k).second) return;
        ++S(a).ignoreCount;
        ++S(b).ignoreCount;
    } else {
        if (!e.ignored.erase(k)) return;
        --S(a).ignoreCount;
        --S(b).ignoreCount;
    }
    RefreshPairs(a);
    RefreshPairs(b);
}

bool PhysicsWorld::ContactsIgnored(const Collider& a, const Collider& b) const {
    // A zero count on either side proves the pair is not in the set and saves the lookup. This
    // runs for many candidate pairs, so the shortcut matters. A count above zero proves nothing by
    // itself.
    if (S(a).ignoreCount == 0 || S(b).ignoreCount == 0) return false;
    return engine_->ignored.count(KeyOf(a, b)) > 0;
}

bool PhysicsWorld::PairAllowed(const Collider& a, const Collider& b) const {
    if (!LayersCollide(S(a).layer, S(b).layer)) return false;
    return !ContactsIgnored(a, b);
}

// ---- Registration ----

void PhysicsWorld::AddCollider(Collider& c) {
    // Registration only queues the collider; its shape and object are built when Flush reaches
    // Place. A second call while it is registered does nothing.
    ColliderSlot& s = S(c);
    if (s.world) return;
    s.world = this;
    s.entity = &c.entity();
    // The slot remembers its position in the list so that RemoveCollider can take it out without a
    // search.
    s.listIndex = engine_->colliders.size();
    engine_->colliders.push_back(&s);
    s.placement = Placement::None;
    s.layer = c.entity().layer();
    MarkDirty(c);
}

void PhysicsWorld::RemoveCollider(Collider& c) {
    ColliderSlot& s = S(c);
    if (s.world != this) return;
    Engine& e = *engine_;
    Unplace(c);
    // The queue holds raw pointers, so an entry must not outlast the registration.
    if (s.dirty) {
        EraseValue(e.dirtyColliders, &c);
        s.dirty = false;
    }
    // Removes by moving the last slot into the gap and correcting its index. If this slot is
    // itself the last, the same lines still work.
    ColliderSlot* last = e.colliders.back();
    e.colliders[s.listIndex] = last;
    last->listIndex = s.listIndex;
    e.colliders.pop_back();
    // GatherContacts uses these sequence numbers to drop the collider's old pairs without
    // reporting an exit.
    e.removed.push_back(c.sequence());
    s.world = nullptr;
}

// Queues a complete new placement. Because the old pairs are forgotten, a collider that still
// touches its partner is reported with a new enter after the next step.
void PhysicsWorld::ColliderChanged(Collider& c) {
    if (S(c).world != this) return;
    // A trigger flag change is a switch off and on: the pairs go without an exit.
    engine_->removed.push_back(c.sequence());
    MarkDirty(c);
}

void PhysicsWorld::ColliderDestroyed(Collider& c) {
    ColliderSlot& s = S(c);
    // The partners keep their counts: a count only decides whether to look a pair up.
    if (s.ignoreCount == 0) return;
    auto& set = engine_->ignored;
    uint64_t q = c.sequence();
    // Keys are ordered by both numbers and this collider may be on either side, so the whole set
    // is scanned.
    for (auto it = set.begin(); it != set.end();) {
        if (it->a == q || it->b == q) it = set.erase(it);
        else ++it;
    }
    s.ignoreCount = 0;
}

void PhysicsWorld::AddBody(RigidBody& b) {
    // Place looks up the nearest registered body again for each queued collider, so a collider
    // with a closer body of its own stays with that one.
    BodySlot& s = S(b);
    if (s.world) return;
    s.world = this;
    s.listIndex = engine_->bodies.size();
    engine_->bodies.push_back(&b);
    MarkDirty(b);
    // Colliders below now move with this body rather than with one further up or none.
    for (Collider* c : b.entity().GetComponentsInChildren<Collider>(true))
        if (S(*c).world == this) MarkDirty(*c);
}

void PhysicsWorld::RemoveBody(RigidBody& b) {
    BodySlot& s = S(b);
    if (s.world != this) return;
    Engine& e = *engine_;
    // The body leaves the world before its colliders are detached, because its shape is made from
    // theirs.
    RemoveBodyFromWorld(b);
    // Detached by hand rather than through Unplace, which would erase from the list being walked.
    for (Collider* c : s.triggers) {
        ColliderSlot& cs = S(*c);
        RemoveObject(*c);
        cs.placement = Placement::None;
        cs.body = nullptr;
        cs.followsBody = false;
        MarkDirty(*c);
    }
    // Solids own no Bullet object while they belong to a body, so resetting the slot is enough.
    // The next Flush gives them to a body further up or makes them static.
    for (Collider* c : s.solids) {
        ColliderSlot& cs = S(*c);
        cs.placement = Placement::None;
        cs.body = nullptr;
        cs.followsBody = false;
        MarkDirty(*c);
    }
    s.solids.clear();
    s.triggers.clear();
    if (s.dirty) {
        // As with colliders, the raw pointer must leave the queue together with the registration.
        EraseValue(e.dirtyBodies, &b);
        s.dirty = false;
    }
    // Same swap removal as in RemoveCollider, with the moved body's index corrected.
    RigidBody* last = e.bodies.back();
    e.bodies[s.listIndex] = last;
    S(*last).listIndex = s.listIndex;
    e.bodies.pop_back();
    // A body switched off comes back at rest.
    s.velocity = s.angularVelocity = Vec3(0);
    // Forces queued by kind and pending moves are dropped too, so none of them act when the body
    // is added again.
    for (int i = 0; i < 4; ++i) s.linear[i] = s.angular[i] = Vec3(0);
    s.hasMovePosition = s.hasMoveRotation = false;
    s.world = nullptr;
}

// A wheel belongs to one world at a time; adding it again, here or to another world, does nothing
// until RemoveWheel has cleared the pointer.
void PhysicsWorld::AddWheel(WheelCollider& w) {
    if (w.physics_) return;
    w.physics_ = this;
    engine_->wheels.push_back(&w);
}

void PhysicsWorld::RemoveWheel(WheelCollider& w) {
    if (w.physics_ != this) return;
    w.physics_ = nullptr;
    EraseValue(engine_->wheels, &w);
}

void PhysicsWorld::MarkDirty(Collider& c) {
    ColliderSlot& s = S(c);
    // The flag keeps an item in the queue at most once. Removal depends on that, since EraseValue
    // takes out only one entry.
    if (s.dirty) return;
    s.dirty = true;
    engine_->dirtyColliders.push_back(&c);
}

void PhysicsWorld::MarkDirty(RigidBody& b) {
    BodySlot& s = S(b);
    if (s.dirty) return;
    s.dirty = true;
    engine_->dirtyBodies.push_back(&b);
}

// ---- Structure ----

void PhysicsWorld::Flush() {
    // Placing a collider can queue its body, so all colliders are done before the body loop, and
    // the outer loop repeats until both queues are empty. RebuildBody can then rely on current
    // shapes and dimensions for its solids.
    Engine& e = *engine_;
    while (!e.dirtyColliders.empty() || !e.dirtyBodies.empty()) {
        while (!e.dirtyColliders.empty()) {
            Collider* c = e.dirtyColliders.back();
            e.dirtyColliders.pop_back();
            // Cleared before the work, so a change made during it can queue the item again.
            S(*c).dirty = false;
            if (S(*c).world == this) Place(*c);
        }
        while (!e.dirtyBodies.empty()) {
            RigidBody* b = e.dirtyBodies.back();
            e.dirtyBodies.pop_back();
            S(*b).dirty = false;
            if (S(*b).world == this) RebuildBody(*b);
        }
    }
}

// Walks up from the collider's own entity and returns the nearest body registered in this world,
// passing over bodies that are not. Null means the collider stands alone as a static object.
RigidBody* PhysicsWorld::FindBody(const Collider& c) const {
    for (const Entity* e = &c.entity(); e; e = e->parentEntity())
        for (auto& comp : e->components())
            if (auto* b = dynamic_cast<RigidBody*>(comp.get()))
                if (S(*b).world == this) return b;
    return nullptr;
}

// Undoes Place for the state the collider is in and does nothing if it has none. The shape itself
// is kept, but no object in the world uses it afterwards, so Place may replace it.
void PhysicsWorld::Unplace(Collider& c) {
    ColliderSlot& s = S(c);
    switch (s.placement) {
        case Placement::Own:
            RemoveObject(c);
            if (s.body) EraseValue(S(*s.body).triggers, &c);
            break;
        case Placement::Child:
            if (s.body) {
                EraseValue(S(*s.body).solids, &c);
                // Its shape leaves the body's compound: out of Bullet until rebuilt.
                RemoveBodyFromWorld(*s.body);
                MarkDirty(*s.body);
            }
            break;
        default:
            break;
    }
    s.placement = Placement::None;
    s.body = nullptr;
    s.followsBody = false;
    s.childIndex = -1;
}

void PhysicsWorld::Place(Collider& c) {
    ColliderSlot& s = S(c);
    // Must come first: assigning s.shape below destroys the old shape, which has to be out of the
    // Bullet world by then.
    Unplace(c);
    Transform& t = c.transform();
    s.layer = c.entity().layer();
    // The signed scale is stored for later comparison, while the shape gets absolute values, since
    // a mirrored scale would give negative sizes.
    s.seenScale = t.lossyScale();
    c.FillShape(s.dims, AbsScale(s.seenScale));
    if (Degenerate(s.dims)) {
        // No shape or object is made. SyncIn keeps watching the scale and queues the collider
        // again when it changes.
        s.placement = Placement::Degenerate;
        s.seenVersion = t.version();
        return;
    }
    s.shape = MakeShape(s.dims);
    s.shape->setUserPointer(&c);
    RigidBody* b = FindBody(c);
    s.body = b;
    // True only when body and collider share an entity. SyncIn then handles the collider in its
    // body loop and skips it in the collider loop.
    s.followsBody = b && &b->entity() == &c.entity();
    if (b && !c.isTrigger()) {
        auto& solids = S(*b).solids;
        // Flush takes colliders from the back of its queue, so insertion by sequence number gives
        // the body the same child order whatever order they arrive in.
        auto at = std::lower_bound(solids.begin(), solids.end(), &c,
                                   [](const Collider* x, const Collider* y) { return x->sequence() < y->sequence(); });
        solids.insert(at, &c);
        s.placement = Placement::Child;
        // Stores the difference of the two versions. If both advance equally, say from 12 and 5 to
        // 13 and 6, it stays 7 and the collider counts as unmoved relative to its body. Only
        // equality is tested, so unsigned wrap-around does no harm.
        s.seenVersion = t.version() - b->transform().version();
        MarkDirty(*b);
        return;
    }
    s.placement = Placement::Own;
    s.record.kind = b ? ObjKind::BodyTrigger : (c.isTrigger() ? ObjKind::StaticTrigger : ObjKind::StaticSolid);
    s.record.collider = &c;
    s.record.body = b;
    // The object is made once and reused by later placements. Its user pointer leads to the record
    // in the slot, which contact code reads to get back to the collider.
    if (!s.object) s.object = std::make_unique<btCollisionObject>();
    btCollisionObject& o = *s.object;
    o.setCollisionShape(s.shape.get());
    o.setUserPointer(&s.record);
    int flags = b ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    // Bullet then creates no push for this object. GatherContacts also uses the flag to recognise
    // triggers.
    if (c.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    else flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    o.setCollisionFlags(flags);
    o.setFriction(Collider::kDefaultFriction);
    o.setRestitution(0);
    if (b) S(*b).triggers.push_back(&c);
    s.seenVersion = b ? t.version() - b->transform().version() : t.version();
    // The pose is set before the object is added, so its first bounding box is already in the
    // right place.
    o.setWorldTransform(PoseOf(t, c.center()));
    AddObject(c);
}

void PhysicsWorld::AddObject(Collider& c) {
    ColliderSlot& s = S(c);
    if (s.inBullet || !s.object) return;
    // Group and mask are fixed at the moment of adding, so a change of layer takes effect only by
    // removing and adding again.
    engine_->world.addCollisionObject(s.object.get(), static_cast<int>(LayerBit(s.layer)),
                                      static_cast<int>(CollisionMask(s.layer)));
    // We move these ourselves, so Bullet need not refresh their boxes every step.
    s.object->forceActivationState(ISLAND_SLEEPING);
    s.inBullet = true;
}

void PhysicsWorld::RemoveObject(Collider& c) {
    ColliderSlot& s = S(c);
    if (!s.inBullet) return;
    engine_->world.removeCollisionObject(s.object.get());
    s.inBullet = false;
}

// Saves the velocities first so that a rebuild can restore them. Further calls while the body is
// out return early and leave the saved values alone.
void PhysicsWorld::RemoveBodyFromWorld(RigidBody& b) {
    BodySlot& s = S(b);
    if (!s.inBullet) return;
    s.velocity = FromBt(s.rb->getLinearVelocity());
    s.angularVelocity = FromBt(s.rb->getAngularVelocity());
    engine_->world.removeRigidBody(s.rb.get());
    s.inBullet = false;
}

// Takes the body out, works out centre of mass, shape and inertia from its solids, and adds it
// again with its saved velocity. Group and mask can be given to Bullet only when adding, so layer
// changes come through here too.
void PhysicsWorld::RebuildBody(RigidBody& b) {
    BodySlot& s = S(b);
    RemoveBodyFromWorld(b);
    Transform& t = b.transform();
    Vec3 P = t.position();
    Quat R = t.rotation();
    Quat Rinv = glm::conjugate(R);
    // Recording scale and version here keeps SyncIn from treating the current transform as a new
    // change.
    s.seenScale = t.lossyScale();
    s.seenVersion = t.version();
    s.layer = b.entity().layer();

    // Child frames relative to the entity, and their volumes for the mass split.
    struct Child {
        Vec3 origin;
        Quat rot;
        float volume;
    };
    std::vector<Child> kids;
    kids.reserve(s.solids.size());
    float totalVolume = 0;
    Vec3 weighted(0);
    // The body gets the union of its children's layers and masks, which may let through more than
    // a single child allows. Pairs of children are therefore checked again later.
    s.group = s.mask = 0;
    for (Collider* c : s.solids) {
        ColliderSlot& cs = S(*c);
        Transform& ct = c->transform();
        // Child offsets are turned into the entity's axes but keep world size, because the
        // dimensions already include scale.
        Child k{Rinv * (ct.TransformPoint(c->center()) - P), glm::normalize(Rinv * ct.rotation()), Volume(cs.dims)};
        totalVolume += k.volume;
        weighted += k.origin * k.volume;
        kids.push_back(k);
        s.group |= LayerBit(cs.layer);
        s.mask |= CollisionMask(cs.layer);
    }
    // An explicit centre wins; otherwise the volume-weighted mean is used: volumes 1 at x = 0 and
    // 3 at x = 4 give 12 / 4 = 3. If all volumes are zero, the plain mean of the origins serves,
    // and a body without solids uses its entity's origin.
    if (b.centerOfMass_.set) s.com = b.centerOfMass_.value * s.seenScale;
    else if (totalVolume > 0) s.com = weighted / totalVolume;
    else if (!kids.empty()) {
        Vec3 sum(0);
        for (auto& k : kids) sum += k.origin;
        s.com = sum / static_cast<float>(kids.size());
    } else s.com = Vec3(0);

    // A quaternion and its negative describe the same rotation, hence the absolute value.
    auto nearIdentity = [](const Quat& q) { return std::abs(q.w) > 1 - 1e-6f; };
    // A single unrotated solid centred on the centre of mass can be used as it is, without a
    // compound around it.
    s.direct = kids.size() == 1 && glm::length(kids[0].origin - s.com) < 1e-5f && nearIdentity(kids[0].rot);
    btCollisionShape* shape = nullptr;
    s.compound.reset();
    if (s.direct) {
        ColliderSlot& cs = S(*s.solids[0]);
        cs.local.setIdentity();
        cs.localIsIdentity = true;
        cs.childIndex = 0;
        shape = cs.shape.get();
    } else {
        // Also taken with no solids at all: the empty compound gives Bullet the shape object it
        // needs.
        s.compound = std::make_unique<btCompoundShape>();
        for (size_t i = 0; i < kids.size(); ++i) {
            ColliderSlot& cs = S(*s.solids[i]);
            // Bullet puts a body's origin at its centre of mass, so child positions are taken
            // relative to s.com.
            cs.local = btTransform(ToBt(kids[i].rot), ToBt(kids[i].origin - s.com));
            cs.localIsIdentity = false;
            // The index matches both s.solids and the compound's child list. ResolveCollider
            // depends on that to turn Bullet's child index back into a collider.
            cs.childIndex = static_cast<int>(i);
            s.compound->addChildShape(cs.local, cs.shape.get());
        }
        shape = s.compound.get();
    }

    // Bullet treats zero mass as immovable, which is what a kinematic body needs.
    float mass = b.isKinematic_ ? 0.0f : b.mass_;
    btVector3 inertia(0, 0, 0);
    if (!b.isKinematic_) {
        if (s.direct) {
            shape->calculateLocalInertia(mass, inertia);
        } else if (!kids.empty()) {
            btMatrix3x3 sum(0, 0, 0, 0, 0, 0, 0, 0, 0);
            for (size_t i = 0; i < kids.size(); ++i) {
                ColliderSlot& cs = S(*s.solids[i]);
                // Mass is shared by volume: 8 over volumes 1 and 3 gives 2 and 6. If there is no
                // volume, each child gets an equal part.
                float m = totalVolume > 0 ? mass * kids[i].volume / totalVolume : mass / static_cast<float>(kids.size());
                btVector3 d;
                cs.shape->calculateLocalInertia(m, d);
                const btMatrix3x3& rot = cs.local.getBasis();
                // Turns the child's diagonal inertia into the body's axes, as R * diag(d) * R
                // transposed.
                btMatrix3x3 I = rot.scaled(d) * rot.transpose();
                btVector3 r = cs.local.getOrigin();
                float rr = r.dot(r);
                // Parallel axis term for a child away from the centre of mass. With m = 2 and r =
                // (3, 0, 0), the y and z diagonals each gain 18 and x gains nothing.
                for (int x = 0; x < 3; ++x)
                    for (int y = 0; y < 3; ++y) I[x][y] += m * ((x == y ? rr : 0.0f) - r[x] * r[y]);
                for (int x = 0; x < 3; ++x) sum[x] += I[x];
            }
            // The principal axes are taken as the body's own: off-diagonal terms dropped.
            inertia = btVector3(sum[0][0], sum[1][1], sum[2][2]);
        } else {
            // A body without solids still needs some inertia, or torques could not turn it.
            inertia = btVector3(1, 1, 1) * (0.1f * mass);
        }
        // Bullet reads a zero component as infinite inertia, so each axis is kept slightly above
        // zero in proportion to the mass.
        inertia.setMax(btVector3(1e-6f, 1e-6f, 1e-6f) * mass);
    }

    if (!s.rb) {
        // No motion state is passed: SyncIn and SyncOut copy the poses themselves.
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        s.rb = std::make_unique<btRigidBody>(info);
    } else {
        s.rb->setCollisionShape(shape);
        s.rb->setMassProps(mass, inertia);
    }
    btRigidBody& rb = *s.rb;
    s.record.kind = ObjKind::Body;
    s.record.body = &b;
    s.record.dynamic = !b.isKinematic_;
    // With one solid the collider is known without a child index. With several this stays null,
    // and ResolveCollider looks the collider up in s.solids.
    s.record.collider = s.solids.size() == 1 ? s.solids[0] : nullptr;
    rb.setUserPointer(&s.record);
    // The Bullet pose sits at the centre of mass, not at the entity's origin. SyncOut applies the
    // inverse.
    btTransform pose(ToBt(R), ToBt(P + R * s.com));
    rb.setWorldTransform(pose);
    // Setting both poses alike keeps Bullet from deriving a velocity for a kinematic body out of
    // the rebuild itself.
    rb.setInterpolationWorldTransform(pose);
    ApplyBodySettings(b);
    // Brings the world-space inverse inertia in line with the new mass and rotation; ApplyForces
    // may read it before Bullet's next update.
    rb.updateInertiaTensor();
    if (b.isKinematic_) {
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
    } else {
        rb.setLinearVelocity(ToBt(s.velocity));
        rb.setAngularVelocity(ToBt(s.angularVelocity));
    }
    rb.setInterpolationLinearVelocity(rb.getLinearVelocity());
    rb.setInterpolationAngularVelocity(rb.getAngularVelocity());
    engine_->world.addRigidBody(&rb, static_cast<int>(s.group), static_cast<int>(s.mask));
    s.inBullet = true;
    // This second call also removes the restored velocity along frozen axes.
    ApplyBodySettings(b);  // addRigidBody resets the activation state and gravity
    for (Collider* c : s.triggers) UpdateObjectPose(*c);
}

void PhysicsWorld::ApplyBodySettings(RigidBody& b) {
    BodySlot& s = S(b);
    if (!s.rb) return;
    btRigidBody& rb = *s.rb;
    int flags = (rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT) |
                btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
    if (b.isKinematic_) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    rb.setCollisionFlags(flags);
    // Kinematic and wheeled bodies are kept awake. The second branch undoes only that state, so an
    // ordinary sleeping body stays asleep.
    if (b.isKinematic_ || s.wheels > 0) rb.forceActivationState(DISABLE_DEACTIVATION);
    else if (rb.getActivationState() == DISABLE_DEACTIVATION) rb.forceActivationState(ACTIVE_TAG);
    // With world gravity off, useGravity can be honoured per body through setGravity.
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(b.useGravity_ ? ToBt(gravity_) : btVector3(0, 0, 0));
    // Damping is worked out for the current step length, because the same drag needs a different
    // value at another dt.
    rb.setDamping(DragToDamping(b.drag_, stepTime_), DragToDamping(b.angularDrag_, stepTime_));
    const AxisFlags& fp = b.freezePosition_;
    const AxisFlags& fr = b.freezeRotation_;
    // A frozen axis gets factor 0 and a free one 1.
    btVector3 linear(fp.x ? 0 : 1, fp.y ? 0 : 1, fp.z ? 0 : 1), angular(fr.x ? 0 : 1, fr.y ? 0 : 1, fr.z ? 0 : 1);
    rb.setLinearFactor(linear);
    rb.setAngularFactor(angular);
    // Bullet only filters impulses by these factors; a frozen axis also loses its speed.
    rb.setLinearVelocity(rb.getLinearVelocity() * linear);
    rb.setAngularVelocity(rb.getAngularVelocity() * angular);
    if (b.collisionDetection_ != CollisionDetection::Discrete && !s.solids.empty()) {
        // Continuous: sweep a sphere inside the body's smallest collider once it moves
        // more than that sphere's radius in a step.
        float smallest = INFINITY;
        for (Collider* c : s.solids) {
            const geom::WorldShape& d = S(*c).dims;
            float r = d.kind == geom::ShapeKind::Box ? std::min({d.half.x, d.half.y, d.half.z}) : d.radius;
            smallest = std::min(smallest, r);
        }
        // Half extents (0.5, 0.1, 0.3) give a threshold of 0.1 and a sphere of radius 0.09. The
        // lower bound matters because Bullet takes a threshold of zero as continuous detection
        // switched off.
        rb.setCcdMotionThreshold(std::max(smallest, 1e-3f));
        rb.setCcdSweptSphereRadius(std::max(smallest * 0.9f, 1e-3f));
    } else {
        rb.setCcdMotionThreshold(0);
        rb.setCcdSweptSphereRadius(0);
    }
    rb.setSleepingThresholds(0.1f, 0.1f);
    rb.setFriction(Collider::kDefaultFriction);
    rb.setRestitution(0);
}

// Applies only to colliders with their own object; a solid of a body moves with the body's pose.
void PhysicsWorld::UpdateObjectPose(Collider& c) {
    ColliderSlot& s = S(c);
    if (s.placement != Placement::Own || !s.object) return;
    s.object->setWorldTransform(PoseOf(c.transform(), c.center()));
    // Bullet is told not to refresh all boxes, so a moved object would keep its old box and miss
    // pairs without this call.
    if (s.inBullet) engine_->world.updateSingleAabb(s.object.get());
}

// Taking an object out drops its cached pairs, and adding it puts the filter to work again. A
// solid has no object of its own, so its whole body leaves now and comes back at the next Flush.
void PhysicsWorld::RefreshPairs(Collider& c) {
    ColliderSlot& s = S(c);
    if (s.world != this) return;
    if (s.placement == Placement::Own && s.inBullet) {
        RemoveObject(c);
        AddObject(c);
    } else if (s.placement == Placement::Child && s.body) {
        MarkDirty(*s.body);
        RemoveBodyFromWorld(*s.body);
    }
}

void PhysicsWorld::RefreshAllPairs() {
    for (ColliderSlot* s : engine_->colliders) RefreshPairs(*s->owner);
    // Covers bodies without solids as well. For those already handled through a collider, both
    // calls do nothing more.
    for (RigidBody* b : engine_->bodies) {
        MarkDirty(*b);
        RemoveBodyFromWorld(*b);
    }
}

// ---- Step ----

void PhysicsWorld::SyncTransforms() {
    // Brings Bullet up to date for queries between steps, without consuming pending move targets.
    Flush();
    SyncIn(true);
}

// Compares stored versions, scales and layers with the current ones and passes on only what
// differs. Plain movement is written to Bullet directly; anything that alters a shape, a parent
// body or a compound is queued for the Flush at the end.
void PhysicsWorld::SyncIn(bool forQueries) {
    Engine& e = *engine_;
    btDiscreteDynamicsWorld& w = e.world;
    for (RigidBody* b : e.bodies) {
        BodySlot& s = S(*b);
        if (!forQueries && (s.hasMovePosition || s.hasMoveRotation)) {
            // The target goes through the transform, so the version check below picks it up like
            // any other movement.
            if (s.hasMovePosition) b->transform().SetPosition(s.movePosition);
            if (s.hasMoveRotation) b->transform().SetRotation(s.moveRotation);
            s.hasMovePosition = s.hasMoveRotation = false;
        }
        if (!s.inBullet) continue;
        Entity& entity = b->entity();
        if (entity.layer() != s.layer) {
            s.layer = entity.layer();
            for (auto* list : {&s.solids, &s.triggers})
                for (Collider* c : *list)
                    if (S(*c).followsBody) {
                        S(*c).layer = s.layer;
                        RefreshPairs(*c);
                    }
            if (!s.inBullet) continue;  // taken out to be rebuilt with its new layers
        }
        Transform& t = entity.transform();
        uint64_t v = t.version();
        if (v == s.seenVersion) continue;
        s.seenVersion = v;
        Vec3 scale = t.lossyScale();
        // Scale is baked into the shapes, so the solids, the triggers and the body all have to be
        // built again.
        if (!SameScale(scale, s.seenScale)) {
            for (Collider* c : s.solids) MarkDirty(*c);
            for (Collider* c : s.triggers) MarkDirty(*c);
            MarkDirty(*b);
            continue;
        }
        Quat R = t.rotation();
        btTransform pose(ToBt(R), ToBt(t.position() + R * s.com));
        btRigidBody& rb = *s.rb;
        rb.setWorldTransform(pose);
        // A kinematic body keeps its old interpolation pose, and Bullet derives its velocity from
        // the difference during the step.
        if (!b->isKinematic_) {
            // A teleport: no sweep from the old pose, the velocity stays.
            rb.setInterpolationWorldTransform(pose);
            rb.activate(true);
        }
        // The step refreshes the boxes of active bodies itself; sleeping bodies and queries cannot
        // wait for that.
        if (forQueries || !rb.isActive()) w.updateSingleAabb(&rb);
        for (Collider* c : s.triggers) UpdateObjectPose(*c);
    }
    for (ColliderSlot* sp : e.colliders) {
        ColliderSlot& s = *sp;
        if (s.followsBody) continue;  // the body's scan above covers it
        Collider* c = s.owner;
        Transform& t = s.entity->transform();
        int layer = s.entity->layer();
        if (layer != s.layer) {
            s.layer = layer;
            RefreshPairs(*c);
        }
        switch (s.placement) {
            case Placement::Own:
                if (!s.body) {
                    uint64_t v = t.version();
                    if (v == s.seenVersion) break;
                    s.seenVersion = v;
                    // The scale may be unchanged while the collider has been moved under a body,
                    // so the parents are searched as well before a plain pose update.
                    if (!SameScale(t.lossyScale(), s.seenScale) || FindBody(*c)) MarkDirty(*c);
                    else UpdateObjectPose(*c);
                } else {
                    // The version difference leaves out movement shared with the body, which its
                    // own loop has already passed on to the trigger.
                    uint64_t rel = t.version() - s.body->transform().version();
                    if (rel == s.seenVersion) break;
                    s.seenVersion = rel;
                    if (!SameScale(t.lossyScale(), s.seenScale) || FindBody(*c) != s.body) MarkDirty(*c);
                    else UpdateObjectPose(*c);
                }
                break;
            // A solid that moves relative to its body changes the compound, centre of mass and
            // inertia, so it is placed again rather than just moved.
            case Placement::Child: {
                uint64_t rel = t.version() - s.body->transform().version();
                if (rel == s.seenVersion) break;
                s.seenVersion = rel;
                MarkDirty(*c);
                break;
            }
            // There is no object to move, so only a new scale is of interest here.
            case Placement::Degenerate: {
                uint64_t v = t.version();
                if (v == s.seenVersion) break;
                s.seenVersion = v;
                if (!SameScale(t.lossyScale(), s.seenScale)) MarkDirty(*c);
                break;
            }
            default:
                break;
        }
    }
    // Builds what the loops above queued, so the step or query that follows sees finished objects.
    Flush();
}

void PhysicsWorld::ApplyForces(float dt) {
    for (RigidBody* b : engine_->bodies) {
        BodySlot& s = S(*b);
        if (b->isKinematic_) continue;
        // Saved before forces and contacts change it; BodyVelocity reports this value for dynamic
        // bodies.
        if (s.inBullet) s.preStepVelocity = FromBt(s.rb->getLinearVelocity());
        if (!s.forcesPending) continue;
        s.forcesPending = false;
        if (s.inBullet) {
            btRigidBody& rb = *s.rb;
            float invMass = rb.getInvMass();
            // Forces and accelerations act over dt, impulses and velocity changes at once; forces
            // and impulses are divided by mass. At mass 2 and dt 0.02, a force of 10 adds 0.1 to
            // the velocity and an impulse of 10 adds 5.
            Vec3 dv = s.linear[int(ForceKind::Force)] * (invMass * dt) + s.linear[int(ForceKind::Acceleration)] * dt +
                      s.linear[int(ForceKind::Impulse)] * invMass + s.linear[int(ForceKind::VelocityChange)];
            btVector3 angularMomentum = ToBt(s.angular[int(ForceKind::Force)] * dt + s.angular[int(ForceKind::Impulse)]);
            btVector3 dw = rb.getInvInertiaTensorWorld() * angularMomentum +
                           ToBt(s.angular[int(ForceKind::Acceleration)] * dt + s.angular[int(ForceKind::VelocityChange)]);
            rb.setLinearVelocity(rb.getLinearVelocity() + ToBt(dv) * rb.getLinearFactor());
            rb.setAngularVelocity(rb.getAngularVelocity() + dw * rb.getAngularFactor());
            // A sleeping body would otherwise not move despite its new velocity.
            rb.activate(true);
        }
        // The sums are cleared whether or not the body was in Bullet, so each request acts at most
        // once.
        for (int i = 0; i < 4; ++i) s.linear[i] = s.angular[i] = Vec3(0);
    }
}

void PhysicsWorld::SyncOut() {
    for (RigidBody* b : engine_->bodies) {
        BodySlot& s = S(*b);
        if (!s.inBullet || b->isKinematic_) continue;
        btRigidBody& rb = *s.rb;
        // Sleeping bodies did not move, so leaving their transforms alone avoids needless version
        // changes.
        if (!rb.isActive()) continue;
        btVector3 w = rb.getAngularVelocity();
        float limit = b->maxAngularVelocity_;
        // Shortens the vector and keeps its axis: with a limit of 7, a speed of 14 is halved.
        if (w.length2() > limit * limit) rb.setAngularVelocity(w * (limit / w.length()));
        const btTransform& pose = rb.getWorldTransform();
        Quat R = glm::normalize(FromBt(pose.getRotation()));
        // Goes from the centre of mass back to the entity's origin.
        Vec3 P = FromBt(pose.getOrigin()) - R * s.com;
        Transform& t = b->transform();
        t.SetPositionAndRotation(P, R);
        // Without this, the next SyncIn would take our own write for a teleport.
        s.seenVersion = t.version();
        // GatherContacts tests triggers with the poses after the step, so they have to follow
        // their body now.
        for (Collider* c : s.triggers) UpdateObjectPose(*c);
    }
}

void PhysicsWorld::Step() {
    World* w = world_;
    stepTime_ = w ? w->time().fixedDeltaTime : 0.02f;
    // Written as a negation so that NaN is rejected along with zero and negative values.
    if (!(stepTime_ > 0)) return;
    // SyncIn passes over bodies that are not in Bullet, so queued ones are built first.
    Flush();
    SyncIn(false);
    // hadWheels makes this run once more after the last wheel has gone, which sets the counts back
    // to zero.
    if (!engine_->wheels.empty() || engine_->hadWheels)
        for (RigidBody* b : engine_->bodies) S(*b).wheels = 0;
    engine_->hadWheels = !engine_->wheels.empty();
    // All wheels are matched to their nearest registered body before any is simulated, because
    // Simulate receives the body's full wheel count.
    for (WheelCollider* wc : engine_->wheels) {
        wc->body_ = nullptr;
        for (Entity* e = &wc->entity(); e; e = e->parentEntity()) {
            auto* rb = e->GetComponent<RigidBody>();
            if (rb && S(*rb).world == this) {
                wc->body_ = rb;
                ++S(*rb).wheels;
                break;
            }
        }
    }
    for (WheelCollider* wc : engine_->wheels) {
        RigidBody* rb = wc->body_.Get();
        // A body that has just gained wheels may still be allowed to sleep; applying the settings
        // again keeps it awake.
        if (rb && S(*rb).inBullet && S(*rb).rb->getActivationState() != DISABLE_DEACTIVATION) ApplyBodySettings(*rb);
        wc->Simulate(*this, stepTime_, rb ? S(*rb).wheels : 0);
    }
    ApplyForces(stepTime_);
    // Zero substeps makes Bullet advance by the given time in one go, without saving up leftover
    // time or interpolating.
    engine_->world.stepSimulation(stepTime_, 0, stepTime_);
    SyncOut();
    GatherContacts();
}

// ---- Contacts ----

static Collider* ResolveCollider(const ObjRecord* r, int childIndex) {
    // Records of single colliders answer directly. For a body with several solids, the child index
    // reported by Bullet selects one, and an index out of range gives null.
    if (!r) return nullptr;
    if (r->collider) return r->collider;
    if (r->kind != ObjKind::Body || !r->body) return nullptr;
    const auto& solids = Engine::S(*r->body).solids;
    if (childIndex < 0 || childIndex >= static_cast<int>(solids.size())) return nullptr;
    return solids[static_cast<size_t>(childIndex)];
}

void PhysicsWorld::GatherContacts() {
    Engine& e = *engine_;
    e.raw.clear();
    e.current.clear();
    e.points.clear();

    // Solid contacts: the manifolds of this step's contact detection.
    int manifolds = e.dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = e.dispatcher.getManifoldByIndexInternal(i);
        int n = m->getNumContacts();
        if (n == 0) continue;
        auto* r0 = static_cast<const ObjRecord*>(m->getBody0()->getUserPointer());
        auto* r1 = static_cast<const ObjRecord*>(m->getBody1()->getUserPointer());
        if (!r0 || !r1) continue;
        for (int j = 0; j < n; ++j) {
            const btManifoldPoint& p = m->getContactPoint(j);
            // Bullet keeps points for shapes that are close but not touching yet, and those must
            // not count as contacts.
            if (p.getDistance() > kContactOffset) continue;
            Collider* c0 = ResolveCollider(r0, p.m_index0);
            Collider* c1 = ResolveCollider(r1, p.m_index1);
            if (!c0 || !c1) continue;
            RawPoint rp{c0->sequence(), c1->sequence(), c0, c1, FromBt(p.getPositionWorldOnA()),
                        FromBt(p.getPositionWorldOnB()), FromBt(p.m_normalWorldOnB), p.getDistance(),
                        static_cast<int>(e.raw.size())};
            // The lower sequence number becomes side A so a pair has the same key in each step.
            // The points swap with it, and the normal is negated to keep pointing from B towards
            // A.
            if (rp.seqA > rp.seqB) {
                std::swap(rp.seqA, rp.seqB);
                std::swap(rp.a, rp.b);
                std::swap(rp.onA, rp.onB);
                rp.normal = -rp.normal;
            }
            e.raw.push_back(rp);
        }
    }
    // std::sort may reorder equal elements, so the original position breaks ties and keeps
    // Bullet's order of points.
    std::sort(e.raw.begin(), e.raw.end(), [](const RawPoint& x, const RawPoint& y) {
        if (x.seqA != y.seqA) return x.seqA < y.seqA;
        if (x.seqB != y.seqB) return x.seqB < y.seqB;
        return x.order < y.order;
    });
    // Each run of equal keys becomes one pair whose points lie together in e.points, even if they
    // came from different manifolds.
    for (size_t i = 0; i < e.raw.size();) {
        size_t j = i;
        PairEntry pe{e.raw[i].seqA, e.raw[i].seqB, e.raw[i].a, e.raw[i].b, false, static_cast<int>(e.points.size()), 0};
        for (; j < e.raw.size() && e.raw[j].seqA == pe.seqA && e.raw[j].seqB == pe.seqB; ++j)
            e.points.push_back({e.raw[j].onA, e.raw[j].onB, e.raw[j].normal, e.raw[j].distance});
        pe.numPoints = static_cast<int>(j - i);
        e.current.push_back(pe);
        i = j;
    }

    // Triggers: broadphase candidates, then the exact test with the poses after the step.
    auto addTrigger = [&](Collider* x, Collider* y) {
        if (x->sequence() > y->sequence()) std::swap(x, y);
        e.current.push_back({x->sequence(), y->sequence(), x, y, true, 0, 0});
    };
    // The shape of a collider of object o (its own, or o's body), from o's pose.
    auto shapeOn = [](const Collider& c, const btCollisionObject* o) {
        // Colliders with their own object, and a body's direct shape, share the object's pose. A
        // compound child needs its local transform on top.
        const ColliderSlot& s = S(c);
        return s.placement == Placement::Child && !s.localIsIdentity
                   ? detail::Place(s.dims, o->getWorldTransform() * s.local)
                   : detail::Place(s.dims, o->getWorldTransform());
    };
    btBroadphasePairArray& pairs = e.world.getPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        auto* o0 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
        // Puts a trigger into o0, and skips pairs in which neither object is one.
        if (o1->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) std::swap(o0, o1);
        else if (!(o0->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) continue;
        auto* r0 = static_cast<const ObjRecord*>(o0->getUserPointer());
        auto* r1 = static_cast<const ObjRecord*>(o1->getUserPointer());
        if (!r0 || !r1 || !r0->collider) continue;
        Collider* trigger = r0->collider;
        geom::WorldShape ts = shapeOn(*trigger, o0);
        if (r1->collider) {
            if (geom::Overlap(ts, shapeOn(*r1->collider, o1))) addTrigger(trigger, r1->collider);
        } else if (r1->kind == ObjKind::Body) {
            // The broadphase saw only the body's combined layers and box, so each solid has to
            // pass the layer and ignore rules and the exact overlap by itself.
            for (Collider* c : S(*r1->body).solids)
                if (PairAllowed(*trigger, *c) && geom::Overlap(ts, shapeOn(*c, o1))) addTrigger(trigger, c);
        }
    }
    // Trigger pairs were appended after the solid ones; the merge below needs one list ordered by
    // key.
    std::sort(e.current.begin(), e.current.end(), [](const PairEntry& x, const PairEntry& y) {
        return x.seqA != y.seqA ? x.seqA < y.seqA : x.seqB < y.seqB;
    });

    // Pairs of colliders switched off since the last step go without an exit.
    if (!e.removed.empty()) {
        // Sorted for the binary search. Repeated numbers do no harm.
        std::sort(e.removed.begin(), e.removed.end());
        auto gone = [&](uint64_t q) { return std::binary_search(e.removed.begin(), e.removed.end(), q); };
        e.previous.erase(std::remove_if(e.previous.begin(), e.previous.end(),
                                        [&](const PairEntry& p) { return gone(p.seqA) || gone(p.seqB); }),
                         e.previous.end());
        e.removed.clear();
    }

    e.events.clear();
    size_t i = 0, j = 0;
    auto less = [](const PairEntry& x, const PairEntry& y) {
        return x.seqA != y.seqA ? x.seqA < y.seqA : x.seqB < y.seqB;
    };
    // Merges two sorted lists. Previous {1-2, 3-4} and current {1-2, 2-5} give stay for 1-2, enter
    // for 2-5 and exit for 3-4.
    while (i < e.current.size() || j < e.previous.size()) {
        if (j >= e.previous.size() || (i < e.current.size() && less(e.current[i], e.previous[j]))) {
            const PairEntry& c = e.current[i];
            e.events.push_back({kEnter, c.trigger, c.a, c.b, static_cast<int>(i)});
            ++i;
        } else if (i >= e.current.size() || less(e.previous[j], e.current[i])) {
            const PairEntry& p = e.previous[j];
            // An exit has no entry in the current list, so -1 tells Deliver there are no contact
            // points.
            e.events.push_back({kExit, p.trigger, p.a, p.b, -1});
            ++j;
        } else {
            const PairEntry& c = e.current[i];
            e.events.push_back({kStay, c.trigger, c.a, c.b, static_cast<int>(i)});
            ++i;
            ++j;
        }
    }
    e.previous.assign(e.current.begin(), e.current.end());
    e.eventsPending = true;
}

// A dynamic body reports its velocity from before the step, since solving the contact has already
// changed the current one. A kinematic body reports the velocity Bullet holds for it, and
// colliders without a body count as still.
static Vec3 BodyVelocity(const Collider& c) {
    RigidBody* b = Engine::S(c).body;
    if (!b) return Vec3(0);
    const BodySlot& s = Engine::S(*b);
    if (!s.inBullet) return Vec3(0);
    return b->isKinematic() ? FromBt(s.rb->getLinearVelocity()) : s.preStepVelocity;
}

void PhysicsWorld::Deliver() {
    Engine& e = *engine_;
    // Events of one step are delivered once, even if this phase runs again before the next step.
    if (!e.eventsPending) return;
    e.eventsPending = false;
    auto live = [&](const Collider* c) { return S(*c).world == this; };
    for (size_t k = 0; k < e.events.size(); ++k) {
        const Event ev = e.events[k];
        // A callback may switch colliders off, so both are checked again before each delivery,
        // including between the two sides of a pair.
        if (!live(ev.a) || !live(ev.b)) continue;
        if (ev.trigger) {
            DeliverTrigger(*ev.a, *ev.b, ev.kind);
            if (live(ev.a) && live(ev.b)) DeliverTrigger(*ev.b, *ev.a, ev.kind);
            continue;
        }
        for (int side = 0; side < 2; ++side) {
            Collider& self = side == 0 ? *ev.a : *ev.b;
            Collider& other = side == 0 ? *ev.b : *ev.a;
            if (!live(&self) || !live(&other)) break;
            // One record is reused for all deliveries, so its contents hold only until the next
            // one is filled in.
            Collision& rec = e.record;
            rec.collider = &other;
            rec.body = S(other).body;
            rec.thisCollider = &self;
            // Velocity of self minus that of other, so the two sides of a pair see opposite signs.
            rec.relativeVelocity = BodyVelocity(self) - BodyVelocity(other);
            rec.contacts.clear();
            if (ev.entry >= 0) {
                const PairEntry& pe = e.current[static_cast<size_t>(ev.entry)];
                for (int p = 0; p < pe.numPoints; ++p) {
                    const PointRecord& pr = e.points[static_cast<size_t>(pe.firstPoint + p)];
                    // Each side receives the point on the other collider's surface and a normal
                    // pointing towards itself. Stored normals point from B to A, so side B gets
                    // the negated one.
                    if (side == 0) rec.contacts.push_back({pr.onB, pr.normal, pr.distance});
                    else rec.contacts.push_back({pr.onA, -pr.normal, pr.distance});
                }
            }
            DeliverCollision(self, other, rec, ev.kind);
        }
    }
}

// Components of the collider's entity, then of its body's entity when that is another.
static void CollectTargets(Collider& self, std::vector<Component*>& out) {
    for (auto& c : self.entity().components()) out.push_back(c.get());
    RigidBody* b = Engine::S(self).body;
    if (b && &b->entity() != &self.entity())
        for (auto& c : b->entity().components()) out.push_back(c.get());
}

void PhysicsWorld::DeliverTrigger(Collider& self, Collider& other, int kind) {
    auto& targets = engine_->targets;
    // The target list is shared and used as a stack: a nested delivery appends beyond end and
    // shrinks back to its own start. Collecting first also means callbacks do not run while the
    // entity's component list is being walked.
    size_t start = targets.size();
    CollectTargets(self, targets);
    size_t end = targets.size();
    for (size_t i = start; i < end; ++i) {
        // Read by index, because nested deliveries can make the vector grow and move its storage.
        Component* c = targets[i];
        if (kind == kEnter) c->OnTriggerEnter(other);
        else if (kind == kStay) c->OnTriggerStay(other);
        else c->OnTriggerExit(other);
    }
    targets.resize(start);
}

void PhysicsWorld::DeliverCollision(Collider& self, Collider& other, const Collision& record, int kind) {
    // Uses the shared list in the same stacked way as DeliverTrigger, with the record passed on by
    // reference to each component.
    auto& targets = engine_->targets;
    size_t start = targets.size();
    CollectTargets(self, targets);
    size_t end = targets.size();
    for (size_t i = start; i < end; ++i) {
        Component* c = targets[i];
        if (kind == kEnter) c->OnCollisionEnter(record);
        else if (kind == kStay) c->OnCollisionStay(record);
        else c->OnCollisionExit(record);
    }
    targets.resize(start);
}

}  // namespace bh
