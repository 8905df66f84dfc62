/*
 * Owns entities, components and services and drives them through a fixed order of phases in Step.
 * Destroyed entries leave null slots that CompactLists closes up later, so passes can walk by
 * index while callbacks create and destroy. OnCreate is held back between BeginCreation and
 * EndCreation, and Destroy only queues its target for RunDestruction, so callbacks meet whole
 * groups of objects. A scene swap comes last in a frame, once the passes over these lists are
 * over.
 */
#include "platform/core/world.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/scene.h"

#include <algorithm>
#include <cstring>
#include <cmath>

namespace bh {
namespace {
// One current world per thread. The Time functions read through it, which is why Step makes its
// world current before running callbacks.
thread_local World* g_current = nullptr;
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

World::World(WorldOptions options)
    : routines_(std::make_unique<RoutineScheduler>(*this)), scenes_(std::make_unique<SceneManager>(*this)) {
    time_.fixedDeltaTime = options.fixedDeltaTime;
    MakeCurrent();
}

World::~World() {
    tearingDown_ = true;
    // Teardown callbacks may ask for the current world, so it has to be this one for now.
    // Afterwards the previous world is restored, or null if that was this world, so no pointer to
    // a dead world remains.
    World* previous = g_current;
    g_current = this;
    DestroyAllNow();
    routines_->StopEverything();
    // In order, each unlisted before it goes: one service's teardown may look for another.
    for (auto& service : services_) {
        std::replace(serviceByType_.begin(), serviceByType_.end(), service.get(), static_cast<WorldService*>(nullptr));
        service.reset();
    }
    services_.clear();
    g_current = previous == this ? nullptr : previous;
}

World* World::Current() { return g_current; }
void World::MakeCurrent() { g_current = this; }

// ---- Entities ----

Entity& World::CreateEntity(std::string name, Transform* parent, bool active) {
    auto e = std::make_unique<Entity>(*this, std::move(name));
    Entity& ref = *e;
    ref.sequence_ = nextEntitySeq_++;
    // The slot is the entity's index in entities_. DestroyNow uses it to empty the entry and
    // CompactLists renumbers it, so the two must stay in step.
    ref.slot_ = entities_.size();
    ref.sceneIndex_ = loadingSceneIndex >= 0 ? loadingSceneIndex : scenes_->activeIndex();
    ref.activeSelf_ = active;
    if (parent) {
        ref.transform_.parent_ = &parent->entity();
        parent->children_.push_back(&ref);
        // A child of a kept entity is kept as well and belongs to no scene, whatever scene is
        // loading.
        ref.kept_ = parent->entity().kept_;
        if (ref.kept_) ref.sceneIndex_ = -1;
    }
    ref.activeInHierarchy_ = active && (!parent || parent->entity().activeInHierarchy());
    entities_.push_back(std::move(e));
    return ref;
}

void World::OnComponentAttached(Component& c) {
    c.sequence_ = nextComponentSeq_++;
    c.slot_ = components_.size();
    components_.push_back(&c);
    // mayStart_ runs parallel to components_ and shares its slot numbers. The new slot joins all
    // three pass lists; RunFrameCallbacks takes it off those whose skip flag is set.
    mayStart_.push_back(0);
    for (auto& list : passSlots_) list.push_back(c.slot_);
    // On an inactive entity nothing is called yet; RefreshComponentState creates the component
    // when the entity becomes active.
    if (!c.entity().activeInHierarchy()) return;
    if (creationDepth_ > 0) pendingCreate_.push_back(&c);
    else Create(c);
}

void World::Create(Component& c) {
    // A component can be queued for creation twice, by being attached and by a later activity
    // change; this check makes the second turn do nothing.
    if (c.created_ || c.pendingDestroy_) return;
    // Set before the callback, so that an activity change made inside OnCreate does not create the
    // component again.
    c.created_ = true;
    c.OnCreate();
    RefreshComponentState(c);
}

void World::RefreshComponentState(Component& c) {
    if (!c.created_) {
        if (c.entity().activeInHierarchy()) {
            if (creationDepth_ > 0) pendingCreate_.push_back(&c);
            else Create(c);
        }
        return;
    }
    bool desired = c.isActiveAndEnabled() && !c.pendingDestroy_;
    // Only a hint for RunFirstFrames, which checks the component's state again before calling it.
    if (desired && !c.started_) mayStart_[c.slot_] = 1;
    if (desired == c.enabledState_) return;
    // Stored before the callback, so a nested refresh compares with the new state. Comparing first
    // keeps OnEnabled and OnDisabled alternating.
    c.enabledState_ = desired;
    if (desired) c.OnEnabled();
    else c.OnDisabled();
}

void World::OnEntityActivityChanged(Entity& e) {
    // Copied: callbacks may add components.
    std::vector<Component*> comps;
    comps.reserve(e.components_.size());
    for (auto& c : e.components_) comps.push_back(c.get());
    for (Component* c : comps) {
        RefreshComponentState(*c);
        // The activity is read anew for each component, because a callback may have switched the
        // entity again.
        if (!e.activeInHierarchy_) routines_->StopAll(*c);
    }
}

void World::BeginCreation() { ++creationDepth_; }

void World::EndCreation() {
    // Scopes nest: an Instantiate during a scene load takes the depth from 1 to 2 and back to 1,
    // and its components wait until the load itself brings it to 0.
    if (creationDepth_ > 0 && --creationDepth_ == 0) CreatePending();
}

void World::CreatePending() {
    while (!pendingCreate_.empty()) {
        std::vector<Component*> list;
        // The batch is swapped out because a callback may instantiate and so enter this function
        // again; the nested call then finds only its own components. Those on inactive entities
        // are dropped here and return through RefreshComponentState on activation.
        list.swap(pendingCreate_);
        for (Component* c : list)
            if (c->entity().activeInHierarchy()) Create(*c);
    }
}

namespace {
void CloneTree(World& w, const Entity& src, Transform* parent, CloneMap& map,
               std::vector<std::pair<const Component*, Component*>>& pairs, Entity*& rootOut) {
    // Builds the copy parent first and records each pair in the map, but copies no registered
    // fields yet. The caller must hold a creation scope, or AddComponent would run OnCreate on
    // components whose fields are still unset.
    Entity& e = w.CreateEntity(src.name(), parent, src.activeSelf());
    if (!rootOut) rootOut = &e;
    e.SetTag(src.tag());
    e.SetLayer(src.layer());
    e.transform().SetLocalPosition(src.transform().localPosition());
    e.transform().SetLocalRotation(src.transform().localRotation());
    e.transform().SetLocalScale(src.transform().localScale());
    map.Add(&src, &e);
    for (auto& c : src.components()) {
        const TypeInfo* ti = TypeRegistry::Get().FindFor(*c);
        // The registered type must match exactly; an entry for a base class would build a
        // component of the wrong type.
        if (!ti || !ti->createComponent || ti->type != std::type_index(typeid(*c))) {
            Log::Warning("Copy of \"{}\": component type {} is not registered and was left out", src.name(),
                         typeid(*c).name());
            continue;
        }
        auto copy = ti->createComponent();
        copy->SetEnabled(c->enabled());
        Component& added = e.AddComponent(std::move(copy));
        map.Add(c.get(), &added);
        pairs.emplace_back(c.get(), &added);
    }
    for (Entity* child : src.transform().children()) CloneTree(w, *child, &e.transform(), map, pairs, rootOut);
}

void CopyFields(const TypeInfo* ti, const Component& src, Component& dst, const CloneMap& map) {
    // Walks from the component's own type up through its bases. Each level converts the component
    // pointer for itself, since a field's copy function works on the object of the type that
    // declares it.
    for (const TypeInfo* t = ti; t; t = t->Base()) {
        void* s = t->fromComponent(const_cast<Component*>(&src));
        void* d = t->fromComponent(&dst);
        if (!s || !d) continue;
        for (const FieldInfo& f : t->fields) f.copy(s, d, map);
    }
}
}  // namespace

Entity* World::Instantiate(const Entity& original, Transform* parent) {
    BeginCreation();
    CloneMap map;
    std::vector<std::pair<const Component*, Component*>> pairs;
    Entity* root = nullptr;
    CloneTree(*this, original, parent, map, pairs, root);
    // A second pass, because field copying is given the map and needs it complete, including
    // entities and components that come later in the tree.
    for (auto& [src, dst] : pairs) CopyFields(TypeRegistry::Get().FindFor(*src), *src, *dst, map);
    EndCreation();
    return root;
}

Entity* World::Instantiate(const Entity& original, const Vec3& position, const Quat& rotation, Transform* parent) {
    BeginCreation();
    CloneMap map;
    std::vector<std::pair<const Component*, Component*>> pairs;
    Entity* root = nullptr;
    CloneTree(*this, original, parent, map, pairs, root);
    // Placed before EndCreation, so OnCreate already sees the requested position and rotation.
    root->transform().SetPositionAndRotation(position, rotation);
    for (auto& [src, dst] : pairs) CopyFields(TypeRegistry::Get().FindFor(*src), *src, *dst, map);
    EndCreation();
    return root;
}

void World::Destroy(Entity& entity, float delay) {
    if (entity.pendingDestroy_) return;
    if (delay > 0) {
        // The object is not marked yet, so an immediate Destroy can still overtake the delayed
        // one. The anchor tells RunDestruction whether the object still exists when the time
        // comes. At frameTime 2 a delay of 0.5 gives a due time of 2.5 in scaled time.
        delayedDestroy_.push_back({entity.anchor(), &entity, true, time_.frameTime + delay});
        return;
    }
    entity.pendingDestroy_ = true;
    destroyQueue_.push_back(&entity);
}

void World::Destroy(Component& component, float delay) {
    if (component.pendingDestroy_) return;
    if (delay > 0) {
        delayedDestroy_.push_back({component.anchor(), &component, false, time_.frameTime + delay});
        return;
    }
    component.pendingDestroy_ = true;
    destroyQueue_.push_back(&component);
}

void World::KeepAcrossLoads(Entity& entity) {
    // UnloadSceneEntities looks at the kept flag of roots only, so a kept child would go down with
    // a parent that is not kept.
    if (entity.parentEntity()) {
        Log::Warning("\"{}\" is kept across loads only as a root; detached from its parent", entity.name());
        entity.transform().SetParent(nullptr, true);
    }
    entity.VisitSubtree(true, [](const Entity& e) {
        auto& m = const_cast<Entity&>(e);
        m.kept_ = true;
        m.sceneIndex_ = -1;
        return true;
    });
}

void World::DestroyNow(Entity& root) {
    std::vector<Entity*> tree;
    root.VisitSubtree(true, [&](const Entity& e) {
        tree.push_back(const_cast<Entity*>(&e));
        return true;
    });
    // The whole tree is marked before the first callback, so searches no longer return its members
    // and Destroy ignores them. No memory is freed until all callbacks have run, so they can still
    // reach one another.
    for (Entity* e : tree) e->pendingDestroy_ = true;
    // Disable, then destroy callbacks, root first, as the engine the game was made for.
    for (Entity* e : tree)
        for (auto& c : e->components_) {
            c->pendingDestroy_ = true;
            if (c->enabledState_) {
                c->enabledState_ = false;
                c->OnDisabled();
            }
        }
    for (Entity* e : tree)
        for (auto& c : e->components_)
            if (c->created_) {
                c->created_ = false;
                c->OnDestroyed();
            }
    for (Entity* e : tree) {
        for (auto& c : e->components_) {
            // Comes after the callbacks, to catch routines and calls that those callbacks started.
            routines_->StopAll(*c);
            CancelCalls(*c, {});
        }
        for (auto& s : services_) s->OnEntityDestroyed(*e);
    }
    if (Entity* p = root.parentEntity()) {
        auto& sib = p->transform_.children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &root), sib.end());
        root.transform_.parent_ = nullptr;
    }
    // Children before parents, so no entity outlives the parent it points at.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        Entity* e = *it;
        for (auto& c : e->components_) {
            // Anchors can outlive their object; clearing the pointer before the memory goes is how
            // their holders learn that it is gone.
            c->anchor_->object = nullptr;
            components_[c->slot_] = nullptr;
        }
        e->anchor_->object = nullptr;
        size_t slot = e->slot_;
        entities_[slot].reset();
    }
    needsCompact_ = true;
}

