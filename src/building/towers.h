// Towers: placed objects that fight zombies on their own once their placement is
// confirmed. `Tower` holds the common behaviour (target by list order, hold, range, aim,
// fire cooldown, a magazine of pooled `Bullet`s that reloads); the kinds here only add to
// it (`FireTower`, `TeslaTower`, `GatlingTower`) or to its shot (`BallistaTower`). The
// kinds with an attack of their own build on `Tower::Shoot` and `Tower::StartReload`.
// `TowerConfig` and `Config` are the catalogue records of the tower templates.
//
// Assumes: a tower's template has its tower component off and a `PlacedObject` on its
// root (`placedObject`, with `range` and `config`); the placement switches the component
// on at confirmation. The level's zombies come from Game.Instance.LevelController.
// Guarantees:
//  - Set-up runs once, when the component is created with the preview, on or off: pools
//    initialised, damage read from the shop item and its stored upgrade (later upgrades do
//    not change a standing tower), cooldown 0.2 s short of a shot, magazine full.
//  - A held target stays while it is alive and no farther than `range` (exactly at range
//    stays); a nearer zombie never takes its place. Ties go to list order.
//  - A zombie back in its pool (inactive) counts as none: its pool revives it on release,
//    so its health alone would keep it a live target.
//  - During a reload the common step neither searches, aims nor counts; the kinds' own
//    extra steps (flame, lightning, barrel spin) still run.
//  - Bad content never crashes nor yields NaN: no `placedObject` or `config` (damage 0,
//    range 0: nothing is ever in reach), `range` <= 0 or NaN (nothing in reach),
//    `BulletsPerMagazine` <= 0 with reloads on (a refill would leave the magazine empty:
//    the tower never fires and starts no reload), a missing projectile pool (no shots):
//    each gives one warning naming the template and field.
//  - Without `m_audioSource` a tower takes the audio source already on its object and adds
//    one only when there is none (a second source would play beside the template's).
//  - A tower reparents only a muzzle pool made for it (one in its own template); a pool
//    shared with others is used in place, with one warning, so one sale does not take the
//    other towers' flashes away.
#pragma once

#include "platform/assets/asset_database.h"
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
class Animator;
class AudioSource;
}  // namespace bh

namespace barnhold {

class AudioManager;
class Bullet;
class Enemy;
class PlacedObject;

class Tower : public bh::Component {
public:
    bh::Handle<bh::Entity> BaseRoot;
    bh::Handle<bh::Entity> GunRoot;
    float minXRotation = -30;
    float maxXRotation = 40;
    bh::Handle<Enemy> Target;
    bh::Vec3 offsetUP{0, 1, 0};
    float MaxFireCooldown = 1;
    float currentFireCooldown = 0;
    bh::Handle<bh::Entity> FirePivot;
    std::vector<bh::Handle<bh::Entity>> FireMuzzlesPivot;
    bh::Handle<PlacedObject> placedObject;
    bh::PoolRef _projectilePool;
    bh::PoolRef _fireMuzzlePool;
    int BulletsPerMagazine = 5;
    float ReloadTime = 2;
    bool ReloadEnable = true;
    int currentBullets = 0;
    bool isReloading = false;
    bh::Handle<bh::Entity> reloadingText;
    bool isHomingBullet = false;
    std::vector<std::shared_ptr<bh::AudioClip>> ShootSounds;
    bh::Handle<bh::AudioSource> m_audioSource;
    bh::Handle<AudioManager> m_audioManager;
    bool _isActivated = false;
    float actualTowerDamage = 0;
    float baseTowerDamage = 0;

    // The idle charge stops this far short of a shot, so a new target is fired at soon.
    static constexpr float kIdleChargeGap = 0.2f;

    // One attack; the common one fires a projectile from the magazine.
    virtual void Shoot();
    // The common per-frame step: target search, aiming, fire cooldown.
    void OnFrame() override;
    void OnCreate() override;

    // Starts the reload routine (no-op while one runs).
    void StartReload();
    bh::Routine Reload();

    // The nearest living zombie of the level's list, range not considered; null when none.
    Enemy* FindClosestEnemy() const;
    // The held target, or null (a destroyed or pooled one reads as none).
    Enemy* CurrentTarget() const;
    // The target's position + `offsetUP`.
    bh::Vec3 TargetAimPoint() const;
    // `placedObject.range`, 0 without a placement record.
    float Range() const;

    // Steps of OnFrame, for kinds that order them themselves.
    void SearchTarget();
    void AimAtTarget();
    void CountFireCooldown();
    // One clip of ShootSounds on the tower's source, when it is not already playing.
    void PlayShootSound();

    // The editor's guide: the firing range as a translucent green wire sphere.
    void DrawGuides() const;

protected:
    // One warning per tower and problem, naming the template and the field.
    void WarnContent(const char* field, const char* problem);
    // False for a kind whose attack needs no projectile (the hammer): no warning without a pool.
    virtual bool UsesProjectilePool() const { return true; }
    void ShowReloading(bool shown);

private:
    void SetUpPools();
    void SetUpDamage();

    std::vector<std::string> warned_;
    bool reloadRunning_ = false;
};

class FireTower : public Tower {
public:
    bh::Handle<bh::Entity> FireVFX;
    bool isFiring = false;

    void OnFrame() override;
};

class TeslaTower : public Tower {
public:
    bh::Handle<bh::Entity> LightningVFX;

    void OnFrame() override;
};

class GatlingTower : public Tower {
public:
    bh::Handle<bh::Transform> GunBarrel;
    float maxRotationSpeed = 360;
    float acceleration = 180;
    float deceleration = 180;
    float currentRotationSpeed = 0;

    void OnFrame() override;
};

class BallistaTower : public Tower {
public:
    bh::Handle<bh::Animator> SelfAnimator;
    bh::Handle<bh::Entity> ballistaArrow;

    void Shoot() override;
    bh::Routine ReloadArrow();
};

// A tower template in the catalogue; no behaviour reads it.
struct TowerConfig {
    bh::TemplateRef TowerTemplate;
};

// The catalogue of tower records.
struct Config {
    std::vector<std::shared_ptr<TowerConfig>> AllTowerConfig;
};

}  // namespace barnhold
