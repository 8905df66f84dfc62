// The zombie unit at the root of every zombie template: its set-up once per object, the
// kind's configuration at every spawn, registration with the level, the reset that makes
// a pooled zombie fresh again, the per-frame walk toward the target its EnemyAttacker
// chooses, the walk's animator parameters, the record of recent positions, the fallback
// to the nearest barricade when no path can be found, and its death: the kill counted,
// a coin and sometimes a bonus dropped, the body sinking and finally the reset zombie
// going back to its pool.
//
// Assumes: the entity carries JUHealth, EnemyAttacker, EnemySounds, a NavAgent, an
// Animator and a collider on its root (body parts on children); `config` is a shared
// EnemyConfig asset; the spawner calls OnSpawned 0.1 s after each hand-out.
// Guarantees:
//  - The agent is off from creation to the first frame (so the spawner's placement moves
//    the entity). The first frame applies the kind, subscribes to the health (once per
//    object, for its whole life) and registers the zombie; OnSpawned applies the kind
//    again, resets and registers; the registry holds a zombie once.
//  - Targets, barricades and the barn are held by handle: a destroyed one is none.
//  - "Pending" is the navigation agent's planPending: no plan yet, or a plan that cannot
//    reach its end. A zombie walled off from its target therefore turns to the nearest
//    barricade after 3 s, while one with a long but open way never does.
//  - A target that carries a standing NavObstacle (a barricade: its own position lies
//    inside its cut) is searched for and walked to at the obstacle's ReferencePoint
//    seen from the zombie, the edge of the cut on the zombie's side, instead of at its
//    position; from there the attack reaches the obstacle's centre. Any other target
//    is searched and walked to at its position.
//  - Death: out of the registry at once; the death routine adds one frame time per
//    0.02 s step and releases the reset zombie at the world origin when the sum reaches
//    6.5. Die stops a running throw-back and its landing first (`isFlying` cleared), so
//    the body stays where Die puts it and its agent stays off.
//  - Hit feedback: every blow the health accepts (a dead body's too) flashes each
//    SelfSMR red for 0.1 s and back, and restarts the bounce from `originalScale`, so two
//    quick blows never scale past `originalScale` x `bounceScale`. The bounce scales the
//    first SelfSMR's own transform (the root only without one), and `originalScale` is
//    that transform's: scaling the root would remake the zombie's colliders at every blow,
//    and the towers' range triggers would lose it and find it again. Each renderer tints
//    its own material copy. `normalColorMainMat` is read at the first Init only; every
//    reset kills the colour tweens and the bounce and puts the colour back, and stops
//    the EnemyBurning, so no flash or burn outlives the life it began in.
//  - Throw-back: LaunchBack with a speed <= 0 warns and does nothing; on a zombie
//    already flying, or with no recorded position, it does nothing.
//  - Bosses: OnSpawned begins one cycle (a timer from an earlier life is stopped). Each
//    minion taken is registered with the level (idempotent), reused ones too, so the
//    wave's end, the towers and the bee see it. Without a config the ring keeps its
//    own Damage; without a pool the cycle goes on without minions or ring.
//  - Dance: StartDance stops the attacker and the agent for its duration (a second call
//    while dancing changes nothing); StopDance does nothing to a dead zombie, so one
//    that dies dancing stays marked until its reset. A reset also ends a pending stop.
//  - Slow-downs run side by side, each setting its own speed when it begins; the first to
//    end restores the kind's speed. Without a config (no base speed) nothing is slowed.
//  - Missing parts (no config, health, agent, animator, attacker, level controller,
//    collectables spawner or pools) skip their step with a warning once per zombie
//    where the step would otherwise change nothing silently; nothing dereferences them.
#pragma once

#include "platform/core/handle.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "platform/math/color.h"
#include "platform/navigation/navigation.h"
#include "platform/pool/pool.h"
#include "platform/tween/tween.h"
#include "zombies/enemy_config.h"

#include <deque>
#include <memory>
#include <vector>

namespace bh {
class AudioClip;
class Animator;
class Collider;
class ParticleSystem;
class SkinnedMeshRenderer;
}  // namespace bh

