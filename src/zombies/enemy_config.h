// Zombie kinds: the EnemyConfig record every zombie template of a kind shares (base
// health and its growth per level, speed, blow damages, attack cycle, coin value, bonus
// drop chance, kind and kill-statistics icon), and the ZombieType of a kind.
//
// Assumes: records are loaded as assets ({"type": "EnemyConfig", "name": ..., fields});
// the defaults below are the construction values. The member `type` is authored as
// "zombieType" (0 average, 1 mini, 2 boss), since "type" names the asset's kind.
// Guarantees: health() = _health + healthMultiplierPerLevel x level, in single precision.
// `level` is the one field changed at run time; because the record is shared, it holds
// the level of the most recent configuration of any zombie of the kind.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/registry.h"

#include <string>

namespace barnhold {

// Stored as its number; the kill statistics key their tiles by it.
enum class ZombieType { average = 0, mini = 1, boss = 2 };

struct EnemyConfig {
    float _health = 100;
    float speed = 1;
    float barnAttack = 10;   // a blow against anything but the player
    float playerAttack = 5;  // a blow against the player
    float attackPauseTime = 2;
    float healthMultiplierPerLevel = 10;
    int coinValue = 10;
    int coinsValueMultiplierPerLevel = 2;  // content only; nothing reads it
    int healerSpawnChanceIn = 5;           // one death in this many drops a bonus pickup
    ZombieType type = ZombieType::average;
    std::string zombieIcon;                // sprite name for the front end
    int level = 0;

    float health() const { return _health + healthMultiplierPerLevel * static_cast<float>(level); }
    void SetLevel(int newLevel) { level = newLevel; }
};

// Kept for content that names it: a hook that does nothing and that nothing calls.
class InitZombieAction : public bh::Component {
public:
    void Invoke(bh::Component* zombieBrain) {}
};

}  // namespace barnhold
