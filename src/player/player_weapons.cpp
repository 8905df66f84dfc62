/*
 * Equips guns and grenades from a catalogue and runs the grenade throw with its cooldown. The
 * first frame takes the shop list and grenade button from the session and schedules EquipWeapon,
 * which reads the saved names and passes matching records to Equip. Equip sets the current gun id
 * and the grenade that later input works with. A throw puts the grenade in the hand, and a routine
 * watches the animation to bring the gun back. Names saved in the settings are asset names, so
 * they must match what AssetName returns.
 */
#include "player/player_weapons.h"

#include "economy/upgrades.h"
#include "platform/animation/animator.h"
#include "platform/assets/asset_database.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/kit/character.h"
#include "platform/kit/inventory.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "session/game.h"

#include <algorithm>

using namespace bh;

namespace barnhold {

namespace {
bool IsGunRecord(const WeaponConfig& c) { return c.Type == WeaponType::gun; }
bool IsGranadeRecord(const WeaponConfig& c) { return c.Type == WeaponType::granade; }
}  // namespace

// This name is what gets saved and compared. A missing record gives an empty one, so an empty
// saved name must not be allowed to count as a match.
std::string PlayerWeapons::AssetName(const std::shared_ptr<WeaponConfig>& config) const {
    return config ? AssetDatabase::Current().NameOf(config.get()) : std::string();
}

// Fills only empty handles, so values from data win and a second call does no harm. The controller
// must come first, since the inventory and animator are taken from it before the entity is asked.
// OnFirstFrame calls this again for parts the controller did not have yet at creation.
void PlayerWeapons::TakeParts() {
    if (!controller) controller = GetComponent<KitCharacter>();
    if (!inventory) {
        if (KitCharacter* c = controller.Get()) inventory = c->inventory;
        if (!inventory) inventory = GetComponent<KitInventory>();
    }
    if (!_playerAnimator) {
        if (KitCharacter* c = controller.Get()) _playerAnimator = c->animator;
        if (!_playerAnimator) _playerAnimator = GetComponent<Animator>();
    }
}

void PlayerWeapons::OnCreate() { TakeParts(); }

void PlayerWeapons::OnFirstFrame() {
    TakeParts();
    Game* game = Game::Instance();
    if (game) {
        shopItemsManager = game->GetComponent<ShopItemsManager>();
        bombButton = game->bombButton;
        granadeIcon = game->granadeIcon;
        bombFill = game->bombFill;
    } else {
        Log::Warning("PlayerWeapons: no level session; no shop list or grenade button");
    }
    if (game && !shopItemsManager) Log::Warning("PlayerWeapons: the session has no ShopItemsManager");
    // Just a name is given here, the same as the EquipWeapon op registered at the end; keep the
    // two alike.
    CallLater("EquipWeapon", kLoadDelay);
    if (UiButton* button = bombButton.Get()) {
        button->onClick.AddListener([this] { UseBomb(); }, this);
        // Kept apart from the public bombButton, so OnDestroyed removes the listener from the
        // button that really got it.
        listenedButton_ = button;
    }
    // The timer counts up and the grenade is ready once it reaches bombReloadTime, so zero starts
    // a level with a full cooldown.
    bombReloadTimer = 0;
}

void PlayerWeapons::OnDestroyed() {
    if (UiButton* button = listenedButton_.Get()) button->onClick.RemoveListenerKey(this);
}

void PlayerWeapons::OnFrame() {
    // Decided before the timer moves, so the fill image goes off in the frame after the cooldown
    // ends. With a reload time of 10 s and the timer at 2.5 s the fill is 0.25.
    const bool cooling = bombReloadTimer < bombReloadTime;
    if (UiImage* fill = bombFill.Get()) fill->SetEnabled(cooling);
    if (cooling) {
        bombReloadTimer += world().time().deltaTime;
        if (UiImage* fill = bombFill.Get()) fill->SetFillAmount(bombReloadTimer / bombReloadTime);
    }
    if (Input* input = world().FindService<Input>(); input && input->ActionStarted("Shot")) UseWeapon();
}

// The timer usually overshoots by part of a frame, such as 10.01 of 10 s; the lower bound turns
// that into 0.
float PlayerWeapons::BombSecondsLeft() const { return std::max(0.0f, bombReloadTime - bombReloadTimer); }

// Looks in the catalogue first, then in the inventory for a gun the catalogue does not list. The
// cast gives null when the item with that id is not a gun.
WeaponSystem::Weapon* PlayerWeapons::CurrentGun() const {
    for (const Weapon& w : weapons)
        if (WeaponSystem::Weapon* gun = w.weapon.Get(); gun && gun->itemId == currentGunId) return gun;
    if (KitInventory* inv = inventory.Get()) return dynamic_cast<WeaponSystem::Weapon*>(inv->ItemById(currentGunId));
    return nullptr;
}

// A catalogue gun is called by its record's asset name, any other by its item name; no gun gives
// an empty string.
std::string PlayerWeapons::CurrentGunName() const {
    const WeaponSystem::Weapon* gun = CurrentGun();
    if (!gun) return {};
    for (const Weapon& w : weapons)
        if (w.weapon.Get() == gun && w.config) return AssetName(w.config);
    return gun->name();
}

void PlayerWeapons::WarnMissingGrenadeHud() {
    if (warnedGrenadeHud_) return;
    warnedGrenadeHud_ = true;
    for (auto [part, present] : {std::pair{"bombButton", static_cast<bool>(bombButton)},
                                 {"granadeIcon", static_cast<bool>(granadeIcon)},
                                 {"bombFill", static_cast<bool>(bombFill)}})
        if (!present) Log::Warning("PlayerWeapons: the session has no {} for the grenade", part);
}

bool PlayerWeapons::Switch(int itemId) {
    KitInventory* inv = inventory.Get();
    if (!inv) {
        if (!warnedNoInventory_) Log::Warning("PlayerWeapons: no inventory to switch items with");
        warnedNoInventory_ = true;
        return false;
    }
    return inv->HoldItem(itemId);
}

// Records are compared by pointer, so a copy with equal contents does not match. The result points
// into the shop's list: use it at once and do not store it.
const ShopItemsManager::Item* PlayerWeapons::GetShopItem(const std::shared_ptr<WeaponConfig>& config) const {
    const ShopItemsManager* shop = shopItemsManager.Get();
    if (!shop || !config) return nullptr;
    for (const ShopItemsManager::Item& item : shop->ContentItems())
        if (item.config && item.config->weaponConfig == config) return &item;
    return nullptr;
}

// On the reset level the saved names are cleared before loading, so LoadEquippedWeapons finds them
// empty and writes the defaults back. Loading needs at least one catalogue entry whose shop item
// is purchased; with none, nothing is equipped here.
void PlayerWeapons::EquipWeapon() {
    SettingsStore& store = SettingsStore::Current();
    if (world().scenes().activeIndex() == kResetLevel) {
        store.SetString(EquippedGunKey, "");
        store.SetString(EquippedGranadeKey, "");
        store.Save();
    }
    for (size_t i = 0; i < weapons.size(); ++i) {
        const std::shared_ptr<WeaponConfig> config = weapons[i].config;  // loading may not change the entry
        const ShopItemsManager::Item* item = GetShopItem(config);
        if (!item)
            Log::Warning("Shop item for weapon {} not found!", AssetName(config));
        else if (item->config->isGemPurchased)
            LoadEquippedWeapons();
    }
}

// An empty saved name means no choice yet, so the default is stored and used from then on. One
// pass over the catalogue equips both the gun and the grenade.
void PlayerWeapons::LoadEquippedWeapons() {
    SettingsStore& store = SettingsStore::Current();
    std::string gun = store.GetString(EquippedGunKey, "");
    std::string grenade = store.GetString(EquippedGranadeKey, "");
    if (gun.empty()) {
        gun = equippedGunDefaul;
        store.SetString(EquippedGunKey, gun);
        store.Save();
    }
    if (grenade.empty()) {
        grenade = equippedGranadeDefault;
        store.SetString(EquippedGranadeKey, grenade);
        store.Save();
    }
    // Equip may not touch the catalogue, but a copy keeps the loop safe whatever it calls.
    const std::vector<Weapon> entries = weapons;
    for (const Weapon& entry : entries) {
        if (!entry.config) continue;
        const std::string name = AssetName(entry.config);
        // The checks for empty matter when a default is empty too: a record without an asset name
        // would otherwise match and be equipped.
        if ((!gun.empty() && name == gun) || (!grenade.empty() && name == grenade)) Equip(entry.config);
    }
}

// Goes through the whole catalogue and not just to the chosen entry, because the shop card of
// every gun and grenade entry must hear whether it is the equipped one. The steps after the
// comparison run for the chosen record alone, and records of any other type are skipped.
void PlayerWeapons::Equip(const std::shared_ptr<WeaponConfig>& config) {
    if (!config) {
        Log::Warning("PlayerWeapons.Equip: no weapon record");
        return;
    }
    Log::Info("PlayerWeapons: equipping {}", AssetName(config));
    SettingsStore& store = SettingsStore::Current();
    const bool equipsGun = IsGunRecord(*config);
    for (const Weapon& entry : weapons) {
        if (!entry.config) continue;
        const bool isGun = IsGunRecord(*entry.config);
        if (!isGun && !IsGranadeRecord(*entry.config)) continue;
        const ShopItemsManager::Item* item = GetShopItem(entry.config);
        if (item)
            if (auto* card = dynamic_cast<WeaponItem*>(item->cardObject.Get()))
                card->IsEquipped(entry.config == config, equipsGun);
        if (entry.config != config) continue;
        const std::string name = AssetName(entry.config);
        if (!item) {
            Log::Warning("Shop item for weapon {} not found!", name);
            continue;
        }
        // A grenade is only remembered here and comes into the hand in UseBomb, while a gun is
        // enabled in the inventory right away.
        if (!isGun) {
            if (!entry.granade) Log::Warning("PlayerWeapons: the catalogue entry {} has no grenade item", name);
            granade = entry.granade;
            WarnMissingGrenadeHud();
            if (UiImage* icon = granadeIcon.Get()) icon->sprite = item->config->sprite;
            // The name is stored only for a purchased item. Another item can be equipped for now,
            // but the next load goes back to the stored name.
            if (item->config->isGemPurchased) store.SetString(EquippedGranadeKey, name);
        } else {
            WeaponSystem::Weapon* gun = entry.weapon.Get();
            if (!gun) {
                Log::Warning("PlayerWeapons: the catalogue entry {} has no gun item", name);
                continue;
            }
            SetWeaponDamage(entry, *item);
            currentGunId = gun->itemId;
            if (KitInventory* inv = inventory.Get())
                inv->EnableItem(currentGunId);
            else
                Log::Warning("PlayerWeapons: no inventory to equip {} with", name);
            // Without this a throw still being watched would bring back the previous gun after the
            // new one was equipped.
            lastUsedWeaponId = currentGunId;
            if (item->config->isGemPurchased) store.SetString(EquippedGunKey, name);
        }
    }
    store.Save();
}

// A damage of 0 counts as not configured, and the gun keeps the bullet damage it had.
void PlayerWeapons::SetWeaponDamage(const Weapon& weapon, const ShopItemsManager::Item& config) {
    const float damage = UpgradeManager::SessionUpgradedDamage(config.config->baseDamage, config.config->title);
    if (damage == 0) {
        Log::Warning("Value Damage for this weapon not set in config");
        return;
    }
    if (WeaponSystem::Weapon* gun = weapon.weapon.Get()) gun->bulletDamage = damage;
}

// Zero or less falls back to the default, which keeps the divisor of the fill amount above zero.
// The running timer is not touched: raising the time from 5 to 8 s with the timer at 5 makes a
// ready grenade wait 3 s more.
void PlayerWeapons::SetGranadeReload(float reloadTime) {
    bombReloadTime = reloadTime <= 0 ? kDefaultBombReloadTime : reloadTime;
}

// Each refusal returns before the timer is reset, so a press during a reload, in a vehicle or
// without a grenade costs no cooldown.
void PlayerWeapons::UseBomb() {
    if (bombReloadTimer < bombReloadTime) return;
    KitCharacter* character = controller.Get();
    if (character && (character->isReloading || character->inVehicle)) return;
    Granade* item = granade.Get();
    if (!item) return;
    if (!character) {
        Log::Warning("PlayerWeapons: no character to throw the grenade with");
        return;
    }
    // Noted before the switch, since the watching routine returns to this id once the throw is
    // over.
    lastUsedWeaponId = currentGunId;
    Switch(item->itemId);
    character->UseHeldItems(true, true, false, false, false, false);
    bombReloadTimer = 0;
    StartRoutine(StateGrenadeCheck());
}

// Polls layer 0 until the "Throw" state has passed the release point, then waits a little longer
// before changing items, because switching earlier would take the grenade away before it leaves
// the hand. The animator is fetched again each round, as it may vanish during a wait; without one
// the routine warns once and goes on polling.
Routine PlayerWeapons::StateGrenadeCheck() {
    while (true) {
        Animator* animator = _playerAnimator.Get();
        if (!animator && !warnedNoAnimator_) {
            Log::Warning("PlayerWeapons: no animator to watch the throw on; the gun stays away");
            warnedNoAnimator_ = true;
        }
        if (animator) {
            const AnimationStateInfo state = animator->CurrentState(0);
            if (state.HasName("Throw") && state.normalizedTime >= kThrowReleasePoint) {
                co_await WaitSeconds{kGunBackDelay};
                SwitchToLastUsedWeapon();
                co_return;
            }
        }
        co_await WaitSeconds{kThrowWatchInterval};
    }
}

void PlayerWeapons::SwitchToLastUsedWeapon() { Switch(lastUsedWeaponId); }

// Puts the current gun back in the right hand when something else is there, so pressing "Shot"
// after a throw does not have to wait for the watching routine.
void PlayerWeapons::UseWeapon() {
    if (const KitCharacter* character = controller.Get(); character && character->inVehicle) return;
    KitInventory* inv = inventory.Get();
    if (inv && inv->rightHandItemId != currentGunId) Switch(currentGunId);
}

// A gun record needs `weapon` and a grenade record needs `granade`; Equip warns when the one for
// its type is empty.
BH_REGISTER_PLAIN_RECORD(PlayerWeapons::Weapon, "PlayerWeapons.Weapon", "weapon catalogue entry") {
    r.Field("weapon", &PlayerWeapons::Weapon::weapon);
    r.Field("granade", &PlayerWeapons::Weapon::granade);
    r.Field("config", &PlayerWeapons::Weapon::config);
}

// The quoted strings are the names the registry knows these members by, odd spellings included, so
// renaming a member in code should leave its string alone.
BH_REGISTER_COMPONENT(PlayerWeapons, "PlayerWeapons") {
    r.Field("controller", &PlayerWeapons::controller);
    r.Field("inventory", &PlayerWeapons::inventory);
    r.Field("weapons", &PlayerWeapons::weapons);
    r.Field("_playerAnimator", &PlayerWeapons::_playerAnimator);
    r.Field("bombReloadTime", &PlayerWeapons::bombReloadTime);
    r.Field("granade", &PlayerWeapons::granade);
    r.Field("shopItemsManager", &PlayerWeapons::shopItemsManager);
    r.Field("bombButton", &PlayerWeapons::bombButton);
    r.Field("granadeIcon", &PlayerWeapons::granadeIcon);
    r.Field("bombFill", &PlayerWeapons::bombFill);
    r.Field("lastUsedWeaponId", &PlayerWeapons::lastUsedWeaponId);
    r.Field("currentGunId", &PlayerWeapons::currentGunId);
    r.Field("bombReloadTimer", &PlayerWeapons::bombReloadTimer);
    r.Field("equippedGunDefaul", &PlayerWeapons::equippedGunDefaul);
    r.Field("equippedGranadeDefault", &PlayerWeapons::equippedGranadeDefault);
    r.Op("UseBomb", &PlayerWeapons::UseBomb);
    r.Op("EquipWeapon", &PlayerWeapons::EquipWeapon);
    r.Op("SwitchToLastUsedWeapon", &PlayerWeapons::SwitchToLastUsedWeapon);
}

}  // namespace barnhold
