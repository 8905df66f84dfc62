// The zombie unit at the root of every zombie template, as far as the level session
// needs it today: its kind's record, its health, its navigation agent, the spawn call
// that re-applies the kind and registers it with the level, and the kind's level-scaled
// health. Walking, targeting, death and the return to the pool come with the zombie
// units themselves; until then a zombie placeholder (PlaceholderUnit) supplies death.
//
// Assumes: the entity carries JUHealth (taken from the entity when `health` is not set
// in data) and usually a NavAgent; `config` is a shared EnemyConfig asset.
// Guarantees:
//  - The agent is switched off when the unit is created, so the spawner's warp moves
//    the entity; OnSpawned switches it on again.
//  - OnSpawned applies the kind (ApplyConfig), revives the health at its maximum and
//    registers the unit in the level controller's enemiesInScene (once, however often).
//  - Without a config, a health, a session or a level controller the step concerned is
//    skipped with a warning; nothing dereferences a missing object.
#pragma once

#include "platform/core/handle.h"
#include "platform/core/registry.h"
#include "platform/navigation/navigation.h"
#include "platform/pool/pool.h"
#include "zombies/enemy_config.h"

#include <memory>

namespace barnhold {

class JUHealth;

class Enemy : public bh::Poolable {
public:
    std::shared_ptr<EnemyConfig> config;
    bh::Handle<JUHealth> health;
    bh::Handle<bh::NavAgent> agent;

    // The spawner's call, 0.1 s after the unit was handed out and placed.
    void OnSpawned();
    // The kind's current level, then its level-scaled health into Health and MaxHealth,
    // and its speed into the agent.
    void ApplyConfig(const std::shared_ptr<EnemyConfig>& kind);

    // The kind of this unit (average when it has no config).
    ZombieType type() const;

    void OnCreate() override;
};

}  // namespace barnhold
