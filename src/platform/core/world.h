// The world: every loaded entity, the clock, the frame loop, scenes and services.
//
// One frame of delta d at time scale s runs, in this order:
//   1. OnFirstFrame of components not yet started (active and enabled ones)
//   2. fixed steps of 0.02 s catching up on scaled time: each runs OnFixedStep of every
//      component, then the services' physics step, then their contact callbacks; inside
//      a fixed step the frame time reads 0.02. At most 0.3333 s of catch-up per frame
//      (more is dropped, so a stalled machine never spirals)
//   3. OnFrame
//   4. routines that are due: seconds waits, then next-frame waits
//   5. scheduled calls that are due
//   6. service phase Tweens, 7. service phase Animation
//   8. OnLateFrame
//   9. deferred destruction (and delayed destructions that are due)
//  10. end-of-frame waits
//  11. a requested scene load
// Within a phase components run in creation order. Time: frame time = d * s, real frame
// time = d; time scale 0 freezes everything on scaled time while frame callbacks run.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/routine.h"
#include "platform/core/scene.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace bh {

class SceneManager;

struct TimeState {
    double time = 0;           // scaled seconds since start (fixed time inside a fixed step)
    double unscaledTime = 0;   // real seconds since start
    float deltaTime = 0;       // scaled frame time (0.02 inside a fixed step)
    float unscaledDeltaTime = 0;
    float fixedDeltaTime = 0.02f;
    double fixedTime = 0;
    float timeScale = 1;
    float maximumDeltaTime = 0.3333333f;
    uint64_t frameCount = 0;   // frames begun so far; the first frame is 1
    bool inFixedStep = false;
    // Scaled time as seen outside fixed steps (the frame's time).
    double frameTime = 0;
    // frameTime when the active scene was loaded: the scene's own game clock starts there.
    double sceneStart = 0;
};

enum class ServicePhase {
    FrameStart,      // before the first-frame callbacks
    PhysicsStep,     // after OnFixedStep, once per fixed step
    Contacts,        // after the physics step, once per fixed step
    AfterFrame,      // after OnFrame, before routines
    Tweens,
    Animation,
    AfterLateFrame,  // after OnLateFrame, before destruction
    EndOfFrame,      // after destruction and end-of-frame waits
};

// A world-wide service (physics, navigation, tweens, ...). Created on first use by
// World::Service<T>(); called for the phases it asks for in creation order.
class WorldService {
public:
    virtual ~WorldService() = default;
    virtual void OnPhase(ServicePhase phase) {}
    // An entity is about to be destroyed (its components are still there).
    virtual void OnEntityDestroyed(Entity& entity) {}
    // The loaded scene's entities were just removed.
    virtual void OnSceneUnloaded() {}
    // The new scene's entities were just created.
    virtual void OnSceneLoaded() {}

protected:
    friend class World;
    World* world_ = nullptr;
};

struct WorldOptions {
    float fixedDeltaTime = 0.02f;
};