void World::DestroyComponentNow(Component& c) {
    Entity& e = c.entity();
    if (c.enabledState_) {
        c.enabledState_ = false;
        c.OnDisabled();
    }
    if (c.created_) {
        c.created_ = false;
        c.OnDestroyed();
    }
    routines_->StopAll(c);
    // An empty name cancels all of the component's calls.
    CancelCalls(c, {});
    c.anchor_->object = nullptr;
    components_[c.slot_] = nullptr;
    auto& list = e.components_;
    // This frees the component, so everything that uses c has to come before it.
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; }), list.end());
    needsCompact_ = true;
}

void World::RunDestruction() {
    if (!delayedDestroy_.empty()) {
        std::vector<DelayedDestroy> keep;
        auto list = std::move(delayedDestroy_);
        delayedDestroy_.clear();
        for (auto& d : list) {
            if (!d.anchor->object) continue;
            if (d.due <= time_.frameTime + kTimeEpsilon) {
                // Passed on without a delay, so a due object joins destroyQueue_ and goes in the
                // loop below, in this same run.
                if (d.isEntity) Destroy(*static_cast<Entity*>(d.object));
                else Destroy(*static_cast<Component*>(d.object));
            } else {
                keep.push_back(std::move(d));
            }
        }
        for (auto& d : delayedDestroy_) keep.push_back(std::move(d));
        delayedDestroy_ = std::move(keep);
    }
    // Repeats until the queue stays empty, so objects that destruction callbacks queue go in the
    // same run.
    while (!destroyQueue_.empty()) {
        std::vector<AnchorPtr> anchors;
        anchors.reserve(destroyQueue_.size());
        // Anchors are collected before anything is freed, because the queue holds plain pointers
        // and destroying a parent may take a queued child with it.
        for (Object* o : destroyQueue_) anchors.push_back(o->anchor());
        destroyQueue_.clear();
        for (auto& a : anchors) {
            Object* o = a->object;
            if (!o) continue;  // went with an ancestor
            if (auto* e = dynamic_cast<Entity*>(o)) DestroyNow(*e);
            else if (auto* c = dynamic_cast<Component*>(o)) DestroyComponentNow(*c);
        }
    }
}