namespace barnhold {

class JUHealth;
class EnemyAttacker;
class EnemySounds;

class Enemy : public bh::Poolable {
public:
    std::shared_ptr<EnemyConfig> config;
    bh::Handle<JUHealth> health;
    bh::Handle<EnemyAttacker> attacker;
    bh::Handle<bh::NavAgent> agent;
    bh::Handle<bh::Animator> selfAnimator;
    bool pointReached = true;
    std::vector<bh::Handle<bh::SkinnedMeshRenderer>> SelfSMR;
    bh::Color normalColorMainMat{1, 1, 1, 1};
    int moveState = 0;
    bool isDancing = false;
    bh::Handle<EnemySounds> enemySound;
    int RunID = 0;
    std::vector<bh::Handle<bh::Entity>> Barricades;
    bool searchingBarricade = false;
    bh::Handle<EnemySounds> enemySounds;

    // Fat boss: calls up `countToSpawn` minions every `delaySpawn` + 2 s.
    bool isFatBoss = false;
    bool isSpawningMinions = false;
    bh::PoolRef minion;
    float delaySpawn = 10;
    int countToSpawn = 3;
    float spawnRadius = 2;
    std::shared_ptr<bh::AudioClip> spawnMinionsClip;
    // Jump boss: a shock-wave ring every `delayJump` + 1.5 s.
    bool isJumpBoss = false;
    bool isJumping = false;
    float delayJump = 10;
    bh::PoolRef waveObj;
    float growSpeed = 2;
    float maxScale = 7;
    std::shared_ptr<bh::AudioClip> jumpAttackClip;

    // Throw-back and position history.
    bool isAbleToFly = true;
    bool isFlying = false;
    float posRecordInterval = 1;
    int maxPositions = 10;
    float posRecordTimer = 0;
    std::deque<bh::Vec3> previousPositions;

    // Hit bounce (used by the hit feedback).
    float bounceScale = 1.15f;
    float bounceDuration = 0.1f;
    bh::Vec3 originalScale{1, 1, 1};
    bh::Sequence bounceSequence;

    // Drops.
    bool coinSpawn = false;
    bh::PoolRef coinPool;
    std::vector<bh::PoolRef> bonusPools;
    bh::Handle<bh::ParticleSystem> coinBlast;
    bh::Vec3 deathPos{0, 0, 0};

    bh::Animator* animator() const;

    void OnSpawned();
    void ApplyConfig(const std::shared_ptr<EnemyConfig>& kind);
    void Init();
    void ResetStateBeforeReliase(bool onDeathReset);
    void Patroling();
    bh::Routine TryFindCloseBarricade();
    JUHealth* FindClosestReachableObstacle(const bh::Vec3& position);
    // Hit feedback: a red flash on every SelfSMR and a scale bounce, on every blow taken.
    void OnDamage();
    void SetNormalColor();
    void DoBounce();
    void StartDance(float danceDuration);
    void StopDance();
    bh::Routine StopDanceAfterDelay(float delay);
    void SlowDownForSec(float seconds, float effect);
    bh::Routine SlowDownForSecondsRoutine(float seconds, float slowEffect);
    // Throws the zombie back along an arc to the oldest recorded position.
    void LaunchBack(float arcHeight, float flightSpeed);
    bh::Routine BackflightRoutine(bh::Vec3 start, bh::Vec3 target, float arcHeight, float flightSpeed);
    bh::Routine DelayGround(float delay);
    bh::Routine SpawnAfterDelay(float delay);
    bh::Routine DelaySpawn(float delay);
    void SpawnMinions();
    bh::Routine JumpAfterDelay(float delay);
    bh::Routine DelayJump(float delay);
    void JumpWaveAttack();
    void Die();
    bh::Routine AfterDeath();
    void ReliaseToPool();

    // The kind of this unit (average when it has no config).
    ZombieType type() const;
    // Seconds counted by the running death routine (0 when none runs).
    float afterDeathTime() const { return afterDeathTime_; }

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    void SwitchColliders(bool on);
    void FindBarricades();
    bh::Vec3 GoalOf(const JUHealth& target) const;
    void ReadNormalColor();
    void WarnOnce(int bit, const char* what);
    bh::Transform& BounceTransform();
    void BeginWindUp(const char* trigger, const std::shared_ptr<bh::AudioClip>& clip);
    void RestoreSpeed();

    float afterDeathTime_ = 0;
    bool initialized_ = false;
    bh::Handle<JUHealth> subscribedTo_;
    bh::OnceFlags warned_;
    bh::RoutineHandle danceStop_;
    bh::RoutineHandle flight_;
    bh::RoutineHandle landing_;
    bh::RoutineHandle spawnCycle_;
    bh::RoutineHandle jumpCycle_;
    bool normalColorRead_ = false;
};

}  // namespace barnhold
