// A zombie's vomit attack and the missile it spits. EnemyVomit, on the zombie's root beside
// Enemy, finds the player half a second after its first frame and, every `attackCooldown`
// seconds with the player within `attackRadius`, takes a DamageMissile from its pool and
// sends it along an arc (a Catmull-Rom curve through the start, a point `arcHeight` above
// the midpoint and the aim point half a metre above the player) at constant speed. The
// body-part damage switches the component off when the head comes off and on at the next
// spawn; while off it does nothing.
//
// Assumes: the missile template carries a trigger collider (with a kinematic body) whose
// contacts reach the player's collider, and its `target` tag names what it hurts.
// Guarantees:
//  - Out of range the attack timer keeps growing, so the attack comes in the first frame
//    the player is back in range.
//  - Each launch sets the missile's slow state from its vomiter, on or off: a missile
//    reused from a pool shared with a slowing vomiter never slows by accident.
//  - A missile released before the end of its path (hit, lifetime) stops following it: the
//    pool's release kills its path, and the end-of-path check belongs to one flight only.
//  - A zombie sent back to its pool before its look-up ran looks the player up again half
//    a second after it is next switched on (a reused zombie has no first frame).
//  - `projectileSpeed` <= 0 warns once (naming the zombie) and launches no missile; the
//    effect and sound still play. Without a pool, effect and sound only; without a sound
//    source or sound service, silence only.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/math/vector.h"
#include "platform/pool/pool.h"

#include <memory>
#include <string>
#include <vector>

namespace bh {
class AudioSource;
class Collider;
class ParticleSystem;
}  // namespace bh

namespace barnhold {

class AudioManager;
class Enemy;

class DamageMissile : public bh::Poolable {
public:
    std::string target;
    float vomitDamage = 10;
    bh::PoolRef _vomitExplosionPool;
    float launchMaxTime = 2;  // seconds
    bool launchState = false;
    float launchTime = 0;
    bool hasSlowEffect = false;
    float slowDuration = 2;
    float slowIntence = 0.3f;
    bool canPushTarget = false;
    float pushForce = 10;

    void SetDamage(float damage, float maxTime, bool canPush, float force);
    void SetSlowDown(float duration, float effect);
    void ReleaseMe();

    // Sends the missile from `start` over the arc to `aim` in `duration` seconds; at the
    // end it bursts unless `target` (if still there) is within 1.5 of the aim point.
    void FlyArc(const bh::Vec3& start, const bh::Vec3& aim, float arcHeight, float duration,
                bh::Handle<bh::Transform> target);
    // Each flight has its own number; the end-of-path check of an older one does nothing.
    unsigned flight() const { return flight_; }

    void OnFrame() override;
    void OnTriggerEnter(bh::Collider& other) override;

private:
    unsigned flight_ = 0;
};

class EnemyVomit : public bh::Component {
public:
    static constexpr float kPlayerLookupDelay = 0.5f;
    static constexpr float kAimHeight = 0.5f;

    bool enableVomitAttack = true;
    float attackRadius = 10;      // the player must be this near (inclusive)
    float attackCooldown = 3;     // seconds
    float projectileDamage = 5;
    float projectileSpeed = 10;   // flight time = straight-line distance / speed
    float arcHeight = 2;
    float vomitLifetime = 2;      // seconds the missile lives
    bool hasSlowEffect = false;
    float slowDuration = 2;
    float slowIntence = 0.3f;
    bool canPushTarget = false;
    float pushForce = 10;
    bh::PoolRef vomitMissilePool;
    bh::Handle<bh::ParticleSystem> vomitEffect;
    bh::Handle<bh::Transform> vomitSpawnPoint;
    bh::Handle<bh::Transform> player;  // run time
    float attackTimer = 0;             // run time
    bh::Handle<Enemy> thisEnemy;       // run time
    bh::Handle<AudioManager> m_audioManager;
    bh::Handle<bh::AudioSource> _audioSource;
    std::vector<std::shared_ptr<bh::AudioClip>> _vomitSounds;

    void GetPlayer();
    void VomitAttack();

    void OnFirstFrame() override;
    void OnEnabled() override;
    void OnFrame() override;

private:
    bh::Vec3 SpawnPosition() const;
    void ScheduleLookup();
    bool started_ = false;
    bool warnedNoSpeed_ = false;
};

}  // namespace barnhold
