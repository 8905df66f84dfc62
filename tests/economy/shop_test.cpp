/*
 * Exercises the shop through small JSON scenes: item records, card templates and a level are
 * assembled as text, loaded by the scene fixture, and the resulting cards, wallets, windows, log
 * and settings are read back. A ShopTest makes its own settings store current before anything
 * loads; a test that needs gems writes them there first, because the gem wallet takes its balance
 * from the store when the level loads. Gold comes from the status bar's startMoney, 100 in these
 * levels. Purchases go through the cards' own handlers, and the tests follow them into the
 * wallets, the shared record, the saved keys, and the trap placement or weapon equip they start.
 */
#include "economy/shop.h"

#include "building/building.h"
#include "economy/currency.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "platform/ui/ui_system.h"
#include "player/player_weapons.h"
#include "session/game.h"
#include "session/windows.h"

#include "support/scene_fixture.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace barnhold {
namespace {

using bh::LogLevel;

// The records: a locked trap, an unlocked (preset) trap, guns and a grenade, one item that
// is not offered. Prices in gems and gold.
constexpr const char* kRecords = R"({"assets": [
  {"type": "WeaponConfig", "name": "Pistol01"},
  {"type": "WeaponConfig", "name": "Rifle"},
  {"type": "WeaponConfig", "name": "Grenade", "Type": 1},
  {"type": "ShopItemConfig", "name": "Spikes", "title": "Spikes", "isAvailable": true, "isGemPurchased": true,
   "gemCost": 0, "moneyCost": 25, "placedObject": "@Template/SpikeTrap", "baseDamage": 10},
  {"type": "ShopItemConfig", "name": "Tower", "title": "Tower", "isAvailable": true,
   "gemCost": 15, "moneyCost": 60, "placedObject": "@Template/TowerObject"},
  {"type": "ShopItemConfig", "name": "Hidden", "title": "Hidden", "gemCost": 1, "moneyCost": 1},
  {"type": "ShopItemConfig", "name": "Pistol", "title": "Pistol", "isAvailable": true, "isGemPurchased": true,
   "weaponConfig": "@WeaponConfig/Pistol01", "baseDamage": 12},
  {"type": "ShopItemConfig", "name": "Rifle", "title": "Rifle", "isAvailable": true,
   "weaponConfig": "@WeaponConfig/Rifle", "gemCost": 10, "moneyCost": 40, "baseDamage": 20},
  {"type": "ShopItemConfig", "name": "Grenade", "title": "Grenade", "isAvailable": true,
   "weaponConfig": "@WeaponConfig/Grenade", "gemCost": 5, "moneyCost": 30}]})";

// One card template per form, every field wired; its parts are named as the shipped cards.
std::string CardTemplate(const std::string& name, const std::string& type) {
    // Both templates contain the Equip child, but the two fields that point at it are written only
    // for a WeaponItem. A trap card therefore has no equip group to look at.
    std::string equip = type == "WeaponItem" ? R"(, "_equipGroup": "#/Equip", "_equipText": "#/Equip/Text")" : "";
    // The type string is used twice: it names the component on the root, and it completes the
    // onClick targets so that a press reaches that same component. Each buy button carries a
    // UiGroup and a UiImage, which lets one path serve both the sprite field (btnGem, btnCoin) and
    // the fading field (gemPurchase, coinPurchase).
    return R"({"template": ")" + name + R"(", "root": {"name": ")" + name + R"(", "components": [
      {"type": "UiGroup"},
      {"type": ")" + type + R"(", "image": "#/Image", "background": "#/Background", "weaponTypeIcon": "#/TypeIcon",
       "titleText": "#/Title", "damageStatText": "#/DamageGroup/Damage", "descriptionText": "#/Description",
       "textItemAmount": "#/Amount/Text", "itemAmountBlock": "#/Amount", "gemsText": "#/GemsPrice",
       "moneyText": "#/MoneyPrice", "backgroundAvailableSprite": "bg_open", "backgroundLockedSprite": "bg_locked",
       "itemGroup": "#/", "damageNotationGroup": "#/DamageGroup", "btnGem": "#/Button_Gems", "btnCoin": "#/Button_Buy",
       "btnGemEnabled": "gem_on", "btnGemDisabled": "gem_off", "btnCoinEnabled": "coin_on",
       "btnCoinDisabled": "coin_off", "granadeType": "icon_grenade", "gunType": "icon_gun",
       "tutorialFinger": "#/Finger", "gemPurchase": "#/Button_Gems", "coinPurchase": "#/Button_Buy")" +
           equip + R"(}],
      "children": [
        {"name": "Image", "components": [{"type": "UiImage"}]},
        {"name": "Background", "components": [{"type": "UiImage"}]},
        {"name": "TypeIcon", "components": [{"type": "UiImage"}]},
        {"name": "Title", "components": [{"type": "UiText"}]},
        {"name": "DamageGroup", "children": [{"name": "Damage", "components": [{"type": "UiText"}]}]},
        {"name": "Description", "components": [{"type": "UiText"}]},
        {"name": "Amount", "children": [{"name": "Text", "components": [{"type": "UiText"}]}]},
        {"name": "GemsPrice", "components": [{"type": "UiText"}]},
        {"name": "MoneyPrice", "components": [{"type": "UiText"}]},
        {"name": "Finger"},
        {"name": "Button_Gems", "components": [{"type": "UiGroup"}, {"type": "UiImage"},
          {"type": "UiButton", "onClick": [{"target": "#/)" + type + R"(", "op": "OnGemPurchase"}]}]},
        {"name": "Button_Buy", "components": [{"type": "UiGroup"}, {"type": "UiImage"},
          {"type": "UiButton", "onClick": [{"target": "#/)" + type + R"(", "op": "OnCoinsPurchase"}]}]},
        {"name": "Equip", "components": [{"type": "UiGroup"}], "children": [
          {"name": "Text", "components": [{"type": "UiText"}]}]}]}})";
}

