// Object pools: copies of one template made once and handed out again and again, so
// zombies, projectiles, coins and effects are not created and destroyed per use.
//
//   ObjectPool (component)  the pool: its template, the number of copies made up front, the
//                           container its copies live under, and a name for lookups.
//   PoolRegistry (service)  finds pools by name or by template, and makes a pool for a
//                           template that has none in the scene.
//   Poolable (component)    base of pooled components: it knows the pool its entity came
//                           from and can send the entity back, at once or after a time.
//   PoolRef (field type)    what components hold to name a pool in scene or template data:
//                           "@Template/Coin" (the pool of that template, made when the
//                           scene has none), "#/Pools/Coins" (a pool component of the same
//                           file) or "Coins" (the pool registered under that name).
//
// Assumes: a pool's container is active (its copies are active only while it is); pooled
// entities are sent back with Release rather than destroyed (a destroyed one is simply
// forgotten).
// Guarantees:
//  - Initialize(force) is idempotent: it makes copies, inactive, under the container until
//    the pool holds `initialSize` of them; without `force` it does nothing once the pool
//    has been initialised, with it it tops the pool up again (it never removes copies).
//    Taking from a pool that was never initialised initialises it first.
//  - Copies are made as their template says, so their components' OnCreate and OnEnabled
//    run when the pool fills (the game's set-up code expects that); pre-made copies are
//    then switched off (OnDisabled) until handed out.
//  - Take hands out the copy released longest ago (copies made up front in creation
//    order), or makes a new one when none is free. The pose given is set before the copy
//    is switched on, so OnEnabled sees it; without a pose the copy keeps the one it had.
//    A reused copy runs OnEnabled again but never OnFirstFrame. Taken copies stay under
//    the container unless moved elsewhere. Take<T> returns the copy's T, or null (with a
//    warning, the copy sent back) when it has none.
//  - Release kills every tween of the entity and of everything below it (transforms and
//    components included, without completing them), cancels a pending delayed release,
//    switches the entity off and puts it back under the container, keeping its world
//    pose. A second release of an entity already in the pool and the release of an
//    entity the pool never made are ignored with a warning.
//  - A delayed release runs on scaled time as a scheduled call of the pool (the first
//    frame at or after its due time); taking or releasing the entity meanwhile cancels
//    it, and a newer delayed release replaces an older one.
//  - Counts: active = handed out and not yet released (whatever its active flag), inactive
//    = waiting in the pool, total = both. Destroyed copies are not counted.
//  - A pool registering under a name given in data ("name") that another pool has is
//    warned about; names taken from the template are shared without a warning (each copy
//    of a template may carry its own pool of the same projectile).
//  - Without a template, factory or prototype a pool hands out nothing (null, with a
//    warning once).
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace bh {

class ObjectPool;

class Poolable : public Component {
public:
    // The pool this entity was taken from; null when it was not made by a pool or the pool
    // is gone.
    ObjectPool* pool() const { return pool_.Get(); }
    // Back to its pool. Without a pool the entity is switched off instead, with a warning.
    void ReleaseToPool();
    // After `delay` seconds of scaled time (at once for 0 or less).
    void ReleaseToPool(float delay);

private:
    friend class ObjectPool;
    Handle<ObjectPool> pool_;
    Handle<Entity> member_;  // the pooled root entity this component sits in
};

// For pooled effects that only need to disappear: each hand-out goes back to its pool
// `seconds` of scaled time later.
class PooledLifetime : public Poolable {
public:
    float seconds = 1;

    void OnEnabled() override;
};

class ObjectPool : public Component {
public:
    using Factory = std::function<Entity*(World& world, Transform* parent)>;

    // ---- Scene fields ----
    TemplateRef source;           // "template"
    // Copies made up front are made in one frame; far beyond any real need a typo (an extra
    // zero or three) would stall the start for minutes or exhaust memory.
    static constexpr int kMaxInitialSize = 4096;
    // "initialSize": 0 to kMaxInitialSize. Content above it is refused at load; a larger value
    // set in code is capped, with an error, when the pool fills.
    int initialSize = 0;
    Handle<Transform> container;  // "container": empty for a child entity the pool makes
    std::string poolName;         // "name": empty for the template's name (else the entity's)

    // ---- Making copies (instead of a template) ----
    void SetTemplate(TemplateRef tmpl) { source = std::move(tmpl); }
    // `make` creates one entity under `parent` and returns it (null when it cannot).
    void SetFactory(Factory make) { factory_ = std::move(make); }
    // Copies of a live entity (kept by handle; usually an inactive one kept for this).
    void SetPrototype(const Entity& prototype);

    std::string PoolName() const;

    void Initialize(bool force = false);
    bool initialized() const { return initialized_; }

    Entity* Take();
    Entity* Take(const Vec3& position);
    Entity* Take(const Vec3& position, const Quat& rotation);
    template <class T>
    T* Take() { return Typed<T>(Take()); }
    template <class T>
    T* Take(const Vec3& position) { return Typed<T>(Take(position)); }
    template <class T>
    T* Take(const Vec3& position, const Quat& rotation) { return Typed<T>(Take(position, rotation)); }

    void Release(Entity& entity);
    void Release(Component& component) { Release(component.entity()); }
    void Release(Entity& entity, float delay);

    // Made by this pool (and not destroyed).
    bool Owns(const Entity& entity) const;
    // Made by this pool and waiting in it.
    bool IsInPool(const Entity& entity) const;

    // The parent of the pool's copies; may be re-parented. Made on first use when the
    // field is empty or its entity was destroyed.
    Transform& Container();

    int ActiveCount() const;
    int InactiveCount() const;
    int TotalCount() const { return ActiveCount() + InactiveCount(); }

    void OnCreate() override;
    void OnDestroyed() override;

private:
    struct Member {
        Handle<Entity> entity;
        bool free = false;
    };
    struct Pose {
        Vec3 position;
        const Quat* rotation;
    };

    template <class T>
    T* Typed(Entity* e) {
        if (!e) return nullptr;
        if (T* t = e->GetComponent<T>()) return t;
        const TypeInfo* info = TypeRegistry::Get().Find(std::type_index(typeid(T)));
        Log::Warning("Pool \"{}\": \"{}\" has no component {}; sent back", PoolName(), e->name(),
                     info ? info->name : std::string(typeid(T).name()));
        Release(*e);
        return nullptr;
    }
    Entity* TakeWith(const Pose* pose);
    Entity* NextFree();
    Entity* MakeCopy(const Pose* pose, bool stock);
    Member* FindMember(const Entity& e);
    const Member* FindMember(const Entity& e) const;
    void CancelDelayedRelease(const Entity& e);
    bool HasSource() const;
    void Register();

    Factory factory_;
    Handle<Entity> prototype_;
    std::unordered_map<const Entity*, Member> members_;
    std::deque<Handle<Entity>> free_;  // release order; stale entries are skipped
    std::unordered_set<const Entity*> delayedRelease_;
    bool initialized_ = false;
    bool registered_ = false;
    bool warnedNoSource_ = false;
    bool warnedInactive_ = false;
};

class PoolRegistry : public WorldService {
public:
    // The first registered pool of that name; null when none (no warning).
    ObjectPool* Find(std::string_view name) const;
    ObjectPool* FindByTemplate(const Template* tmpl) const;
    // The pool of a template, made (a root entity "Pool <name>", no copies up front) when
    // the scene has none. Null for a null template.
    ObjectPool* ForTemplate(const TemplateRef& tmpl);
    std::vector<ObjectPool*> All() const;

    // Pools register themselves when created; the ones made in code on an inactive
    // entity register at their first initialisation.
    void Register(ObjectPool& pool);
    void Unregister(const ObjectPool& pool);

    void OnSceneUnloaded() override;

private:
    std::vector<Handle<ObjectPool>> pools_;
};

// A pool named in data: by template, by a pool component in the same file, or by name.
class PoolRef {
public:
    PoolRef() = default;
    PoolRef(ObjectPool* pool) : pool_(pool) {}  // NOLINT: implicit, as handles are
    PoolRef(TemplateRef tmpl) : template_(std::move(tmpl)) {}  // NOLINT
    static PoolRef Named(std::string name);

    bool IsSet() const { return pool_.IsAlive() || template_ || !name_.empty(); }
    explicit operator bool() const { return IsSet(); }

    // The pool in `world` (a template's pool is made there when missing); null when unset,
    // destroyed or not found by name.
    ObjectPool* Get(World& world) const;
    // In World::Current().
    ObjectPool* Get() const;

private:
    friend struct FieldCodec<PoolRef>;
    Handle<ObjectPool> pool_;
    TemplateRef template_;
    std::string name_;
    mutable Handle<ObjectPool> resolved_;
};

template <>
struct FieldCodec<PoolRef> {
    static bool Read(const Json& j, PoolRef& out, FieldLoadContext& ctx);
    static Json Write(const PoolRef& v);
    static void Copy(const PoolRef& s, PoolRef& d, const CloneMap& m);
};

}  // namespace bh
