// Entities, transforms and components: the objects a scene is made of.
//
// An Entity has a name, a tag, a layer (0-31), its own active flag and the flag in the
// hierarchy, a Transform in a hierarchy and components. Components carry the engine
// callbacks. Lifetime rules the game relies on:
//  - OnCreate runs once per component, when its entity is first active in the hierarchy
//    (at creation for an active entity, at the first activation for one created
//    inactive), whether the component is enabled or not. Entities made while a scene or
//    a template is being created are all created before any OnFirstFrame.
//  - OnEnabled / OnDisabled run on every change of "active in hierarchy and enabled".
//  - OnFirstFrame runs once per component life, at the start of the first frame in which
//    the component is active and enabled, before its first fixed step or frame step.
//  - OnDestroyed runs when the deferred destruction happens (end of frame), for
//    components whose OnCreate ran.
//  - Trigger and collision callbacks are raised by the physics service after each fixed
//    step; like frame steps they reach components whether enabled or not is decided by
//    that service (see physics.h).
// Within any phase components run in creation order.
#pragma once

#include "platform/core/handle.h"
#include "platform/math/vector.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace bh {

class World;
class Entity;
class Component;
class Collider;
struct Collision;
struct TypeInfo;

// Common base of entities and components: the anchor that handles watch.
class Object {
public:
    Object() : anchor_(std::make_shared<Anchor>(Anchor{this})) {}
    virtual ~Object() { anchor_->object = nullptr; }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const AnchorPtr& anchor() const { return anchor_; }
    // False once destruction was asked for (the object lives to the end of the frame).
    bool IsPendingDestroy() const { return pendingDestroy_; }

protected:
    friend class World;
    AnchorPtr anchor_;
    bool pendingDestroy_ = false;
};

enum class Space { World, Self };

class Transform {
public:
    explicit Transform(Entity& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Entity& entity() const { return owner_; }
    const AnchorPtr& anchor() const;

    // Local pose, relative to the parent.
    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    void SetLocalPosition(const Vec3& p) { localPosition_ = p; Touch(kPosition); }
    void SetLocalRotation(const Quat& q);
    void SetLocalScale(const Vec3& s) { localScale_ = s; Touch(kPosition | kScale); }
    Vec3 localEulerAngles() const;
    void SetLocalEulerAngles(const Vec3& e);

    // World pose.
    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    Vec3 eulerAngles() const;
    void SetPosition(const Vec3& p);
    void SetRotation(const Quat& q);
    void SetEulerAngles(const Vec3& e);
    void SetPositionAndRotation(const Vec3& p, const Quat& q);

    Vec3 forward() const;
    Vec3 right() const;
    Vec3 up() const;
    void SetForward(const Vec3& f);

    Vec3 TransformPoint(const Vec3& p) const;
    Vec3 InverseTransformPoint(const Vec3& p) const;
    Vec3 TransformDirection(const Vec3& d) const;
    Vec3 InverseTransformDirection(const Vec3& d) const;
    Vec3 TransformVector(const Vec3& v) const;
    Vec3 InverseTransformVector(const Vec3& v) const;

    void Translate(const Vec3& delta, Space space = Space::Self);
    void Rotate(const Vec3& eulerDegrees, Space space = Space::Self);
    void RotateAround(const Vec3& point, const Vec3& axis, float degrees);
    void LookAt(const Vec3& worldPoint, const Vec3& up = Vec3(0, 1, 0));

    // Hierarchy.
    Transform* parent() const;
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root();
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    // A child by name, or a path of names separated by '/'.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& other) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    const std::vector<Entity*>& children() const { return children_; }

    // Increases on every write to this transform or an ancestor's; services use it to
    // notice moves.
    uint64_t version() const;

private:
    friend class Entity;
    friend class World;
    // What the world pose cache holds; each part is computed on its first read after a
    // write, by the same walk up the parents as uncached, so a cached value is exactly
    // the one that walk gives.
    enum Cached : uint8_t { kPosition = 1, kRotation = 2, kScale = 4, kWhole = 7 };
    // Every write to the local pose or the parent comes here, with the parts it may
    // change here and below (a move leaves the rotations and scales as they were).
    void Touch(uint8_t parts);
    // Drops those parts here and below. Children are walked only while one of those parts
    // is cached below, so a transform moved every frame pays only for what was read below
    // it since its last move.
    void Invalidate(uint8_t parts);
    void Cache(Cached part) const;

    Entity& owner_;
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
    Entity* parent_ = nullptr;
    std::vector<Entity*> children_;
    uint64_t localVersion_ = 0;
    mutable Vec3 worldPosition_{0, 0, 0};
    mutable Quat worldRotation_{1, 0, 0, 0};
    mutable Vec3 worldScale_{1, 1, 1};
    mutable uint8_t cached_ = 0;
    // The parts cached somewhere below; a part is in this set on every ancestor of a
    // transform holding it.
    mutable uint8_t cachedBelow_ = 0;
};

class Entity final : public Object {
public:
    Entity(World& world, std::string name);
    ~Entity() override;