// The placeable templates, and one template that is no card.
const std::pair<std::string, std::string> kPlaceables[] = {
    {"spike_trap.json", R"({"template": "SpikeTrap", "root": {"name": "SpikeTrap", "components": [{"type": "PlacedObject"}]}})"},
    {"tower.json", R"({"template": "TowerObject", "root": {"name": "TowerObject", "components": [{"type": "PlacedObject"}]}})"},
    {"no_card.json", R"({"template": "NoCard", "root": {"name": "NoCard", "components": [{"type": "UiGroup"}]}})"},
};

// Everything a level of these tests loads besides its scene.
void AddShopAssets(bh::test::SceneFixture& f) {
    // EXPECT lets the remaining files load after one fails, and the streamed file name tells which
    // placeable it was.
    for (const auto& [file, text] : kPlaceables) EXPECT_TRUE(f.AddAssets(file, text).ok) << file;
    EXPECT_TRUE(f.AddAssets("records.json", kRecords).ok);
    EXPECT_TRUE(f.AddAssets("trap_card.json", CardTemplate("TrapCard", "TrapItem")).ok);
    EXPECT_TRUE(f.AddAssets("weapon_card.json", CardTemplate("WeaponCard", "WeaponItem")).ok);
}

// A level: the session with its wallets (gems from the store), the HUD and traps windows,
// the traps list on the traps window and the weapon list on the session object, and the
// player with the placement controller and the loadout.
std::string LevelScene(const std::string& trapItems, const std::string& weaponItems, bool withPlayer = true,
                       const std::string& bar = R"({"type": "StatusBar", "startMoney": 100})") {
    // The player is the last entity in the list, so the text brings its own leading comma and can
    // be left out whole. Without it the level has neither a Building nor a PlayerWeapons.
    std::string player = withPlayer ? R"(,
  {"name": "Player", "components": [{"type": "Building"}, {"type": "PlayerWeapons"}]})"
                                    : "";
    // The items arguments are pasted between the brackets of a JSON array, so several entries must
    // be joined with commas by the caller, and an empty string gives an empty list. The bar
    // argument is a whole component object without a trailing comma, which lets a test load a
    // differently configured StatusBar.
    return R"({"entities": [
  {"name": "HUD", "children": [
    {"name": "GameUI", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}]},
    {"name": "Traps", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}], "children": [
      {"name": "Scroll", "components": [{"type": "UiScrollView"}], "children": [{"name": "Content"}]}]},
    {"name": "Guns", "components": [{"type": "UiGroup"}, {"type": "GameWindow"}], "children": [{"name": "Content"}]}]},
  {"name": "Session", "components": [
    {"type": "Game", "StatusBar": "#/Session/StatusBar", "WindowsManager": "#/Session/WindowsManager",
     "UpgradeManager": "#/Session/UpgradeManager", "gameInterface": "#/HUD/GameUI", "trapsInterface": "#/HUD/Traps",
     "gunsInterface": "#/HUD/Guns"},
    {"type": "WindowsManager", "windows": ["#/HUD/GameUI", "#/HUD/Traps", "#/HUD/Guns"]},
    {"type": "UpgradeManager"},
    )" + bar + R"(,
    {"type": "ShopItemsManager", "items": [)" + weaponItems + R"(], "shopItemTemplate": "@Template/WeaponCard",
     "contentListParent": "#/HUD/Guns/Content"}]},
  {"name": "TrapsList", "components": [
    {"type": "ShopItemsManager", "items": [)" + trapItems + R"(], "shopItemTemplate": "@Template/TrapCard",
     "contentListParent": "#/HUD/Traps/Scroll/Content"}]})" + player + R"(
]})";
}

// Makes one list entry; the amount decides whether the tutorial pointer shows. Entry("Spikes", 1)
// gives {"itemShop": "@ShopItemConfig/Spikes", "ItemShopAmount": 1}, and the default 0 keeps the
// pointer hidden.
std::string Entry(const std::string& record, int amount = 0) {
    return R"({"itemShop": "@ShopItemConfig/)" + record + R"(", "ItemShopAmount": )" + std::to_string(amount) + "}";
}

// Joins the scene fixture to gtest and adds the settings store, plus shorthands for reaching the
// loaded level. The constructor loads assets only; a test chooses its own level, so it can still
// fill the store before the wallets read it.
class ShopTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    // The store becomes current first, so that whatever is loaded afterwards already works against
    // this test's settings.
    ShopTest() {
        bh::SettingsStore::SetCurrent(&store);
        AddShopAssets(*this);
    }
    // Members are destroyed before base classes, so the store is gone while SceneFixture is still
    // being torn down. Clearing the current store here keeps that teardown from reaching a dead
    // object.
    ~ShopTest() override { bh::SettingsStore::SetCurrent(nullptr); }

    // Loads the level and runs its first frames (lists built, cards' first frames run).
    void Level(const std::string& traps, const std::string& weapons, bool withPlayer = true) {
        // A fatal assertion returns from this helper alone; the calling test carries on with its
        // next statement.
        ASSERT_TRUE(LoadSceneJson(LevelScene(traps, weapons, withPlayer)));
        Step(2);
    }
    // Dereferences the session and its status bar without a check, so it may be used only after a
    // level with both has been loaded.
    StatusBar& Bar() { return *Game::Instance()->StatusBar.Get(); }
    // Hands out the catalogue's own shared record, the one the cards hold too. A price changed
    // through it is what the card uses at its next refresh or purchase.
    std::shared_ptr<ShopItemConfig> Record(const std::string& name) {
        return assets().Get<ShopItemConfig>("ShopItemConfig", name);
    }
    template <class Card = ShopItem>
    Card* CardOf(const std::string& title) {
        // Looks by the record's title, not by entity name, and skips cards that have no
        // configuration yet. The first match wins; without one the test is marked failed and null
        // comes back.
        for (Card* c : world().FindAll<Card>(true))
            if (c->config && c->config->title == title) return c;
        ADD_FAILURE() << "no card " << title;
        return nullptr;
    }
    // An unset handle turns into a readable text, so a missing image fails the comparison instead
    // of crashing the test.
    static std::string Sprite(const bh::Handle<bh::UiImage>& i) { return i ? i->sprite : "(none)"; }
    // Shown and Hidden are not opposites: a group in the middle of a fade, or an unset handle, is
    // neither. Tests therefore let the fades run out before they ask.
    static bool Shown(const bh::Handle<bh::UiGroup>& g) { return g && g->interactable && g->alpha() == 1; }
    static bool Hidden(const bh::Handle<bh::UiGroup>& g) { return g && !g->interactable && g->alpha() == 0; }

    // Holds the gem balance as a string under "gems" and an unlock as the integer 1 under a key
    // such as "Tower_purchased".
    bh::SettingsStore store;
};