void World::DestroyAllNow() {
    // The size is read again on each turn, so root entities made by destruction callbacks are
    // removed too. Children go with their root.
    for (size_t i = 0; i < entities_.size(); ++i) {
        Entity* e = entities_[i].get();
        if (e && !e->parentEntity()) DestroyNow(*e);
    }
    destroyQueue_.clear();
    delayedDestroy_.clear();
    CompactLists();
}

void World::UnloadSceneEntities() {
    for (size_t i = 0; i < entities_.size(); ++i) {
        Entity* e = entities_[i].get();
        if (e && !e->parentEntity() && !e->kept_) DestroyNow(*e);
    }
    CompactLists();
    for (auto& s : services_) s->OnSceneUnloaded();
}

void World::CompactLists() {
    if (!needsCompact_) return;
    needsCompact_ = false;
    // Slot numbers change from here on. Passes compare this counter to find out that the indices
    // they hold no longer apply.
    ++compactions_;
    size_t n = 0;
    for (size_t i = 0; i < entities_.size(); ++i)
        if (entities_[i]) {
            entities_[i]->slot_ = n;
            if (n != i) entities_[n] = std::move(entities_[i]);
            ++n;
        }
    entities_.resize(n);
    n = 0;
    for (size_t i = 0; i < components_.size(); ++i)
        if (components_[i]) {
            components_[i]->slot_ = n;
            // Slots A, null, C become A, C, with C moving from 2 to 1. Its start mark has to move
            // along, and since n is never above i, no unread entry is overwritten.
            mayStart_[n] = mayStart_[i];
            components_[n++] = components_[i];
        }
    components_.resize(n);
    mayStart_.resize(n);
    // The pass lists store slot numbers, so they are rebuilt from the renumbered components, in
    // the same order and without those that skip the pass.
    for (auto& list : passSlots_) list.clear();
    for (size_t i = 0; i < n; ++i) {
        const Component* c = components_[i];
        if (!c->skipFixed_) passSlots_[0].push_back(i);
        if (!c->skipFrame_) passSlots_[1].push_back(i);
        if (!c->skipLate_) passSlots_[2].push_back(i);
    }
}

