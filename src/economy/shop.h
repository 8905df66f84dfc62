// The shop: its records, the cards of the shop lists and the lists that make them.
//  - WeaponConfig / ShopItemConfig: configuration records (JSON assets) of a gun or grenade
//    and of a shop item, with their defaults. The unlock flag `isGemPurchased` lives on the
//    shared record for the run and in the settings store as "<title>_purchased" = 1.
//  - ShopItem with its forms TrapItem and WeaponItem: one card per available item, showing
//    prices, the upgraded damage figure, buy buttons lit when affordable and a locked
//    background when neither currency is enough.
//  - ShopItemsManager: builds one card per available list entry on its first frame.
//
// Assumes: main thread; the level session (Game::Instance()) and its status bar give the
// wallets; the card templates wire their view parts (a missing one is skipped, or warns
// through Game::Interface for the groups).
// Guarantees:
//  - A refresh is idempotent (the wallets raise twice per change) and never touches the
//    equip label: only a weapon card's first frame and IsEquipped set it.
//  - An enabled card refreshes on each raise of either wallet; a disabled or destroyed card
//    is unsubscribed from the bar it subscribed to, even when the session changed since.
//  - Buying tests the wallet as the refresh does: without a session, a bar, the wallet (gold
//    under `disableGold`) or a configuration nothing is bought and a warning says why; a
//    price that cannot be paid buys nothing silently; a negative or non-finite price never
//    buys (one warning naming the record) and never lights its button.
//  - A gem purchase sets the "_purchased" key before the gems are taken, so the wallet's
//    single save writes the unlock and the new balance together; the flush after stays.
//  - A trap purchase hands over to the scene's first Building; with none, an error is
//    logged and the gold price is credited back, as a cancelled placement would.
//  - A weapon purchase switches buttons first (the equip group shows when the gold group's
//    0.2 s hide completes), then asks the scene's first PlayerWeapons to equip the very
//    record the catalogue holds (`config->weaponConfig`).
//  - ContentItems keeps the cards in creation order; list entries without a record are
//    skipped, and a template without a ShopItem builds nothing; each warns.
#pragma once

#include "economy/currency.h"
#include "platform/assets/asset_database.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/registry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bh {
class UiImage;
class UiText;
class UiGroup;
class UiScrollView;
}  // namespace bh

namespace barnhold {

enum class WeaponType { gun = 0, granade = 1 };

struct WeaponConfig {
    WeaponType Type = WeaponType::gun;
};

struct ShopItemConfig {
    bool isAvailable = false;
    bool isGemPurchased = false;
    std::string sprite;  // sprite name
    std::string title;   // also the key of the purchase state and of the damage upgrades
    std::shared_ptr<WeaponConfig> weaponConfig;
    double gemCost = 0;
    double moneyCost = 0;
    std::string itemDesctiption = "Test description";
    bh::TemplateRef placedObject;  // the placeable template of a trap or tower
    float baseDamage = 0;
};

class ShopItem : public bh::Component {
public:
    static constexpr const char* kPurchasedSuffix = "_purchased";
    static constexpr float kButtonFade = 0.2f;

    std::shared_ptr<ShopItemConfig> config;
    bh::Handle<bh::UiImage> image, background, weaponTypeIcon;
    bh::Handle<bh::UiText> titleText, damageStatText, descriptionText;
    bh::Handle<bh::UiText> textItemAmount;  // never written
    bh::Handle<bh::Entity> itemAmountBlock;
    bh::Handle<bh::UiText> gemsText, moneyText;
    std::string backgroundAvailableSprite, backgroundLockedSprite;
    bh::Handle<bh::UiGroup> itemGroup;
    bh::Handle<bh::Entity> damageNotationGroup;
    bh::Handle<bh::UiImage> btnGem, btnCoin;
    std::string btnGemEnabled, btnGemDisabled, btnCoinEnabled, btnCoinDisabled;
    std::string granadeType, gunType;
    bh::Handle<bh::Entity> tutorialFinger;  // optional
    int itemAmount = 0;
    bh::Handle<bh::UiGroup> gemPurchase, coinPurchase;
    // Filled in code by the card forms; run after a purchase is paid.
    std::function<void()> onGemPurchase, onCoinPurchase;

    const std::shared_ptr<ShopItemConfig>& Config() const { return config; }

    void Init(std::shared_ptr<ShopItemConfig> itemConfig);
    // Refreshes affordability and looks; nothing without a configuration.
    virtual void UpdateUI();
    void OnGemPurchase();
    void OnCoinsPurchase();
    // true hides the gem buy group, false shows it.
    void GemPurchase(bool state);
    void GemPurchase(int state) { GemPurchase(state != 0); }
    void LoadPurchaseState();
    void SavePurchaseState();

    // The card's figure: the whole part (toward zero) of (percent + 100) * baseDamage / 100,
    // in 32-bit floats as the loadout computes a gun's damage.
    static int DamageFigure(float baseDamage, float percent);
    // A price a purchase may take: finite and not negative.
    static bool UsablePrice(double price);

    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

protected:
    // Chains `action` after whatever `callback` already does.
    static void AddAction(std::function<void()>& callback, std::function<void()> action);

private:
    // The session's bar, or null after a warning naming what is missing.
    StatusBar* BarForPurchase(const char* what) const;
    // Whether `price` may be taken from `wallet`; an unusable price warns, too little is silent.
    bool CanPay(const CurrencyController& wallet, double price, const char* what) const;
    void Unsubscribe();

    bh::Handle<StatusBar> subscribedBar_;
};

class TrapItem : public ShopItem {
public:
    void UpdateUI() override;
    void OnFirstFrame() override;

private:
    void StartPlacement();
};

class WeaponItem : public ShopItem {
public:
    static constexpr const char* kEquipText = "Equip";
    static constexpr const char* kEquippedText = "Equipped";

    bh::Handle<bh::UiGroup> _equipGroup;
    bh::Handle<bh::UiText> _equipText;

    void UpdateUI() override;
    // Asks the scene's first PlayerWeapons to equip this card's weapon record.
    void Equip();
    // true: the equip button replaces the gold buy button; false: the other way round.
    void Bought(bool value);
    void Bought(int value) { Bought(value != 0); }
    // Relabels only when the card's weapon type matches `isGun`.
    void IsEquipped(bool value, bool isGun);
    // False for a card without a weapon record.
    bool IsGun() const;

    void OnFirstFrame() override;
};

class ShopItemsManager : public bh::Component {
public:
    struct ItemShopList {
        std::shared_ptr<ShopItemConfig> itemShop;
        int ItemShopAmount = 0;
    };
    struct Item {
        std::shared_ptr<ShopItemConfig> config;
        bh::Handle<ShopItem> cardObject;
    };
    static constexpr float kLayoutDelay = 0.05f;

    std::vector<ItemShopList> items;
    bh::TemplateRef shopItemTemplate;
    bh::Handle<bh::Transform> contentListParent;
    bh::Handle<bh::UiScrollView> contentScrollRect;  // found on the first frame
    bool isInitialized = false;

    const std::vector<Item>& ContentItems() const { return contentItems; }

    // Builds the cards once.
    void Init();
    // Lays the list out at once and scrolls it to its start.
    void InvokeSetPosLayoutGroup();

    void OnFirstFrame() override;

private:
    std::vector<Item> contentItems;
};

}  // namespace barnhold

BH_PLAIN_RECORD(barnhold::ShopItemsManager::ItemShopList)