TEST(ShopDamage, FigureIsTheTruncatedUpgradedDamage) {
    struct Case {
        float base, percent;
        int figure;
    };
    // The percentage is added to the base and the fraction is dropped, not rounded: 12 with 30
    // percent is 15.6 and shows 15, 7 with -50 percent is 3.5 and shows 3. Nothing is clamped at
    // zero, so 10 with -150 percent gives -5.
    const Case cases[] = {{12, 25, 15}, {12, 30, 15}, {20, 50, 30}, {12, 0, 12}, {7, -50, 3}, {10, -150, -5}};
    for (const Case& c : cases) EXPECT_EQ(ShopItem::DamageFigure(c.base, c.percent), c.figure) << c.base << "/" << c.percent;
}

TEST_F(ShopTest, CardsShowTheirRecordAndHideTheDamageFigureWithoutBaseDamage) {
    Level(Entry("Spikes") + "," + Entry("Tower"), Entry("Grenade"));
    ShopItem* spikes = CardOf("Spikes");
    ShopItem* tower = CardOf("Tower");
    ASSERT_TRUE(spikes && tower);
    EXPECT_EQ(spikes->titleText->text, "Spikes");
    EXPECT_EQ(spikes->moneyText->text, "25");
    EXPECT_EQ(tower->gemsText->text, "15");
    // None of the records sets a description, so this is the text a card shows when its record has
    // none.
    EXPECT_EQ(spikes->descriptionText->text, "Test description");
    EXPECT_EQ(spikes->damageStatText->text, "10");  // no upgrade stored: the base damage
    EXPECT_TRUE(spikes->damageNotationGroup->activeSelf());
    // Tower's record has no baseDamage, which hides the whole damage group and not just the
    // number.
    EXPECT_FALSE(tower->damageNotationGroup->activeSelf());
    EXPECT_FALSE(spikes->itemAmountBlock->activeSelf());
    EXPECT_EQ(spikes->entity().name(), "Spikes");  // scripted input presses "<title>/Button_Buy"
}

TEST_F(ShopTest, LooksFollowTheWalletsAndTheUnlock) {
    Level(Entry("Tower"), "");
    ShopItem* card = CardOf("Tower");  // gems 15, gold 60
    ASSERT_TRUE(card);
    struct Case {
        double gold, gems;
        bool unlocked;
        const char *coin, *gem, *background;
    };
    // A price equal to the balance is affordable, hence the pairs 60/59 and 15/14 around Tower's
    // costs. The locked background needs all three at once: too little gold, too few gems and no
    // unlock. Rows four and five differ only in the unlock and so show that it alone opens the
    // background.
    const Case cases[] = {
        {60, 15, false, "coin_on", "gem_on", "bg_open"},    {59, 15, false, "coin_off", "gem_on", "bg_open"},
        {60, 14, false, "coin_on", "gem_off", "bg_open"},   {59, 14, false, "coin_off", "gem_off", "bg_locked"},
        {59, 14, true, "coin_off", "gem_off", "bg_open"},   {1000, 1000, true, "coin_on", "gem_on", "bg_open"},
    };
    for (const Case& c : cases) {
        Bar().Money()->SetCurrentMoney(c.gold);
        Bar().Gems()->SetCurrentMoney(c.gems);
        card->config->isGemPurchased = c.unlocked;
        // The unlock is written straight into the record, bypassing a purchase, so the card has to
        // be refreshed by hand to take it into account.
        card->UpdateUI();
        SCOPED_TRACE(testing::Message() << c.gold << " gold, " << c.gems << " gems, unlocked " << c.unlocked);
        EXPECT_EQ(Sprite(card->btnCoin), c.coin);
        EXPECT_EQ(Sprite(card->btnGem), c.gem);
        EXPECT_EQ(Sprite(card->background), c.background);
    }
}

TEST_F(ShopTest, WithoutASessionOrBarNothingIsEnough) {
    // Far more than Tower's 15 gems, so a card that read the store directly instead of going
    // through a wallet would wrongly light its gem button.
    store.SetString("gems", "1000");
    // The order matters: the session made in the second pass stays in the world, so the pass
    // without one has to come first.
    for (bool withSession : {false, true}) {
        SCOPED_TRACE(withSession ? "a session without a bar" : "no session");
        if (withSession) Create("Session").AddComponent<Game>();
        ASSERT_EQ(Game::Instance() != nullptr, withSession);
        bh::Entity* card = Instantiate("TrapCard");
        ASSERT_TRUE(card);
        auto* item = card->GetComponent<TrapItem>();
        // No list exists here to hand the card its record, so the test does what a list would do.
        item->Init(Record("Tower"));
        EXPECT_EQ(Sprite(item->btnCoin), "coin_off");
        EXPECT_EQ(Sprite(item->btnGem), "gem_off");
        EXPECT_EQ(Sprite(item->background), "bg_locked");
        // Drops whatever was logged during setup; the count of 2 below is then one warning for
        // each of the two purchase calls.
        log().Clear();
        item->OnGemPurchase();
        item->OnCoinsPurchase();
        EXPECT_FALSE(Record("Tower")->isGemPurchased);
        EXPECT_EQ(log().Count(LogLevel::Warning, withSession ? "ShopItem \"Tower\": no status bar; nothing bought"
                                                             : "ShopItem \"Tower\": no level session; nothing bought"),
                  2);
        EXPECT_EQ(store.GetString("gems"), "1000");
    }
}

