/*
 * Keeps a renderer's material slots, computes its world box and registers the renderer types with
 * their scene fields. Loaded fields are folded into the slot list on creation; after that every
 * material call works on that list. Asking for an own material swaps the slot's content for a
 * copy, while enabling and disabling enter and remove the renderer in the world's RenderList.
 */
#include "platform/render/renderers.h"

#include "platform/core/registry.h"

#include <algorithm>
#include <cmath>

namespace bh {

// Faces count as inside, so a box of zero size still contains its own centre.
bool Bounds::Contains(const Vec3& p) const {
    Vec3 lo = min(), hi = max();
    return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
}

// The reference points into the slot list or to a shared null, so changing the slots can
// invalidate it.
const MaterialRef& Renderer::sharedMaterial() const {
    static const MaterialRef kNone;
    return materials_.empty() ? kNone : materials_.front();
}

void Renderer::SetSharedMaterial(MaterialRef m) {
    if (materials_.empty()) materials_.push_back(std::move(m));
    else materials_.front() = std::move(m);
}

bool Renderer::HasOwnMaterial(int index) const {
    // The range is checked before the cast, because a negative index would turn into a huge
    // size_t.
    if (index < 0 || index >= materialCount() || !materials_[static_cast<size_t>(index)]) return false;
    const MaterialRef& m = materials_[static_cast<size_t>(index)];
    return std::find(copies_.begin(), copies_.end(), m) != copies_.end();
}

MaterialRef Renderer::OwnCopy(size_t slot) {
    // A reference, so that assigning the copy below also replaces what the slot holds.
    MaterialRef& m = materials_[slot];
    if (!m) return nullptr;
    // Ownership is decided by pointer identity. A slot given a new shared material is not found
    // here and gets a fresh copy; two slots naming the same material end up with two separate
    // copies.
    if (std::find(copies_.begin(), copies_.end(), m) != copies_.end()) return m;
    m = m->MakeCopy();
    copies_.push_back(m);
    return m;
}

MaterialRef Renderer::material() {
    if (materials_.empty()) return nullptr;
    return OwnCopy(0);
}

std::vector<MaterialRef> Renderer::materials() {
    std::vector<MaterialRef> out;
    out.reserve(materials_.size());
    for (size_t i = 0; i < materials_.size(); ++i) out.push_back(OwnCopy(i));
    return out;
}

Bounds Renderer::bounds() const {
    const Transform& t = transform();
    Vec3 half = boundsSize_ * 0.5f;
    Vec3 lo(INFINITY), hi(-INFINITY);
    // The three low bits of i pick the sign of each axis, so i = 5 is (+x, -y, +z). A 2 x 2 x 2
    // box turned 45 degrees about y comes out about 2.83 wide in x and z.
    for (int i = 0; i < 8; ++i) {
        Vec3 corner = boundsCenter_ + Vec3((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y,
                                           (i & 4) ? half.z : -half.z);
        Vec3 w = t.TransformPoint(corner);
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    }
    return Bounds{(lo + hi) * 0.5f, hi - lo};
}

void Renderer::OnEnabled() { world().Service<RenderList>().Add(*this); }
void Renderer::OnDisabled() {
    // Looked up without assuming that the list exists, so disabling also works in a world without
    // one.
    if (auto* list = world().FindService<RenderList>()) list->Remove(*this);
}

void RenderList::Remove(Renderer& r) {
    auto it = std::find(renderers_.begin(), renderers_.end(), &r);
    // Erasing shifts the later entries down, which keeps the switch-on order; a renderer that is
    // not listed is ignored.
    if (it != renderers_.end()) renderers_.erase(it);
}

void RenderList::Remove(ParticleSystem& p) {
    auto it = std::find(particles_.begin(), particles_.end(), &p);
    if (it != particles_.end()) particles_.erase(it);
}

void Renderer::OnCreate() {
    // The one-slot field is only a shorthand for scene authors.
    if (materials_.empty() && material_) materials_.push_back(material_);
    // Dropped even when the list won, so this field does not keep an unused material alive.
    material_.reset();
}

// Defined in this .cpp, so only registrations in this file can instantiate it. It is a member
// because the fields it names are private.
template <class T>
void Renderer::RegisterFields(TypeBuilder<T>& r) {
    // Members of the base, named as members of T for the builder.
    r.Field("material", static_cast<MaterialRef T::*>(&Renderer::material_));
    r.Field("materials", static_cast<std::vector<MaterialRef> T::*>(&Renderer::materials_));
    r.Field("boundsCenter", static_cast<Vec3 T::*>(&Renderer::boundsCenter_));
    r.Field("boundsSize", static_cast<Vec3 T::*>(&Renderer::boundsSize_));
}

// The absolute value keeps a mirrored sprite's width positive: 1.5 at x scale -2 gives 3.
float SpriteRenderer::worldWidth() const { return spriteSize.x * std::fabs(transform().lossyScale().x); }

BH_REGISTER_COMPONENT(MeshRenderer, "MeshRenderer") {
    Renderer::RegisterFields(r);
    r.Field("mesh", &MeshRenderer::mesh);
}

BH_REGISTER_COMPONENT(SkinnedMeshRenderer, "SkinnedMeshRenderer") {
    Renderer::RegisterFields(r);
    r.Field("mesh", &SkinnedMeshRenderer::mesh);
    r.Field("rootBone", &SkinnedMeshRenderer::rootBone);
}

BH_REGISTER_COMPONENT(SpriteRenderer, "SpriteRenderer") {
    Renderer::RegisterFields(r);
    r.Field("sprite", &SpriteRenderer::sprite);
    r.Field("color", &SpriteRenderer::color);
    r.Field("spriteSize", &SpriteRenderer::spriteSize);
    r.Field("flipX", &SpriteRenderer::flipX);
    r.Field("flipY", &SpriteRenderer::flipY);
}

}  // namespace bh
