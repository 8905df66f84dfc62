// Aiming for the road tests that fight through the runner: the hook turns the player's
// orbit camera toward the nearest live zombie, as a look stick would.
#pragma once

#include "combat/body_parts.h"
#include "combat/health.h"
#include "platform/core/world.h"
#include "platform/kit/orbit_camera.h"
#include "session/level_controller.h"
#include "zombies/enemy.h"

#include <cmath>

namespace barnhold {

inline DamageableBodyPart* HeadOf(Enemy& e) {
    bh::Transform* head = e.entity().transform().Find("Head");
    return head ? head->entity().GetComponent<DamageableBodyPart>() : nullptr;
}

// The point to aim at on a zombie: its head while it has one, else its chest.
inline bh::Vec3 AimPointOf(Enemy& e) {
    if (DamageableBodyPart* head = HeadOf(e); head && !head->IsRemoved() && head->entity().activeInHierarchy())
        return head->entity().transform().position();
    return e.entity().transform().position() + bh::Vec3(0, 1.0f, 0);
}

// Turns the rig toward the nearest live zombie, as a look stick would (smoothed). The
// camera sits on the pivot's backward axis, so aiming the pivot at a point puts that
// point under the crosshair. Nothing turns while no zombie lives.
inline void LookAtNearestZombie(bh::World& w, LevelController& registry) {
    auto* rig = w.FindFirst<bh::OrbitCamera>();
    if (!rig || !rig->pivot()) return;
    const bh::Vec3 from = rig->pivot()->position();
    Enemy* nearest = nullptr;
    float best = 1e9f;
    for (const bh::Handle<Enemy>& h : registry.enemiesInScene()) {
        Enemy* e = h.Get();
        if (!e || !e->health || e->health->IsDead) continue;
        const float d = glm::length(e->entity().transform().position() - from);
        if (d < best) best = d, nearest = e;
    }
    if (!nearest) return;
    const bh::Vec3 to = AimPointOf(*nearest) - from;
    const float yaw = glm::degrees(std::atan2(to.x, to.z));
    const float pitch = -glm::degrees(std::atan2(to.y, std::sqrt(to.x * to.x + to.z * to.z)));
    rig->SetAngles(pitch, yaw, true);
}

}  // namespace barnhold