// The five states of the buy buttons, each reached by the purchases a player makes (or
// preset in the record).
TEST_F(ShopTest, PurchasesReachEveryButtonState) {
    store.SetString("gems", "100");
    Level(Entry("Tower") + "," + Entry("Spikes"), Entry("Rifle") + "," + Entry("Grenade") + "," + Entry("Pistol"));
    // Lets the opening fades finish, since the checks below want an alpha of exactly 0 or 1.
    StepSeconds(0.5);
    // The value none marks a trap card, which has no equip group; its check is skipped.
    enum Look { hidden, shown, none };
    struct Row {
        const char* title;
        Look gem, coin, equip;
    };
    // Compares a set of cards with their expected looks. The fatal assertion inside leaves the
    // lambda only, so a missing card ends this comparison but not the test.
    auto expect = [&](const std::vector<Row>& rows) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.title);
            ShopItem* card = CardOf(r.title);
            ASSERT_TRUE(card);
            auto check = [](const bh::Handle<bh::UiGroup>& g, Look look) {
                if (look != none) {
                    EXPECT_TRUE(look == shown ? Shown(g) : Hidden(g));
                }
            };
            check(card->gemPurchase, r.gem);
            check(card->coinPurchase, r.coin);
            // The equip group exists only on WeaponItem, so a trap fails the cast and its third
            // column is not looked at.
            if (auto* weapon = dynamic_cast<WeaponItem*>(card)) check(weapon->_equipGroup, r.equip);
        }
    };
    // An unlock means different things for the two kinds: an unlocked trap is still paid for in
    // gold at each placement, while an unlocked weapon has nothing left to buy and offers only the
    // equip button.
    expect({{"Tower", shown, hidden, none},     // trap, not unlocked
            {"Spikes", hidden, shown, none},    // trap, unlocked (preset)
            {"Rifle", shown, shown, hidden},    // weapon, not bought
            {"Grenade", shown, shown, hidden},  // weapon, not bought
            {"Pistol", hidden, hidden, shown}});  // weapon, unlocked (preset)
    // Covers the three remaining transitions. Rifle is bought with gold, which is not a permanent
    // unlock, so its gem button stays on offer beside the equip button.
    CardOf("Tower")->OnGemPurchase();
    CardOf("Rifle")->OnCoinsPurchase();
    CardOf("Grenade")->OnGemPurchase();
    StepSeconds(0.5);
    expect({{"Tower", hidden, shown, none},       // trap, unlocked with gems
            {"Rifle", shown, hidden, shown},      // weapon, bought with gold this level
            {"Grenade", hidden, hidden, shown}});  // weapon, unlocked with gems
    // Tower's 15 and Grenade's 5 leave 80 gems, and Rifle's 40 leaves 60 gold. Tower's placement,
    // started by the gem purchase, takes no gold.
    EXPECT_EQ(Bar().Gems()->CurrentMoney(), 100 - 15 - 5);
    EXPECT_EQ(Bar().Money()->CurrentMoney(), 100 - 40);
}

TEST_F(ShopTest, AGemPurchaseUnlocksForGoodAndAPresetNeedsNoKey) {
    // Declared outside the inner block because the file in it must outlive the first store and be
    // read again by the second.
    bh::test::TempFolder folder;
    {
        bh::SettingsStore onDisk(folder / "settings.json");
        // Has to happen before the level loads, so that the wallet starts with the 15 gems just
        // written here, exactly Tower's price.
        bh::SettingsStore::SetCurrent(&onDisk);
        onDisk.SetString("gems", "15");
        Level(Entry("Tower") + "," + Entry("Spikes"), "");
        TrapItem* tower = CardOf<TrapItem>("Tower");
        ASSERT_TRUE(tower);
        // The wallet's save already holds the unlock when the gems are stored.
        int checked = 0;
        // One purchase raises the event twice, before and after the wallet saves. The unlock must
        // be in the record and the store by the first call already; by the second the file must
        // hold both the key and the new balance, so no written file shows the gems gone without
        // the unlock.
        Bar().Gems()->OnMoneyChangeEvent.Subscribe([&] {
            ++checked;
            EXPECT_TRUE(tower->config->isGemPurchased);
            EXPECT_EQ(onDisk.GetInt("Tower_purchased"), 1);
            if (checked == 2) {  // after the wallet's save: both in the one file written
                const std::string file = bh::test::Slurp(folder / "settings.json");
                EXPECT_NE(file.find("\"Tower_purchased\": 1"), std::string::npos) << file;
                EXPECT_NE(file.find("\"gems\": \"0\""), std::string::npos) << file;
            }
        });
        tower->OnGemPurchase();
        // Also proves that the subscriber ran; otherwise its expectations would pass by never
        // being evaluated.
        EXPECT_EQ(checked, 2);
        EXPECT_EQ(Bar().Gems()->CurrentMoney(), 0);
        EXPECT_FALSE(onDisk.HasKey("Spikes_purchased"));  // preset in the record
        // Puts the fixture's store back before onDisk goes out of scope, so that the current store
        // does not dangle.
        bh::SettingsStore::SetCurrent(&store);
    }
    // Read after the first store has been destroyed, so this is what a following run finds on
    // disk.
    const std::string saved = bh::test::Slurp(folder / "settings.json");
    EXPECT_NE(saved.find("\"Tower_purchased\": 1"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"gems\": \"0\""), std::string::npos) << saved;

    // A later run: fresh records, the key read back from the file.
    bh::SettingsStore nextRun(folder / "settings.json");
    bh::SettingsStore::SetCurrent(&nextRun);
    // A second fixture loads its own copies of the records. The flag set in the first fixture's
    // Tower record cannot leak in, so an unlock seen here must have come from the saved key.
    bh::test::SceneFixture later;
    AddShopAssets(later);
    ASSERT_TRUE(later.LoadSceneJson(LevelScene(Entry("Tower"), "")));
    later.Step(2);
    later.StepSeconds(0.5);
    auto tower = later.assets().Get<ShopItemConfig>("ShopItemConfig", "Tower");
    EXPECT_TRUE(tower->isGemPurchased);
    TrapItem* card = later.world().FindFirst<TrapItem>(true);
    ASSERT_TRUE(card);
    EXPECT_TRUE(Hidden(card->gemPurchase));
    EXPECT_TRUE(Shown(card->coinPurchase));
    // The current store must not point at nextRun once this test returns.
    bh::SettingsStore::SetCurrent(&store);
}

