/*
 * Turns presses into onTap events on world objects. Components join and leave the service's list
 * as they are enabled and disabled; after the frame the service resolves each press through TapAt,
 * then invokes the events. The list holds raw pointers, so a component must unregister before it
 * is destroyed.
 */
#include "platform/input/world_tap.h"

#include "platform/core/registry.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/ui/ui_system.h"

#include <algorithm>

namespace bh {

void WorldTap::OnEnabled() { world().Service<WorldTapService>().Register(*this); }

void WorldTap::OnDisabled() {
    // This lookup may give null, so disabling also works when the world has no such service.
    if (auto* service = world().FindService<WorldTapService>()) service->Unregister(*this);
}

void WorldTapService::Register(WorldTap& tap) {
    if (std::find(taps_.begin(), taps_.end(), &tap) == taps_.end()) taps_.push_back(&tap);
}

void WorldTapService::Unregister(WorldTap& tap) { std::erase(taps_, &tap); }

WorldTap* WorldTapService::TapAt(const Vec2& screenPoint) const {
    if (taps_.empty()) return nullptr;
    World* world = &taps_.front()->world();
    if (UiSystem* ui = world->FindService<UiSystem>(); ui && ui->IsOverUi(screenPoint)) return nullptr;
    Camera* camera = Camera::MainOf(*world);
    if (!camera) return nullptr;
    const ViewRay ray = camera->RayThroughScreen(screenPoint);
    auto hit = world->Service<PhysicsWorld>().CastRay(ray.origin, ray.direction, kUnlimited, kAllLayers,
                                                      TriggerPolicy::Ignore);
    Entity* hitEntity = hit ? hit->entity() : nullptr;
    // A disabled WorldTap is passed over and the climb goes on to the parents. Only the nearest
    // hit is tried, so a solid object without a WorldTap shields what is behind it.
    for (Entity* e = hitEntity; e; e = e->parentEntity())
        for (WorldTap* tap : e->GetComponents<WorldTap>())
            if (tap->isActiveAndEnabled()) return tap;
    return nullptr;
}

void WorldTapService::OnPhase(ServicePhase phase) {
    if (phase != ServicePhase::AfterFrame || taps_.empty()) return;
    Input* input = taps_.front()->world().FindService<Input>();
    if (!input) return;
    // Resolve every press before any handler runs: a handler may change what is hit.
    std::vector<Handle<WorldTap>> tapped;
    auto press = [&](const Vec2& point) {
        if (WorldTap* tap = TapAt(point)) tapped.emplace_back(tap);
    };
    if (input->PointerDown(0)) press(input->pointerPosition());
    for (const Touch& t : input->touches())
        if (t.phase == TouchPhase::Began) press(t.position);
    // A component destroyed by an earlier handler resolves to null here and is skipped.
    for (const Handle<WorldTap>& h : tapped)
        if (WorldTap* tap = h.Get()) tap->onTap.Invoke();
}

BH_REGISTER_COMPONENT(WorldTap, "WorldTap") { r.Field("onTap", &WorldTap::onTap); }

}  // namespace bh
