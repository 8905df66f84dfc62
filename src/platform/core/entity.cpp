/*
 * Implements the scene hierarchy: local poses with world poses computed on demand, active flags
 * passed down from parents, and components attached to entities. Pose setters end in Touch, which
 * raises the transform's version and clears the cached world values that the write affects; the
 * getters rebuild them by walking up the parents. SetActive and SetParent both go through
 * RefreshActive, which tells the world about an entity whose state in the hierarchy changed and
 * carries on into its children. Component keeps little itself: enabling, routines and named calls
 * are handed to the world.
 */
#include "platform/core/entity.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"

#include <algorithm>

namespace bh {

// ---- Transform ----

const AnchorPtr& Transform::anchor() const { return owner_.anchor(); }

// A transform's own rotation does not move it but does move its children, and Touch applies its
// parts to the whole subtree, so positions are dropped too.
void Transform::SetLocalRotation(const Quat& q) {
    localRotation_ = glm::normalize(q);
    Touch(kPosition | kRotation);
}

Vec3 Transform::localEulerAngles() const { return ToEuler(localRotation_); }
void Transform::SetLocalEulerAngles(const Vec3& e) { SetLocalRotation(Euler(e.x, e.y, e.z)); }

Transform* Transform::parent() const { return parent_ ? &parent_->transform() : nullptr; }

void Transform::Touch(uint8_t parts) {
    ++localVersion_;
    Invalidate(parts);
}

// cachedBelow_ may name parts that nothing below holds any more, for example after a child moved
// to another parent; that costs only a spare walk, which rebuilds the set from the children. A
// part missing from it would leave stale world values below, because the walk would be skipped.
void Transform::Invalidate(uint8_t parts) {
    cached_ &= static_cast<uint8_t>(~parts);
    if (!(cachedBelow_ & parts)) return;
    uint8_t below = 0;
    for (Entity* c : children_) {
        Transform& t = c->transform_;
        t.Invalidate(parts);
        below |= t.cached_ | t.cachedBelow_;
    }
    cachedBelow_ = below;
}

void Transform::Cache(Cached part) const {
    cached_ |= part;
    // Can stop at the first ancestor that already lists the part, because the ancestors above that
    // one list it too.
    for (const Transform* t = parent(); t && !(t->cachedBelow_ & part); t = t->parent()) t->cachedBelow_ |= part;
}

Vec3 Transform::position() const {
    if (cached_ & kPosition) return worldPosition_;
    Vec3 p = localPosition_;
    // Each step takes p from one parent's local space to the next: scale, then rotation, then
    // offset. A local (1, 0, 0) under an unrotated parent at (10, 0, 0) with scale 2 gives (12, 0,
    // 0).
    for (const Entity* e = parent_; e; e = e->parentEntity()) {
        const Transform& t = e->transform();
        p = t.localPosition_ + t.localRotation_ * (t.localScale_ * p);
    }
    worldPosition_ = p;
    Cache(kPosition);
    return p;
}

Quat Transform::rotation() const {
    if (cached_ & kRotation) return worldRotation_;
    Quat q = localRotation_;
    for (const Entity* e = parent_; e; e = e->parentEntity()) q = e->transform().localRotation_ * q;
    worldRotation_ = q;
    Cache(kRotation);
    return q;
}

Vec3 Transform::lossyScale() const {
    if (cached_ & kScale) return worldScale_;
    Vec3 s = localScale_;
    // Multiplies per axis and ignores rotation, so under a rotated parent with uneven scale the
    // result is only an approximation.
    for (const Entity* e = parent_; e; e = e->parentEntity()) s *= e->transform().localScale_;
    worldScale_ = s;
    Cache(kScale);
    return s;
}

Vec3 Transform::eulerAngles() const { return ToEuler(rotation()); }

void Transform::SetPosition(const Vec3& p) {
    localPosition_ = parent_ ? parent_->transform().InverseTransformPoint(p) : p;
    Touch(kPosition);
}

void Transform::SetRotation(const Quat& q) {
    Quat n = glm::normalize(q);
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->transform().rotation()) * n) : n;
    Touch(kPosition | kRotation);
}

void Transform::SetEulerAngles(const Vec3& e) { SetRotation(Euler(e.x, e.y, e.z)); }

void Transform::SetPositionAndRotation(const Vec3& p, const Quat& q) {
    SetPosition(p);
    SetRotation(q);
}

Vec3 Transform::forward() const { return rotation() * Vec3(0, 0, 1); }
Vec3 Transform::right() const { return rotation() * Vec3(1, 0, 0); }
Vec3 Transform::up() const { return rotation() * Vec3(0, 1, 0); }
void Transform::SetForward(const Vec3& f) { SetRotation(LookRotation(f, Vec3(0, 1, 0))); }

