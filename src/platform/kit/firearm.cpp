/*
 * Turns the holder's shot and reload inputs into bullets and a timed refill of the magazine. Shoot
 * passes its gates in order (reload running, rate gap, empty magazine, missing template) and only
 * then spends a round, takes one aim for the whole shot and hands it to MakePellet for each
 * bullet. The reload runs beside this as a routine: reloading_ blocks shots from Reload until
 * EndReload, which is reached both when the routine finishes and when CancelReload stops it.
 */
#include "platform/kit/firearm.h"

#include "platform/animation/animator.h"
#include "platform/assets/instantiate.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/kit/character.h"
#include "platform/kit/kit_queries.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"
#include "platform/pool/pool.h"
#include "platform/render/camera.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {

// A shot may come this much early: frame times do not add up to the gap exactly.
constexpr double kRateSlack = 1e-6;

// `dir` turned at random within `degrees` of itself, evenly over the cone's opening.
Vec3 Spread(const Vec3& dir, float degrees) {
    if (degrees <= 0) return dir;
    // A nearly vertical direction is almost parallel to up, so their cross product would be close
    // to zero and give no usable side axis; right is used there instead.
    Vec3 side = Cross(dir, std::abs(dir.y) < 0.99f ? Vec3Up() : Vec3Right());
    side = Normalize(side);
    // The square root keeps pellets from crowding the centre, since a ring's area grows with its
    // tilt: at 10 degrees a random 0.25 tilts by 5, so a quarter of the pellets fall in the inner
    // half-angle, which holds about a quarter of the area.
    const float tilt = degrees * std::sqrt(Random::Value());
    const float around = Random::Range(0.0f, 360.0f);
    return Normalize(AngleAxis(around, dir) * (AngleAxis(tilt, side) * dir));
}

}  // namespace

void Firearm::Use(bool shotHeld, bool shotPressed, bool reload, bool, bool, bool) {
    // Reload goes first, so when both inputs arrive in one frame a reload that starts makes Shoot
    // refuse.
    if (reload) Reload();
    const bool wantsShot = fireMode == FireMode::Auto ? (shotHeld || shotPressed) : shotPressed;
    if (wantsShot) Shoot();
}

Transform& Firearm::MuzzleTransform() const {
    if (Transform* t = muzzle.Get()) return *t;
    return transform();
}

void Firearm::OnCreate() {
    // With a magazine of 12, both -1 and 20 become 12, while an authored 0 stays 0 and the gun
    // starts empty.
    if (roundsLeft < 0 || roundsLeft > magazineSize) roundsLeft = std::max(magazineSize, 0);
    if (!audioSource) audioSource = GetComponent<AudioSource>();
}

void Firearm::OnDisabled() { CancelReload(); }

void Firearm::OnBulletMade(Entity&, const ShotInfo&) {}

bool Firearm::Shoot() {
    if (reloading_) return false;
    const double now = world().time().time;
    // At 8 shots per second the gap is 0.125 s, so a call 0.1249995 s after the last shot still
    // passes. A rate of 0 or less lifts the limit.
    if (shotsPerSecond > 0 && now - lastShotTime_ < 1.0 / shotsPerSecond - kRateSlack) return false;
    if (magazineSize > 0 && roundsLeft <= 0) {
        Reload();
        return false;
    }
    if (!bulletTemplate) {
        if (!toldNoTemplate_)
            Log::Warning("Firearm on \"{}\": no bulletTemplate; the gun does not fire", name());
        toldNoTemplate_ = true;
        return false;
    }
    // The gap restarts from the actual shot time, so lateness is not made up: at 60 frames per
    // second a gap of 0.125 s becomes 8 frames, about 7.5 shots per second.
    lastShotTime_ = now;
    if (magazineSize > 0) --roundsLeft;

    ShotInfo shot;
    KitCharacter* holder = owner();
    if (holder) {
        shot.owner = &holder->entity();
        for (Collider* c : holder->entity().GetComponentsInChildren<Collider>(true)) shot.ignore.emplace_back(c);
    }
    // Late pose writes (the camera rig, the aimed spine) must be seen by the casts.
    world().Service<PhysicsWorld>().SyncTransforms();
    const int pellets = std::max(pelletsPerShot, 1);
    // The aim is taken once, before any bullet exists, and shared by all pellets; the shot costs
    // one round however many there are.
    const Aim aim = TakeAim(shot);
    for (int i = 0; i < pellets; ++i) MakePellet(i, aim, shot);

    if (AudioSource* src = audioSource.Get(); src && shotClip && src->isActiveAndEnabled()) src->PlayOneShot(shotClip);
    if (ObjectPool* pool = muzzleFlash ? muzzleFlash.Get(world()) : nullptr) {
        const Transform& m = MuzzleTransform();
        pool->Take(m.position(), m.rotation());
    }
    OnShot.Raise();
    return true;
}

