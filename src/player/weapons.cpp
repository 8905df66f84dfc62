/*
 * Adds the game's damage and reload reports to the kit's gun and grenade. Damage goes out with
 * each bullet as it is made; reload times go to the player or the loadout after a delay. Both
 * reports look up their receiver when they fire, not when they are scheduled.
 */
#include "player/weapons.h"

#include "combat/gun_bullet.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/kit/character.h"
#include "player/aim.h"
#include "player/player.h"
#include "player/player_weapons.h"

using namespace bh;

namespace barnhold {

namespace WeaponSystem {

void Weapon::OnFirstFrame() {
    Firearm::OnFirstFrame();
    KitCharacter* character = owner();
    Entity* ownerEntity = character ? &character->entity() : nullptr;
    if (ownerEntity && (ownerEntity->GetComponent<AimOnMousePosition>() ||
                        ownerEntity->GetComponent<AimOnRightJoystickDirection>()))
        enableBulletDirectionCorrection = false;
}

void Weapon::OnEnabled() {
    Firearm::OnEnabled();
    // Stopping first leaves one pending report at most, timed from the latest enable.
    reloadReport_.Stop();
    if (entity().activeInHierarchy()) reloadReport_ = StartRoutine(SetUpReloadTime());
}

void Weapon::OnDisabled() {
    reloadReport_.Stop();
    Firearm::OnDisabled();
}

void Weapon::OnBulletMade(Entity& bullet, const ShotInfo& shot) {
    Firearm::OnBulletMade(bullet, shot);
    // The bullet needs the whole shot, not only the damage: its aimed point, the shooter
    // (the hit marker answers only the player's bullets) and what it flies through.
    if (Bullet* b = bullet.GetComponent<Bullet>())
        b->TakeShot(shot, bulletDamage);
    else if (!toldNoBullet_) {
        Log::Warning("WeaponSystem.Weapon {}: the bullet template has no WeaponSystem.Bullet; its damage is left", name());
        toldNoBullet_ = true;
    }
}

Routine Weapon::SetUpReloadTime() {
    co_await WaitSeconds{kReloadReportDelay};
    // `ReloadTime` is read after the wait, so a change made during it is the value reported.
    if (Player* player = world().FindFirst<Player>()) player->SetReloadSpeed(ReloadTime);
}

}  // namespace WeaponSystem

void Granade::OnEnabled() {
    HandThrown::OnEnabled();
    // Cancelling first keeps quick re-enables from stacking calls. The string must match the name
    // registered with r.Op below.
    CancelCall("SetGranadeReload");
    CallLater("SetGranadeReload", kReloadReportDelay);
}

void Granade::SetGranadeReload() {
    // Tested when the call fires, so a grenade thrown during the delay stays silent too.
    if (isThrown) return;
    if (PlayerWeapons* weapons = world().FindFirst<PlayerWeapons>()) weapons->SetGranadeReload(ReloadTime);
}

BH_REGISTER_COMPONENT(WeaponSystem::Weapon, "WeaponSystem.Weapon") {
    r.Base<Firearm>();
    r.Field("bulletDamage", &WeaponSystem::Weapon::bulletDamage);
}

BH_REGISTER_COMPONENT(Granade, "Granade") {
    r.Base<HandThrown>();
    r.Field("ReloadTime", &Granade::ReloadTime);
    r.Op("SetGranadeReload", &Granade::SetGranadeReload);
}

}  // namespace barnhold
