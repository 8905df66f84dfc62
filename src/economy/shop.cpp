/*
 * Runs the shop: it builds one card per available entry, shows prices and affordability, and takes
 * payment in gems or gold. ShopItemsManager instantiates the cards and hands each its shared
 * config record; a card listens to the session's wallets while enabled and redraws on every
 * change. A purchase checks the wallet and price, takes the money, then runs a callback chain that
 * the trap and weapon cards fill on their first frame to start placement or equip the weapon. A
 * gem purchase is a lasting unlock kept in the settings store, while a gold purchase records
 * nothing there.
 */
#include "economy/shop.h"

#include "building/building.h"
#include "economy/currency.h"
#include "economy/upgrades.h"
#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/math/format.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "platform/ui/layout.h"
#include "platform/ui/ui_system.h"
#include "player/player_weapons.h"
#include "session/game.h"

#include <cmath>

using namespace bh;

namespace barnhold {

namespace {

// Looked up afresh on each call and silent when the session or bar is absent, since display
// refreshes may run without them; BarForPurchase is the variant that warns.
StatusBar* SessionBar() {
    Game* game = Game::Instance();
    return game ? game->StatusBar.Get() : nullptr;
}

// The price test comes first because a negative price would pass CanAfford: -5 is below a balance
// of 0, yet it must not light the button.
bool Enough(const CurrencyController* wallet, double price) {
    return ShopItem::UsablePrice(price) && StatusBar::CanAfford(wallet, price);
}

// An empty handle is skipped here and in SetText, so a card may leave any of these slots
// unassigned.
void SetSprite(const Handle<UiImage>& image, const std::string& sprite) {
    if (UiImage* i = image.Get()) i->sprite = sprite;
}

void SetText(const Handle<UiText>& label, std::string text) {
    if (UiText* t = label.Get()) t->SetText(std::move(text));
}

// The title is the item's identity in the store: changing it loses track of an earlier unlock, and
// two items with the same title share one.
std::string PurchaseKey(const ShopItemConfig& c) { return c.title + ShopItem::kPurchasedSuffix; }

}  // namespace

// ---- ShopItem ----

bool ShopItem::UsablePrice(double price) { return std::isfinite(price) && price >= 0; }

// Drops the fraction, so 12.9 shows as 12, and limits the result to the int range because casting
// a float outside it is undefined. NaN and infinity both give 0.
int ShopItem::DamageFigure(float baseDamage, float percent) {
    const float value = UpgradeManager::WithUpgrade(baseDamage, percent);
    if (!std::isfinite(value)) return 0;
    const float whole = std::trunc(value);
    // As a float, 2147483647 rounds up to 2147483648, so >= catches the first value that no longer
    // fits an int.
    if (whole >= 2147483647.0f) return 2147483647;
    if (whole <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(whole);
}

// Chains rather than replaces: the earlier callback moves into the new closure and runs first, so
// adding A and then B runs A, B. `action` must be callable, because the chain calls it without a
// check.
void ShopItem::AddAction(std::function<void()>& callback, std::function<void()> action) {
    if (!callback) {
        callback = std::move(action);
        return;
    }
    callback = [first = std::move(callback), then = std::move(action)] {
        first();
        then();
    };
}

void ShopItem::OnEnabled() {
    // Clears any earlier subscription, so enabling twice does not leave two refreshes per card on
    // the wallets.
    Unsubscribe();
    if (StatusBar* bar = SessionBar()) {
        auto refresh = [this] { UpdateUI(); };
        if (CurrencyController* gold = bar->Money()) gold->OnMoneyChangeEvent.Subscribe(refresh, this);
        if (CurrencyController* gems = bar->Gems()) gems->OnMoneyChangeEvent.Subscribe(refresh, this);
        // Remembered so that Unsubscribe goes back to this same bar even if the session points to
        // another one by then.
        subscribedBar_ = bar;
    }
    if (Entity* block = itemAmountBlock.Get()) block->SetActive(false);
    // On a card that has no config yet, this and UpdateUI do nothing; Init repeats both once the
    // config is set.
    LoadPurchaseState();
    UpdateUI();
}

void ShopItem::OnDisabled() { Unsubscribe(); }

void ShopItem::OnDestroyed() { Unsubscribe(); }

// Can be called repeatedly, which happens when a card is disabled and then destroyed. The card is
// the key, so only its own listeners are removed; they capture the card and must not outlive it.
void ShopItem::Unsubscribe() {
    if (StatusBar* bar = subscribedBar_.Get()) {
        if (CurrencyController* gold = bar->Money()) gold->OnMoneyChangeEvent.UnsubscribeKey(this);
        if (CurrencyController* gems = bar->Gems()) gems->OnMoneyChangeEvent.UnsubscribeKey(this);
    }
    subscribedBar_.Reset();
}

void ShopItem::LoadPurchaseState() {
    // A flag that is already true is kept, whatever the store says; loading can only turn it on,
    // and only for a stored value of exactly 1.
    if (!config || config->isGemPurchased) return;
    config->isGemPurchased = SettingsStore::Current().GetInt(PurchaseKey(*config), 0) == 1;
}

// Writes 1 without looking at isGemPurchased, so call it only for an unlock that has been made.
void ShopItem::SavePurchaseState() {
    if (!config) return;
    SettingsStore& store = SettingsStore::Current();
    store.SetInt(PurchaseKey(*config), 1);
    store.Save();
}

// Fills the card from `itemConfig`, which it shares with whoever passed it, so a later unlock
// shows in their record too. itemAmount must be set beforehand, because it decides whether the
// tutorial finger appears. A null config leaves the old texts in place, and purchases are then
// refused.
void ShopItem::Init(std::shared_ptr<ShopItemConfig> itemConfig) {
    config = std::move(itemConfig);
    if (!config) {
        Log::Warning("ShopItem {}: no configuration to show", entity().name());
        return;
    }
    const NumberCulture& culture = CurrentCulture();
    SetSprite(image, config->sprite);
    SetText(titleText, config->title);
    SetText(gemsText, FormatGeneral(config->gemCost, culture));
    SetText(moneyText, FormatGeneral(config->moneyCost, culture));
    SetText(descriptionText, config->itemDesctiption);
    if (Entity* finger = tutorialFinger.Get()) finger->SetActive(itemAmount > 0);
    // A base damage of 0 means the item has no damage figure, so the notation group is hidden.
    // Otherwise the figure includes the weapon upgrade stored under the title, or 0 percent when
    // there is no upgrade manager.
    if (config->baseDamage != 0) {
        float percent = 0;
        if (Game* game = Game::Instance())
            if (UpgradeManager* upgrades = game->UpgradeManager.Get())
                percent = upgrades->GetWeaponUpgradeValue(config->title);
        SetText(damageStatText, std::to_string(DamageFigure(config->baseDamage, percent)));
    } else if (Entity* group = damageNotationGroup.Get()) {
        group->SetActive(false);
    }
    // Must come before GemPurchase below, which passes on the flag this call loads.
    LoadPurchaseState();
    Game::Interface(itemGroup, config->isAvailable, 0, kButtonFade);
    GemPurchase(config->isGemPurchased);
    UpdateUI();
}

// The state is inverted: an unlocked item (true) switches its gem purchase group off.
void ShopItem::GemPurchase(bool state) { Game::Interface(gemPurchase, !state, 0, kButtonFade); }

// Each button follows its own currency, while the background turns locked only if the item is not
// unlocked and neither currency covers its price. An unlocked item with too little gold therefore
// keeps the available background beside a disabled coin button. Without a bar, both currencies
// count as short.
void ShopItem::UpdateUI() {
    if (!config) return;
    const StatusBar* bar = SessionBar();
    const bool goldEnough = bar && Enough(bar->Money(), config->moneyCost);
    const bool gemsEnough = bar && Enough(bar->Gems(), config->gemCost);
    SetSprite(btnCoin, goldEnough ? btnCoinEnabled : btnCoinDisabled);
    SetSprite(btnGem, gemsEnough ? btnGemEnabled : btnGemDisabled);
    const bool locked = !config->isGemPurchased && !goldEnough && !gemsEnough;
    SetSprite(background, locked ? backgroundLockedSprite : backgroundAvailableSprite);
}

// A non-null result promises that config and the requested wallet exist, which is why the purchase
// methods dereference both unchecked. Any `what` other than "gold" selects the gem wallet.
StatusBar* ShopItem::BarForPurchase(const char* what) const {
    if (!config) {
        Log::Warning("ShopItem {}: no configuration; nothing bought", entity().name());
        return nullptr;
    }
    Game* game = Game::Instance();
    StatusBar* bar = game ? game->StatusBar.Get() : nullptr;
    if (!bar) {
        Log::Warning("ShopItem \"{}\": no {}; nothing bought", config->title, game ? "status bar" : "level session");
        return nullptr;
    }
    if (!(std::string_view(what) == "gold" ? bar->Money() : bar->Gems())) {
        Log::Warning("ShopItem \"{}\": no {} wallet; nothing bought", config->title, what);
        return nullptr;
    }
    return bar;
}

// Needs a config for its warning, so call it after BarForPurchase. A price of 0 can be paid, and
// so can one equal to the balance.
bool ShopItem::CanPay(const CurrencyController& wallet, double price, const char* what) const {
    if (!UsablePrice(price)) {
        Log::Warning("ShopItem \"{}\": {} price {} cannot be paid; nothing bought", config->title, what,
                     FormatGeneral(price));
        return false;
    }
    return price <= wallet.CurrentMoney();  // not enough says nothing
}

void ShopItem::OnGemPurchase() {
    StatusBar* bar = BarForPurchase("gems");
    if (!bar) return;
    CurrencyController& gems = *bar->Gems();
    if (!CanPay(gems, config->gemCost, "gem")) return;
    // The key first: the wallet's save below then writes the unlock with the new balance.
    config->isGemPurchased = true;
    SettingsStore::Current().SetInt(PurchaseKey(*config), 1);
    gems.SubtractMoney(config->gemCost);
    SavePurchaseState();
    GemPurchase(true);
    // Runs after payment and unlock are stored, so the actions added by trap and weapon cards can
    // rely on both.
    if (onGemPurchase) onGemPurchase();
    UpdateUI();
}

// Leaves isGemPurchased and the purchase key alone: gold pays for this one use. The tutorial
// finger goes away only once the payment is certain to succeed.
void ShopItem::OnCoinsPurchase() {
    StatusBar* bar = BarForPurchase("gold");
    if (!bar) return;
    CurrencyController& gold = *bar->Money();
    if (!CanPay(gold, config->moneyCost, "gold")) return;
    if (Entity* finger = tutorialFinger.Get(); finger && itemAmount > 0 && finger->activeSelf())
        finger->SetActive(false);
    gold.SubtractMoney(config->moneyCost);
    if (onCoinPurchase) onCoinPurchase();
    UpdateUI();
}

// ---- TrapItem ----

void TrapItem::UpdateUI() { ShopItem::UpdateUI(); }

// The coin group starts out on only for an unlocked trap; the gem purchase turns it on from then
// on.
void TrapItem::OnFirstFrame() {
    Game::Interface(coinPurchase, config && config->isGemPurchased, 0, kButtonFade);
    AddAction(onGemPurchase, [this] {
        if (Game* game = Game::Instance()) game->ShowGameControls();
        Game::Interface(coinPurchase, true, 0, kButtonFade);
        StartPlacement();
    });
    // Copies the chain as it stands, so paying with gold also shows the game controls and starts
    // placement. Actions added to onGemPurchase later do not reach the gold purchase, and whatever
    // onCoinPurchase held before is replaced.
    onCoinPurchase = onGemPurchase;
}

void TrapItem::StartPlacement() {
    if (!config) return;
    if (Building* building = world().FindFirst<Building>()) {
        building->StartBuilding(config->placedObject, config->moneyCost);
        return;
    }
    StatusBar* bar = SessionBar();
    CurrencyController* gold = bar ? bar->Money() : nullptr;
    Log::Error("TrapItem \"{}\": no Building in the scene to place it; {}", config->title,
               gold ? "its gold price " + FormatGeneral(config->moneyCost) + " is credited back"
                    : std::string("no gold wallet to credit its price back"));
    // The gem path arrives here without moneyCost having been checked, so the price is tested
    // first; adding a negative one would take gold away.
    if (gold && UsablePrice(config->moneyCost)) gold->AddMoney(config->moneyCost);
}

// ---- WeaponItem ----

bool WeaponItem::IsGun() const { return config && config->weaponConfig && config->weaponConfig->Type == WeaponType::gun; }

void WeaponItem::UpdateUI() {
    ShopItem::UpdateUI();
    if (!config || !config->weaponConfig) return;
    // Every type other than gun gets the granadeType icon.
    SetSprite(weaponTypeIcon, IsGun() ? gunType : granadeType);
}

void WeaponItem::Equip() {
    if (!config || !config->weaponConfig) {
        Log::Warning("WeaponItem {}: no weapon record to equip", entity().name());
        return;
    }
    PlayerWeapons* weapons = world().FindFirst<PlayerWeapons>();
    if (!weapons) {
        Log::Warning("WeaponItem \"{}\": no PlayerWeapons in the scene to equip it", config->title);
        return;
    }
    weapons->Equip(config->weaponConfig);
}

// The equip group changes in the callback handed to the first Interface call, and always opposite
// to the purchase group. The closure holds a copy of the handle instead of the card, so it does
// not depend on the card still existing.
void WeaponItem::Bought(bool value) {
    Game::Interface(coinPurchase, !value, 0, kButtonFade, [equip = _equipGroup, value] {
        Game::Interface(equip, value, 0, kButtonFade);
    });
}

// Changes only cards of the same class: IsEquipped(false, true) resets guns and leaves the other
// weapons' texts alone.
void WeaponItem::IsEquipped(bool value, bool isGun) {
    if (!config || !config->weaponConfig || IsGun() != isGun) return;
    SetText(_equipText, value ? kEquippedText : kEquipText);
}

// Actions already on the callbacks run before these. For both currencies the card switches to its
// bought state first and equips second.
void WeaponItem::OnFirstFrame() {
    AddAction(onGemPurchase, [this] { Bought(true); });
    AddAction(onCoinPurchase, [this] {
        Bought(true);
        Equip();
    });
    AddAction(onGemPurchase, [this] { Equip(); });
    Bought(config && config->isGemPurchased);
    // Passing the card's own class makes the class test succeed, so a card with a weapon record
    // starts with the equip text.
    IsEquipped(false, IsGun());
}

// ---- ShopItemsManager ----

void ShopItemsManager::OnFirstFrame() {
    // A scroll view found above the list parent replaces the assigned one; if none is found, the
    // assigned one stays.
    if (Transform* parent = contentListParent.Get())
        if (UiScrollView* scroll = parent->entity().GetComponentInParent<UiScrollView>(true)) contentScrollRect = scroll;
    Init();
}

// Runs once, whether called from the first frame or through the registered operation. The flag is
// set even if no card could be made, so a later call does not try again.
void ShopItemsManager::Init() {
    if (isInitialized) return;
    const Template* tmpl = shopItemTemplate.get();
    if (!tmpl) Log::Warning("ShopItemsManager {}: no card template; no cards are made", entity().name());
    for (size_t i = 0; tmpl && i < items.size(); ++i) {
        const ItemShopList& entry = items[i];
        if (!entry.itemShop) {
            Log::Warning("ShopItemsManager {}: entry {} has no shop record; skipped", entity().name(), i);
            continue;
        }
        if (!entry.itemShop->isAvailable) continue;
        Entity* made = Instantiate(world(), *tmpl, contentListParent.Get());
        ShopItem* card = made ? made->GetComponent<ShopItem>() : nullptr;
        if (!card) {
            Log::Warning("ShopItemsManager {}: template \"{}\" has no ShopItem card; no cards are made", entity().name(),
                         tmpl->name);
            // All entries use the same template, so one without a card would fail for each of
            // them: the stray object is removed and the loop ends.
            if (made) world().Destroy(*made);
            break;
        }
        // Named after the title, so scripted input can press "<title>/Button_Buy".
        made->SetName(entry.itemShop->title);
        // Before Init, which reads the amount to decide on the tutorial finger.
        card->itemAmount = entry.ItemShopAmount;
        card->Init(entry.itemShop);
        contentItems.push_back(Item{entry.itemShop, card});
    }
    isInitialized = true;
    // The string is the name this method is registered under at the end of the file; keep the two
    // the same.
    CallLater("InvokeSetPosLayoutGroup", kLayoutDelay);
}

// Rebuilds the layouts before placing the scroll view, so the position applies to the arranged
// list. Only the horizontal part is reset: a vertical position of 0.7 becomes (0, 0.7).
void ShopItemsManager::InvokeSetPosLayoutGroup() {
    if (Transform* parent = contentListParent.Get())
        if (UiLayout* layout = parent->entity().GetComponent<UiLayout>()) layout->ForceRebuild();
    world().Service<UiSystem>().RebuildLayouts();
    if (UiScrollView* scroll = contentScrollRect.Get())
        scroll->SetNormalizedPosition(Vec2(0, scroll->verticalPosition()));
}

// ---- Registration ----

BH_REGISTER_RECORD(WeaponConfig, "WeaponConfig") {
    r.Field("Type", &WeaponConfig::Type);
}

BH_REGISTER_RECORD(ShopItemConfig, "ShopItemConfig") {
    r.Field("isAvailable", &ShopItemConfig::isAvailable);
    r.Field("isGemPurchased", &ShopItemConfig::isGemPurchased);
    r.Field("sprite", &ShopItemConfig::sprite);
    r.Field("title", &ShopItemConfig::title);
    r.Field("weaponConfig", &ShopItemConfig::weaponConfig);
    r.Field("gemCost", &ShopItemConfig::gemCost);
    r.Field("moneyCost", &ShopItemConfig::moneyCost);
    r.Field("itemDesctiption", &ShopItemConfig::itemDesctiption);
    r.Field("placedObject", &ShopItemConfig::placedObject);
    r.Field("baseDamage", &ShopItemConfig::baseDamage);
}

BH_REGISTER_COMPONENT(ShopItem, "ShopItem") {
    r.Field("config", &ShopItem::config);
    r.Field("image", &ShopItem::image);
    r.Field("background", &ShopItem::background);
    r.Field("weaponTypeIcon", &ShopItem::weaponTypeIcon);
    r.Field("titleText", &ShopItem::titleText);
    r.Field("damageStatText", &ShopItem::damageStatText);
    r.Field("descriptionText", &ShopItem::descriptionText);
    r.Field("textItemAmount", &ShopItem::textItemAmount);
    r.Field("itemAmountBlock", &ShopItem::itemAmountBlock);
    r.Field("gemsText", &ShopItem::gemsText);
    r.Field("moneyText", &ShopItem::moneyText);
    r.Field("backgroundAvailableSprite", &ShopItem::backgroundAvailableSprite);
    r.Field("backgroundLockedSprite", &ShopItem::backgroundLockedSprite);
    r.Field("itemGroup", &ShopItem::itemGroup);
    r.Field("damageNotationGroup", &ShopItem::damageNotationGroup);
    r.Field("btnGem", &ShopItem::btnGem);
    r.Field("btnCoin", &ShopItem::btnCoin);
    r.Field("btnGemEnabled", &ShopItem::btnGemEnabled);
    r.Field("btnGemDisabled", &ShopItem::btnGemDisabled);
    r.Field("btnCoinEnabled", &ShopItem::btnCoinEnabled);
    r.Field("btnCoinDisabled", &ShopItem::btnCoinDisabled);
    r.Field("granadeType", &ShopItem::granadeType);
    r.Field("gunType", &ShopItem::gunType);
    r.Field("tutorialFinger", &ShopItem::tutorialFinger);
    r.Field("itemAmount", &ShopItem::itemAmount);
    r.Field("gemPurchase", &ShopItem::gemPurchase);
    r.Field("coinPurchase", &ShopItem::coinPurchase);
    r.Op("UpdateUI", &ShopItem::UpdateUI);
    r.Op("OnGemPurchase", &ShopItem::OnGemPurchase);
    r.Op("OnCoinsPurchase", &ShopItem::OnCoinsPurchase);
    // GemPurchase is overloaded, so the cast is needed to choose the int version; Bought below
    // needs the same.
    r.Op("GemPurchase", static_cast<void (ShopItem::*)(int)>(&ShopItem::GemPurchase));
    r.Op("LoadPurchaseState", &ShopItem::LoadPurchaseState);
    r.Op("SavePurchaseState", &ShopItem::SavePurchaseState);
}

// Adds no fields of its own; a trap card is set up entirely through the ShopItem fields.
BH_REGISTER_COMPONENT(TrapItem, "TrapItem") { r.Base<ShopItem>(); }

BH_REGISTER_COMPONENT(WeaponItem, "WeaponItem") {
    r.Base<ShopItem>();
    r.Field("_equipGroup", &WeaponItem::_equipGroup);
    r.Field("_equipText", &WeaponItem::_equipText);
    r.Op("Equip", &WeaponItem::Equip);
    r.Op("Bought", static_cast<void (WeaponItem::*)(int)>(&WeaponItem::Bought));
}

BH_REGISTER_PLAIN_RECORD(ShopItemsManager::ItemShopList, "ShopItemsManager.ItemShopList", "shop list entry") {
    r.Field("itemShop", &ShopItemsManager::ItemShopList::itemShop);
    r.Field("ItemShopAmount", &ShopItemsManager::ItemShopList::ItemShopAmount);
}

BH_REGISTER_COMPONENT(ShopItemsManager, "ShopItemsManager") {
    r.Field("items", &ShopItemsManager::items);
    r.Field("shopItemTemplate", &ShopItemsManager::shopItemTemplate);
    r.Field("contentListParent", &ShopItemsManager::contentListParent);
    r.Field("contentScrollRect", &ShopItemsManager::contentScrollRect);
    r.Op("Init", &ShopItemsManager::Init);
    r.Op("InvokeSetPosLayoutGroup", &ShopItemsManager::InvokeSetPosLayoutGroup);
}

}  // namespace barnhold