TEST_F(ShopTest, TheTutorialPointerFollowsTheAmountAndTheFirstGoldPurchase) {
    store.SetString("gems", "100");
    // Tower has amount 0, Spikes and Rifle have 1. The 100 starting gold covers both gold
    // purchases below, 60 for Tower and 25 for Spikes.
    Level(Entry("Tower", 0) + "," + Entry("Spikes", 1), Entry("Rifle", 1));
    ShopItem* none = CardOf("Tower");
    ShopItem* spikes = CardOf("Spikes");
    ShopItem* rifle = CardOf("Rifle");
    ASSERT_TRUE(none && spikes && rifle);
    EXPECT_FALSE(none->tutorialFinger->activeSelf());
    EXPECT_TRUE(spikes->tutorialFinger->activeSelf());
    none->OnGemPurchase();
    none->OnCoinsPurchase();
    EXPECT_FALSE(none->tutorialFinger->activeSelf());  // amount 0: never shown
    // Spikes and Rifle both start with a visible pointer; the gem purchase leaves Rifle's in
    // place, while the gold purchase below takes Spikes' away.
    rifle->OnGemPurchase();
    EXPECT_TRUE(rifle->tutorialFinger->activeSelf());  // not hidden by a gem purchase
    spikes->OnCoinsPurchase();
    EXPECT_FALSE(spikes->tutorialFinger->activeSelf());
}

TEST_F(ShopTest, ListsMakeCardsForAvailableItemsInOrder) {
    // Hidden sits between two available records, so skipping it must close the gap and not leave
    // an empty place. The weapon order differs from the order of the records, which shows that the
    // list's own order counts.
    Level(Entry("Tower") + "," + Entry("Hidden") + "," + Entry("Spikes"),
          Entry("Pistol") + "," + Entry("Grenade") + "," + Entry("Rifle"));
    // The weapon list sits on the session object, where the loadout finds it.
    auto* weapons = Game::Instance()->entity().GetComponent<ShopItemsManager>();
    ASSERT_TRUE(weapons);
    std::vector<std::string> titles;
    for (const ShopItemsManager::Item& item : weapons->ContentItems()) {
        titles.push_back(item.config->title);
        ASSERT_TRUE(item.cardObject);
        // An item keeps both the record and the card made from it, and the two must agree.
        EXPECT_EQ(item.cardObject->config, item.config);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Pistol", "Grenade", "Rifle"}));
    // The very record the catalogue holds, so records can be compared rather than names.
    EXPECT_EQ(weapons->ContentItems()[0].config->weaponConfig, assets().Get<WeaponConfig>("WeaponConfig", "Pistol01"));
    auto* traps = world().FindByName("TrapsList")->GetComponent<ShopItemsManager>();
    ASSERT_EQ(traps->ContentItems().size(), 2u);
    // Spikes was third in the scene's list; with Hidden skipped it moves up to index 1.
    EXPECT_EQ(traps->ContentItems()[1].config, Record("Spikes"));
    for (ShopItem* card : world().FindAll<ShopItem>(true)) EXPECT_NE(card->config, Record("Hidden"));
    // The list shows its start once laid out, 0.05 s after it was built.
    bh::UiScrollView* scroll = world().FindByName("HUD/Traps/Scroll")->GetComponent<bh::UiScrollView>();
    // The scene never sets contentScrollRect. The list found it from its content parent, which is
    // a child of the scroll view.
    EXPECT_EQ(traps->contentScrollRect.Get(), scroll);
    scroll->SetNormalizedPosition(bh::Vec2(0.7f, 0.4f));
    // Loads a second list beside the first, whose pointers are still used below. A fresh list is
    // needed because the scroll reset is timed from the moment a list is built.
    ASSERT_TRUE(LoadSceneJson(R"({"entities": [{"name": "Later", "children": [{"name": "View",
      "components": [{"type": "UiScrollView"}], "children": [{"name": "Items"}]}], "components": [
      {"type": "ShopItemsManager", "items": [)" + Entry("Tower") + R"(], "shopItemTemplate": "@Template/TrapCard",
       "contentListParent": "#/Later/View/Items"}]}]})"));
    Step();
    bh::UiScrollView* later = world().FindByName("Later/View")->GetComponent<bh::UiScrollView>();
    // Moves the view away from its start after the list was built, so that the delayed reset has
    // something visible to undo.
    later->SetNormalizedPosition(bh::Vec2(0.7f, 0.4f));
    // After 0.04 s the 0.05 s delay is still running and the position stands. Another 0.02 s
    // passes it, and only the horizontal position returns to 0; the vertical one keeps its 0.4.
    StepSeconds(0.04);
    EXPECT_FLOAT_EQ(later->horizontalPosition(), 0.7f);
    StepSeconds(0.02);
    EXPECT_FLOAT_EQ(later->horizontalPosition(), 0);
    EXPECT_FLOAT_EQ(later->verticalPosition(), 0.4f);
    EXPECT_TRUE(traps->isInitialized);
    // A repeated Init must leave the two existing cards alone; building again would raise the
    // count to 4.
    traps->Init();  // once only
    EXPECT_EQ(traps->ContentItems().size(), 2u);
}

