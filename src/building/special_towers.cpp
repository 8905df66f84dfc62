/*
 * Gives four defences their own attacks: a lobbed stone, a rack of homing rockets, a hammer blow
 * and a spinning saw. The first three override Shoot, which Tower calls when the cooldown is full.
 * The catapult and hammer only start an animation there, and the real effect comes later, when
 * EndAnimationShoot or HammerDown is called. Rocket reloads and hammer strikes run as routines
 * across several frames. The saw does not derive from Tower: its damage zone does the hurting, and
 * the saw sets that zone's damage and plays a sound when it reports a hit.
 */
#include "building/special_towers.h"

#include "audio/audio_manager.h"
#include "building/building.h"
#include "combat/damage_zone.h"
#include "combat/tower_projectiles.h"
#include "economy/shop.h"
#include "economy/upgrades.h"
#include "platform/animation/animator.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/physics/rigid_body.h"
#include "session/game.h"
#include "zombies/enemy.h"

#include <cmath>

namespace Log = bh::Log;
using bh::Entity;
using bh::Vec3;

namespace barnhold {

namespace {

// An empty handle, or one whose entity is gone, is skipped, so callers need no check of their own.
void SetShown(const bh::Handle<Entity>& h, bool shown) {
    if (Entity* e = h.Get()) e->SetActive(shown);
}

}  // namespace

// ---- CatapultTower ----

bool CatapultTower::LaunchVelocity(const Vec3& from, const Vec3& to, float h, float gravity, Vec3& velocity,
                                   float* flightTime) {
    const float dy = to.y - from.y;
    // The negated comparisons also refuse NaN. A target exactly h above the start is allowed: the
    // stone then arrives at its apex and the fall takes no time.
    if (!(gravity < 0) || !(h > 0) || !(dy <= h)) return false;
    const float vy = std::sqrt(-2 * gravity * h);
    // Time up to the apex plus time down to the target's height. With h 25, gravity -18 and level
    // ground, vy is sqrt(900) = 30 and each half takes about 1.67 s, 3.33 s in all; a target 40
    // away then needs a horizontal speed of 12.
    const float t = std::sqrt(-2 * h / gravity) + std::sqrt(2 * (dy - h) / gravity);
    if (!std::isfinite(vy) || !std::isfinite(t) || t <= 0) return false;
    velocity = Vec3((to.x - from.x) / t, vy, (to.z - from.z) / t);
    if (flightTime) *flightTime = t;
    return true;
}

void CatapultTower::Shoot() {
    if (bh::Animator* animator = SelfAnimator.Get())
        animator->Play(animNameShoot);
    else
        WarnContent("SelfAnimator", "is missing; the catapult never throws");
}

void CatapultTower::EndAnimationShoot() {
    // The target is looked up again because it may have been lost between the start of the
    // animation and this event.
    Enemy* target = CurrentTarget();
    if (!target) return;
    bh::ObjectPool* pool = _projectilePool.Get();
    if (!pool) {
        WarnContent("_projectilePool", "is missing; the tower fires no projectiles");
        return;
    }
    // LaunchVelocity would refuse this and the next case too; checking them here lets the warning
    // name the field at fault.
    if (!(gravity < 0)) {
        WarnContent("gravity", "is not below 0; no throw");
        return;
    }
    if (!(h > 0)) {
        WarnContent("h", "is not above 0; no throw");
        return;
    }
    Entity* pivot = FirePivot.Get();
    const Vec3 start = pivot ? pivot->transform().position() : transform().position();
    Vec3 velocity;
    // Aims at where the target stands at the release; the stone does not follow it afterwards.
    // This check comes before Take so that a refused throw draws nothing from the pool.
    if (!LaunchVelocity(start, target->transform().position(), h, gravity, velocity)) {
        WarnContent("h", "is below a target's height over the stone; no throw at it");
        return;
    }
    Bullet* stone = pool->Take<Bullet>(start);
    if (!stone) return;
    // A base damage of 0 means the item sets none, and the stone keeps the value it came with.
    if (baseTowerDamage != 0) stone->Damage = actualTowerDamage;
    if (pivot) stone->transform().SetRotation(pivot->transform().localRotation());
    if (bh::RigidBody* body = stone->SelfRB.Get()) {
        // The arc was computed for a falling body; without gravity the stone would fly on in a
        // straight line.
        body->SetUseGravity(true);
        body->SetVelocity(velocity);
    }
    SetShown(ProjectileObject, false);
    // Changes only the text. isReloading is untouched, so the tower goes on searching and aiming.
    ShowReloading(true);
}

void CatapultTower::StartAnimationIdle() {
    SetShown(ProjectileObject, true);
    ShowReloading(false);
}

// ---- RocketLauncherTower ----

void RocketLauncherTower::Shoot() {
    bh::ObjectPool* pool = _projectilePool.Get();
    // Tower::Shoot is not called here, so the common magazine is not spent; reloadState alone
    // blocks attacks during the rocket reload.
    if (!pool || reloadState) return;
    if (countRocketLaunched < 0) countRocketLaunched = 0;  // content may say so; it would index before the list
    // With four rockets, attacks one to four use indices 0 to 3 and the fifth starts the reload
    // instead of firing.
    if (countRocketLaunched >= static_cast<int>(RocketVisual.size())) {
        StartRoutine(ReloadRockets());
        return;
    }
    Enemy* target = CurrentTarget();
    if (!target) return;
    const bh::Handle<Entity>& visual = RocketVisual[static_cast<size_t>(countRocketLaunched)];
    Entity* shown = visual.Get();
    const Vec3 start = shown ? shown->transform().position() : transform().position();
    SetShown(visual, false);
    // The slot is used up before the pool is asked, so it stays spent even if no rocket comes
    // back.
    countRocketLaunched += 1;
    Bullet* rocket = pool->Take<Bullet>(start);
    if (!rocket) return;
    if (baseTowerDamage != 0) rocket->Damage = actualTowerDamage;
    rocket->transform().LookAt(target->transform().position() + Vec3(0, kRocketAimHeight, 0));
    rocket->LaunchHoming(&target->transform());
}

bh::Routine RocketLauncherTower::ReloadRockets() {
    reloadState = true;
    ShowReloading(true);
    const size_t count = RocketVisual.size();
    for (size_t i = 0; i < count; ++i) {
        // A ReloadTime of 4 with four rockets restores one each second. An empty list skips the
        // loop, so the division by 0 is never reached.
        co_await bh::WaitSeconds{ReloadTime / static_cast<float>(count)};
        SetShown(RocketVisual[i], true);
    }
    // Reset only once the whole rack is back, so firing starts again from the first rocket.
    countRocketLaunched = 0;
    reloadState = false;
    ShowReloading(false);
}

// ---- HammerTower ----

void HammerTower::OnCreate() {
    Tower::OnCreate();
    DamageZone* zone = damageZone.Get();
    if (!zone) {
        WarnContent("damageZone", "is missing; the hammer hurts nothing");
    } else {
        const PlacedObject* placed = placedObject.Get();
        const ShopItemConfig* item = placed ? placed->config.get() : nullptr;
        // The zone's own damage has to be read before the next line overwrites it. An item base of
        // 0 with a zone value of 30 starts from 30.
        const float base = item && item->baseDamage != 0 ? item->baseDamage : zone->Damage;
        zone->Damage = UpgradeManager::SessionUpgradedDamage(base, item ? item->title : std::string());
    }
    ShowReloading(false);
}

void HammerTower::Shoot() {
    if (ReloadEnable) ShowReloading(false);
    // Without a projectile pool this returns at once, before its own sound; that is why
    // PlayShootSound is called again below.
    Tower::Shoot();
    if (bh::Animator* animator = SelfAnimator.Get())
        animator->Play(animNameShoot);
    else
        WarnContent("SelfAnimator", "is missing; the hammer never strikes");
    PlayShootSound();
}

void HammerTower::HammerDown() {
    if (ReloadEnable) ShowReloading(false);
    StartRoutine(Strike());
}

bh::Routine HammerTower::Strike() {
    DamageZone* zone = damageZone.Get();
    if (!zone) {
        WarnContent("damageZone", "is missing; the hammer hurts nothing");
        co_return;
    }
    // Kept as a handle because the zone may be destroyed during the wait; SetShown then does
    // nothing.
    bh::Handle<Entity> zoneEntity = &zone->entity();
    zoneEntity->SetActive(true);
    co_await bh::WaitSeconds{kStrikeSeconds};
    SetShown(zoneEntity, false);
    // The text stays up until the next Shoot or HammerDown hides it.
    if (ReloadEnable) ShowReloading(true);
}

// ---- SawTower ----

void SawTower::OnFirstFrame() {
    // A source wired in the template wins, then one already on the entity; a new one is added only
    // when both are missing.
    if (!m_audioSource) {
        m_audioSource = GetComponent<bh::AudioSource>();
        if (!m_audioSource) m_audioSource = &entity().AddComponent<bh::AudioSource>();
    }
    if (!m_audioManager) m_audioManager = AudioManager::Instance();

    DamageZone* zone = damageZone.Get();
    if (!zone) {
        Log::Warning("SawTower \"{}\": no damageZone; the saw hurts nothing", name());
        return;
    }
    const PlacedObject* placed = placedObject.Get();
    if (!placed || !placed->config) {
        Log::Warning("SawTower \"{}\": no {}; its zone deals 0", name(), placed ? "placedObject.config" : "placedObject");
        zone->Damage = 0;
    } else {
        zone->Damage = UpgradeManager::SessionUpgradedDamage(placed->config->baseDamage, placed->config->title);
    }
    // Remembers the very zone subscribed to, so OnDestroyed leaves the right one even if
    // damageZone is changed later.
    listenedZone_ = zone;
    // The callback holds a handle rather than the raw pointer, so a call after the saw is gone
    // does nothing. `this` serves only as the key for unsubscribing.
    bh::Handle<SawTower> self = this;
    zone->onTriggerDamage.Subscribe([self] { if (SawTower* s = self.Get()) s->PlaySawHitSound(); }, this);
}

void SawTower::OnFrame() {
    Entity* blade = SawPivot.Get();
    if (!blade) {
        if (!warnedNoBlade_) Log::Warning("SawTower \"{}\": no SawPivot; the blade does not turn", name());
        warnedNoBlade_ = true;
        return;
    }
    // Scaled by frame time: 720 degrees per second is 12 degrees in a frame of 1/60 s.
    blade->transform().Rotate(Vec3(0, 0, RotationSpeed * world().time().deltaTime), bh::Space::Self);
}

void SawTower::OnDestroyed() {
    if (DamageZone* zone = listenedZone_.Get()) zone->onTriggerDamage.UnsubscribeKey(this);
}

void SawTower::PlaySawHitSound() {
    bh::AudioSource* source = m_audioSource.Get();
    AudioManager* audio = m_audioManager.Get();
    if (!source || !audio) return;
    audio->PlaySoundExternal(source, true, true, false, attackSound);
}

// ---- Registration ----

BH_REGISTER_COMPONENT(CatapultTower, "CatapultTower") {
    r.Base<Tower>();
    r.Field("SelfAnimator", &CatapultTower::SelfAnimator);
    r.Field("ProjectileObject", &CatapultTower::ProjectileObject);
    r.Field("h", &CatapultTower::h);
    r.Field("gravity", &CatapultTower::gravity);
    r.Field("animNameShoot", &CatapultTower::animNameShoot);
    // This operation and the next are what the throw's animation events call by name, so a rename
    // must be matched in the animation.
    r.Op("EndAnimationShoot", &CatapultTower::EndAnimationShoot);
    r.Op("StartAnimationIdle", &CatapultTower::StartAnimationIdle);
}

BH_REGISTER_COMPONENT(RocketLauncherTower, "RocketLauncherTower") {
    r.Base<Tower>();
    r.Field("RocketVisual", &RocketLauncherTower::RocketVisual);
    r.Field("countRocketLaunched", &RocketLauncherTower::countRocketLaunched);
    r.Field("reloadState", &RocketLauncherTower::reloadState);
}

BH_REGISTER_COMPONENT(HammerTower, "HammerTower") {
    r.Base<Tower>();
    r.Field("SelfAnimator", &HammerTower::SelfAnimator);
    r.Field("damageZone", &HammerTower::damageZone);
    r.Field("animNameShoot", &HammerTower::animNameShoot);
    r.Op("HammerDown", &HammerTower::HammerDown);
}

// No Tower base here, so the saw registers its own placedObject and audio fields.
BH_REGISTER_COMPONENT(SawTower, "SawTower") {
    r.Field("SawPivot", &SawTower::SawPivot);
    r.Field("RotationSpeed", &SawTower::RotationSpeed);
    r.Field("damageZone", &SawTower::damageZone);
    r.Field("placedObject", &SawTower::placedObject);
    r.Field("attackSound", &SawTower::attackSound);
    r.Field("m_audioSource", &SawTower::m_audioSource);
    r.Field("m_audioManager", &SawTower::m_audioManager);
    r.Op("PlaySawHitSound", &SawTower::PlaySawHitSound);
}

}  // namespace barnhold
