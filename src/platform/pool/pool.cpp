/*
 * Hands out copies of a template, factory result or prototype and takes them back for reuse. Take
 * goes through TakeWith, which fills the pool if needed, asks NextFree for a waiting copy and
 * falls back to MakeCopy; Release marks the copy free, queues it and switches it off. members_
 * records the copies by address together with a handle, free_ holds the order of reuse, and the
 * two must be read together because queue entries can go stale. PoolRegistry keeps handles to the
 * pools for lookups by name or template, and PoolRef resolves a reference from data through it.
 */
#include "platform/pool/pool.h"

#include "platform/storage/shutdown.h"

#include "platform/assets/instantiate.h"
#include "platform/tween/tween.h"

#include <fmt/format.h>

#include <algorithm>

namespace bh {

namespace {
// Scheduling and cancelling both build the name here, so they must agree on it. The sequence
// number keeps the calls of different entities apart.
std::string ReleaseCallName(const Entity& e) { return fmt::format("pool release {}", e.sequence()); }
}  // namespace

// ---- Poolable ----

void Poolable::ReleaseToPool() {
    ObjectPool* p = pool_.Get();
    Entity* m = member_.Get();
    if (!p || !m) {
        Log::Warning("\"{}\" was not taken from a pool (or its pool is gone); switched off instead", name());
        entity().SetActive(false);
        return;
    }
    // member_ is the root of the copy, so a Poolable on a child sends back the whole copy and not
    // just its own entity.
    p->Release(*m);
}

// The pool is checked now and not when the time is up: without one the entity is switched off at
// once, whatever the delay.
void Poolable::ReleaseToPool(float delay) {
    ObjectPool* p = pool_.Get();
    Entity* m = member_.Get();
    if (!p || !m) {
        Log::Warning("\"{}\" was not taken from a pool (or its pool is gone); switched off instead", name());
        entity().SetActive(false);
        return;
    }
    p->Release(*m, delay);
}

// ---- ObjectPool ----

void ObjectPool::SetPrototype(const Entity& prototype) { prototype_ = Handle<Entity>(const_cast<Entity*>(&prototype)); }

// Worked out at each call, so lookups follow a template or name that changes after registration.
std::string ObjectPool::PoolName() const {
    if (!poolName.empty()) return poolName;
    if (source && !source->name.empty()) return source->name;
    return name();
}

bool ObjectPool::HasSource() const { return source || factory_ || prototype_.IsAlive(); }

void ObjectPool::OnCreate() { Register(); }

void ObjectPool::OnDestroyed() {
    // Uses FindService, which may return null, so a pool can be torn down when no registry exists.
    if (auto* registry = world().FindService<PoolRegistry>()) registry->Unregister(*this);
    registered_ = false;
}

void ObjectPool::Register() {
    if (registered_) return;
    registered_ = true;
    world().Service<PoolRegistry>().Register(*this);
}

Transform& ObjectPool::Container() {
    if (Transform* c = container.Get()) return *c;
    // A handle that was never set gets its container silently; a destroyed one is worth a warning,
    // since the pool had a parent before.
    if (container.IsDestroyed())
        Log::Warning("Pool \"{}\": its container was destroyed; a new one is made", PoolName());
    Entity& made = world().CreateEntity(PoolName() + " Container", &transform());
    container = Handle<Transform>(&made.transform());
    return made.transform();
}

void ObjectPool::Initialize(bool force) {
    if (initialized_ && !force) return;
    // Set before the fill, because making copies runs game code: a component that takes from this
    // pool in its OnEnabled would otherwise start a second fill inside the first.
    initialized_ = true;
    Register();
    if (!HasSource()) {
        if (!warnedNoSource_) Log::Warning("Pool \"{}\" has no template to make copies of", PoolName());
        warnedNoSource_ = true;
        return;
    }
    if (initialSize < 0) {
        Log::Warning("Pool \"{}\": initial size {} is below 0; using 0", PoolName(), initialSize);
        // The corrected size is stored, so a later forced call does not complain again.
        initialSize = 0;
    }
    if (initialSize > kMaxInitialSize) {
        Log::Error("Pool \"{}\": initial size {} is above the limit of {}; using {}", PoolName(), initialSize,
                   kMaxInitialSize, kMaxInitialSize);
        initialSize = kMaxInitialSize;
    }
    // A stop asked for mid-fill leaves the pool short; Take makes the rest on demand.
    while (TotalCount() < initialSize && !ShutdownSignals::Requested()) {
        // The count is taken afresh each round and includes copies that are out: with an initial
        // size of 5, two out and one waiting, two more are made.
        Entity* e = MakeCopy(nullptr, true);
        // A template that fails once would keep the count short for ever, so the fill gives up
        // here.
        if (!e) break;
        // MakeCopy records the copy as taken, so NextFree cannot hand it out while its own
        // OnEnabled is still running. It joins the queue only now.
        members_[e].free = true;
        free_.push_back(Handle<Entity>(e));
    }
}

// Returns a copy recorded as a member but not free, or null on failure. `stock` marks a copy made
// to wait in the pool. When several origins are set, the template comes before the factory and the
// factory before the prototype.
Entity* ObjectPool::MakeCopy(const Pose* pose, bool stock) {
    if (!HasSource()) {
        if (!warnedNoSource_) Log::Warning("Pool \"{}\" has no template to make copies of", PoolName());
        warnedNoSource_ = true;
        return nullptr;
    }
    World& w = world();
    Transform& parent = Container();
    // A copy is made as the template says (active: its OnCreate and OnEnabled run, as the
    // game's components expect of a pool filling up); a stock copy is then switched off
    // until it is handed out, one made for a hand-out stays on.
    w.BeginCreation();
    Entity* e = nullptr;
    if (source) {
        // With a rotation the template is placed while it is being made. A position alone is set
        // further down, which leaves the copy's rotation as it was made.
        if (pose && pose->rotation) e = Instantiate(w, *source, pose->position, *pose->rotation, &parent);
        else e = Instantiate(w, *source, &parent);
    } else if (factory_) {
        e = factory_(w, &parent);
    } else if (Entity* proto = prototype_.Get()) {
        e = w.Instantiate(*proto, &parent);
    }
    if (e) {
        // A factory is free to ignore the parent it was given, so its entity is moved under the
        // container here.
        if (e->parentEntity() != &parent.entity()) e->transform().SetParent(&parent, true);
        if (pose && !pose->rotation) e->transform().SetPosition(pose->position);
        // Before the batch closes, so a copy's OnEnabled already belongs to its pool.
        members_[e] = Member{Handle<Entity>(e), false};
        for (Poolable* p : e->GetComponentsInChildren<Poolable>(true)) {
            p->pool_ = Handle<ObjectPool>(this);
            p->member_ = Handle<Entity>(e);
        }
    }
    // Comes before the null check so that the batch is closed on failure too.
    w.EndCreation();
    if (!e) {
        Log::Error("Pool \"{}\": its template could not be made", PoolName());
        return nullptr;
    }
    if (stock) {
        // A stock copy waits in the pool: a delayed release its OnEnabled asked for (a
        // popup's lifetime, say) belongs to a hand-out that never happened.
        CancelDelayedRelease(*e);
        e->SetActive(false);
    }
    return e;
}

// The map is keyed by address, and an address can be used again by a later entity, so the stored
// handle must still lead to this very entity. If not, the record is stale and is erased.
ObjectPool::Member* ObjectPool::FindMember(const Entity& e) {
    auto it = members_.find(&e);
    if (it == members_.end()) return nullptr;
    if (it->second.entity.Get() != &e) {  // a destroyed member's address, reused
        members_.erase(it);
        return nullptr;
    }
    return &it->second;
}

// The const form cannot erase a stale record; it just reports that the entity is not a member.
const ObjectPool::Member* ObjectPool::FindMember(const Entity& e) const {
    auto it = members_.find(&e);
    if (it == members_.end() || it->second.entity.Get() != &e) return nullptr;
    return &it->second;
}

bool ObjectPool::Owns(const Entity& e) const { return FindMember(e) != nullptr; }

bool ObjectPool::IsInPool(const Entity& e) const {
    const Member* m = FindMember(e);
    return m && m->free;
}

// Walks the records and tests each handle, since destroyed copies stay in the map until NextFree
// clears them out.
int ObjectPool::ActiveCount() const {
    int n = 0;
    for (const auto& [e, m] : members_)
        if (m.entity.IsAlive() && !m.free) ++n;
    return n;
}

int ObjectPool::InactiveCount() const {
    int n = 0;
    for (const auto& [e, m] : members_)
        if (m.entity.IsAlive() && m.free) ++n;
    return n;
}

// Takes entries off the front until one is alive, not about to be destroyed and still marked free.
// The flag is left set, so the caller must clear it before game code runs.
Entity* ObjectPool::NextFree() {
    while (!free_.empty()) {
        Handle<Entity> h = free_.front();
        free_.pop_front();
        Entity* e = h.Get();
        if (!e || e->IsPendingDestroy()) continue;
        Member* m = FindMember(*e);
        if (m && m->free) return e;
    }
    // Destroyed copies are dropped from the books here, where it costs nothing extra.
    for (auto it = members_.begin(); it != members_.end();)
        it = it->second.entity.IsAlive() ? std::next(it) : members_.erase(it);
    return nullptr;
}

void ObjectPool::CancelDelayedRelease(const Entity& e) {
    // erase returns 0 when nothing was pending, and the scheduler is then not asked at all.
    if (delayedRelease_.erase(&e)) CancelCall(ReleaseCallName(e));
}

Entity* ObjectPool::Take() { return TakeWith(nullptr); }

Entity* ObjectPool::Take(const Vec3& position) {
    // A null rotation means that the copy keeps the one it has.
    Pose p{position, nullptr};
    return TakeWith(&p);
}

Entity* ObjectPool::Take(const Vec3& position, const Quat& rotation) {
    // Pose points at the caller's rotation, so it must not be kept beyond this call.
    Pose p{position, &rotation};
    return TakeWith(&p);
}

Entity* ObjectPool::TakeWith(const Pose* pose) {
    Initialize(false);
    Entity* e = NextFree();
    if (!e) {
        // A new copy is made at the pose and, from an active template, already on: what
        // its OnEnabled asked for (a delayed release, say) stands.
        e = MakeCopy(pose, false);
        // An inactive template gives a copy that is still off. It is switched on in a batch of its
        // own, as a reused copy is below.
        if (e && !e->activeSelf()) {
            world().BeginCreation();
            e->SetActive(true);
            world().EndCreation();
        }
        return e;
    }
    // Cleared before the copy is switched on: if its OnEnabled releases it straight away, Release
    // would otherwise take it for one already in the pool and ignore the call.
    FindMember(*e)->free = false;
    // Must stay ahead of SetActive, or it would also cancel the delayed release that the new
    // hand-out asks for in its OnEnabled.
    CancelDelayedRelease(*e);
    if (pose) {
        if (pose->rotation) e->transform().SetPositionAndRotation(pose->position, *pose->rotation);
        else e->transform().SetPosition(pose->position);
    }
    Entity* parent = e->parentEntity();
    // The copy is handed out all the same; the warning comes once per pool.
    if (parent && !parent->activeInHierarchy() && !warnedInactive_) {
        Log::Warning("Pool \"{}\": its container is inactive, so \"{}\" stays off", PoolName(), e->name());
        warnedInactive_ = true;
    }
    World& w = world();
    // As for a fresh copy: every OnCreate of the entity's tree before any of its OnEnabled
    // ends the batch.
    w.BeginCreation();
    e->SetActive(true);
    w.EndCreation();
    return e;
}

void ObjectPool::Release(Entity& e) {
    Member* m = FindMember(e);
    if (!m) {
        Log::Warning("Pool \"{}\": \"{}\" does not belong to it; not released", PoolName(), e.name());
        return;
    }
    if (m->free) {
        Log::Warning("Pool \"{}\": \"{}\" is already in the pool; second release ignored", PoolName(), e.name());
        return;
    }
    // Marked before any callback can run, so a nested release of the same entity is ignored
    // instead of queueing it twice.
    m->free = true;
    CancelDelayedRelease(e);
    if (e.IsPendingDestroy()) return;  // released while it is being destroyed: nothing to keep
    // Queued before the tweens are killed, so a kill callback that takes from the pool can already
    // get this copy. That is why the state is looked up again below, and not read through `m`.
    free_.push_back(Handle<Entity>(&e));
    if (auto* tweens = world().FindService<TweenService>()) tweens->KillTweensOf(e, true);
    // A kill callback may have taken it out again.
    if (!IsInPool(e)) return;
    e.SetActive(false);
    Transform& c = Container();
    if (e.parentEntity() != &c.entity()) e.transform().SetParent(&c, true);
}

void ObjectPool::Release(Entity& e, float delay) {
    // Written as a negated test so that NaN also releases at once.
    if (!(delay > 0)) {
        Release(e);
        return;
    }
    Member* m = FindMember(e);
    if (!m) {
        Log::Warning("Pool \"{}\": \"{}\" does not belong to it; not released", PoolName(), e.name());
        return;
    }
    if (m->free) {
        Log::Warning("Pool \"{}\": \"{}\" is already in the pool; delayed release ignored", PoolName(), e.name());
        return;
    }
    CancelDelayedRelease(e);
    delayedRelease_.insert(&e);
    // The call holds a handle, not a pointer: if the entity is destroyed during the delay, the
    // handle gives null and nothing is released.
    Handle<Entity> h(&e);
    CallLater(ReleaseCallName(e), delay, [this, h] {
        Entity* x = h.Get();
        if (!x) return;
        // Erased first, so that the cancel inside Release finds nothing pending and does not try
        // to cancel the call that is running.
        delayedRelease_.erase(x);
        Release(*x);
    });
}

// ---- PoolRegistry ----

void PoolRegistry::Register(ObjectPool& pool) {
    // A pool can arrive twice, from its own Register and from ForTemplate, and must be listed
    // once.
    for (const auto& p : pools_)
        if (p.Get() == &pool) return;
    // Copies of one template that each carry their own pool (every tower of a kind) share
    // the template's name by design; only a name given in data can be a real clash.
    if (!pool.poolName.empty() && Find(pool.PoolName()))
        Log::Warning("Pool \"{}\": another pool has that name; finding by name gives the first", pool.PoolName());
    // Added after the name check, so the pool cannot clash with itself. The order of this list
    // decides which of two equal names Find returns.
    pools_.push_back(Handle<ObjectPool>(&pool));
}

void PoolRegistry::Unregister(const ObjectPool& pool) {
    // Dead handles go in the same sweep as the pool itself.
    pools_.erase(std::remove_if(pools_.begin(), pools_.end(),
                                [&](const Handle<ObjectPool>& h) { return !h || h.Get() == &pool; }),
                 pools_.end());
}

void PoolRegistry::OnSceneUnloaded() {
    pools_.erase(std::remove_if(pools_.begin(), pools_.end(), [](const Handle<ObjectPool>& h) { return !h; }),
                 pools_.end());
}

// Pools about to be removed are passed over, so they do not hide a live one of the same name.
ObjectPool* PoolRegistry::Find(std::string_view name) const {
    for (const auto& h : pools_)
        if (ObjectPool* p = h.Get(); p && !p->IsPendingRemoval() && p->PoolName() == name) return p;
    return nullptr;
}

ObjectPool* PoolRegistry::FindByTemplate(const Template* tmpl) const {
    if (!tmpl) return nullptr;
    for (const auto& h : pools_)
        if (ObjectPool* p = h.Get(); p && !p->IsPendingRemoval() && p->source.get() == tmpl) return p;
    return nullptr;
}

ObjectPool* PoolRegistry::ForTemplate(const TemplateRef& tmpl) {
    if (!tmpl) return nullptr;
    if (ObjectPool* p = FindByTemplate(tmpl.get())) return p;
    Entity& e = world_->CreateEntity("Pool " + tmpl->name);
    auto& pool = e.AddComponent<ObjectPool>();
    // FindByTemplate reads this field at lookup, so it is enough to set it after the component has
    // been added.
    pool.source = tmpl;
    // Does nothing if OnCreate has already registered the pool.
    Register(pool);
    return &pool;
}

// Unlike the lookups, this does not leave out pools that are about to be removed.
std::vector<ObjectPool*> PoolRegistry::All() const {
    std::vector<ObjectPool*> out;
    for (const auto& h : pools_)
        if (ObjectPool* p = h.Get()) out.push_back(p);
    return out;
}

// ---- PoolRef ----

PoolRef PoolRef::Named(std::string name) {
    PoolRef r;
    r.name_ = std::move(name);
    return r;
}

// A pool given directly wins, whatever its world. Next comes the remembered result, used while it
// is alive, in this world and not being removed; otherwise the template or name is looked up
// again. A failed lookup stores an empty handle, so the next call tries afresh and finds a pool
// registered since.
ObjectPool* PoolRef::Get(World& world) const {
    if (ObjectPool* p = pool_.Get()) return p;
    if (ObjectPool* p = resolved_.Get(); p && &p->world() == &world && !p->IsPendingRemoval()) return p;
    ObjectPool* found = nullptr;
    if (template_) found = world.Service<PoolRegistry>().ForTemplate(template_);
    else if (!name_.empty()) found = world.Service<PoolRegistry>().Find(name_);
    resolved_ = Handle<ObjectPool>(found);
    return found;
}

ObjectPool* PoolRef::Get() const {
    World* w = World::Current();
    // Without a current world nothing can be looked up, so just a directly given pool can be
    // returned.
    return w ? Get(*w) : pool_.Get();
}

bool FieldCodec<PoolRef>::Read(const Json& j, PoolRef& out, FieldLoadContext& ctx) {
    if (j.is_null()) {
        out = PoolRef();
        return true;
    }
    if (!j.is_string()) {
        ctx.Warn("expected a pool: \"@Template/Name\", \"#path\" or a pool name");
        return false;
    }
    const std::string s = j.get<std::string>();
    // Filled separately and moved to `out` at the end, so a failed read leaves the old reference
    // as it was. An empty string gives an unset reference, as null does.
    PoolRef r;
    if (!s.empty() && s[0] == '@') {
        if (!FieldCodec<TemplateRef>::Read(j, r.template_, ctx)) return false;
    } else if (!s.empty() && s[0] == '#') {
        if (!FieldCodec<Handle<ObjectPool>>::Read(j, r.pool_, ctx)) return false;
    } else if (!s.empty()) {
        r.name_ = s;
    }
    out = std::move(r);
    return true;
}

Json FieldCodec<PoolRef>::Write(const PoolRef& v) {
    if (v.pool_) return FieldCodec<Handle<ObjectPool>>::Write(v.pool_);
    if (v.template_) return FieldCodec<TemplateRef>::Write(v.template_);
    if (!v.name_.empty()) return v.name_;
    // Read turns null back into an unset reference.
    return nullptr;
}

void FieldCodec<PoolRef>::Copy(const PoolRef& s, PoolRef& d, const CloneMap& m) {
    // Resetting first leaves resolved_ empty, so the copy looks up its pool itself. The pool
    // handle goes through its own codec with the clone map, while the template and name are plain
    // values.
    d = PoolRef();
    FieldCodec<Handle<ObjectPool>>::Copy(s.pool_, d.pool_, m);
    d.template_ = s.template_;
    d.name_ = s.name_;
}

BH_REGISTER_COMPONENT(ObjectPool, "ObjectPool") {
    r.Field("template", &ObjectPool::source);
    r.FieldAtMost("initialSize", &ObjectPool::initialSize, ObjectPool::kMaxInitialSize);
    r.Field("container", &ObjectPool::container);
    r.Field("name", &ObjectPool::poolName);
}

BH_REGISTER_COMPONENT(Poolable, "Poolable") {
    // The cast picks the overload without a delay; the name alone would be ambiguous.
    r.Op("ReleaseToPool", static_cast<void (Poolable::*)()>(&Poolable::ReleaseToPool));
}

// Runs at each hand-out, so a reused copy gets a new full lifetime. Without the check, an entity
// placed outside any pool would be switched off by ReleaseToPool as soon as it was enabled.
void PooledLifetime::OnEnabled() {
    // A copy the pool is still filling has no hand-out to time (the pool cancels it too).
    if (pool()) ReleaseToPool(seconds);
}

BH_REGISTER_COMPONENT(PooledLifetime, "PooledLifetime") {
    r.Base<Poolable>();
    r.Field("seconds", &PooledLifetime::seconds);
}

}  // namespace bh