TEST_F(ShopTest, OnlyTheFirstFrameAndIsEquippedSetTheEquipLabel) {
    store.SetString("gems", "100");
    Level("", Entry("Pistol") + "," + Entry("Rifle") + "," + Entry("Grenade"));
    WeaponItem* pistol = CardOf<WeaponItem>("Pistol");
    WeaponItem* rifle = CardOf<WeaponItem>("Rifle");
    WeaponItem* grenade = CardOf<WeaponItem>("Grenade");
    ASSERT_TRUE(pistol && rifle && grenade);
    for (WeaponItem* w : {pistol, rifle, grenade}) EXPECT_EQ(w->_equipText->text, "Equip");
    EXPECT_EQ(Sprite(grenade->weaponTypeIcon), "icon_grenade");
    EXPECT_EQ(Sprite(rifle->weaponTypeIcon), "icon_gun");

    // The first argument says whether the card's weapon is equipped, the second whether the
    // message concerns guns (true) or grenades (false). A card ignores a message for the other
    // kind.
    pistol->IsEquipped(true, true);
    rifle->IsEquipped(false, true);
    grenade->IsEquipped(true, true);  // a gun's equip leaves the grenade cards alone
    EXPECT_EQ(pistol->_equipText->text, "Equipped");
    EXPECT_EQ(rifle->_equipText->text, "Equip");
    EXPECT_EQ(grenade->_equipText->text, "Equip");
    grenade->IsEquipped(true, false);
    // Pistol is a gun, so a grenade message cannot take its label away, although it says "not
    // equipped".
    pistol->IsEquipped(false, false);
    EXPECT_EQ(grenade->_equipText->text, "Equipped");
    EXPECT_EQ(pistol->_equipText->text, "Equipped");

    // A wallet change, a purchase and the opening of the guns window follow, each a possible
    // occasion to rewrite the labels. None of them does, so Rifle still reads "Equip" after being
    // bought.
    Bar().Money()->AddMoney(5);
    rifle->OnGemPurchase();
    Game::Instance()->OpenGuns();
    for (WeaponItem* w : {pistol, grenade}) EXPECT_EQ(w->_equipText->text, "Equipped");
    EXPECT_EQ(rifle->_equipText->text, "Equip");
}

TEST_F(ShopTest, ATrapPurchaseOpensTheHudAndStartsOnePlacement) {
    Level(Entry("Spikes"), "");
    // Opens the traps window first, so that the switch back to the HUD checked at the end is a
    // real change of state.
    Game::Instance()->OpenTraps();
    TrapItem* spikes = CardOf<TrapItem>("Spikes");
    ASSERT_TRUE(spikes);
    log().Clear();
    // The card's entity is renamed after its title, which makes this name work. The press runs
    // through the template's onClick entry to OnCoinsPurchase, so the wiring is tested along with
    // the purchase.
    ASSERT_TRUE(world().Service<bh::UiSystem>().PressByName("Spikes/Button_Buy"));  // as scripted input does
    EXPECT_EQ(Bar().Money()->CurrentMoney(), 75);
    EXPECT_EQ(log().Count("Start building"), 1);
    const Building* building = world().FindFirst<Building>();
    ASSERT_TRUE(building && building->ActiveObjectForBuilding);
    EXPECT_EQ(building->ActiveObjectForBuilding->name(), "SpikeTrap");
    // The placement remembers what to pay back if it is cancelled, here the 25 gold just spent.
    EXPECT_DOUBLE_EQ(building->activeObjectMoneyBackAmount, 25);
    EXPECT_TRUE(world().FindByName("HUD/GameUI")->GetComponent<GameWindow>()->state());
    EXPECT_FALSE(world().FindByName("HUD/Traps")->GetComponent<GameWindow>()->state());
}

// The placement's refund is the gold price, also for the purchase made with gems.
TEST_F(ShopTest, CancellingAGemBoughtTrapsPlacementRefundsItsGoldPrice) {
    store.SetString("gems", "100");
    Level(Entry("Tower"), "");
    CardOf("Tower")->OnGemPurchase();
    Building* building = world().FindFirst<Building>();
    ASSERT_TRUE(building && building->ActiveObjectForBuilding);
    // Tower's 15 gems are taken from 100 and no gold is spent.
    EXPECT_EQ(Bar().Gems()->CurrentMoney(), 85);
    building->CancelBuilding();
    // Cancelling pays Tower's gold price of 60 on top of the untouched 100. The gems stay spent,
    // since they bought the unlock.
    EXPECT_EQ(Bar().Money()->CurrentMoney(), 160);
    EXPECT_EQ(Bar().Gems()->CurrentMoney(), 85);
}

