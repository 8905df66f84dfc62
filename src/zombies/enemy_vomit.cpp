#include "zombies/enemy_vomit.h"

#include "platform/core/registry.h"

namespace barnhold {

BH_REGISTER_COMPONENT(EnemyVomit, "EnemyVomit") {
    r.Field("enableVomitAttack", &EnemyVomit::enableVomitAttack);
    r.Field("attackRadius", &EnemyVomit::attackRadius);
    r.Field("attackCooldown", &EnemyVomit::attackCooldown);
    r.Field("projectileDamage", &EnemyVomit::projectileDamage);
    r.Field("projectileSpeed", &EnemyVomit::projectileSpeed);
    r.Field("arcHeight", &EnemyVomit::arcHeight);
    r.Field("vomitLifetime", &EnemyVomit::vomitLifetime);
    r.Field("hasSlowEffect", &EnemyVomit::hasSlowEffect);
    r.Field("slowDuration", &EnemyVomit::slowDuration);
    r.Field("slowIntence", &EnemyVomit::slowIntence);
    r.Field("canPushTarget", &EnemyVomit::canPushTarget);
    r.Field("pushForce", &EnemyVomit::pushForce);
    r.Field("vomitSpawnPoint", &EnemyVomit::vomitSpawnPoint);
    r.Field("player", &EnemyVomit::player);
    r.Field("attackTimer", &EnemyVomit::attackTimer);
}

}  // namespace barnhold
