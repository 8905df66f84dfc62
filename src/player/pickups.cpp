/*
 * Gives a pooled pickup a limited life and a food pickup its model. An enable restores the
 * creation scale and starts a wait, the end of the wait starts a shrink, and the finished shrink
 * hands the object to the pool. Collecting skips both through Release, so a disable has to cancel
 * whichever stage is running.
 */
#include "player/pickups.h"

#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/render/renderers.h"

using namespace bh;

namespace barnhold {

// ---- DelayedRemoval ----

void DelayedRemoval::Release(Entity& pickup) {
    // The search climbs the parents, so passing a child that holds the collider still finds the
    // component on the pickup's root.
    if (DelayedRemoval* removal = pickup.GetComponentInParent<DelayedRemoval>(true)) {
        removal->ReleaseToPool();
        return;
    }
    Log::Warning("Pickup \"{}\" has no DelayedRemoval to send it back; switched off", pickup.name());
    pickup.SetActive(false);
}

void DelayedRemoval::OnCreate() { createdScale_ = transform().localScale(); }

void DelayedRemoval::OnEnabled() {
    transform().SetLocalScale(createdScale_);
    wait_ = StartRoutine(Remove());
}

void DelayedRemoval::OnDisabled() {
    StopRoutine(wait_);
    shrink_.Kill();
}

Routine DelayedRemoval::Remove() {
    co_await WaitSeconds{delay};
    TweenService& tweens = Tweens(world());
    tweens.KillTweensOf(transform());
    shrink_ = tweens.ScaleTo(transform(), 0.0f, kShrinkSeconds).BindTo(*this).WhenDone([this] { ReleaseToPool(); });
}

BH_REGISTER_COMPONENT(DelayedRemoval, "DelayedRemoval") { r.Field("delay", &DelayedRemoval::delay); }

// ---- FoodRandomizer ----

void FoodRandomizer::OnFirstFrame() {
    MeshRenderer* renderer = meshFilter.Get();
    if (foodMeshes.empty() || !renderer) {
        Log::Warning("Не заданы меши или MeshFilter!");
        return;
    }
    // An empty list has already returned above, so there is at least index 0 to pick.
    renderer->mesh = foodMeshes[static_cast<size_t>(Random::CosmeticRange(0, static_cast<int>(foodMeshes.size())))];
}

BH_REGISTER_COMPONENT(FoodRandomizer, "FoodRandomizer") {
    r.Field("meshFilter", &FoodRandomizer::meshFilter);
    r.Field("foodMeshes", &FoodRandomizer::foodMeshes);
}

}  // namespace barnhold
