// The towers' pooled projectiles. One `Bullet` class covers every kind a tower fires,
// chosen by flags on its template: plain (hurts the zombie it touches), homing, explosive
// (hurts every "Enemy" or "Distractable" collider around any contact), chain (jumps on to
// further zombies with falling damage), optionally burning and slowing. `Bomb` is the
// catapult's: it ignores zombies, arms when it lands on the ground or a placed piece and
// blasts through a trigger sphere after a delay. Nothing here is created or destroyed per
// shot: projectiles and their effects come from pools and return to them.
//
// Assumes: the projectile's entity carries a dynamic RigidBody (gravity off, continuous
// collision detection) and a collider on a layer that touches only the ground, props, the
// barn and the zombies' roots; the tower sets `Damage` before launching.
// Guarantees:
//  - One release per contact: a projectile released by a contact ignores the further
//    contacts of that step (one hit or one blast), and a released projectile handles no
//    contact until it is taken and launched again.
//  - A chain shot's falloff lasts one flight: ReleaseMe gives back the damage it was
//    launched with, so a shot reused from its pool never starts lower (with a tower base
//    damage of 0 the tower never resets it).
//  - A chain shot passes through the zombies it has hit in this flight: it would otherwise
//    stay pressed against the one it has just hit on its way to the next (the pairs are
//    restored on release).
//  - A homing shot steers at its target whether the zombie is alive or dead; once the
//    target is destroyed it flies straight on with its last velocity.
//  - A bomb taken from its pool starts idle (`inProcess` false): one released during its
//    blast wait would otherwise never blast again.
//  - A bomb without its DamageTrigger warns once per name and blasts harmlessly.
//  - Without an effect pool, collision sound, burn status or zombie unit only that step is
//    skipped; damage still applies.
#pragma once

#include "combat/gun_bullet.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "platform/math/vector.h"
#include "platform/pool/pool.h"

#include <memory>
#include <string>
#include <vector>

namespace bh {
class Collider;
class RigidBody;
struct Collision;
}  // namespace bh

namespace barnhold {

class JUHealth;

class Bullet : public bh::Poolable {
public:
    bh::Handle<bh::RigidBody> SelfRB;
    float Speed = 10;
    float Damage = 5;
    float launchMaxTime = 5;
    bool launchState = false;
    float launchTime = 0;
    std::vector<SurfaceFX> ImpactFX;  // kept for templates; nothing reads it
    bh::PoolRef _explosionVFXPool;
    bool stopRotatingByDirection = false;
    bh::Handle<JUHealth> health;
    bh::Handle<bh::Entity> hitEnemy;  // kept, not read
    bool isExplosive = false;
    float explosionRadius = 1;
    bool hasSlowEffect = false;
    float slowDuration = 1;
    float speedReduce = 0.7f;
    std::shared_ptr<bh::AudioClip> collisionSound;
    bool isChainBullet = false;
    int maxBounces = 3;
    float damageFalloff = 0.7f;
    float bounceRadius = 5;
    bool hasBurnEffect = false;
    float burnDuration = 7;
    float tickInterval = 1;
    float damagePercent = 0.25f;
    int currentBounces = 0;
    std::vector<bh::Handle<bh::Entity>> damagedEnemies;
    bh::Handle<bh::Transform> currentTarget;
    bool notRelease = false;

    void Launch(bh::Vec3 _dir);
    void LaunchHoming(bh::Transform* target);
    void ReleaseMe();
    virtual void CollisionWithEnemy(const bh::Collision& collision);
    void CustomExplosionEffect();
    bh::Entity* FindNextTarget(bh::Vec3 fromPosition);

    // Whether this flight has already damaged `e`.
    bool HasDamaged(const bh::Entity& e) const;
    // Released by a contact and not launched since: further contacts are ignored.
    bool spent() const { return spent_; }

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnEnabled() override;
    void OnFrame() override;
    void OnCollisionEnter(const bh::Collision& collision) override;

protected:
    // Burn and slow of `target` after a hit, each when its flag is set and the part exists.
    void ApplyStatusEffects(bh::Entity& target);
    // The body, found on the entity when the field is unset.
    bh::RigidBody* Body();
    // An effect from `_explosionVFXPool` at the projectile, when there is one.
    void SpawnHitEffect();

    bool spent_ = false;

private:
    void PassThrough(bh::Collider* hit);
    void RestoreContacts();

    float launchDamage_ = 0;  // `Damage` when this flight started
    bool damageTaken_ = false;
    std::vector<bh::Handle<bh::Collider>> passedThrough_;
};

class Bomb : public Bullet {
public:
    static constexpr const char* kExplosionPoolName = "NukeVerticalExplosionFire";

    bh::Handle<bh::Entity> DamageTrigger;
    float timeToExplode = 0.5f;
    bool inProcess = false;

    void CollisionWithEnemy(const bh::Collision& collision) override;
    bh::Routine Explode();

    void OnFirstFrame() override;
    void OnEnabled() override;
    // What enters the blast sphere, handed over by the DamageTrigger's relay (the bomb's
    // own OnTriggerEnter would also hear its body entering foreign triggers).
    void OnDamageTriggerEnter(bh::Collider& other);

private:
    void SetTriggerOn(bool on);
};

// On the bomb's DamageTrigger child (added there when the template lacks it): hands what
// enters its sphere to the bomb.
class BombDamageTrigger : public bh::Component {
public:
    bh::Handle<Bomb> bomb;

    void OnTriggerEnter(bh::Collider& other) override;
};

}  // namespace barnhold