// ---- Finding ----

Entity* World::FindWithTag(std::string_view tag) const {
    for (auto& e : entities_)
        if (e && !e->pendingDestroy_ && e->activeInHierarchy() && e->tag() == tag) return e.get();
    return nullptr;
}

std::vector<Entity*> World::FindAllWithTag(std::string_view tag) const {
    std::vector<Entity*> out;
    for (auto& e : entities_)
        if (e && !e->pendingDestroy_ && e->activeInHierarchy() && e->tag() == tag) out.push_back(e.get());
    return out;
}

Entity* World::FindByName(std::string_view path) const {
    // "/UI/Panel/Title" asks for a root named "UI" and searches below it for "Panel/Title".
    // Without the leading slash, "UI" may sit at any depth. If the rest of the path is not found,
    // the next entity with the first name is tried.
    bool rooted = !path.empty() && path.front() == '/';
    if (rooted) path.remove_prefix(1);
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (auto& e : entities_) {
        if (!e || e->pendingDestroy_ || !e->activeInHierarchy() || e->name() != first) continue;
        if (rooted && e->parentEntity()) continue;
        if (slash == std::string_view::npos) return e.get();
        if (Transform* t = e->transform().Find(path.substr(slash + 1)))
            if (t->entity().activeInHierarchy()) return &t->entity();
    }
    return nullptr;
}

