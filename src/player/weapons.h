// The kit's gun and grenade as the game changes them.
//  - WeaponSystem::Weapon ("WeaponSystem.Weapon"): the kit's gun with the damage the
//    loadout sets (`bulletDamage`, handed to every bullet it makes, each pellet included;
//    0 leaves the bullet template's own damage). 0.6 s (scaled) after each enable it tells
//    the scene's Player its `ReloadTime`, so the reload animation fits the gun enabled
//    last; a disable within those 0.6 s cancels the report. On its first frame, an owner
//    carrying an aim provider (AimOnMousePosition, AimOnRightJoystickDirection) clears
//    `enableBulletDirectionCorrection`: the provider aims the muzzle itself.
//  - Granade ("Granade"): the kit's grenade with the grenade button's cooldown
//    `ReloadTime`; 0.3 s (scaled) after each enable it hands that cooldown to the scene's
//    first PlayerWeapons.
//
// Assumes: the items sit under the character (the kit's inventory holds them by id).
// Guarantees: no Player or no PlayerWeapons in the scene drops the report silently; the
// reload report is a routine stopped on disable, since routines outlive a component's
// disable. A thrown copy of a grenade reports nothing: only the held item sets the
// button's cooldown. A bullet template without WeaponSystem.Bullet keeps its damage,
// with one warning per gun.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/routine.h"
#include "platform/kit/firearm.h"
#include "platform/kit/inventory.h"

namespace barnhold {

namespace WeaponSystem {

class Weapon : public bh::Firearm {
public:
    static constexpr float kReloadReportDelay = 0.6f;

    float bulletDamage = 0;  // given to every bullet; 0 keeps the template's damage

    void SetBulletDamage(float actualDamage) { bulletDamage = actualDamage; }

    void OnFirstFrame() override;
    void OnEnabled() override;
    void OnDisabled() override;

protected:
    void OnBulletMade(bh::Entity& bullet, const bh::ShotInfo& shot) override;

private:
    bh::Routine SetUpReloadTime();

    bh::RoutineHandle reloadReport_;
    bool toldNoBullet_ = false;
};

}  // namespace WeaponSystem

class Granade : public bh::HandThrown {
public:
    static constexpr float kReloadReportDelay = 0.3f;

    float ReloadTime = 20;  // the grenade button's cooldown while this grenade is in use

    // The delayed report, by name; public only so the call by name can reach it.
    void SetGranadeReload();

    void OnEnabled() override;
};

}  // namespace barnhold
