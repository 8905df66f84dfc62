/*
 * Flashes an image and fades it out, and keeps a list of enabled overlays per world so that
 * callers can flash one without holding it. Overlays join and leave that list as they are enabled
 * and disabled. color_ holds the real state, and Apply copies it to the image after each change.
 */
#include "platform/kit/damage_overlay.h"

#include "platform/core/registry.h"
#include "platform/ui/graphics.h"

#include <algorithm>

namespace bh {

bool DamageOverlay::FlashIn(World& world) {
    DamageOverlay* overlay = Find(world);
    if (!overlay) return false;
    overlay->Flash();
    return true;
}

DamageOverlay* DamageOverlay::Find(World& world) {
    // FindService: asking a world that never had an overlay must not create the registry.
    auto* registry = world.FindService<DamageOverlayRegistry>();
    return registry ? registry->First() : nullptr;
}

void DamageOverlay::Flash() {
    color_ = Color::White();
    ++flashCount_;
    Apply();
}

void DamageOverlay::OnEnabled() {
    world().Service<DamageOverlayRegistry>().Add(*this);
    // Overwrites whatever colour the image had with the overlay's own, which is clear until the
    // first flash.
    Apply();
}

void DamageOverlay::OnDisabled() {
    if (auto* registry = world().FindService<DamageOverlayRegistry>()) registry->Remove(*this);
}

void DamageOverlay::OnFrame() {
    if (color_.a <= 0) return;
    float dt = world().time().deltaTime;
    // With a fadeDuration of 0.5, a frame of 0.1 s takes 0.2 off the alpha.
    color_.a = fadeDuration > 0 ? std::max(0.f, color_.a - dt / fadeDuration) : 0.f;
    Apply();
}

UiImage* DamageOverlay::Target() const {
    if (UiImage* i = image.Get()) return i;
    return GetComponent<UiImage>();
}

void DamageOverlay::Apply() {
    if (UiImage* i = Target()) i->color = color_;
}

void DamageOverlayRegistry::Add(DamageOverlay& overlay) {
    // Prevents a double entry; an overlay added again moves to the end.
    Remove(overlay);
    overlays_.emplace_back(&overlay);
}

void DamageOverlayRegistry::Remove(const DamageOverlay& overlay) {
    // Also sweeps out handles whose overlay is gone.
    std::erase_if(overlays_, [&](const Handle<DamageOverlay>& h) { return !h || h.Get() == &overlay; });
}

DamageOverlay* DamageOverlayRegistry::First() const {
    for (const auto& h : overlays_)
        if (DamageOverlay* o = h.Get()) return o;
    return nullptr;
}

BH_REGISTER_COMPONENT(DamageOverlay, "DamageOverlay") {
    r.Field("image", &DamageOverlay::image);
    r.Field("fadeDuration", &DamageOverlay::fadeDuration);
    r.Op("Flash", &DamageOverlay::Flash);
}

}  // namespace bh
