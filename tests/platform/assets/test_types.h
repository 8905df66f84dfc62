// Records and components the content tests load, registered in test_types.cpp.
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/core/entity.h"
#include "platform/core/event.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bh::test {

// Configs can form a chain through the shared pointer to the same type; a null next ends it.
struct TestEnemyConfig {
    int health = 10;
    float speed = 1;
    std::string label;
    std::shared_ptr<TestEnemyConfig> next;
};

struct TestWave {
    int count = 0;
    // Unsigned here and eight bits wide below, so the record has integer fields with narrower
    // ranges than int; tier holds 0 to 255.
    unsigned slots = 3;
    std::uint8_t tier = 1;
    std::shared_ptr<TestEnemyConfig> enemy;
    std::vector<std::shared_ptr<TestEnemyConfig>> extras;
    TemplateRef spawn;
};

class TestCollider : public Component {
public:
    float radius = 0.5f;
    WiredEvent OnHit;
};

class TestHealth : public Component {
public:
    int MaxHealth = 100;
    WiredEvent OnDeath;
    int deaths = 0;
    void Die() { ++deaths; }
};

class TestBoss : public TestHealth {
public:
    float Rage = 0;
};

// Remembers what it saw when it was created.
class TestEnemy : public Component {
public:
    std::shared_ptr<TestEnemyConfig> config;
    Handle<TestCollider> head;
    Handle<Entity> target;
    Handle<Transform> aim;
    TemplateRef spawn;
    std::vector<Handle<Entity>> path;

    // The values below start out as "nothing seen". Since -1 is also noted for an absent head or
    // config, this flag is what tells whether OnCreate has run.
    bool created = false;
    float headRadiusAtCreate = -1;
    bool targetAtCreate = false;
    int configHealthAtCreate = -1;
    void OnCreate() override {
        created = true;
        // The handle is tested before it is followed: a head with a default collider notes 0.5, no
        // head notes -1.
        headRadiusAtCreate = head ? head->radius : -1;
        targetAtCreate = static_cast<bool>(target);
        configHealthAtCreate = config ? config->health : -1;
    }
};

}  // namespace bh::test