std::vector<Entity*> World::Entities() const {
    std::vector<Entity*> out;
    for (auto& e : entities_)
        if (e) out.push_back(e.get());
    return out;
}

size_t World::EntityCount() const {
    size_t n = 0;
    for (auto& e : entities_)
        if (e) ++n;
    return n;
}

// ---- Services ----

size_t World::NextServiceTypeNumber() {
    static size_t next = 0;
    return next++;
}

void World::AddService(size_t typeNumber, std::unique_ptr<WorldService> s) {
    s->world_ = this;
    // Type numbers are counted across all worlds, so one world's table may have gaps; they stay
    // null.
    if (typeNumber >= serviceByType_.size()) serviceByType_.resize(typeNumber + 1, nullptr);
    serviceByType_[typeNumber] = s.get();
    services_.push_back(std::move(s));
}

void World::RunPhase(ServicePhase phase) {
    for (size_t i = 0; i < services_.size(); ++i) services_[i]->OnPhase(phase);
}

// ---- Scheduled calls ----

void World::ScheduleCall(Component& owner, std::string name, double delay, double rate, std::function<void()> fn) {
    // Without a function the name must be a registered operation. Checking now reports a wrong
    // name when it is scheduled, not when it falls due.
    if (!fn) {
        const TypeInfo* ti = owner.typeInfo();
        const OpInfo* op = ti ? ti->FindOp(name) : nullptr;
        if (!op) {
            Log::Warning("Scheduled call \"{}\" not found on {}", name, owner.TypeName());
            return;
        }
    }
    calls_.push_back({&owner, owner.anchor(), std::move(name), time_.frameTime + std::max(0.0, delay), rate,
                      std::move(fn), nextCallSeq_++});
}

void World::CancelCalls(const Component& owner, std::string_view name) {
    // Calls are only marked, since this may run inside RunScheduledCalls, where erasing would
    // shift the indices it holds.
    for (auto& c : calls_)
        if (c.owner == &owner && (name.empty() || c.name == name)) c.cancelled = true;
}

bool World::IsCallScheduled(const Component& owner, std::string_view name) const {
    for (auto& c : calls_)
        if (!c.cancelled && c.owner == &owner && c.ownerAnchor->object && (name.empty() || c.name == name))
            return true;
    return false;
}