TEST_F(ShopTest, AWeaponPurchaseSwitchesButtonsThenEquipsTheRecord) {
    store.SetString("gems", "100");
    Level("", Entry("Rifle") + "," + Entry("Grenade"));
    WeaponItem* rifle = CardOf<WeaponItem>("Rifle");
    WeaponItem* grenade = CardOf<WeaponItem>("Grenade");
    ASSERT_TRUE(rifle && grenade);
    // Lets the opening fades end, so that the timing measured below belongs to the purchase alone.
    StepSeconds(0.5);
    log().Clear();
    rifle->OnCoinsPurchase();
    EXPECT_EQ(log().Count("PlayerWeapons: equipping Rifle"), 1);
    // The gold button stops taking input within the purchase call itself, while its fade still
    // runs, so a second press cannot buy again.
    EXPECT_FALSE(rifle->coinPurchase->interactable);
    // The equip group starts only after the gold group has faded out: 0.15 s is inside that 0.2 s,
    // and 0.5 s in total is enough for both fades.
    StepSeconds(0.15);
    EXPECT_FALSE(rifle->_equipGroup->interactable);  // waits for the gold group's 0.2 s
    StepSeconds(0.35);
    EXPECT_TRUE(Shown(rifle->_equipGroup));

    grenade->OnGemPurchase();  // unlocked before it is equipped
    EXPECT_TRUE(Record("Grenade")->isGemPurchased);
    EXPECT_EQ(log().Count("PlayerWeapons: equipping Grenade"), 1);
}

// A card's first frame labels it before the loadout loads 0.25 s into the level.
TEST_F(ShopTest, CardsAreReadyBeforeTheLoadoutLoads) {
    // Loads the scene directly because Level would run two frames of its own and shift the time
    // measured next.
    ASSERT_TRUE(LoadSceneJson(LevelScene("", Entry("Pistol") + "," + Entry("Grenade"))));
    // Stops one frame short of 0.25 s, the last moment at which the cards must already be started
    // and labelled.
    StepSeconds(0.25 - frameTime());
    auto* weapons = Game::Instance()->entity().GetComponent<ShopItemsManager>();
    ASSERT_EQ(weapons->ContentItems().size(), 2u);
    for (const auto& item : weapons->ContentItems()) {
        auto* card = dynamic_cast<WeaponItem*>(item.cardObject.Get());
        ASSERT_TRUE(card);
        EXPECT_TRUE(card->started());
        EXPECT_EQ(card->_equipText->text, "Equip");
    }
}

// Counts refreshes by overriding the virtual UpdateUI, then does the normal work, so the card
// behaves as a TrapItem in all other respects.
class CountingCard : public TrapItem {
public:
    int refreshes = 0;
    void UpdateUI() override {
        ++refreshes;
        TrapItem::UpdateUI();
    }
};

TEST_F(ShopTest, AWalletChangeRefreshesAnEnabledCardTwice) {
    Level("", "");
    auto make = [&](const char* name) {
        auto& c = Create(name).AddComponent<CountingCard>();
        c.Init(Record("Tower"));
        // Forgets refreshes made during setup; from here on only wallet changes should count.
        c.refreshes = 0;
        return &c;
    };
    CountingCard* enabled = make("Enabled");
    CountingCard* disabled = make("Disabled");
    CountingCard* destroyed = make("Destroyed");
    disabled->SetEnabled(false);
    world().Destroy(destroyed->entity());
    // The destroyed card has to be gone before the wallets change, so a frame passes first. Its
    // pointer must not be used after this; the test only requires that the changes below do not
    // reach it.
    Step();
    Bar().Money()->AddMoney(10);
    Bar().Gems()->SubtractMoney(0);
    // Two wallet changes with two refreshes each make 4. Subtracting 0 counts as a change too, and
    // gold and gems both reach the card.
    EXPECT_EQ(enabled->refreshes, 4);
    EXPECT_EQ(disabled->refreshes, 0);
    disabled->SetEnabled(true);
    // Enabling may refresh the card by itself, so the count starts again before the single change
    // that must give 2.
    disabled->refreshes = 0;
    Bar().Money()->AddMoney(1);
    EXPECT_EQ(disabled->refreshes, 2);
}

// ---- Bad input: each fault logs its line and changes nothing else. ----

TEST_F(ShopTest, PurchasesThatCannotBeMadeChangeNothing) {
    store.SetString("gems", "100");
    Level(Entry("Tower"), Entry("Rifle"));
    auto tower = Record("Tower");
    auto rifle = Record("Rifle");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* title;
        bool gems;
        double gemCost, moneyCost;
        const char* line;  // empty: says nothing (cannot be paid)
    };
    // The first four prices are negative or not finite and must be refused with a warning. The
    // last two are valid but one above the 100 in the wallet, which is an ordinary refusal and
    // stays silent.
    const Case cases[] = {
        {"Tower", true, -5, 60, "ShopItem \"Tower\": gem price -5 cannot be paid; nothing bought"},
        {"Tower", true, nan, 60, "ShopItem \"Tower\": gem price NaN cannot be paid; nothing bought"},
        {"Rifle", false, 10, -1, "ShopItem \"Rifle\": gold price -1 cannot be paid; nothing bought"},
        {"Rifle", false, 10, inf, "cannot be paid; nothing bought"},
        {"Tower", true, 101, 60, ""},
        {"Rifle", false, 10, 101, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + std::string(c.gems ? " gems " : " gold ") + std::to_string(c.gemCost) + "/" +
                     std::to_string(c.moneyCost));
        auto record = Record(c.title);
        // Both prices are set for every row, so a bad price left in the shared record by an
        // earlier row cannot affect a later one.
        record->gemCost = c.gemCost;
        record->moneyCost = c.moneyCost;
        ShopItem* card = CardOf(c.title);
        card->UpdateUI();
        // The button already shows a price that cannot be paid as disabled; calling the handler
        // anyway tests that the purchase makes its own check.
        EXPECT_EQ(c.gems ? Sprite(card->btnGem) : Sprite(card->btnCoin), c.gems ? "gem_off" : "coin_off");
        log().Clear();
        c.gems ? card->OnGemPurchase() : card->OnCoinsPurchase();
        EXPECT_EQ(log().Count(LogLevel::Warning), *c.line ? 1 : 0);
        if (*c.line) {
            EXPECT_TRUE(log().Contains(LogLevel::Warning, c.line));
        }
        EXPECT_EQ(Bar().Gems()->CurrentMoney(), 100);
        EXPECT_EQ(Bar().Money()->CurrentMoney(), 100);
        EXPECT_FALSE(record->isGemPurchased);
        EXPECT_FALSE(store.HasKey(c.title + std::string("_purchased")));
        EXPECT_FALSE(log().Contains("Not built yet"));
    }
}

