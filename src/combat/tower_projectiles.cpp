/*
 * Carries pooled projectiles from launch through contact and back to their pool. Launch or
 * LaunchHoming starts a flight, OnFrame ages and steers it, and OnCollisionEnter passes a contact
 * either to the blast of an explosive shot or to the virtual CollisionWithEnemy, which hurts and
 * may chain on, or in Bomb starts a delayed blast. ReleaseMe ends a flight and resets its timer,
 * target, bounces, damage and contact exclusions. Damage has to be set before launching, because
 * the launch records it for that reset; spent_ blocks contacts after a release.
 */
#include "combat/tower_projectiles.h"

#include "audio/audio_manager.h"
#include "combat/health.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "zombies/enemy.h"
#include "zombies/enemy_burning.h"

#include <algorithm>
#include <string>
#include <unordered_set>

using namespace bh;

namespace barnhold {

namespace {

constexpr float kZeroLength = 0.00001f;
// Homing shots aim this far above their target's root, at the body rather than the feet.
const Vec3 kHomingLift{0, 1, 0};

// Avoids dividing by a length near zero, which would put NaN or huge values into a velocity. (0,
// 3, 4) has length 5 and gives (0, 0.6, 0.8).
Vec3 DirectionOrZero(const Vec3& v) {
    const float length = Magnitude(v);
    return length <= kZeroLength ? Vec3(0.0f) : v / length;
}

// "Head" is left out, so a head collider inside a blast adds no second blow to its zombie.
bool IsTarget(const Entity& e) { return e.CompareTag("Enemy") || e.CompareTag("Distractable"); }

// One buffer per thread, shared by the sphere queries here to reuse its memory. The next query may
// overwrite it, so a caller that triggers other code while looping must copy it first.
std::vector<Collider*>& ScratchColliders() {
    static thread_local std::vector<Collider*> found;
    return found;
}

}  // namespace

// ---- Launch and release ----

RigidBody* Bullet::Body() {
    if (!SelfRB) SelfRB = GetComponent<RigidBody>();
    return SelfRB.Get();
}

void Bullet::Launch(Vec3 _dir) {
    // Drops a target left from before; otherwise OnFrame would steer this straight shot towards
    // it.
    currentTarget = nullptr;
    if (RigidBody* body = Body()) body->SetVelocity(DirectionOrZero(_dir) * Speed);
    launchState = true;
    spent_ = false;
    launchDamage_ = Damage;
    damageTaken_ = true;
}

// Sets no velocity itself: the next OnFrame aims at the target and does so again on each frame of
// the flight.
void Bullet::LaunchHoming(Transform* target) {
    currentTarget = target;
    launchState = true;
    spent_ = false;
    launchDamage_ = Damage;
    damageTaken_ = true;
}

void Bullet::ReleaseMe() {
    launchTime = 0;
    launchState = false;
    currentBounces = 0;
    damagedEnemies.clear();
    currentTarget = nullptr;
    notRelease = false;
    // Only a launched shot has a recorded damage. Without the flag, a release before any launch
    // would overwrite Damage with the initial 0, and a repeated release would undo a value set
    // since the first.
    if (damageTaken_) Damage = launchDamage_;
    damageTaken_ = false;
    // One physics step can report several contacts; from here on OnCollisionEnter drops them.
    spent_ = true;
    // Undone before the shot goes back, or its next flight would pass through the same zombies.
    RestoreContacts();
    ReleaseToPool();
}

void Bullet::PassThrough(Collider* hit) {
    Collider* own = GetComponent<Collider>();
    if (!hit || !own) return;
    world().Service<PhysicsWorld>().SetIgnoreContacts(*own, *hit, true);
    // Remembered as a handle because the zombie may be destroyed before RestoreContacts undoes the
    // exclusion.
    passedThrough_.emplace_back(hit);
}

void Bullet::RestoreContacts() {
    Collider* own = GetComponent<Collider>();
    for (const Handle<Collider>& h : passedThrough_)
        if (Collider* c = h.Get(); c && own) world().Service<PhysicsWorld>().SetIgnoreContacts(*own, *c, false);
    passedThrough_.clear();
}

bool Bullet::HasDamaged(const Entity& e) const {
    return std::any_of(damagedEnemies.begin(), damagedEnemies.end(),
                       [&e](const Handle<Entity>& h) { return h.Get() == &e; });
}

// ---- Flight ----

void Bullet::OnEnabled() { spent_ = false; }

// A tower launches a new copy before its first frame: the body must be known by then.
void Bullet::OnCreate() {
    if (!SelfRB) SelfRB = GetComponent<RigidBody>();
}

void Bullet::OnFirstFrame() {
    if (ObjectPool* pool = _explosionVFXPool.Get()) pool->Initialize(false);
}

// Ages the shot, steers it towards its target and then turns it to face its velocity.
void Bullet::OnFrame() {
    RigidBody* body = Body();
    if (launchState) {
        launchTime += Time::deltaTime();
        // ReleaseMe clears currentTarget, so an expired shot takes the early return below and is
        // not steered again.
        if (launchTime > launchMaxTime) ReleaseMe();
        if (Transform* target = currentTarget.Get()) {
            const Vec3 velocity = DirectionOrZero(target->position() + kHomingLift - transform().position()) * Speed;
            if (body) body->SetVelocity(velocity);
        } else {
            // Without a target the shot keeps the velocity it has, and the turn below is skipped.
            return;
        }
    }
    if (!stopRotatingByDirection && body) {
        const Vec3 velocity = body->velocity();
        // A resting body has no direction to look along, so it keeps its rotation.
        if (Magnitude(velocity) > kZeroLength) transform().LookAt(transform().position() + velocity);
    }
}

// ---- Contacts ----

void Bullet::OnCollisionEnter(const Collision& collision) {
    if (spent_) return;
    if (collisionSound)
        if (AudioManager* audio = AudioManager::Instance(); audio && audio->soundsOn)
            audio->PlaySoundAtPoint(collisionSound, transform().position());
    // Tested before the virtual call, so an explosive shot blasts on any contact and its chain
    // settings have no effect.
    if (isExplosive) {
        CustomExplosionEffect();
        return;
    }
    CollisionWithEnemy(collision);
}

void Bullet::SpawnHitEffect() {
    if (ObjectPool* pool = _explosionVFXPool.Get())
        if (Entity* fx = pool->Take(transform().position())) fx->SetActive(true);
}

void Bullet::ApplyStatusEffects(Entity& target) {
    if (hasBurnEffect)
        if (EnemyBurning* burning = target.GetComponent<EnemyBurning>())
            burning->ApplyBurn(burnDuration, Damage * damagePercent, tickInterval);
    if (hasSlowEffect)
        if (Enemy* unit = target.GetComponent<Enemy>()) unit->SlowDownForSec(slowDuration, speedReduce);
}

// Deals the full Damage to each target found, whatever its distance from the centre, then ends the
// flight.
void Bullet::CustomExplosionEffect() {
    std::vector<Collider*>& around = ScratchColliders();
    world().Service<PhysicsWorld>().CollidersInSphere(transform().position(), explosionRadius, around);
    // A hurt zombie's callbacks may query physics again or destroy colliders: keep handles.
    const std::vector<Handle<Collider>> found(around.begin(), around.end());
    SpawnHitEffect();
    for (const Handle<Collider>& h : found) {
        Collider* c = h.Get();
        if (!c) continue;
        Entity& e = c->entity();
        if (!IsTarget(e)) continue;
        JUHealth* target = e.GetComponent<JUHealth>();
        if (!target) continue;
        // The zero vector stands for a blow without a position, so JUHealth spawns no blood for
        // it.
        target->DoDamage(Damage, Vec3(0.0f));
        ApplyStatusEffects(e);
    }
    ReleaseMe();
}

void Bullet::CollisionWithEnemy(const Collision& collision) {
    Entity* touched = collision.entity();
    if (touched && (touched->CompareTag("Enemy") || touched->CompareTag("Head"))) {
        hitEnemy = touched;
        // A head finds its health on a parent. Damage is tracked by the entity that owns the
        // health, so head and body count as one zombie.
        JUHealth* found = touched->CompareTag("Enemy") ? touched->GetComponent<JUHealth>()
                                                       : touched->GetComponentInParent<JUHealth>();
        health = found;
        SpawnHitEffect();
        if (found) {
            // The blow's listeners may destroy the zombie; the handle lets the steps below notice
            // that.
            Handle<Entity> victim = &found->entity();
            // A zombie already hurt in this flight takes no second blow, but the status effects
            // are applied again.
            if (!HasDamaged(found->entity())) {
                damagedEnemies.push_back(victim);
                found->DoDamage(Damage, Vec3(0.0f));
            }
            if (Entity* v = victim.Get()) ApplyStatusEffects(*v);
            if (isChainBullet && currentBounces < maxBounces) {
                currentBounces += 1;
                // Launched with 10 and a falloff of 0.7, a chain of three bounces carries 10, 7,
                // 4.9 and 3.43, which JUHealth rounds to 10, 7, 5 and 3.
                Damage *= damageFalloff;
                if (Entity* v = victim.Get())
                    if (Entity* next = FindNextTarget(v->transform().position())) {
                        PassThrough(collision.collider);
                        // From here OnFrame steers the shot like a homing one. launchTime runs on,
                        // so launchMaxTime limits the whole chain and not each jump.
                        currentTarget = &next->transform();
                        launchState = true;
                        // Leaving without ReleaseMe keeps spent_ false, so the contact with the
                        // next zombie counts.
                        return;
                    }
            }
        }
    }
    // Reached after touching anything else, after the last bounce, or when no further zombie is in
    // range.
    ReleaseMe();
}

// Picks the nearest "Enemy" within bounceRadius that has health, is not marked dead and was not
// hurt in this flight; null when there is none.
Entity* Bullet::FindNextTarget(Vec3 fromPosition) {
    notRelease = true;
    std::vector<Collider*>& around = ScratchColliders();
    world().Service<PhysicsWorld>().CollidersInSphere(fromPosition, bounceRadius, around);
    Entity* best = nullptr;
    float bestDistance = 0;
    // The loop only reads, so the raw pointers will do here, while the blast needs handles.
    for (Collider* c : around) {
        Entity& e = c->entity();
        // IsDead lags a killing blow by a moment, so the zombie just killed is excluded by
        // HasDamaged, not by the death test below.
        if (!e.CompareTag("Enemy") || HasDamaged(e)) continue;
        JUHealth* h = e.GetComponent<JUHealth>();
        if (!h || h->IsDead) continue;
        const float distance = Distance(fromPosition, e.transform().position());
        if (!best || distance < bestDistance) {
            best = &e;
            bestDistance = distance;
        }
    }
    notRelease = false;
    return best;
}

// ---- Bomb ----

void Bomb::OnFirstFrame() {
    // Replaces Bullet's version: the bomb uses the pool registered under this name and keeps the
    // template's own when none is found.
    if (ObjectPool* pool = world().Service<PoolRegistry>().Find(kExplosionPoolName)) _explosionVFXPool = pool;
}

void Bomb::OnEnabled() {
    Bullet::OnEnabled();
    inProcess = false;
    // Bombs come by the poolful: one warning per template name.
    static std::unordered_set<std::string> told;
    if (!DamageTrigger && told.insert(name()).second) {
        Log::Warning("Bomb \"{}\": DamageTrigger is missing; its blast hurts nothing", name());
    }
    if (Entity* trigger = DamageTrigger.Get()) {
        // Set on each enabling, so the trigger sphere follows the current explosionRadius.
        if (SphereCollider* sphere = trigger->GetComponent<SphereCollider>()) sphere->SetRadius(explosionRadius);
        BombDamageTrigger* relay = trigger->GetComponent<BombDamageTrigger>();
        // The relay stays on the pooled trigger, so it is added at most once and only pointed at
        // this bomb again.
        if (!relay) relay = &trigger->AddComponent<BombDamageTrigger>();
        relay->bomb = this;
    }
    // The sphere must stay off in flight, or zombies entering it would be hurt before the blast.
    SetTriggerOn(false);
}

void Bomb::SetTriggerOn(bool on) {
    if (Entity* trigger = DamageTrigger.Get()) trigger->SetActive(on);
}

void Bomb::CollisionWithEnemy(const Collision& collision) {
    Entity* touched = collision.entity();
    if (!touched) return;
    const int layer = touched->layer();
    // Touching any other layer neither arms nor releases the bomb; it flies on until it lands or
    // launchMaxTime runs out.
    if (layer != 20 && layer != 18 && layer != 11) return;
    stopRotatingByDirection = true;
    // A bomb that rolls or bounces reports more contacts; the flag keeps them from starting a
    // second countdown.
    if (!inProcess) StartRoutine(Explode());
}

// With the default delay the sphere switches on 0.5 s after landing and off at 0.6 s, when the
// bomb is released.
Routine Bomb::Explode() {
    inProcess = true;
    co_await WaitSeconds{timeToExplode};
    SetTriggerOn(true);
    SpawnHitEffect();
    // Damage comes from trigger enter events, which arrive with the physics steps, so the sphere
    // has to stay on for a while.
    co_await WaitSeconds{0.1f};
    SetTriggerOn(false);
    inProcess = false;
    ReleaseMe();
}

// Narrower than Bullet's blast: only "Enemy" is hurt, not "Distractable".
void Bomb::OnDamageTriggerEnter(Collider& other) {
    Entity& e = other.entity();
    if (!e.CompareTag("Enemy")) return;
    JUHealth* target = e.GetComponent<JUHealth>();
    if (!target) return;
    target->DoDamage(Damage, Vec3(0.0f));
    ApplyStatusEffects(e);
}

void BombDamageTrigger::OnTriggerEnter(Collider& other) {
    if (Bomb* owner = bomb.Get()) owner->OnDamageTriggerEnter(other);
}

// ---- Registration ----

BH_REGISTER_COMPONENT(Bullet, "Bullet") {
    // The private flight records, such as launchDamage_ and passedThrough_, have no entry here;
    // Launch, PassThrough and ReleaseMe keep them.
    r.Field("SelfRB", &Bullet::SelfRB);
    r.Field("Speed", &Bullet::Speed);
    r.Field("Damage", &Bullet::Damage);
    r.Field("launchMaxTime", &Bullet::launchMaxTime);
    r.Field("launchState", &Bullet::launchState);
    r.Field("launchTime", &Bullet::launchTime);
    r.Field("ImpactFX", &Bullet::ImpactFX);
    r.Field("_explosionVFXPool", &Bullet::_explosionVFXPool);
    r.Field("stopRotatingByDirection", &Bullet::stopRotatingByDirection);
    r.Field("health", &Bullet::health);
    r.Field("hitEnemy", &Bullet::hitEnemy);
    r.Field("isExplosive", &Bullet::isExplosive);
    r.Field("explosionRadius", &Bullet::explosionRadius);
    r.Field("hasSlowEffect", &Bullet::hasSlowEffect);
    r.Field("slowDuration", &Bullet::slowDuration);
    r.Field("speedReduce", &Bullet::speedReduce);
    r.Field("collisionSound", &Bullet::collisionSound);
    r.Field("isChainBullet", &Bullet::isChainBullet);
    r.Field("maxBounces", &Bullet::maxBounces);
    r.Field("damageFalloff", &Bullet::damageFalloff);
    r.Field("bounceRadius", &Bullet::bounceRadius);
    r.Field("hasBurnEffect", &Bullet::hasBurnEffect);
    r.Field("burnDuration", &Bullet::burnDuration);
    r.Field("tickInterval", &Bullet::tickInterval);
    r.Field("damagePercent", &Bullet::damagePercent);
    r.Field("currentBounces", &Bullet::currentBounces);
    r.Field("damagedEnemies", &Bullet::damagedEnemies);
    r.Field("currentTarget", &Bullet::currentTarget);
    r.Field("notRelease", &Bullet::notRelease);
    r.Op("ReleaseMe", &Bullet::ReleaseMe);
}

BH_REGISTER_COMPONENT(Bomb, "Bomb") {
    r.Base<Bullet>();
    r.Field("DamageTrigger", &Bomb::DamageTrigger);
    r.Field("timeToExplode", &Bomb::timeToExplode);
    r.Field("inProcess", &Bomb::inProcess);
}

BH_REGISTER_COMPONENT(BombDamageTrigger, "BombDamageTrigger") { r.Field("bomb", &BombDamageTrigger::bomb); }

}  // namespace barnhold