void World::RunScheduledCalls() {
    struct Due {
        double due;
        uint64_t seq;
        size_t index;
    };
    std::vector<Due> due;
    for (size_t i = 0; i < calls_.size(); ++i) {
        Call& c = calls_[i];
        if (c.cancelled || !c.ownerAnchor->object) {
            c.cancelled = true;
            continue;
        }
        // Due calls are gathered before any runs, so one scheduled by a callback waits for the
        // next frame even with a delay of 0.
        if (c.due <= time_.frameTime + kTimeEpsilon) due.push_back({c.due, c.seq, i});
    }
    std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (const Due& d : due) {
        Call& c = calls_[d.index];
        // Checked again, because a call that ran earlier in this loop may have cancelled this one.
        if (c.cancelled || !c.ownerAnchor->object) continue;
        // What the call needs is copied and its due time moved on first: the callback may schedule
        // more calls and reallocate calls_, leaving c dangling. With rate 0.5 and due 1.0, a frame
        // at 2.1 runs it once and moves it to 1.5. A negative rate means a single call, and a rate
        // of 0 repeats every frame.
        Component* owner = c.owner;
        std::string name = c.name;
        std::function<void()> fn = c.fn;
        // At most one call a frame; a repeating call that fell behind catches up over
        // the following frames.
        if (c.rate < 0) c.cancelled = true;
        else c.due += c.rate;
        if (fn) fn();
        else TypeRegistry::CallOperation(*owner, name, std::nullopt);
    }
    calls_.erase(std::remove_if(calls_.begin(), calls_.end(), [](const Call& c) { return c.cancelled; }),
                 calls_.end());
}

// ---- Frame loop ----

void World::SetTimeScale(float scale) {
    // Written as a negation so that NaN is rejected along with negative values.
    if (!(scale >= 0) || !std::isfinite(scale)) {
        Log::Warning("Time scale {} ignored", scale);
        return;
    }
    time_.timeScale = scale;
}

void World::RunFirstFrames() {
    const size_t n = components_.size();
    const uint64_t compactions = compactions_;
    for (size_t i = 0; i < n; ++i) {
        if (compactions_ != compactions) return;  // a scene unloaded by a callback
        // Jumps straight to the next marked slot. The data pointer is fetched again each time
        // because a callback may add components and move the array.
        const void* next = std::memchr(mayStart_.data() + i, 1, n - i);
        if (!next) return;
        i = static_cast<size_t>(static_cast<const uint8_t*>(next) - mayStart_.data());
        Component* c = components_[i];
        if (!c || c->started_) {
            mayStart_[i] = 0;
            continue;
        }
        // The mark stays set, so a component that is disabled for now is looked at again in the
        // next pass.
        if (!c->created_ || c->pendingDestroy_ || !c->isActiveAndEnabled()) continue;
        mayStart_[i] = 0;
        c->started_ = true;
        c->OnFirstFrame();
    }
}

void World::RunFrameCallbacks(int which) {
    std::vector<size_t>& list = passSlots_[which];
    // Components made during the pass join the list's end and wait for the next pass;
    // those found without the callback leave the list as it is walked.
    const size_t n = list.size();
    const uint64_t compactions = compactions_;
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        // A scene unloaded by a callback compacts the lists: what is left of the pass
        // belongs to a world that is gone.
        if (compactions_ != compactions) return;
        const size_t slot = list[i];
        Component* c = components_[slot];
        if (!c) continue;  // removed; its slot goes at the next compaction
        // Read before the callback, so a flag set during the call takes the component off the list
        // in the next pass.
        const bool& skip = which == 0 ? c->skipFixed_ : which == 1 ? c->skipFrame_ : c->skipLate_;
        if (skip) continue;
        list[kept++] = slot;
        if (!c->started_ || !c->isActiveAndEnabled()) continue;
        switch (which) {
            case 0:
                c->OnFixedStep();
                break;
            case 1:
                c->OnFrame();
                break;
            default:
                c->OnLateFrame();
                break;
        }
    }
    // After a compaction the list has been rebuilt, so kept and n no longer describe it.
    if (compactions_ != compactions) return;
    // With n = 5, kept = 3 and two newcomers at 5 and 6, entries 3 and 4 go and the newcomers move
    // down to 3 and 4.
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.begin() + static_cast<std::ptrdiff_t>(n));
}

