// The character kit's held gun.
//
// Shots: in `Semi` mode a shot per press of Shot, in `Auto` mode one every
// 1 / `shotsPerSecond` while Shot is held (a press always waits for the same gap since
// the last shot). Each shot takes a round and makes `pelletsPerShot` bullets from
// `bulletTemplate` at the muzzle (`muzzle`, this entity's transform when empty; its
// forward is the barrel), the first along the aim, the others turned at random within
// `spreadAngle` degrees of it.
//
// Aim (`enableBulletDirectionCorrection`): a ray from the main camera along its forward,
// up to `range`, skipping triggers and the shooter's own colliders; the first pellet is
// turned from the muzzle toward the hit (along the camera's forward when nothing is hit)
// and the hit's point and normal are its aimed point (zero when none). Every other
// pellet leaves that direction by its spread and casts its own ray from the muzzle for
// its aimed point, so pellets keep apart instead of meeting at the camera's point.
// Cleared (a character aimed by a stick or the pointer) or without a main camera, the
// muzzle's forward is the first pellet's direction and every pellet's aimed point comes
// from its own muzzle ray.
//
// Each bullet is destroyed `kBulletLifetime` seconds after its shot whatever happens to
// it; what moves and hurts is the bullet template's own business, configured for the
// shot through OnBulletMade.
//
// The aim rays skip the layer named "Bullet" too: the last shot's bullets, still ahead
// of the barrel, would otherwise stop the next shot's aim a step in front of the gun.
//
// Reload: asked (Reload, or a shot on an empty magazine) while not reloading and the
// magazine is not full: the holder's reloading flag is set and its animator told, by
// the bool "Reloading" when it has one (its layer 4 enters the state tagged "Reload"
// on it), else by playing "Reload" on layer 4; after `ReloadTime` scaled seconds the
// magazine is full and both are clear. Switching the gun away (its entity or the
// component off: routines outlive a disable, so OnDisabled stops it) cancels a running
// reload: no rounds, the flag cleared. A `magazineSize` of 0 or less counts no rounds
// and never reloads.
//
// The ignore list is handed to the bullet, whose business it is to apply it (the bullet
// layer already touches neither itself nor the player's).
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
#include "platform/pool/pool.h"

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
    static constexpr const char* kReloadingParam = "Reloading";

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
    PoolRef muzzleFlash;                  // an effect taken at the muzzle per shot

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

    // A derived gun that overrides these calls them too (the full magazine, the
    // cancelled reload).
    void OnCreate() override;
    void OnDisabled() override;

protected:
    // Called for every bullet made (each pellet), after it is placed and turned and
    // before its first frame. The plain gun does nothing more.
    virtual void OnBulletMade(Entity& bullet, const ShotInfo& shot);

private:
    Routine ReloadRoutine();
    void EndReload();
    struct Aim {
        Vec3 start{0, 0, 0};      // the muzzle
        Vec3 direction{0, 0, 1};  // of the first pellet
        Vec3 point{0, 0, 0}, normal{0, 0, 0};
        const Entity* shooter = nullptr;
        uint32_t mask = 0;
        float reach = 0;
        bool fromMuzzle = false;  // no camera aim: every pellet casts its own muzzle ray
    };
    Aim TakeAim(const ShotInfo& base) const;
    Entity* MakePellet(int index, const Aim& aim, const ShotInfo& base);

    bool reloading_ = false;
    bool toldNoTemplate_ = false;
    double lastShotTime_ = -1e9;
    RoutineHandle reload_;
};

}  // namespace bh
