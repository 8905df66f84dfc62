/*
 * Spits a pooled missile at the player and sees it through to its release. EnemyVomit looks the
 * player up after a delay, counts its cooldown in OnFrame and calls VomitAttack, which takes a
 * missile, sets its damage and slow state and then starts FlyArc. SetDamage has to be part of
 * every launch, because the missile ignores frames and contacts until it is armed there. From then
 * on a contact, the lifetime or a missed end of path leads to ReleaseMe, which disarms the missile
 * before pooling it.
 */
#include "zombies/enemy_vomit.h"

#include "audio/audio_manager.h"
#include "combat/health.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/physics/colliders.h"
#include "platform/render/particles.h"
#include "platform/tween/tween.h"
#include "player/player.h"
#include "session/level_controller.h"
#include "zombies/enemy.h"

namespace barnhold {

using namespace bh;

namespace {
// Past this from the aim point at the end of the path the player has got away.
constexpr float kMissDistance = 1.5f;
constexpr float kPushDuration = 0.5f;
}  // namespace

// ---- DamageMissile ----

void DamageMissile::SetDamage(float damage, float maxTime, bool canPush, float force) {
    vomitDamage = damage;
    launchMaxTime = maxTime;
    launchState = true;
    canPushTarget = canPush;
    pushForce = force;
}

void DamageMissile::SetSlowDown(float duration, float effect) {
    // This can only switch the slow on; a launch without it must clear hasSlowEffect itself, as
    // VomitAttack does.
    hasSlowEffect = true;
    slowDuration = duration;
    slowIntence = effect;
}

void DamageMissile::ReleaseMe() {
    if (ObjectPool* fx = _vomitExplosionPool.Get())
        if (Entity* e = fx->Take(transform().position())) e->SetActive(true);
    // The burst has been taken at the missile's last position. Clearing launchState now makes
    // further contacts and frames do nothing, and the new flight number makes an end-of-path check
    // still pending from this flight return early.
    launchTime = 0;
    launchState = false;
    ++flight_;
    ReleaseToPool();
}

void DamageMissile::FlyArc(const Vec3& start, const Vec3& aim, float arcHeight, float duration,
                           Handle<Transform> aimTarget) {
    const unsigned flight = ++flight_;
    // From (0, 1, 0) to (10, 0.5, 0) with arcHeight 2 the midpoint is (5, 0.75, 0) and the top (5,
    // 2.75, 0).
    const Vec3 top = (start + aim) * 0.5f + Vec3Up() * arcHeight;
    Tweens(world())
        .PathTo(transform(), {start, top, aim}, duration)
        .WithEase(Ease::Linear)
        .WhenDone([this, flight, aim, aimTarget] {
            if (flight != flight_ || !launchState) return;
            // VomitAttack aims 0.5 above the player's position, so at unchanged height the player
            // gets away by moving more than about 1.41 sideways (1.5 squared less 0.5 squared is
            // 2). Nearer than that, or with the target gone, the missile is not released here and
            // waits for a contact or its lifetime.
            Transform* t = aimTarget.Get();
            if (t && Distance(t->position(), aim) > kMissDistance) ReleaseMe();
        });
}

void DamageMissile::OnFrame() {
    if (!launchState) return;
    launchTime += Time::deltaTime();
    if (launchTime > launchMaxTime) ReleaseMe();
}

void DamageMissile::OnTriggerEnter(Collider& other) {
    if (!launchState || !other.CompareTag(target)) return;
    Entity& hit = other.entity();
    if (JUHealth* health = hit.GetComponent<JUHealth>()) health->DoDamage(vomitDamage, Vec3(0, 0, 0));
    Player* player = hit.GetComponent<Player>();
    if (hasSlowEffect && player) player->SlowDownForSeconds(slowDuration, slowIntence);
    if (canPushTarget && player) {
        // Points from the missile to the player, so it is worked out before ReleaseMe gives the
        // missile up.
        const Vec3 direction = Normalize(player->transform().position() - transform().position());
        player->ApplyKnockback(direction, pushForce, kPushDuration);
    }
    ReleaseMe();
}

BH_REGISTER_COMPONENT(DamageMissile, "DamageMissile") {
    r.Field("target", &DamageMissile::target);
    r.Field("vomitDamage", &DamageMissile::vomitDamage);
    r.Field("_vomitExplosionPool", &DamageMissile::_vomitExplosionPool);
    r.Field("launchMaxTime", &DamageMissile::launchMaxTime);
    r.Field("launchState", &DamageMissile::launchState);
    r.Field("launchTime", &DamageMissile::launchTime);
    r.Field("hasSlowEffect", &DamageMissile::hasSlowEffect);
    r.Field("slowDuration", &DamageMissile::slowDuration);
    r.Field("slowIntence", &DamageMissile::slowIntence);
    r.Field("canPushTarget", &DamageMissile::canPushTarget);
    r.Field("pushForce", &DamageMissile::pushForce);
    r.Op("ReleaseMe", &DamageMissile::ReleaseMe);
}

// ---- EnemyVomit ----

void EnemyVomit::ScheduleLookup() {
    // OnFirstFrame and OnEnabled can both ask; the check keeps a single call pending.
    if (!IsCallScheduled("GetPlayer")) CallLater("GetPlayer", kPlayerLookupDelay, [this] { GetPlayer(); });
}

void EnemyVomit::OnEnabled() {
    // At the first switch-on started_ is still false, which leaves that look-up to OnFirstFrame.
    if (started_ && !player) ScheduleLookup();
}

void EnemyVomit::OnFirstFrame() {
    started_ = true;
    ScheduleLookup();
    thisEnemy = GetComponent<Enemy>();
    if (!m_audioManager) m_audioManager = AudioManager::Instance();
}

void EnemyVomit::GetPlayer() {
    LevelController* level = LevelController::Current();
    // Without a level or player the handle stays as it was; while it is empty OnFrame idles, and
    // the next OnEnabled schedules another try.
    if (Player* p = level ? level->Player.Get() : nullptr) player = &p->transform();
    if (ObjectPool* pool = vomitMissilePool.Get()) pool->Initialize();
}

void EnemyVomit::OnFrame() {
    if (!enableVomitAttack) return;
    Transform* target = player.Get();
    if (!target) return;
    if (Enemy* self = thisEnemy.Get())
        if (JUHealth* h = self->health.Get(); h && h->IsDead) return;
    attackTimer += Time::deltaTime();
    if (attackTimer >= attackCooldown && Distance(transform().position(), target->position()) <= attackRadius) {
        VomitAttack();
        // Set to zero rather than reduced by the cooldown, so a long wait out of range earns one
        // attack, not several.
        attackTimer = 0;
    }
}

Vec3 EnemyVomit::SpawnPosition() const {
    if (Transform* t = vomitSpawnPoint.Get()) return t->position();
    return transform().position();
}

void EnemyVomit::VomitAttack() {
    if (ParticleSystem* fx = vomitEffect.Get()) fx->Play();
    if (AudioSource* source = _audioSource.Get())
        if (AudioManager* audio = m_audioManager.Get())
            audio->PlaySoundExternal(source, true, true, false, _vomitSounds);
    ObjectPool* pool = vomitMissilePool.Get();
    if (!pool) return;
    Transform* target = player.Get();
    if (!target) return;
    // Tested before Take, so no missile leaves the pool for nothing; the speed is also the divisor
    // of the flight time below.
    if (projectileSpeed <= 0) {
        if (!warnedNoSpeed_) Log::Warning("EnemyVomit \"{}\": projectileSpeed {} <= 0; no missile", name(), projectileSpeed);
        warnedNoSpeed_ = true;
        return;
    }
    const Vec3 start = SpawnPosition();
    DamageMissile* missile = pool->Take<DamageMissile>(start);
    if (!missile) return;
    missile->SetDamage(projectileDamage, vomitLifetime, canPushTarget, pushForce);
    if (hasSlowEffect)
        missile->SetSlowDown(slowDuration, slowIntence);
    else
        missile->hasSlowEffect = false;
    const Vec3 aim = target->position() + Vec3Up() * kAimHeight;
    // The aim point is fixed at launch, so the missile does not home. Over 10 metres at speed 10
    // the flight takes 1 s, inside the default lifetime of 2; below speed 5 the same shot would
    // burst before the end of its path.
    missile->FlyArc(start, aim, arcHeight, Distance(start, aim) / projectileSpeed, player);
}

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
    r.Field("vomitMissilePool", &EnemyVomit::vomitMissilePool);
    r.Field("vomitEffect", &EnemyVomit::vomitEffect);
    r.Field("vomitSpawnPoint", &EnemyVomit::vomitSpawnPoint);
    r.Field("player", &EnemyVomit::player);
    r.Field("attackTimer", &EnemyVomit::attackTimer);
    r.Field("thisEnemy", &EnemyVomit::thisEnemy);
    r.Field("m_audioManager", &EnemyVomit::m_audioManager);
    r.Field("_audioSource", &EnemyVomit::_audioSource);
    r.Field("_vomitSounds", &EnemyVomit::_vomitSounds);
    r.Op("GetPlayer", &EnemyVomit::GetPlayer);
    r.Op("VomitAttack", &EnemyVomit::VomitAttack);
}

}  // namespace barnhold
