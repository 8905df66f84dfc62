// Zombies made in code for the tests of what hurts them: an entity tagged "Enemy" (or as
// asked) on the zombie layer, with a health and, unless asked otherwise, a kinematic body
// with a standing capsule and an Enemy that lists itself with the level on its first frame.
#pragma once

#include "combat/health.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "support/test_world.h"
#include "zombies/enemy.h"

#include <string>

namespace barnhold::test {

struct TestZombie {
    std::string tag = "Enemy";
    bool collider = true;  // a kinematic body and a capsule 1.4 high, foot at the position
    bool health = true;
    bool enemy = true;     // the zombie unit (which needs a health)
    float maxHealth = 100;
};

inline bh::Entity& MakeZombie(bh::test::TestWorld& w, const std::string& name, const bh::Vec3& at,
                              const TestZombie& kind = {}) {
    bh::Entity& e = w.Create(name, nullptr, false);
    e.SetTag(kind.tag);
    e.SetLayer(22);
    e.transform().SetPosition(at);
    if (kind.collider) {
        auto& body = e.AddComponent<bh::RigidBody>();
        body.SetKinematic(true);
        body.SetUseGravity(false);
        auto& capsule = e.AddComponent<bh::CapsuleCollider>();
        capsule.SetRadius(0.35f);
        capsule.SetHeight(1.4f);
        capsule.SetCenter(bh::Vec3(0, 0.7f, 0));
    }
    if (kind.health) {
        auto& health = e.AddComponent<JUHealth>();
        health.MaxHealth = health.Health = kind.maxHealth;
        if (kind.enemy) e.AddComponent<Enemy>().health = &health;
    }
    e.SetActive(true);
    return e;
}

}  // namespace barnhold::test
