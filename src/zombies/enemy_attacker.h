// The zombie's attacker: once a second it chooses what the zombie goes for (the player,
// a barricade or its own part of the barn, by rules that differ for ordinary zombies,
// hunters and mini zombies); every frame it checks the reach, faces the target, triggers
// one attack animation per attack cycle and, for a mini zombie, explodes. An ordinary
// blow lands from the attack clip's animation event ("Attack"), only if the target is
// still within reach + 0.2 then.
//
// Assumes: on a zombie root beside Enemy, EnemySounds and a NavAgent; the level's
// registry (LevelController) knows the player and the barn's hit areas.
// Guarantees:
//  - The first choice comes 0.2 s after the first frame, then one every `detectInterval`.
//  - `_target`, `barn` and `barricade` are handles: a destroyed one counts as none.
//  - The mini zombie's blast hurts, once per collider within 2 (not tagged "Enemy"), only
//    the player's health, its own barn part and its barricade, then kills the zombie.
#pragma once

#include "platform/core/handle.h"
#include "platform/core/registry.h"
#include "platform/navigation/navigation.h"
#include "platform/pool/pool.h"

#include <memory>

namespace barnhold {

class Enemy;
class EnemySounds;
class JUHealth;
class Player;
struct EnemyConfig;

class EnemyAttacker : public bh::Component {
public:
    bh::Handle<Player> player;
    bh::Handle<JUHealth> _target;
    bh::Handle<JUHealth> barn;
    bh::Handle<JUHealth> barricade;
    bh::Handle<bh::NavAgent> agent;
    bh::Handle<Enemy> unit;
    bool miniZombie = false;
    bh::PoolRef miniZombieExplosion;
    float detectDistance = 7.5f;
    float attackDistance = 1.2f;
    float attackTime = 4;
    bool isHunter = false;
    float attackDamagePlayer = 1;
    float attackDamageDestination = 1;
    float attackTimer = 0;
    bh::Handle<EnemySounds> enemySounds;
    bool isAttacking = false;
    float detectTimer = 0.2f;
    float detectInterval = 1;
    bool hasExploded = false;
    bool hasAttackedInCycle = false;

    void ApplyConfig(const std::shared_ptr<EnemyConfig>& config);
    // The attack clips' animation event.
    void Attack();
    void DetectTarget();
    void MiniZombieExplode();

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;

private:
    JUHealth* PlayerHealth() const;
};

}  // namespace barnhold