    World& world() const { return world_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    const std::string& name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void SetLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    // Creation order of the entity; stable and unique within a world.
    uint64_t sequence() const { return sequence_; }
    // Index of the scene it belongs to in the build list (-1 for kept entities).
    int sceneIndex() const { return sceneIndex_; }

    // Components.
    template <class T, class... A>
    T& AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T& ref = *c;
        Attach(std::move(c));
        return ref;
    }
    Component& AddComponent(std::unique_ptr<Component> c) { return Attach(std::move(c)); }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // By exact or base type on this entity (first in order). A component whose
    // destruction is pending is still found until the end of the frame, as the engine
    // the game was designed for does.
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    bool TryGetComponent(T*& out) const { out = GetComponent<T>(); return out != nullptr; }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // Exact type only. Defined after Component: typeid needs the complete type, and
    // clang checks it where the template is written.
    template <class T>
    T* GetComponentExact() const;
    // This entity first, then its children depth first. Inactive entities are skipped
    // unless asked for (this entity itself too, as the engine does).
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        T* found = nullptr;
        VisitSubtree(includeInactive, [&](const Entity& e) {
            found = e.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        VisitSubtree(includeInactive, [&](const Entity& e) {
            for (T* t : e.GetComponents<T>()) out.push_back(t);
            return true;
        });
        return out;
    }
    // This entity first, then its ancestors.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const {
        for (const Entity* e = this; e; e = e->parentEntity())
            if (includeInactive || e->activeInHierarchy())
                if (T* t = e->GetComponent<T>()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInParent(bool includeInactive = false) const {
        std::vector<T*> out;
        for (const Entity* e = this; e; e = e->parentEntity())
            if (includeInactive || e->activeInHierarchy())
                for (T* t : e->GetComponents<T>()) out.push_back(t);
        return out;
    }

    Entity* parentEntity() const { return transform_.parent_; }

    // Visits this entity and its descendants depth first; stop by returning false.
    void VisitSubtree(bool includeInactive, const std::function<bool(const Entity&)>& visit) const;

private:
    friend class World;
    friend class Transform;
    friend class Component;
    Component& Attach(std::unique_ptr<Component> c);
    bool VisitImpl(bool includeInactive, const std::function<bool(const Entity&)>& visit) const;
    void RefreshActive(bool parentActive);

    World& world_;
    Transform transform_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool kept_ = false;
    int sceneIndex_ = -1;
    uint64_t sequence_ = 0;
    size_t slot_ = 0;  // index in the world's entity list
    std::vector<std::unique_ptr<Component>> components_;
};

class RoutineHandle;
class Routine;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    Entity& entity() const { return *entity_; }
    Transform& transform() const { return entity_->transform(); }
    World& world() const { return entity_->world(); }
    const std::string& name() const { return entity_->name(); }
    bool CompareTag(std::string_view t) const { return entity_->CompareTag(t); }

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const { return enabled_ && entity_ && entity_->activeInHierarchy(); }
    uint64_t sequence() const { return sequence_; }
    bool IsPendingRemoval() const { return pendingDestroy_; }
    bool created() const { return created_; }
    bool started() const { return started_; }

    // The registered type (null for a type that was never registered).
    const TypeInfo* typeInfo() const;
    std::string_view TypeName() const;

    template <class T>
    T* GetComponent() const { return entity_->GetComponent<T>(); }
    template <class T>
    std::vector<T*> GetComponents() const { return entity_->GetComponents<T>(); }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const { return entity_->GetComponentInChildren<T>(includeInactive); }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const { return entity_->GetComponentsInChildren<T>(includeInactive); }
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const { return entity_->GetComponentInParent<T>(includeInactive); }

    // Routines owned by this component (see routine.h). A routine cannot be started on
    // an inactive entity: a warning is logged and an empty handle returned.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    // Calls by name on scaled time. Without a function the operation registered under
    // that name for this component's type is called.
    void CallLater(std::string name, float delay, std::function<void()> fn = {});
    void CallRepeating(std::string name, float delay, float rate, std::function<void()> fn = {});
    void CancelCall(std::string_view name);
    void CancelAllCalls();
    bool IsCallScheduled(std::string_view name) const;
    bool IsAnyCallScheduled() const;

    // Engine callbacks.
    virtual void OnCreate() {}
    virtual void OnEnabled() {}
    virtual void OnDisabled() {}
    virtual void OnFirstFrame() {}
    virtual void OnFixedStep() { skipFixed_ = true; }
    virtual void OnFrame() { skipFrame_ = true; }
    virtual void OnLateFrame() { skipLate_ = true; }
    virtual void OnDestroyed() {}
    virtual void OnTriggerEnter(Collider& other) {}
    virtual void OnTriggerStay(Collider& other) {}
    virtual void OnTriggerExit(Collider& other) {}
    virtual void OnCollisionEnter(const Collision& collision) {}
    virtual void OnCollisionStay(const Collision& collision) {}
    virtual void OnCollisionExit(const Collision& collision) {}

private:
    friend class World;
    friend class Entity;
    Entity* entity_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enabledState_ = false;  // last reported active-and-enabled
    // Set by the base callbacks the first time they run: that callback is not overridden
    // and the world stops calling it.
    bool skipFixed_ = false;
    bool skipFrame_ = false;
    bool skipLate_ = false;
    uint64_t sequence_ = 0;
    size_t slot_ = 0;  // index in the world's component list
};

template <class T>
T* Entity::GetComponentExact() const {
    for (auto& c : components_)
        if (std::type_index(typeid(*c)) == std::type_index(typeid(T))) return static_cast<T*>(c.get());
    return nullptr;
}

}  // namespace bh