Vec3 Transform::TransformPoint(const Vec3& p) const {
    Vec3 r = localPosition_ + localRotation_ * (localScale_ * p);
    return parent_ ? parent_->transform().TransformPoint(r) : r;
}

// An axis scaled to 0 cannot be undone; it gives 0 instead of infinity or NaN, so (6, 4, 5) by (2,
// 0, 1) is (3, 0, 5).
static Vec3 SafeDivide(const Vec3& v, const Vec3& s) {
    return Vec3(s.x != 0 ? v.x / s.x : 0, s.y != 0 ? v.y / s.y : 0, s.z != 0 ? v.z / s.z : 0);
}

// Undoes TransformPoint in reverse order: the ancestors first, then this transform's offset,
// rotation and scale.
Vec3 Transform::InverseTransformPoint(const Vec3& p) const {
    Vec3 local = parent_ ? parent_->transform().InverseTransformPoint(p) : p;
    return SafeDivide(glm::inverse(localRotation_) * (local - localPosition_), localScale_);
}

Vec3 Transform::TransformDirection(const Vec3& d) const { return rotation() * d; }
Vec3 Transform::InverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }

Vec3 Transform::TransformVector(const Vec3& v) const {
    Vec3 r = localRotation_ * (localScale_ * v);
    return parent_ ? parent_->transform().TransformVector(r) : r;
}

Vec3 Transform::InverseTransformVector(const Vec3& v) const {
    Vec3 local = parent_ ? parent_->transform().InverseTransformVector(v) : v;
    return SafeDivide(glm::inverse(localRotation_) * local, localScale_);
}

// Self turns delta by the world rotation but does not scale it, so the distance moved is in world
// units whatever the scale.
void Transform::Translate(const Vec3& delta, Space space) {
    SetPosition(position() + (space == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(const Vec3& e, Space space) {
    Quat r = Euler(e.x, e.y, e.z);
    if (space == Space::Self) SetLocalRotation(localRotation_ * r);
    else SetRotation(r * rotation());
}

void Transform::RotateAround(const Vec3& point, const Vec3& axis, float degrees) {
    Quat r = glm::angleAxis(glm::radians(degrees), Normalize(axis));
    SetPosition(point + r * (position() - point));
    SetRotation(r * rotation());
}

void Transform::LookAt(const Vec3& worldPoint, const Vec3& upHint) {
    Vec3 dir = worldPoint - position();
    if (SqrMagnitude(dir) < 1e-12f) return;
    SetRotation(LookRotation(dir, upHint));
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = &t->parent_->transform();
    return t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return &children_[static_cast<size_t>(index)]->transform();
}

// Takes the first child with each name and does not go back: with two children "Arm", the path
// "Arm/Hand" is searched in the first only. An empty path gives this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty() && t) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Entity* c : t->children_)
            if (c->name() == part) { next = &c->transform(); break; }
        t = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(t);
}

// A transform counts as its own child here, which is what makes SetParent refuse to put one under
// itself.
bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent())
        if (t == &other) return true;
    return false;
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& sib = parent_->transform().children_;
    return static_cast<int>(std::find(sib.begin(), sib.end(), &owner_) - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& sib = parent_->transform().children_;
    sib.erase(std::find(sib.begin(), sib.end(), &owner_));
    // Clamped after the erase, so the index refers to the list without this entity: moving A in A,
    // B, C to 2 gives B, C, A.
    index = std::clamp(index, 0, static_cast<int>(sib.size()));
    sib.insert(sib.begin() + index, &owner_);
}

void Transform::SetAsLastSibling() {
    if (parent_) SetSiblingIndex(static_cast<int>(parent_->transform().children_.size()));
}

// Not kept: the walk adds a few integers, and keeping it would make every version read
// of a child collider or agent a reason to walk the subtree on the next move.
uint64_t Transform::version() const {
    uint64_t v = localVersion_;
    for (const Entity* e = parent_; e; e = e->parentEntity()) v += e->transform().localVersion_;
    return v;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    Entity* np = newParent ? &newParent->entity() : nullptr;
    if (np == parent_) return;
    if (np && newParent->IsChildOf(*this)) {
        Log::Warning("Cannot parent \"{}\" under its own child \"{}\"", owner_.name(), np->name());
        return;
    }
    Vec3 pos = position();
    Quat rot = rotation();
    Vec3 scale = lossyScale();
    const uint64_t versionBefore = version();
    if (parent_) {
        auto& sib = parent_->transform().children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &owner_), sib.end());
    }
    parent_ = np;
    if (np) np->transform().children_.push_back(&owner_);
    if (worldPositionStays) {
        SetPosition(pos);
        SetRotation(rot);
        Vec3 ps = np ? np->transform().lossyScale() : Vec3(1);
        localScale_ = SafeDivide(scale, ps);
    }
    // The new parents may sum to less than the old: the version must still grow, or a
    // service that saw this value before would take the move for none.
    const uint64_t above = np ? np->transform().version() : 0;
    // For example, without worldPositionStays, local 3 under a sum of 10 gives 13; under a new sum
    // of 2 it would be 5, so local becomes 11 and the Touch below makes the total 14.
    if (localVersion_ + above < versionBefore) localVersion_ = versionBefore - above;
    // Clears the whole subtree: its world values came from the old parents, and the new ancestors
    // do not list in cachedBelow_ what was cached here before the move.
    Touch(kWhole);
    owner_.RefreshActive(np ? np->activeInHierarchy() : true);
}