Firearm::Aim Firearm::TakeAim(const ShotInfo& base) const {
    PhysicsWorld& physics = world().Service<PhysicsWorld>();
    const Transform& m = MuzzleTransform();
    Aim aim;
    aim.start = m.position();
    // Without a holder the gun's own entity is what the aim rays skip.
    aim.shooter = base.owner.Get() ? base.owner.Get() : &entity();
    aim.mask = kit::MaskWithoutBullets(physics);
    aim.reach = range > 0 ? range : kUnlimited;
    // The barrel's direction is the starting value; it stays when there is no camera to aim by,
    // and a zero forward falls back to the world's.
    aim.direction = Normalize(m.forward());
    if (aim.direction == Vec3Zero()) aim.direction = Vec3Forward();
    Camera* cam = enableBulletDirectionCorrection ? Camera::MainOf(world()) : nullptr;
    if (!cam) {
        aim.fromMuzzle = true;
        return aim;
    }
    const Vec3 camDir = Normalize(cam->forward());
    aim.direction = camDir;
    // The reach is measured from the camera, not from the muzzle.
    if (auto hit = kit::CastPast(physics, aim.shooter, cam->position(), 0, camDir, aim.reach, aim.mask)) {
        aim.point = hit->point;
        aim.normal = hit->normal;
        // Turning toward the hit makes up for the muzzle standing beside the camera: half a unit
        // to the side and a hit 10 ahead turn the shot by about 2.9 degrees. A hit right at the
        // muzzle gives no direction, so the camera's is kept.
        if (const Vec3 toHit = Normalize(hit->point - aim.start); toHit != Vec3Zero()) aim.direction = toHit;
    }
    return aim;
}

Entity* Firearm::MakePellet(int index, const Aim& aim, const ShotInfo& base) {
    // Each pellet fills in its own copy, so one pellet's aimed point does not carry over to the
    // next.
    ShotInfo shot = base;
    Vec3 dir = aim.direction;
    // The first pellet goes where the aim says; the others leave it by the spread and
    // find their own point along their own line, so they never meet again.
    const bool spread = index > 0 && spreadAngle > 0;
    if (spread) dir = Spread(dir, spreadAngle);
    // With a camera aim and no spread, all pellets reuse the camera's hit and need no ray of their
    // own.
    if (aim.fromMuzzle || spread) {
        PhysicsWorld& physics = world().Service<PhysicsWorld>();
        if (auto hit = kit::CastPast(physics, aim.shooter, aim.start, 0, dir, aim.reach, aim.mask)) {
            shot.aimedPoint = hit->point;
            shot.normal = hit->normal;
        }
    } else {
        shot.aimedPoint = aim.point;
        shot.normal = aim.normal;
    }
    // Looking along the up vector leaves the roll undefined, so a nearly vertical shot uses
    // forward as its up.
    const Vec3 up = std::abs(dir.y) < 0.999f ? Vec3Up() : Vec3Forward();
    Entity* bullet = Instantiate(world(), *bulletTemplate, aim.start, LookRotation(dir, up));
    if (!bullet) return nullptr;
    OnBulletMade(*bullet, shot);
    world().Destroy(*bullet, kBulletLifetime);
    return bullet;
}

bool Firearm::Reload() {
    if (reloading_ || magazineSize <= 0 || roundsLeft >= magazineSize) return false;
    // OnDisabled is what cancels a reload, so none may start on a gun that is already switched
    // off.
    if (!entity().activeInHierarchy()) return false;
    reloading_ = true;
    KitCharacter* holder = owner();
    if (holder) holder->isReloading = true;
    if (Animator* a = holder ? holder->animator.Get() : nullptr) {
        if (a->HasParameter(kReloadingParam)) a->SetBool(kReloadingParam, true);
        else if (kit::HasState(*a, kReloadLayer, kReloadState)) a->Play(kReloadState, kReloadLayer, 0.0f);
    }
    if (AudioSource* src = audioSource.Get(); src && reloadClip && src->isActiveAndEnabled()) src->PlayOneShot(reloadClip);
    reload_ = StartRoutine(ReloadRoutine());
    return true;
}

Routine Firearm::ReloadRoutine() {
    co_await WaitSeconds{ReloadTime};
    roundsLeft = magazineSize;
    // The reload ends before the event is raised, so a listener that calls Shoot is not refused by
    // reloading_.
    EndReload();
    OnReloaded.Raise();
}

void Firearm::EndReload() {
    reloading_ = false;
    KitCharacter* holder = owner();
    if (holder) holder->isReloading = false;
    // Only the bool has to be taken back; a reload state started by Play has nothing to clear
    // here.
    if (Animator* a = holder ? holder->animator.Get() : nullptr; a && a->HasParameter(kReloadingParam))
        a->SetBool(kReloadingParam, false);
}

void Firearm::CancelReload() {
    // Putting away a gun that is not reloading leaves the holder's flag and animator untouched.
    if (!reloading_) return;
    // Left running, the routine would still fill the magazine after its wait.
    StopRoutine(reload_);
    reload_ = {};
    EndReload();
}

BH_REGISTER_COMPONENT(Firearm, "Firearm") {
    r.Base<HeldItem>();
    r.Field("muzzle", &Firearm::muzzle);
    r.Field("fireMode", &Firearm::fireMode);
    r.Field("shotsPerSecond", &Firearm::shotsPerSecond);
    r.Field("pelletsPerShot", &Firearm::pelletsPerShot);
    r.Field("spreadAngle", &Firearm::spreadAngle);
    r.Field("magazineSize", &Firearm::magazineSize);
    r.Field("roundsLeft", &Firearm::roundsLeft);
    r.Field("ReloadTime", &Firearm::ReloadTime);
    r.Field("range", &Firearm::range);
    r.Field("bulletTemplate", &Firearm::bulletTemplate);
    r.Field("enableBulletDirectionCorrection", &Firearm::enableBulletDirectionCorrection);
    r.Field("audioSource", &Firearm::audioSource);
    r.Field("shotClip", &Firearm::shotClip);
    r.Field("reloadClip", &Firearm::reloadClip);
    r.Field("muzzleFlash", &Firearm::muzzleFlash);
}

}  // namespace bh