class World {
public:
    explicit World(WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world whose frame is running, or the last one made (for free functions that
    // read time or find objects, as the game's code does through static calls).
    static World* Current();
    void MakeCurrent();

    // ---- Entities ----
    // A new entity, active by default, created at once (its components, added later,
    // are created as they are added).
    Entity& CreateEntity(std::string name, Transform* parent = nullptr, bool active = true);
    // Copies a live entity with its children; references into the copied tree point
    // at the copy. The copy is made at once (OnCreate of its active components runs
    // before this returns).
    Entity* Instantiate(const Entity& original, Transform* parent = nullptr);
    Entity* Instantiate(const Entity& original, const Vec3& position, const Quat& rotation,
                        Transform* parent = nullptr);
    // Deferred to the end of the frame; idempotent. A delay runs on scaled time.
    void Destroy(Entity& entity, float delay = 0);
    void Destroy(Component& component, float delay = 0);
    void DestroyAllNow();
    // Keeps the entity (a root: its parent is dropped) across scene loads.
    void KeepAcrossLoads(Entity& entity);

    // Batches the creation of many entities (a scene or a template): OnCreate and
    // OnEnabled run when the outermost batch closes, in creation order.
    void BeginCreation();
    void EndCreation();

    // ---- Finding ----
    Entity* FindWithTag(std::string_view tag) const;          // first active one
    std::vector<Entity*> FindAllWithTag(std::string_view tag) const;
    Entity* FindByName(std::string_view nameOrPath) const;    // active only; "a/b" paths
    template <class T>
    T* FindFirst(bool includeInactive = false) const {
        for (auto& e : entities_)
            if (e && !e->pendingDestroy_ && (includeInactive || e->activeInHierarchy()))
                if (T* t = e->GetComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindAll(bool includeInactive = false) const {
        std::vector<T*> out;
        for (auto& e : entities_)
            if (e && !e->pendingDestroy_ && (includeInactive || e->activeInHierarchy()))
                for (T* t : e->GetComponents<T>()) out.push_back(t);
        return out;
    }
    // Every live entity in creation order (including inactive ones).
    std::vector<Entity*> Entities() const;
    size_t EntityCount() const;

    // ---- Time and frames ----
    const TimeState& time() const { return time_; }
    void SetTimeScale(float scale);
    float timeScale() const { return time_.timeScale; }
    // Runs one frame of real delta d.
    void Step(float delta);
    void StepFrames(int frames, float delta);
    void StepSeconds(double seconds, float delta);
    bool InFrame() const { return inFrame_; }

    RoutineScheduler& routines() { return *routines_; }
    SceneManager& scenes() { return *scenes_; }

    // ---- Services ----
    // Components ask for services every frame: a service is found by a small number given
    // to its type on first use, not by hashing the type.
    template <class S>
    S& Service() {
        if (S* found = FindService<S>()) return *found;
        auto s = std::make_unique<S>();
        S& ref = *s;
        AddService(ServiceTypeNumber<S>(), std::move(s));
        return ref;
    }
    template <class S>
    S* FindService() const {
        const size_t n = ServiceTypeNumber<S>();
        return n < serviceByType_.size() ? static_cast<S*>(serviceByType_[n]) : nullptr;
    }

    // ---- Scheduled calls (used through Component) ----
    void ScheduleCall(Component& owner, std::string name, double delay, double rate, std::function<void()> fn);
    void CancelCalls(const Component& owner, std::string_view name);  // empty name: all
    bool IsCallScheduled(const Component& owner, std::string_view name) const;

    // Internal: lifecycle bookkeeping, used by Entity and Component.
    void OnComponentAttached(Component& c);
    void RefreshComponentState(Component& c);
    void OnEntityActivityChanged(Entity& e);
    void CreatePending();
    // Removes every entity not kept across loads (scene manager's load).
    void UnloadSceneEntities();
    int loadingSceneIndex = -1;

private:
    static size_t NextServiceTypeNumber();
    template <class S>
    static size_t ServiceTypeNumber() {
        static const size_t n = NextServiceTypeNumber();
        return n;
    }
    void AddService(size_t typeNumber, std::unique_ptr<WorldService> s);
    void RunPhase(ServicePhase phase);
    void RunFirstFrames();
    void RunFixedSteps();
    void RunFrameCallbacks(int which);
    void RunScheduledCalls();
    void RunDestruction();
    void DestroyNow(Entity& e);
    void DestroyComponentNow(Component& c);
    void CompactLists();
    void Create(Component& c);

    struct Call {
        Component* owner;
        AnchorPtr ownerAnchor;
        std::string name;
        double due;
        double rate;  // < 0: once
        std::function<void()> fn;
        uint64_t seq;
        bool cancelled = false;
    };
    struct DelayedDestroy {
        AnchorPtr anchor;
        Object* object;
        bool isEntity;
        double due;
    };

    TimeState time_;
    std::vector<std::unique_ptr<Entity>> entities_;  // owners, creation order, null when removed
    std::vector<Component*> components_;          // creation order, null when removed
    // For each of the fixed, frame and late passes: the slots (in components_) of the
    // components that may have that callback, in creation order. A component drops out of
    // a list once its default (empty) callback has run; the lists are rebuilt whenever
    // components_ is compacted, so most components cost a pass nothing.
    std::vector<size_t> passSlots_[3];
    // By slot: 1 once the component was active and enabled before its first frame, so the
    // first-frame pass looks only at those rather than at every component every frame.
    std::vector<uint8_t> mayStart_;
    uint64_t compactions_ = 0;
    std::vector<Component*> pendingCreate_;
    int creationDepth_ = 0;
    std::vector<Object*> destroyQueue_;
    std::vector<DelayedDestroy> delayedDestroy_;
    std::vector<Call> calls_;
    uint64_t nextCallSeq_ = 1;
    uint64_t nextEntitySeq_ = 1;
    uint64_t nextComponentSeq_ = 1;
    std::unique_ptr<RoutineScheduler> routines_;
    std::unique_ptr<SceneManager> scenes_;
    std::vector<std::unique_ptr<WorldService>> services_;
    std::vector<WorldService*> serviceByType_;  // by type number; null where none was made
    bool inFrame_ = false;
    bool tearingDown_ = false;
    bool needsCompact_ = false;

    friend class Entity;
    friend class SceneManager;
};

// Reads the current world's clock, for code that asks for time without a component.
namespace Time {
float deltaTime();
float unscaledDeltaTime();
double time();
double unscaledTime();
float timeScale();
void SetTimeScale(float s);
float fixedDeltaTime();
uint64_t frameCount();
}  // namespace Time

}  // namespace bh