void World::RunFixedSteps() {
    const double step = time_.fixedDeltaTime;
    // With a step of 0.02, a frame ending at 0.05 runs steps at 0.02 and 0.04 and carries 0.01
    // over. Both clocks are read anew each time, so a load in a callback, which sets them equal,
    // ends the loop.
    while (time_.fixedTime + step <= time_.frameTime + kTimeEpsilon) {
        time_.fixedTime += step;
        time_.inFixedStep = true;
        // Callbacks read the fixed-step clock through the ordinary time fields. The time is put
        // back after the loop; Step restores deltaTime.
        time_.deltaTime = time_.fixedDeltaTime;
        time_.time = time_.fixedTime;
        RunFrameCallbacks(0);
        RunPhase(ServicePhase::PhysicsStep);
        RunPhase(ServicePhase::Contacts);
    }
    time_.inFixedStep = false;
    time_.time = time_.frameTime;
}

void World::Step(float delta) {
    // A negative, infinite or NaN delta becomes a frame of zero length that still counts and runs
    // all its phases.
    if (!(delta >= 0) || !std::isfinite(delta)) delta = 0;
    MakeCurrent();
    inFrame_ = true;
    ++time_.frameCount;
    time_.unscaledDeltaTime = delta;
    time_.unscaledTime += delta;
    // The cap applies before the scale: with a cap of 0.25 and a scale of 0.5, a delta of 1 moves
    // game time by 0.125, while unscaled time moves by the full 1.
    float scaled = std::min(delta, time_.maximumDeltaTime) * time_.timeScale;
    time_.frameTime += scaled;
    time_.time = time_.frameTime;
    time_.deltaTime = scaled;
    // A fixed-step clock that fell behind by more than the cap is pulled forward.
    if (time_.frameTime - time_.fixedTime > time_.maximumDeltaTime + time_.fixedDeltaTime)
        time_.fixedTime = time_.frameTime - time_.maximumDeltaTime;

    RunPhase(ServicePhase::FrameStart);
    // Comes before the other callback passes, as those skip components that have not started.
    RunFirstFrames();
    RunFixedSteps();
    time_.deltaTime = scaled;
    RunFrameCallbacks(1);
    RunPhase(ServicePhase::AfterFrame);
    // Runs before the frame waits, so a routine waiting for a child that ends here can resume in
    // the same frame.
    routines_->RunTimedWaits();
    routines_->RunFrameWaits();
    RunScheduledCalls();
    scenes_->AdvanceLoads();
    RunPhase(ServicePhase::Tweens);
    RunPhase(ServicePhase::Animation);
    RunFrameCallbacks(2);
    RunPhase(ServicePhase::AfterLateFrame);
    RunDestruction();
    routines_->RunEndOfFrameWaits();
    // A second run, for what the end-of-frame routines have just destroyed.
    RunDestruction();
    RunPhase(ServicePhase::EndOfFrame);
    CompactLists();
    routines_->Compact();
    inFrame_ = false;
    scenes_->ApplyPendingLoad();
}

void World::StepFrames(int frames, float delta) {
    for (int i = 0; i < frames; ++i) Step(delta);
}

void World::StepSeconds(double seconds, float delta) {
    if (delta <= 0) return;
    // Rounded because 0.1f is slightly above 0.1: 1 second gives 9.9999999 frames, which
    // truncation would turn into 9 instead of 10.
    long long frames = std::llround(seconds / delta);
    for (long long i = 0; i < frames; ++i) Step(delta);
}

// ---- Time ----
namespace Time {
static const TimeState& T() {
    static const TimeState empty;
    World* w = World::Current();
    // With no current world on this thread, callers read a default state instead of following a
    // null pointer.
    return w ? w->time() : empty;
}
float deltaTime() { return T().deltaTime; }
float unscaledDeltaTime() { return T().unscaledDeltaTime; }
double time() { return T().time; }
double unscaledTime() { return T().unscaledTime; }
float timeScale() { return T().timeScale; }
void SetTimeScale(float s) {
    if (World* w = World::Current()) w->SetTimeScale(s);
}
float fixedDeltaTime() { return T().fixedDeltaTime; }
uint64_t frameCount() { return T().frameCount; }
}  // namespace Time

}  // namespace bh
