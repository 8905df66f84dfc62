// The player's weapon loadout: one gun and one grenade held at a time.
//  - `weapons`, the catalogue of every gun and grenade the character can hold, each entry
//    a configuration with its gun or grenade item on the character.
//  - Equip(config): the gun or grenade of that record (the shop's weapon card and the
//    start-up loading call it). Each card of the entry's kind is relabelled; a gun gets
//    its damage from the shop item's base damage and upgrade percentage and is put in the
//    hand; a gem-bought weapon's asset name is stored under "EquippedGun" or
//    "EquippedGranade", and the store is saved once at the end.
//  - Start-up loading 0.25 s (scaled) after the first frame: the level with build index 3
//    empties both keys; then loading runs once per gem-bought catalogue weapon, filling an
//    empty key with its default and equipping every entry named by either key.
//  - The HUD grenade button: a cooldown of `bombReloadTime` shown as a fill (hidden one
//    frame after ready); a click when ready and not reloading switches to the grenade,
//    throws it and watches the animator's layer 0: 1 s after "Throw" passes 0.6 of its
//    length the gun comes back. A Shot press while the gun is not in the hand brings it
//    back.
//
// Assumes: the entity carries or is given the kit's character and inventory (`controller`,
// `inventory`, taken from the entity when not set); the level session (Game::Instance())
// holds the HUD parts and the ShopItemsManager; the item records are the very
// WeaponConfigs the shop's list holds, so entries are matched by record.
// Guarantees:
//  - Equip with no record warns and changes nothing; an entry without a shop entry is
//    skipped with "Shop item for weapon NAME not found!" and never equipped; only weapon
//    cards are asked to relabel; the loop goes on past a bad entry and the store is saved
//    at the end.
//  - The grenade button with no grenade equipped changes nothing (cooldown,
//    `lastUsedWeaponId`, held item).
//  - Stored names that match no entry equip nothing and keep their keys.
//  - While the character drives a vehicle its hands are the vehicle's: neither the
//    grenade button nor a Shot press puts an item in them (the vehicle gives the weapon
//    back when the character gets out).
//  - Each Equip is told in the log ("PlayerWeapons: equipping NAME"), so a run shows
//    what the shop and the stored names equipped.
//  - A missing session, shop list, inventory or animator is told once and skipped;
//    nothing is dereferenced. A missing HUD grenade part (button, icon, fill) is told once,
//    when a grenade is first equipped: until then the level has nothing to throw and the
//    parts are not needed.
#pragma once

#include "economy/shop.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "player/weapons.h"

#include <memory>
#include <string>
#include <vector>

namespace bh {
class Animator;
class KitCharacter;
class KitInventory;
class UiButton;
class UiImage;
}  // namespace bh

namespace barnhold {

class PlayerWeapons : public bh::Component {
public:
    struct Weapon {
        bh::Handle<WeaponSystem::Weapon> weapon;
        bh::Handle<Granade> granade;
        std::shared_ptr<WeaponConfig> config;
    };

    static constexpr const char* EquippedGunKey = "EquippedGun";
    static constexpr const char* EquippedGranadeKey = "EquippedGranade";
    static constexpr float kLoadDelay = 0.25f;
    static constexpr float kThrowWatchInterval = 0.05f;
    static constexpr float kThrowReleasePoint = 0.6f;
    static constexpr float kGunBackDelay = 1.0f;
    static constexpr float kDefaultBombReloadTime = 20;
    static constexpr int kResetLevel = 3;  // the level whose start forgets the stored weapons

    bh::Handle<bh::KitCharacter> controller;
    bh::Handle<bh::KitInventory> inventory;
    std::vector<Weapon> weapons;
    bh::Handle<bh::Animator> _playerAnimator;
    float bombReloadTime = kDefaultBombReloadTime;
    bh::Handle<Granade> granade;
    bh::Handle<ShopItemsManager> shopItemsManager;
    bh::Handle<bh::UiButton> bombButton;
    bh::Handle<bh::UiImage> granadeIcon;
    bh::Handle<bh::UiImage> bombFill;
    int lastUsedWeaponId = 0;
    int currentGunId = 0;
    float bombReloadTimer = 0;
    std::string equippedGunDefaul = "Grenade";
    std::string equippedGranadeDefault = "Pistol01";

    void Equip(const std::shared_ptr<WeaponConfig>& config);
    void SetGranadeReload(float reloadTime);
    // The first shop entry whose item's weapon record is `config`, in list order; null for none.
    const ShopItemsManager::Item* GetShopItem(const std::shared_ptr<WeaponConfig>& config) const;
    bh::Routine StateGrenadeCheck();
    void SwitchToLastUsedWeapon();

    // The grenade button's click (also bound by name in scenes).
    void UseBomb();
    void EquipWeapon();

    bool BombReady() const { return bombReloadTimer >= bombReloadTime; }
    // Seconds left on the grenade cooldown (0 when ready).
    float BombSecondsLeft() const;
    // The gun item of `currentGunId`, or null.
    WeaponSystem::Weapon* CurrentGun() const;
    // The asset name of the catalogue configuration of `CurrentGun()`; the item's entity
    // name when the catalogue does not list it; empty without a gun.
    std::string CurrentGunName() const;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    void UseWeapon();
    void LoadEquippedWeapons();
    void SetWeaponDamage(const Weapon& weapon, const ShopItemsManager::Item& config);
    void TakeParts();
    bool Switch(int itemId);
    void WarnMissingGrenadeHud();
    std::string AssetName(const std::shared_ptr<WeaponConfig>& config) const;

    bh::Handle<bh::UiButton> listenedButton_;
    bool warnedNoInventory_ = false;
    bool warnedNoAnimator_ = false;
    bool warnedGrenadeHud_ = false;
};

}  // namespace barnhold

BH_PLAIN_RECORD(barnhold::PlayerWeapons::Weapon)
