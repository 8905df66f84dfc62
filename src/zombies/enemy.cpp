#include "zombies/enemy.h"

#include "combat/health.h"
#include "platform/core/log.h"
#include "session/game.h"
#include "session/level_config.h"
#include "session/level_controller.h"

using namespace bh;

namespace barnhold {

namespace {
LevelController* CurrentLevelController() {
    Game* game = Game::Instance();
    return game ? game->LevelController.Get() : nullptr;
}
}  // namespace

void Enemy::OnCreate() {
    if (!health) health = GetComponent<JUHealth>();
    if (!agent) agent = GetComponent<NavAgent>();
    // Off until the spawn call, so placing the unit moves its entity.
    if (NavAgent* a = agent.Get()) a->SetEnabled(false);
}

ZombieType Enemy::type() const { return config ? config->type : ZombieType::average; }

void Enemy::ApplyConfig(const std::shared_ptr<EnemyConfig>& kind) {
    if (!kind) {
        Log::Warning("Enemy \"{}\": no config to apply", name());
        return;
    }
    Game* game = Game::Instance();
    if (game && game->Config)
        kind->level = game->Config->LevelID;
    else
        Log::Warning("Enemy \"{}\": no level configuration; health kept for level {}", name(), kind->level);
    if (JUHealth* h = health.Get()) {
        h->Health = kind->health();
        h->MaxHealth = kind->health();
    } else {
        Log::Warning("Enemy \"{}\": no health to configure", name());
    }
    if (NavAgent* a = agent.Get()) a->speed = kind->speed;
    // The attacker's timing and damages join here with the zombie's attacker.
}

void Enemy::OnSpawned() {
    if (NavAgent* a = agent.Get()) {
        a->SetEnabled(true);
        a->isStopped = false;
    }
    ApplyConfig(config);
    if (LevelController* level = CurrentLevelController())
        level->AddEnemy(this);
    else
        Log::Warning("Enemy \"{}\": no level controller to register with", name());
    if (JUHealth* h = health.Get()) {
        h->IsDead = false;
        h->Health = h->MaxHealth;
    }
}

BH_REGISTER_COMPONENT(Enemy, "Enemy") {
    r.Base<Poolable>();
    r.Field("config", &Enemy::config);
    r.Field("health", &Enemy::health);
    r.Field("agent", &Enemy::agent);
    r.Op("OnSpawned", &Enemy::OnSpawned);
}

}  // namespace barnhold