TEST_F(ShopTest, MissingPartsBuyNothing) {
    store.SetString("gems", "100");
    // The level is loaded without the Level helper because it needs another status bar, one that
    // exists but has no gold wallet.
    ASSERT_TRUE(LoadSceneJson(LevelScene(Entry("Tower"), "", true,
                                         R"({"type": "StatusBar", "startMoney": 100, "disableGold": true})")));
    Step(2);
    ShopItem* tower = CardOf("Tower");
    ASSERT_TRUE(tower);
    tower->OnCoinsPurchase();
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "ShopItem \"Tower\": no gold wallet; nothing bought"));
    EXPECT_EQ(Sprite(tower->btnCoin), "coin_off");

    // Added without Init, so it has no record. Its warning has to fall back on the entity's name,
    // and the refresh must cope with the missing record and the unwired fields.
    auto& bare = Create("Bare").AddComponent<TrapItem>();
    log().Clear();
    bare.OnGemPurchase();
    bare.OnCoinsPurchase();
    bare.UpdateUI();
    EXPECT_EQ(log().Count(LogLevel::Warning, "ShopItem Bare: no configuration; nothing bought"), 2);
    EXPECT_EQ(Bar().Gems()->CurrentMoney(), 100);
}

TEST_F(ShopTest, WalletsIgnoreANonFiniteChange) {
    store.SetString("gems", "7");
    Level("", "");
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        int raised = 0;
        // The subscriber captures a counter that lives for one pass of the loop, so it is removed
        // by its id before the pass ends.
        auto id = Bar().Gems()->OnMoneyChangeEvent.Subscribe([&] { ++raised; });
        log().Clear();
        Bar().Gems()->AddMoney(bad);
        Bar().Money()->SubtractMoney(bad);
        EXPECT_EQ(raised, 0);
        // One warning for the gem wallet's AddMoney and one for the gold wallet's SubtractMoney.
        EXPECT_EQ(log().Count(LogLevel::Warning, "is not a finite number; ignored"), 2);
        EXPECT_EQ(Bar().Gems()->CurrentMoney(), 7);
        EXPECT_EQ(Bar().Money()->CurrentMoney(), 100);
        EXPECT_EQ(store.GetString("gems"), "7");
        Bar().Gems()->OnMoneyChangeEvent.Unsubscribe(id);
    }
}

TEST_F(ShopTest, ATrapPurchaseWithoutBuildingCreditsTheGoldBack) {
    store.SetString("gems", "100");
    // Leaving the player out removes the only Building, so a paid trap has nothing to place it.
    Level(Entry("Spikes") + "," + Entry("Tower"), "", /*withPlayer=*/false);
    CardOf("Spikes")->OnCoinsPurchase();
    EXPECT_TRUE(log().Contains(LogLevel::Error,
                               "TrapItem \"Spikes\": no Building in the scene to place it; its gold price 25 is credited back"));
    // The 25 gold were taken and then credited back, which restores the starting 100.
    EXPECT_EQ(Bar().Money()->CurrentMoney(), 100);
    CardOf("Tower")->OnGemPurchase();  // the unlock stays; the placement's refund is gold
    EXPECT_TRUE(Record("Tower")->isGemPurchased);
    EXPECT_EQ(Bar().Gems()->CurrentMoney(), 85);
    // The failed placement credits Tower's gold price even though gems were paid: 100 plus 60. The
    // 15 gems remain spent on the unlock.
    EXPECT_EQ(Bar().Money()->CurrentMoney(), 160);
    EXPECT_FALSE(log().Contains("Start building"));
}

TEST_F(ShopTest, BadListsWarnAndBuildWhatTheyCan) {
    // Four entries with one usable: the first has no record, the third has a null one, and the
    // last is not an object at all. The first and third give the two "no shop record" warnings,
    // and the number 5 gives its own.
    const std::string scene = LevelScene(R"({"ItemShopAmount": 1}, )" + Entry("Spikes") + R"(, {"itemShop": null}, 5)",
                                         Entry("Pistol"));
    // The weapon list's template has no card: it builds nothing.
    std::string noCard = scene;
    // Replaces exactly the 20 characters of "@Template/WeaponCard". The name occurs once in the
    // scene, so the traps list keeps its proper template.
    noCard.replace(noCard.find("@Template/WeaponCard"), 20, "@Template/NoCard");
    ASSERT_TRUE(LoadSceneJson(noCard));
    Step(2);
    auto* traps = world().FindByName("TrapsList")->GetComponent<ShopItemsManager>();
    ASSERT_EQ(traps->ContentItems().size(), 1u);
    EXPECT_EQ(traps->ContentItems()[0].config, Record("Spikes"));
    EXPECT_EQ(log().Count(LogLevel::Warning, "has no shop record; skipped"), 2);
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "expected a shop list entry"));
    auto* weapons = Game::Instance()->entity().GetComponent<ShopItemsManager>();
    EXPECT_TRUE(weapons->ContentItems().empty());
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "template \"NoCard\" has no ShopItem card; no cards are made"));
    // Looks under the content parent a frame later: an instance of the unsuitable template must
    // not remain there.
    Step();
    EXPECT_EQ(world().FindByName("HUD/Guns/Content")->transform().childCount(), 0);
}

}  // namespace
}  // namespace barnhold
