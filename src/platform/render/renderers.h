// Renderers: the components that make an entity visible (meshes, skinned meshes, sprites),
// as state a front end can draw and tests can read.
//
// A renderer draws while it is enabled and its entity is active. It has material slots
// that hold shared materials (assets, shared by every renderer that names them).
// Asking for the renderer's own material (`material()`, `materials()`) replaces the slot's
// shared material by a copy that belongs to this renderer: the copy is made once per slot,
// later asks return the same copy, and the renderer keeps every copy it made alive until
// it is destroyed (holders of the shared_ptr may keep one longer). Putting a material into
// a slot (SetSharedMaterial, SetMaterial) uses that material as it is.
//
// Scene fields: "material" (one "@Material/Name", slot 0) or "materials" (a list, which
// wins when both are given), "boundsCenter" and "boundsSize" (local space); meshes and
// sprites are named by text. Sprites: "sprite", "color", "spriteSize" (in world units at
// scale 1), "flipX", "flipY".
//
// Assumes: mesh and sprite data live with the front end; a renderer only names them.
// The enabled renderers and particle systems of a world are listed by a RenderList
// service (kept by the components themselves as they are switched on and off), so a front
// end draws them without walking every entity.
// Guarantees: `bounds()` is the world box around the local bounds under the entity's
// world pose (all eight corners transformed), so it is exact for boxes that do not rotate.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/world.h"
#include "platform/render/material.h"

#include <memory>
#include <string>
#include <vector>

namespace bh {

template <class T>
class TypeBuilder;

struct Bounds {
    Vec3 center{0, 0, 0};
    Vec3 size{0, 0, 0};

    Vec3 extents() const { return size * 0.5f; }
    Vec3 min() const { return center - extents(); }
    Vec3 max() const { return center + extents(); }
    bool Contains(const Vec3& p) const;
};

class Renderer : public Component {
public:
    // Slot 0; null when the renderer has no material.
    const MaterialRef& sharedMaterial() const;
    void SetSharedMaterial(MaterialRef m);
    const std::vector<MaterialRef>& sharedMaterials() const { return materials_; }
    void SetSharedMaterials(std::vector<MaterialRef> list) { materials_ = std::move(list); }
    int materialCount() const { return static_cast<int>(materials_.size()); }

    // This renderer's own copy of slot 0 (null when the slot is empty).
    MaterialRef material();
    // Own copies of every slot.
    std::vector<MaterialRef> materials();
    // Puts m into slot 0 as it is (the building preview swaps tint materials this way).
    void SetMaterial(MaterialRef m) { SetSharedMaterial(std::move(m)); }
    void SetMaterials(std::vector<MaterialRef> list) { SetSharedMaterials(std::move(list)); }
    // Whether slot `index` holds a copy made by this renderer.
    bool HasOwnMaterial(int index = 0) const;

    bool isVisible() const { return isActiveAndEnabled(); }

    Bounds localBounds() const { return Bounds{boundsCenter_, boundsSize_}; }
    void SetLocalBounds(const Bounds& b) {
        boundsCenter_ = b.center;
        boundsSize_ = b.size;
    }
    Bounds bounds() const;

    void OnCreate() override;
    void OnEnabled() override;
    void OnDisabled() override;

    template <class T>
    static void RegisterFields(TypeBuilder<T>& r);

private:
    MaterialRef OwnCopy(size_t slot);

    MaterialRef material_;               // the single-slot field, folded into materials_
    std::vector<MaterialRef> materials_;
    std::vector<MaterialRef> copies_;    // every copy made here, kept for the renderer's life
    Vec3 boundsCenter_{0, 0, 0};
    Vec3 boundsSize_{1, 1, 1};
};

class MeshRenderer : public Renderer {
public:
    std::string mesh;
};

class SkinnedMeshRenderer : public Renderer {
public:
    std::string mesh;
    Handle<Transform> rootBone;
};

class SpriteRenderer : public Renderer {
public:
    std::string sprite;
    Color color{1, 1, 1, 1};
    Vec2 spriteSize{1, 1};  // world units at scale 1
    bool flipX = false;
    bool flipY = false;

    // The sprite's width in the world: spriteSize.x times the entity's world x scale.
    float worldWidth() const;
};

class ParticleSystem;

// The enabled renderers and particle systems of a world, in the order they were switched on
// (a renderer switched off and on again moves to the end).
class RenderList : public WorldService {
public:
    const std::vector<Renderer*>& renderers() const { return renderers_; }
    const std::vector<ParticleSystem*>& particleSystems() const { return particles_; }
    void Add(Renderer& r) { renderers_.push_back(&r); }
    void Remove(Renderer& r);
    void Add(ParticleSystem& p) { particles_.push_back(&p); }
    void Remove(ParticleSystem& p);

private:
    std::vector<Renderer*> renderers_;
    std::vector<ParticleSystem*> particles_;
};

}  // namespace bh
