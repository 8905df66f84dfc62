// The character kit's held gun.
//
// Shots: in `Semi` mode a shot per press of Shot, in `Auto` mode one every
// 1 / `shotsPerSecond` while Shot is held (a press always waits for the same gap since
// the last shot). Each shot takes a round and makes `pelletsPerShot` bullets from
// `bulletTemplate` at the muzzle (`muzzle`, this entity's transform when empty; its
// forward is the barrel), the first along the aim, the others turned at random within
// `spreadAngle` degrees of it.
//
// Aim (`enableBulletDirectionCorrection`): each pellet casts its own ray from the main
// camera along the camera's forward turned by the pellet's spread, up to `range`,
// skipping triggers and the shooter's own colliders; the bullet is turned from the
// muzzle toward the hit (along the ray when nothing is hit) and the hit's point and
// normal are its aimed point (zero when none). Pellets thus keep apart at any distance
// instead of meeting at the camera's aimed point. Cleared (a character aimed by a stick
// or the pointer), bullets leave along the muzzle's forward turned by their spread, and
// the muzzle ray gives the aimed point. No main camera: the muzzle is used.
//
// Each bullet is destroyed `kBulletLifetime` seconds after its shot whatever happens to
// it; what moves and hurts is the bullet template's own business, configured for the
// shot through OnBulletMade.
//
// Reload: asked (Reload, or a shot on an empty magazine) while not reloading and the
// magazine is not full: the holder's reloading flag is set, the holder's animator plays
// "Reload" on layer 4 (its state tagged "Reload"), and after `ReloadTime` scaled
// seconds the magazine is full and the flag clear. Switching the gun away (its entity
// or the component off) cancels a running reload: no rounds, the flag cleared.
//
// Assumes: the gun is held by a KitCharacter (on this entity or a parent); without one
// it still fires, with no owner and no ignore list.
// Guarantees: no bullet template is a warning (once) and no shot; rounds are never below
// 0 or above `magazineSize`.
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"
#include "platform/kit/inventory.h"
#include "platform/math/vector.h"

#include <memory>
#include <vector>

namespace bh {

class AudioClip;
class AudioSource;
class Collider;

enum class FireMode { Semi = 0, Auto = 1 };

// What a gun knows of one pellet when it makes its bullet.
struct ShotInfo {
    Handle<Entity> owner;                 // the shooter (the holding character's entity)
    std::vector<Handle<Collider>> ignore;  // colliders the bullet must not touch (the shooter's)
    Vec3 aimedPoint{0, 0, 0};             // the point aimed at; zero when nothing was
    Vec3 normal{0, 0, 0};                 // the surface normal there; zero when nothing
};

class Firearm : public HeldItem {
public:
    static constexpr float kBulletLifetime = 7;     // seconds from the shot
    static constexpr const char* kReloadState = "Reload";
    static constexpr int kReloadLayer = 4;

    Handle<Transform> muzzle;             // start of every bullet; forward the barrel
    FireMode fireMode = FireMode::Semi;
    float shotsPerSecond = 8;             // the fastest rate, in either mode
    int pelletsPerShot = 1;
    float spreadAngle = 0;                // degrees from the aim, each pellet at random
    int magazineSize = 12;
    int roundsLeft = -1;                  // below 0: a full magazine at creation
    float ReloadTime = 1;                 // scaled seconds
    float range = 500;                    // of the aim ray
    TemplateRef bulletTemplate;
    bool enableBulletDirectionCorrection = true;
    Handle<AudioSource> audioSource;      // plays the shot and reload clips (this entity's when empty)
    std::shared_ptr<AudioClip> shotClip;
    std::shared_ptr<AudioClip> reloadClip;

    Event<> OnShot;    // once per shot, after its bullets are made
    Event<> OnReloaded;  // the magazine was filled

    void Use(bool shotHeld, bool shotPressed, bool reload, bool aimHeld, bool aimPressed, bool melee) override;

    // One shot now if the rate, the magazine and a reload allow it (an empty magazine
    // asks for a reload instead); true when bullets were made.
    bool Shoot();
    // Starts a reload unless one runs or the magazine is full; true when started.
    bool Reload();
    void CancelReload();
    bool IsReloading() const { return reloading_; }

    // The muzzle's transform (this entity's when none is set).
    Transform& MuzzleTransform() const;

    void OnCreate() override;
    void OnDisabled() override;

protected:
    // Called for every bullet made (each pellet), after it is placed and turned and
    // before its first frame. The plain gun does nothing more.
    virtual void OnBulletMade(Entity& bullet, const ShotInfo& shot);

private:
    Routine ReloadRoutine();
    Entity* MakePellet(int index, const ShotInfo& base);

    bool reloading_ = false;
    bool toldNoTemplate_ = false;
    double lastShotTime_ = -1e9;
    RoutineHandle reload_;
};

}  // namespace bh
