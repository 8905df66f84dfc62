/*
 * Runs the common life of a shooting tower: find a target, turn to it, charge the cooldown, fire,
 * reload. OnCreate sets up pools, damage, audio and a full magazine, and only then does OnFrame
 * act. Each frame OnFrame calls SearchTarget, AimAtTarget and CountFireCooldown in that order, and
 * the last calls the virtual Shoot when the cooldown is full. Target, currentFireCooldown,
 * currentBullets and isReloading carry the state between frames, and the Reload routine stops all
 * of these steps while it waits. The four kinds at the end run the Tower step first and then add
 * their visuals.
 */
#include "building/towers.h"

#include "audio/audio_manager.h"
#include "building/building.h"
#include "combat/health.h"
#include "combat/tower_projectiles.h"
#include "economy/shop.h"
#include "economy/upgrades.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/math/color.h"
#include "platform/math/format.h"
#include "platform/render/gizmos.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "zombies/enemy.h"

#include <algorithm>
#include <cmath>

using namespace bh;

namespace barnhold {

namespace {

constexpr float kZeroLength = 1e-5f;
// Gun tilt follows its aim this fast: min(1, 500 × frame time) of the way a frame.
constexpr float kTiltRate = 500;
// OnCreate and SearchTarget share this text, and StartReload and OnCreate share the next one.
// WarnContent compares the text, so the same problem found in both places is logged once.
constexpr const char* kNoRange = "is not above 0 (or not a number); nothing is ever in reach";
constexpr const char* kNoMagazine = "is not above 0 with reloads on; the tower cannot fire";

Vec3 DirectionOrZero(const Vec3& v) {
    // Lengths up to kZeroLength give a zero vector, since dividing by them would give a huge or
    // NaN direction.
    const float length = Magnitude(v);
    return length <= kZeroLength ? Vec3(0.0f) : v / length;
}

float SignedDegrees(float degrees) {
    // Brings an angle into (-180, 180]: 350 becomes -10, and -190 becomes 170.
    float a = std::fmod(degrees, 360.0f);
    if (a > 180) a -= 360;
    if (a <= -180) a += 360;
    return a;
}

void ShowEntity(const Handle<Entity>& h, bool shown) {
    if (Entity* e = h.Get()) e->SetActive(shown);
}

bool Alive(const Enemy& enemy) {
    // An enemy without a health component counts as dead, so it is never chosen or kept as a
    // target.
    const JUHealth* health = enemy.health.Get();
    return health && !health->IsDead;
}

}  // namespace

// ---- Set-up ----

void Tower::WarnContent(const char* field, const char* problem) {
    // Each field and problem pair is logged once per tower, which lets per-frame code call this
    // freely. The newline keeps the two parts of the key apart.
    const std::string key = std::string(field) + '\n' + problem;
    if (std::find(warned_.begin(), warned_.end(), key) != warned_.end()) return;
    warned_.push_back(key);
    Log::Warning("Tower \"{}\": {} {}", entity().name(), field, problem);
}

void Tower::OnCreate() {
    SetUpPools();
    SetUpDamage();
    _isActivated = true;
    // Starts almost charged: the first shot comes about kIdleChargeGap seconds after a target is
    // found instead of after a whole cooldown. The floor of 0 covers cooldowns shorter than the
    // gap.
    currentFireCooldown = std::max(0.0f, MaxFireCooldown - kIdleChargeGap);
    if (!m_audioSource) {
        AudioSource* source = GetComponent<AudioSource>();
        m_audioSource = source ? source : &entity().AddComponent<AudioSource>();
    }
    if (!m_audioManager) m_audioManager = AudioManager::Instance();
    currentBullets = BulletsPerMagazine;
    ShowReloading(false);
    // A missing placedObject also makes Range() 0, so the range warning is given only when the
    // object exists.
    if (!placedObject) WarnContent("placedObject", "is missing; no range, no damage");
    else if (!(Range() > 0)) WarnContent("range", kNoRange);
    if (ReloadEnable && BulletsPerMagazine <= 0) WarnContent("BulletsPerMagazine", kNoMagazine);
}

void Tower::SetUpPools() {
    // Kinds that attack without projectiles override UsesProjectilePool to silence this warning;
    // Shoot still checks the pool itself.
    if (ObjectPool* pool = _projectilePool.Get()) pool->Initialize(false);
    else if (UsesProjectilePool()) WarnContent("_projectilePool", "is missing; the tower fires no projectiles");
    ObjectPool* muzzles = _fireMuzzlePool.Get();
    // Muzzle flashes are optional, so a missing pool gives no warning.
    if (!muzzles) return;
    muzzles->Initialize(false);
    // A pool of the tower's own file lives under it; one shared by several towers must
    // stay where it is, or selling this tower would switch off everyone's flashes.
    if (&muzzles->entity() == &entity() || muzzles->transform().IsChildOf(transform()))
        muzzles->Container().SetParent(&transform());
    else
        WarnContent("_fireMuzzlePool", "is shared with other objects; used in place");
}

void Tower::SetUpDamage() {
    PlacedObject* placed = placedObject.Get();
    const ShopItemConfig* item = placed ? placed->config.get() : nullptr;
    if (placed && !item) WarnContent("placedObject.config", "is missing; damage 0");
    // A base of 0 also acts as a signal: Shoot then leaves the projectile's own damage alone.
    baseTowerDamage = item ? item->baseDamage : 0;
    // Stays 0, meaning no upgrade, when there is no game, item or upgrade manager. The result is
    // worked out once at creation, so later upgrades do not reach a standing tower.
    float percent = 0;
    if (Game* game = Game::Instance(); game && item)
        if (UpgradeManager* upgrades = game->UpgradeManager.Get()) percent = upgrades->GetWeaponUpgradeValue(item->title);
    Log::Info("TowerDamageMulti = {}", FormatGeneral(percent));
    actualTowerDamage = UpgradeManager::WithUpgrade(baseTowerDamage, percent);
}

float Tower::Range() const {
    const PlacedObject* placed = placedObject.Get();
    return placed ? placed->range : 0;
}

// ---- Per frame ----

void Tower::OnFrame() {
    // While reloading, the tower neither searches, turns nor charges, and the held target stays as
    // it was.
    if (!_isActivated || isReloading) return;
    SearchTarget();
    // Checked again because SearchTarget may just have dropped the target. Aiming comes before the
    // cooldown so that a shot leaves from the gun as turned in this frame.
    if (!CurrentTarget()) return;
    AimAtTarget();
    CountFireCooldown();
}

Enemy* Tower::CurrentTarget() const {
    Enemy* target = Target.Get();
    // A handle can still resolve while its enemy is switched off; such an enemy counts as no
    // target.
    return target && target->entity().activeInHierarchy() ? target : nullptr;
}

Enemy* Tower::FindClosestEnemy() const {
    Game* game = Game::Instance();
    LevelController* level = game ? game->LevelController.Get() : nullptr;
    if (!level) return nullptr;
    const Vec3 here = transform().position();
    Enemy* best = nullptr;
    float bestDistance = 0;
    for (const Handle<Enemy>& h : level->enemiesInScene()) {
        Enemy* enemy = h.Get();
        // Range is not checked here. SearchTarget tests only the closest enemy, which is enough:
        // if that one is out of reach, so are the others.
        if (!enemy || !enemy->entity().activeInHierarchy() || !Alive(*enemy)) continue;
        const float distance = Distance(here, enemy->transform().position());
        // The strict comparison keeps the earlier enemy in the list when two are equally far.
        if (!best || distance < bestDistance) {
            best = enemy;
            bestDistance = distance;
        }
    }
    return best;
}

void Tower::SearchTarget() {
    // A held target is kept until it dies, is switched off or leaves the range, even if another
    // enemy comes closer.
    Enemy* target = CurrentTarget();
    if (!target) {
        target = FindClosestEnemy();
        Target = target;
        // Without a target the cooldown still charges, but stops near the gap below full, so a new
        // target is not shot at the instant it appears.
        if (currentFireCooldown < MaxFireCooldown - kIdleChargeGap) currentFireCooldown += Time::deltaTime();
    }
    if (!target) return;
    const float range = Range();
    // Written so that a range that is not a number counts as none: no target is ever held.
    if (!(range > 0) && placedObject) {
        // Only reached with a placedObject; OnCreate has already warned about a missing one.
        WarnContent("range", kNoRange);
        Target = nullptr;
        return;
    }
    // Without a placedObject the range is 0, so an enemy at any distance is dropped here.
    if (Distance(target->transform().position(), transform().position()) > range || !Alive(*target)) Target = nullptr;
}

Vec3 Tower::TargetAimPoint() const {
    const Enemy* target = CurrentTarget();
    return target ? target->transform().position() + offsetUP : transform().position() + offsetUP;
}

void Tower::AimAtTarget() {
    Enemy* target = CurrentTarget();
    if (!target) return;
    const Vec3 targetPosition = target->transform().position();
    const Vec3 d = targetPosition - transform().position();
    Entity* base = BaseRoot.Get();
    // Turns the base about the vertical axis only. A target equally far along x and z gives
    // atan2(1, 1), a yaw of 45 degrees.
    if (base) base->transform().SetLocalRotation(AngleAxis(std::atan2(d.x, d.z) * Rad2Deg, Vec3Up()));
    Entity* gun = GunRoot.Get();
    if (!gun) return;
    Transform& g = gun->transform();
    const Vec3 from = g.position();
    const Vec3 forward = g.forward();
    const float baseHeight = base ? base->transform().position().y : transform().position().y;
    // The target is measured at the base's height, so its own height affects only the tilt worked
    // out below.
    const float dist = Distance(from, Vec3(targetPosition.x, baseHeight, targetPosition.z));
    // The aim point lies ahead of the gun along its present heading, at the height to hit, so only
    // the tilt changes and the yaw is left to the base. With the gun at height 2, the aim height
    // at 1 and dist 10 on a level gun, the tilt is about 5.7 degrees.
    const Vec3 aim(from.x + dist * forward.x, targetPosition.y + offsetUP.y, from.z + dist * forward.z);
    const Quat look = LookRotation(aim - from);
    // At 60 frames per second the factor is 500 / 60, capped to 1, so the gun snaps to its aim;
    // only frames shorter than 0.002 s blend.
    const Quat r = Slerp(g.rotation(), look, std::min(1.0f, kTiltRate * Time::deltaTime()));
    // The angle must be signed before clamping: 350 degrees would be cut to maxXRotation, though
    // it means -10. std::clamp needs minXRotation not above maxXRotation.
    const float pitch = std::clamp(SignedDegrees(ToEuler(r).x), minXRotation, maxXRotation);
    g.SetLocalRotation(Euler(pitch, 0, 0));
}

void Tower::CountFireCooldown() {
    currentFireCooldown += Time::deltaTime();
    if (currentFireCooldown < MaxFireCooldown) return;
    // Reset to 0 rather than reduced by the maximum, so the excess is lost: with a cooldown of 1
    // and frames of 0.3 s the shot comes at 1.2. It is reset before Shoot, so an attack that does
    // nothing still costs a full cooldown.
    currentFireCooldown = 0;
    Shoot();
}

// ---- Shot ----

void Tower::Shoot() {
    ObjectPool* pool = _projectilePool.Get();
    // The magazine is checked even with reloads off. It is not spent then, so it only has to start
    // above 0.
    if (!pool || currentBullets <= 0 || isReloading) return;
    // Shoot is also a registered operation and can run outside OnFrame, so it makes its own target
    // check.
    Enemy* target = CurrentTarget();
    if (!target) return;
    Entity* pivot = FirePivot.Get();
    const Vec3 start = pivot ? pivot->transform().position() : transform().position();
    Bullet* shot = pool->Take<Bullet>(start);
    if (!shot) return;
    if (baseTowerDamage != 0) shot->Damage = actualTowerDamage;
    const Vec3 aim = TargetAimPoint();
    shot->transform().LookAt(aim);
    if (isHomingBullet)
        shot->LaunchHoming(&target->transform());
    else
        shot->Launch(DirectionOrZero(aim - start));

    if (ObjectPool* muzzles = _fireMuzzlePool.Get())
        for (const Handle<Entity>& h : FireMuzzlesPivot)
            if (Entity* at = h.Get()) muzzles->Take(at->transform().position(), at->transform().rotation());

    if (ReloadEnable) {
        // The shot that empties the magazine starts the reload straight away, without waiting for
        // the next attack.
        currentBullets -= 1;
        if (currentBullets <= 0) StartReload();
    }
    PlayShootSound();
}

void Tower::PlayShootSound() {
    AudioSource* source = m_audioSource.Get();
    // A sound still playing is left to finish, so fast fire does not pile up clips.
    if (!source || source->isPlaying() || ShootSounds.empty()) return;
    const std::shared_ptr<AudioClip>& clip = ShootSounds[Random::CosmeticRange(0, static_cast<int>(ShootSounds.size()))];
    if (clip) source->PlayOneShot(clip);
}

// ---- Reload ----

void Tower::ShowReloading(bool shown) { ShowEntity(reloadingText, shown); }

void Tower::StartReload() {
    // Tests reloadRunning_, which only the routine sets, and not isReloading, which is a
    // registered field and can be set from content.
    if (reloadRunning_) return;
    if (BulletsPerMagazine <= 0) {
        // The refill would leave the magazine empty again: the tower would reload for ever.
        WarnContent("BulletsPerMagazine", kNoMagazine);
        return;
    }
    StartRoutine(Reload());
}

Routine Tower::Reload() {
    reloadRunning_ = true;
    isReloading = true;
    if (AudioSource* source = m_audioSource.Get()) source->Stop();
    ShowReloading(true);
    co_await WaitSeconds{std::max(0.0f, ReloadTime)};  // NaN waits 0 too
    isReloading = false;
    // Refilled only after the wait, from the current BulletsPerMagazine.
    currentBullets = BulletsPerMagazine;
    ShowReloading(false);
    reloadRunning_ = false;
}

void Tower::DrawGuides() const {
    Gizmos::SetColor(Color(0.5f, 1, 0.5f, 0.5f));
    // Draws the same radius that SearchTarget compares distances with.
    Gizmos::WireSphere(transform().position(), Range());
}

// ---- Kinds ----

void FireTower::OnFrame() {
    Tower::OnFrame();
    const bool firing = CurrentTarget() != nullptr;
    // The effect is switched only when the state changes, so isFiring has to match how FireVFX
    // starts out. During a reload the target is still held, so the flame stays on.
    if (firing == isFiring) return;
    isFiring = firing;
    ShowEntity(FireVFX, firing);
}

void TeslaTower::OnFrame() {
    Tower::OnFrame();
    ShowEntity(LightningVFX, CurrentTarget() != nullptr);
}

void GatlingTower::OnFrame() {
    Tower::OnFrame();
    const float dt = Time::deltaTime();
    // The barrel speeds up towards its maximum while there is a target and slows to 0 without one,
    // so it keeps turning for a while after the last enemy. Both rates are scaled by frame time.
    if (CurrentTarget())
        currentRotationSpeed = std::min(maxRotationSpeed, currentRotationSpeed + acceleration * dt);
    else
        currentRotationSpeed = std::max(0.0f, currentRotationSpeed - deceleration * dt);
    if (Transform* barrel = GunBarrel.Get()) barrel->Rotate(Vec3(0, currentRotationSpeed * dt, 0), Space::Self);
}

void BallistaTower::Shoot() {
    Tower::Shoot();
    if (Animator* animator = SelfAnimator.Get()) animator->SetTrigger("Shoot");
    StartRoutine(ReloadArrow());
}

Routine BallistaTower::ReloadArrow() {
    ShowEntity(ballistaArrow, false);
    Animator* animator = SelfAnimator.Get();
    // Waits for the length of the state playing on layer 0 at this moment; without an animator the
    // length is 0.
    const float wait = animator ? animator->CurrentState(0).length : 0;
    co_await WaitSeconds{wait};
    // The animator is looked up again because it may have gone during the wait.
    if (Animator* a = SelfAnimator.Get()) a->SetTrigger("Reload");
    ShowEntity(ballistaArrow, true);
}

// ---- Registration ----

BH_REGISTER_COMPONENT(Tower, "Tower") {
    r.Field("BaseRoot", &Tower::BaseRoot);
    r.Field("GunRoot", &Tower::GunRoot);
    r.Field("minXRotation", &Tower::minXRotation);
    r.Field("maxXRotation", &Tower::maxXRotation);
    r.Field("Target", &Tower::Target);
    r.Field("offsetUP", &Tower::offsetUP);
    r.Field("MaxFireCooldown", &Tower::MaxFireCooldown);
    r.Field("currentFireCooldown", &Tower::currentFireCooldown);
    r.Field("FirePivot", &Tower::FirePivot);
    r.Field("FireMuzzlesPivot", &Tower::FireMuzzlesPivot);
    r.Field("placedObject", &Tower::placedObject);
    r.Field("_projectilePool", &Tower::_projectilePool);
    r.Field("_fireMuzzlePool", &Tower::_fireMuzzlePool);
    r.Field("BulletsPerMagazine", &Tower::BulletsPerMagazine);
    r.Field("ReloadTime", &Tower::ReloadTime);
    r.Field("ReloadEnable", &Tower::ReloadEnable);
    r.Field("currentBullets", &Tower::currentBullets);
    r.Field("isReloading", &Tower::isReloading);
    r.Field("reloadingText", &Tower::reloadingText);
    r.Field("isHomingBullet", &Tower::isHomingBullet);
    r.Field("ShootSounds", &Tower::ShootSounds);
    r.Field("m_audioSource", &Tower::m_audioSource);
    r.Field("m_audioManager", &Tower::m_audioManager);
    r.Field("_isActivated", &Tower::_isActivated);
    r.Field("actualTowerDamage", &Tower::actualTowerDamage);
    r.Field("baseTowerDamage", &Tower::baseTowerDamage);
    // Makes Shoot callable by name.
    r.Op("Shoot", &Tower::Shoot);
}

BH_REGISTER_COMPONENT(FireTower, "FireTower") {
    // This kind and the ones below name Tower as their base and list only the fields they add.
    r.Base<Tower>();
    r.Field("FireVFX", &FireTower::FireVFX);
    r.Field("isFiring", &FireTower::isFiring);
}

BH_REGISTER_COMPONENT(TeslaTower, "TeslaTower") {
    r.Base<Tower>();
    r.Field("LightningVFX", &TeslaTower::LightningVFX);
}

BH_REGISTER_COMPONENT(GatlingTower, "GatlingTower") {
    r.Base<Tower>();
    r.Field("GunBarrel", &GatlingTower::GunBarrel);
    r.Field("maxRotationSpeed", &GatlingTower::maxRotationSpeed);
    r.Field("acceleration", &GatlingTower::acceleration);
    r.Field("deceleration", &GatlingTower::deceleration);
    r.Field("currentRotationSpeed", &GatlingTower::currentRotationSpeed);
}

BH_REGISTER_COMPONENT(BallistaTower, "BallistaTower") {
    r.Base<Tower>();
    r.Field("SelfAnimator", &BallistaTower::SelfAnimator);
    r.Field("ballistaArrow", &BallistaTower::ballistaArrow);
}

BH_REGISTER_RECORD(TowerConfig, "TowerConfig") { r.Field("TowerTemplate", &TowerConfig::TowerTemplate); }

BH_REGISTER_RECORD(Config, "Config") { r.Field("AllTowerConfig", &Config::AllTowerConfig); }

}  // namespace barnhold
