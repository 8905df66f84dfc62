// Casts of the kit that look past a character's own colliders: those moving with its
// body and those of entities under it with bodies of their own (ragdoll parts, held
// items), which a plain cast would report first.
#pragma once

#include "platform/physics/physics.h"

#include <optional>
#include <string_view>

namespace bh {
class Animator;
}

namespace bh::kit {

// Every layer but the one named "Bullet": aim rays must not stop on bullets in flight.
uint32_t MaskWithoutBullets(const PhysicsWorld& physics);

// Whether the animator's controller has a state of that name on that layer.
bool HasState(const Animator& animator, int layer, std::string_view state);

// The first hit of a sphere (radius > 0) or a ray (radius 0) that is not under `own`.
std::optional<RayHit> CastPast(PhysicsWorld& physics, const Entity* own, const Vec3& origin, float radius,
                               const Vec3& direction, float maxDistance, uint32_t mask);

}  // namespace bh::kit
