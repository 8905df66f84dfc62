/*
 * Gives the test records and components the names by which content refers to them, and ties each
 * name to a member. Fields are data members that can be read from content, while an operation is a
 * method that can be called by name. Members left out here, such as the counters and the values
 * noted at creation, remain plain runtime state.
 */
#include "test_types.h"

#include "platform/core/registry.h"

namespace bh::test {

BH_REGISTER_RECORD(TestEnemyConfig, "TestEnemyConfig") {
    r.Field("health", &TestEnemyConfig::health);
    r.Field("speed", &TestEnemyConfig::speed);
    r.Field("label", &TestEnemyConfig::label);
    r.Field("next", &TestEnemyConfig::next);
}

BH_REGISTER_RECORD(TestWave, "TestWave") {
    r.Field("count", &TestWave::count);
    r.Field("slots", &TestWave::slots);
    r.Field("tier", &TestWave::tier);
    r.Field("enemy", &TestWave::enemy);
    r.Field("extras", &TestWave::extras);
    r.Field("spawn", &TestWave::spawn);
}

BH_REGISTER_COMPONENT(TestCollider, "TestCollider") {
    r.Field("radius", &TestCollider::radius);
    r.Field("OnHit", &TestCollider::OnHit);
}

BH_REGISTER_COMPONENT(TestHealth, "TestHealth") {
    r.Field("MaxHealth", &TestHealth::MaxHealth);
    r.Field("OnDeath", &TestHealth::OnDeath);
    r.Op("Die", &TestHealth::Die);
}

BH_REGISTER_COMPONENT(TestBoss, "TestBoss") {
    // Brings in what TestHealth registers, so its members are not listed again.
    r.Base<TestHealth>();
    r.Field("Rage", &TestBoss::Rage);
}

BH_REGISTER_COMPONENT(TestEnemy, "TestEnemy") {
    r.Field("config", &TestEnemy::config);
    r.Field("head", &TestEnemy::head);
    r.Field("target", &TestEnemy::target);
    r.Field("aim", &TestEnemy::aim);
    r.Field("spawn", &TestEnemy::spawn);
    r.Field("path", &TestEnemy::path);
}

}  // namespace bh::test
