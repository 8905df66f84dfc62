// The towers with an attack of their own, on top of the common Tower (towers.h), and the
// saw, which is placed like a tower but is a component of its own.
//  - CatapultTower: Shoot only plays the throw; the throw's animation event
//    (EndAnimationShoot) releases a stone from `_projectilePool` on a ballistic arc with its
//    apex `h` above the release point, and StartAnimationIdle puts the next stone on the arm.
//  - RocketLauncherTower: one rocket of `RocketVisual` per attack, homing on the target; once
//    all are gone the next due attack starts its own reload, which puts them back one by one
//    every ReloadTime / (number of rockets). The common reload flag stays false meanwhile, so
//    the tower keeps searching, aiming and counting, and attacks falling due do nothing.
//  - HammerTower: each attack plays the strike; its impact (HammerDown) switches the damage
//    zone's entity on for 0.1 s, so each zombie collider inside is hit once per strike.
//  - SawTower: the blade spins from the moment the preview exists; the zone, always on,
//    hurts whatever runs into it.
//
// Assumes: each template has its Tower component off until the placement is confirmed
// (the saw's component is on: it has no on switch), its PlacedObject wired, and its damage
// zones in the PlacedObject's AllSelfCollider, so a carried preview hurts nothing. The
// catapult's and the hammer's animators sit on the tower's own entity, whose operations
// their animation events call. The physics world's gravity is the catapult's `gravity`
// (-18), or the stones fall short or long. Only the kinds that throw or fire carry a
// projectile pool (catapult: stones, launcher: rockets); none carries a muzzle pool, since
// none of these attacks shows a flash, and the hammer without projectiles is not warned
// about a missing pool.
// Guarantees:
//  - The catapult throws nothing, takes no stone and warns (once per tower and problem,
//    naming the template and field) without a projectile pool, with `gravity` >= 0 or
//    `h` <= 0, or with the target more than `h` above the stone: each of these would give
//    a flight time or launch speed that is not a number. A release without a target throws
//    nothing, silently.
//  - Rockets and stones carry the tower's upgraded damage whenever the item's base damage
//    is not 0; otherwise they keep their own.
//  - The hammer's zone damage is the item's base damage, or the zone's own when that is 0,
//    raised by the upgrade; the saw's has no fall-back (base 0 deals 0, and so does a saw
//    whose template lacks its PlacedObject or shop record, with one warning naming the
//    template and field). Both are read once: the hammer's when it is created with its
//    preview, the saw's on its first frame; later upgrades leave a standing piece as it is.
//  - A missing zone, animator, blade or stone object warns once and drops only its own part;
//    a launcher's rocket count below 0 (content) counts as 0.
#pragma once

#include "building/towers.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

#include <memory>
#include <string>
#include <vector>

namespace bh {
class Animator;
}

namespace barnhold {

class AudioManager;
class DamageZone;
class PlacedObject;

class CatapultTower : public Tower {
public:
    bh::Handle<bh::Animator> SelfAnimator;
    bh::Handle<bh::Entity> ProjectileObject;  // the stone shown on the arm
    float h = 25;                             // apex of the throw above the release point
    float gravity = -18;
    std::string animNameShoot = "An_Catapult_1_Attack_1";

    // The launch velocity that carries a stone from `from` to `to` with its apex `h` above
    // `from` under `gravity`; false when no such arc exists (gravity >= 0, h <= 0, or `to`
    // more than h above `from`). `flightTime` gets the time to `to`.
    static bool LaunchVelocity(const bh::Vec3& from, const bh::Vec3& to, float h, float gravity, bh::Vec3& velocity,
                               float* flightTime = nullptr);

    void Shoot() override;
    // Animation events: the stone's release, and the arm back at rest.
    void EndAnimationShoot();
    void StartAnimationIdle();
};

class RocketLauncherTower : public Tower {
public:
    // Above the target's position, where a rocket faces when it leaves.
    static constexpr float kRocketAimHeight = 1.3f;

    std::vector<bh::Handle<bh::Entity>> RocketVisual;  // in firing order
    int countRocketLaunched = 0;
    bool reloadState = false;

    void Shoot() override;
    bh::Routine ReloadRockets();
};

class HammerTower : public Tower {
public:
    static constexpr float kStrikeSeconds = 0.1f;

    bh::Handle<bh::Animator> SelfAnimator;
    bh::Handle<DamageZone> damageZone;
    std::string animNameShoot = "An_Hammer_1_Attack_1";

    void Shoot() override;
    // Animation event: the hammer's impact.
    void HammerDown();
    bh::Routine Strike();

    void OnCreate() override;

protected:
    bool UsesProjectilePool() const override { return false; }
};

class SawTower : public bh::Component {
public:
    bh::Handle<bh::Entity> SawPivot;
    float RotationSpeed = 720;  // degrees per second
    bh::Handle<DamageZone> damageZone;
    bh::Handle<PlacedObject> placedObject;
    std::vector<std::shared_ptr<bh::AudioClip>> attackSound;
    bh::Handle<bh::AudioSource> m_audioSource;
    bh::Handle<AudioManager> m_audioManager;

    void PlaySawHitSound();

    void OnFirstFrame() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    bh::Handle<DamageZone> listenedZone_;
    bool warnedNoBlade_ = false;
};
}  // namespace barnhold
