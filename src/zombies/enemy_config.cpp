#include "zombies/enemy_config.h"

namespace barnhold {

BH_REGISTER_RECORD(EnemyConfig, "EnemyConfig") {
    r.Field("_health", &EnemyConfig::_health);
    r.Field("speed", &EnemyConfig::speed);
    r.Field("barnAttack", &EnemyConfig::barnAttack);
    r.Field("playerAttack", &EnemyConfig::playerAttack);
    r.Field("attackPauseTime", &EnemyConfig::attackPauseTime);
    r.Field("healthMultiplierPerLevel", &EnemyConfig::healthMultiplierPerLevel);
    r.Field("coinValue", &EnemyConfig::coinValue);
    r.Field("coinsValueMultiplierPerLevel", &EnemyConfig::coinsValueMultiplierPerLevel);
    r.Field("healerSpawnChanceIn", &EnemyConfig::healerSpawnChanceIn);
    // "type" names the asset's kind in content, so the zombie kind is authored under this key.
    r.Field("zombieType", &EnemyConfig::type);
    r.Field("zombieIcon", &EnemyConfig::zombieIcon);
    r.Field("level", &EnemyConfig::level);
}

BH_REGISTER_COMPONENT(InitZombieAction, "InitZombieAction") {}

}  // namespace barnhold