// ---- Entity ----

Entity::Entity(World& world, std::string name) : world_(world), transform_(*this), name_(std::move(name)) {}

Entity::~Entity() = default;

void Entity::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::Warning("Layer {} of \"{}\" is outside 0-31; kept at {}", layer, name_, layer_);
        return;
    }
    layer_ = layer;
}

void Entity::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    Entity* p = parentEntity();
    RefreshActive(p ? p->activeInHierarchy() : true);
}

void Entity::RefreshActive(bool parentActive) {
    bool now = parentActive && activeSelf_;
    // A child depends on its parents only through this flag, so an unchanged flag ends the walk; a
    // child whose own flag is off stays untouched when its parent is activated.
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    world_.OnEntityActivityChanged(*this);
    // Children copied first: callbacks may reparent.
    std::vector<Entity*> kids = transform_.children_;
    for (Entity* c : kids) c->RefreshActive(now);
}

Component& Entity::Attach(std::unique_ptr<Component> c) {
    Component& ref = *c;
    ref.entity_ = this;
    components_.push_back(std::move(c));
    world_.OnComponentAttached(ref);
    return ref;
}

// True means go on: a skipped inactive entity returns it too, so its branch is left out but its
// siblings are still visited. A false from visit is passed up through each level and ends the
// walk.
bool Entity::VisitImpl(bool includeInactive, const std::function<bool(const Entity&)>& visit) const {
    if (!includeInactive && !activeInHierarchy_) return true;
    if (!visit(*this)) return false;
    for (Entity* c : transform_.children_)
        if (!c->VisitImpl(includeInactive, visit)) return false;
    return true;
}

void Entity::VisitSubtree(bool includeInactive, const std::function<bool(const Entity&)>& visit) const {
    VisitImpl(includeInactive, visit);
}

// ---- Component ----

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // world() reads through entity_, which is null until the component is attached; until then
    // only the flag is kept.
    if (entity_) world().RefreshComponentState(*this);
}

const TypeInfo* Component::typeInfo() const { return TypeRegistry::Get().FindFor(*this); }

std::string_view Component::TypeName() const {
    const TypeInfo* t = typeInfo();
    return t ? std::string_view(t->name) : std::string_view("Component");
}

RoutineHandle Component::StartRoutine(Routine routine) {
    // enabled_ is not tested, so a disabled component on an active entity can still start a
    // routine.
    if (!entity_ || !entity_->activeInHierarchy() || pendingDestroy_) {
        Log::Warning("Routine not started: \"{}\" is inactive", entity_ ? entity_->name() : std::string("?"));
        return {};
    }
    return world().routines().Start(*this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle) {
    if (handle.state() && handle.state()->owner == this) world().routines().Stop(*handle.state());
}

void Component::StopAllRoutines() { world().routines().StopAll(*this); }

void Component::CallLater(std::string name, float delay, std::function<void()> fn) {
    // A rate of -1 asks for a single call; CallRepeating passes it too when its own rate is not
    // above 0.
    world().ScheduleCall(*this, std::move(name), delay, -1, std::move(fn));
}

void Component::CallRepeating(std::string name, float delay, float rate, std::function<void()> fn) {
    if (rate <= 0) {
        Log::Warning("Repeating call \"{}\" needs a rate above 0; called once", name);
        world().ScheduleCall(*this, std::move(name), delay, -1, std::move(fn));
        return;
    }
    world().ScheduleCall(*this, std::move(name), delay, rate, std::move(fn));
}

void Component::CancelCall(std::string_view name) {
    // An empty name stands for every call, as CancelAllCalls uses it, so it is ignored here.
    if (!name.empty()) world().CancelCalls(*this, name);
}
void Component::CancelAllCalls() { world().CancelCalls(*this, {}); }
bool Component::IsCallScheduled(std::string_view name) const { return world().IsCallScheduled(*this, name); }
bool Component::IsAnyCallScheduled() const { return world().IsCallScheduled(*this, {}); }

}  // namespace bh
