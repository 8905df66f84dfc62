/*
 * Covers the wallets behind the gold and gem counts: how a StatusBar fills them when it becomes
 * active, how changes reach listeners, labels and the settings store, and how stored amounts are
 * read back. A CurrencyController is built with a key and a flag; with the flag set it loads its
 * balance under that key and saves on AddMoney and SubtractMoney, otherwise its changes stay out
 * of the store. The current store and the number culture are shared by the whole process, so the
 * fixture resets both after each test.
 */
#include "economy/currency.h"

#include "platform/math/format.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/graphics.h"

#include "support/scene_fixture.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace barnhold {
namespace {

// Decimal comma, as on a device that writes 37,5.
const bh::NumberCulture kComma{',', '.'};

// A fresh in-memory settings store and the invariant culture for every test.
class WalletTest : public ::testing::Test {
protected:
    WalletTest() { bh::SettingsStore::SetCurrent(&store); }
    // Both settings outlive the test object. A current store left pointing at the member below
    // would dangle for the next test.
    ~WalletTest() override {
        bh::SettingsStore::SetCurrent(nullptr);
        bh::SetCurrentCulture(bh::NumberCulture::Invariant());
    }

    // A status bar with its two HUD labels, created as a scene creates it.
    StatusBar& MakeBar(float startMoney, float startGems = 0, bool disableGold = false) {
        // Created inactive so that the fields are filled in before SetActive(true), which is when
        // the bar reads them and builds its wallets.
        bh::Entity& e = f.Create("StatusBar", nullptr, false);
        auto& bar = e.AddComponent<StatusBar>();
        bar.startMoney = startMoney;
        bar.startGems = startGems;
        bar.disableGold = disableGold;
        bar.moneyText = &f.Create("Gold").AddComponent<bh::UiText>();
        bar.gemsText = &f.Create("Gems").AddComponent<bh::UiText>();
        bar.trapsMoneyText = &f.Create("TrapsGold").AddComponent<bh::UiText>();
        e.SetActive(true);
        return bar;
    }

    // Declared before the scene and therefore destroyed after it.
    bh::SettingsStore store;
    bh::test::SceneFixture f;
};

TEST_F(WalletTest, StartingGoldIsRaisedToTheMinimumThenGetsTheBonus) {
    struct Case {
        float start, minimum;
        int bonus;
        double expected;
    };
    // The result is max(start, minimum) + bonus: 50 is raised to 100 and gets 20, giving 120,
    // while 300 is above the minimum and stays 300.
    const Case cases[] = {{50, 100, 20, 120}, {300, 100, 0, 300}, {100, 100, 0, 100}, {50, 100, 0, 100}, {0, 0, 7, 7}};
    for (const Case& c : cases) {
        store.SetInt("AdditionalPlayerStartGold", c.bonus);
        bh::Entity& e = f.Create("Bar", nullptr, false);
        // These bars have no labels at all and must still get their wallets.
        auto& bar = e.AddComponent<StatusBar>();
        bar.startMoney = c.start;
        bar.baseMinMoney = c.minimum;
        e.SetActive(true);
        ASSERT_NE(bar.Money(), nullptr);
        EXPECT_EQ(bar.Money()->CurrentMoney(), c.expected) << c.start;
        EXPECT_EQ(bar.startMoney, c.expected) << c.start;
    }
    EXPECT_FALSE(store.HasKey("gold"));  // gold is never stored
}

TEST_F(WalletTest, AFreshInstallShowsAndStoresZeroGems) {
    StatusBar& bar = MakeBar(100);
    ASSERT_NE(bar.Gems(), nullptr);
    EXPECT_EQ(bar.Gems()->CurrentMoney(), 0);
    EXPECT_EQ(bar.gemsText->text, "0");
    // The fallback "missing" tells a stored zero from a key that was never written.
    EXPECT_EQ(store.GetString("gems", "missing"), "0");
    EXPECT_EQ(bar.moneyText->text, "100");
    EXPECT_EQ(bar.trapsMoneyText->text, "100");
    EXPECT_EQ(f.log().Count(bh::LogLevel::Info, "Load gems saves"), 2);  // gold's wallet logs it too
}

TEST_F(WalletTest, EveryStatusBarGrantsItsStartGemsOnTopOfTheSavedBalance) {
    MakeBar(100, 5);
    EXPECT_EQ(store.GetString("gems"), "5");
    // The second bar loads the 5 that the first one saved and adds its own 5.
    StatusBar& second = MakeBar(100, 5);
    EXPECT_EQ(second.Gems()->CurrentMoney(), 10);
    EXPECT_EQ(store.GetString("gems"), "10");
}

TEST_F(WalletTest, AChangeNotifiesTwiceAroundTheSave) {
    store.SetString("gems", "10");
    CurrencyController gems("gems", true);
    struct Seen {
        double amount;
        std::string stored;
    };
    std::vector<Seen> seen;
    // Records the amount and the stored text at the moment of each raise: in the first the amount
    // is already 22.5 while the store still says 10, in the second both agree.
    gems.OnMoneyChangeEvent.Subscribe([&] { seen.push_back({gems.CurrentMoney(), store.GetString("gems")}); });
    gems.AddMoney(12.5);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].amount, 22.5);
    EXPECT_EQ(seen[0].stored, "10");
    EXPECT_EQ(seen[1].amount, 22.5);
    EXPECT_EQ(seen[1].stored, "22.5");
    seen.clear();
    gems.SubtractMoney(2.5);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(store.GetString("gems"), "20");
}

TEST(WalletFileTest, EveryGemChangeReachesTheSettingsFileOnDisk) {
    bh::test::TempFolder folder;
    const auto file = folder / bh::SettingsStore::kDefaultFileName;
    {
        bh::SettingsStore store(file);
        bh::SettingsStore::SetCurrent(&store);
        CurrencyController gems("gems", true);
        gems.AddMoney(12.5);
        // Read back from the file, as the next run would, while the game still runs.
        bh::SettingsStore reread(file);
        EXPECT_EQ(reread.GetString("gems", "missing"), "12.5");
        gems.SubtractMoney(2.5);
        bh::SettingsStore again(file);
        EXPECT_EQ(again.GetString("gems", "missing"), "10");
        EXPECT_FALSE(store.IsDirty());
        // The store is about to go out of scope, so it must not stay current.
        bh::SettingsStore::SetCurrent(nullptr);
    }
}

TEST_F(WalletTest, AmountsAreNotBoundedAndSilentWritesNotifyNothing) {
    CurrencyController gold("gold", false);
    int raised = 0;
    gold.AddMoneyChangeListener([&] { ++raised; });
    gold.AddMoney(20);
    gold.SubtractMoney(30);
    EXPECT_EQ(gold.CurrentMoney(), -10);
    // Each of the two changes raises twice, giving 4.
    EXPECT_EQ(raised, 4);
    // SetCurrentMoney just replaces the number; code that wants listeners told or gems saved has
    // to go through AddMoney or SubtractMoney.
    gold.SetCurrentMoney(5);
    EXPECT_EQ(raised, 4);
    EXPECT_FALSE(store.HasKey("gold"));

    CurrencyController gems("gems", true);
    gems.SetCurrentMoney(99);
    EXPECT_FALSE(store.HasKey("gems"));  // a silent write does not save either
}

TEST_F(WalletTest, ListenersMayLeaveDuringARaise) {
    CurrencyController gold("gold", false);
    int self = 0, other = 0;
    // Declared ahead of the lambda, which captures it by reference and needs the value assigned
    // once registration returns.
    bh::Event<>::Id id = 0;
    id = gold.AddMoneyChangeListener([&] {
        ++self;
        gold.RemoveMoneyChangeListener(id);
    });
    int key = 0;
    gold.AddMoneyChangeListener([&] { ++other; }, &key);
    gold.AddMoney(1);
    EXPECT_EQ(self, 1);
    // One change raises twice: the first listener removes itself in the first raise, and that must
    // not make the other miss either of them.
    EXPECT_EQ(other, 2);
    gold.RemoveMoneyChangeListenerKey(&key);
    gold.AddMoney(1);
    EXPECT_EQ(other, 2);
}

TEST_F(WalletTest, HalfPriceSalesShowFractionsInTheDevicesFormat) {
    StatusBar& bar = MakeBar(0);
    bar.Money()->SetCurrentMoney(0);
    bar.Money()->AddMoney(75 / 2.0);
    EXPECT_EQ(bar.moneyText->text, "37.5");
    bh::SetCurrentCulture(kComma);
    // Adding nothing still raises the change, which redraws the label in the new format.
    bar.Money()->AddMoney(0);
    EXPECT_EQ(bar.moneyText->text, "37,5");
}

TEST_F(WalletTest, StoredGemsSurviveAChangeOfLocale) {
    struct Case {
        const char* stored;
        bool comma;
        double expected;
    };
    const Case cases[] = {
        {"12.5", false, 12.5}, {"12.5", true, 12.5},  // written invariant, read under either
        {"7,5", true, 7.5},                            // a device-format text still reads
        {"250", true, 250},    {"250", false, 250},
        {"abc", false, 0},     {"", true, 0},
    };
    for (const Case& c : cases) {
        bh::SetCurrentCulture(c.comma ? kComma : bh::NumberCulture::Invariant());
        store.SetString("gems", c.stored);
        CurrencyController gems("gems", true);
        EXPECT_EQ(gems.CurrentMoney(), c.expected) << c.stored << (c.comma ? " comma" : "");
    }
    EXPECT_EQ(f.log().Count(bh::LogLevel::Warning, "is not a finite number"), 2);

    bh::SetCurrentCulture(kComma);
    // The text is parsed in the invariant form despite the comma culture: 12.5 plus 1 start gem is
    // saved as 13.5.
    store.SetString("gems", "12.5");
    StatusBar& bar = MakeBar(100, 1);
    EXPECT_EQ(store.GetString("gems"), "13.5");  // the store stays invariant
    EXPECT_EQ(bar.gemsText->text, "13,5");       // the labels follow the device
    EXPECT_FALSE(store.HasKey("gold"));
}

// A hand-edited file: a number where the text belongs is that number; a text that parses to
// no finite amount is 0, never a NaN that would poison every later price check.
TEST_F(WalletTest, StoredGemsOfAnotherKindOrNotFinite) {
    struct Case {
        const char* name;
        std::function<void()> store;
        double expected;
        bool warned;
    };
    // Each case writes the same key with another type or text, replacing what the case before left
    // there.
    const Case cases[] = {
        {"int", [&] { store.SetInt("gems", 40); }, 40, false},
        {"float", [&] { store.SetFloat("gems", 2.5f); }, 2.5, false},
        {"nan", [&] { store.SetString("gems", "nan"); }, 0, true},
        {"inf", [&] { store.SetString("gems", "inf"); }, 0, true},
        {"Infinity", [&] { store.SetString("gems", "Infinity"); }, 0, true},
        {"-infinity", [&] { store.SetString("gems", "-infinity"); }, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.store();
        const int before = f.log().Count(bh::LogLevel::Warning, "gems");
        CurrencyController gems("gems", true);
        EXPECT_EQ(gems.CurrentMoney(), c.expected);
        EXPECT_EQ(f.log().Count(bh::LogLevel::Warning, "gems") - before, c.warned ? 1 : 0);
    }
}

TEST_F(WalletTest, AGemsOnlyBarHasNoGoldWallet) {
    // The starting gold of 300 has no effect here, because the bar builds no gold wallet.
    StatusBar& bar = MakeBar(300, 0, true);
    EXPECT_EQ(bar.Money(), nullptr);
    ASSERT_NE(bar.Gems(), nullptr);
    EXPECT_EQ(bar.moneyText->text, "");
    bar.UpdateMoneyUI();  // harmless without a wallet
    EXPECT_EQ(bar.moneyText->text, "");
    EXPECT_FALSE(StatusBar::CanAfford(bar.Money(), 0));
}

TEST_F(WalletTest, CanAffordUpToTheWholeAmount) {
    CurrencyController gold("gold", false);
    gold.SetCurrentMoney(20);
    struct Case {
        double price;
        bool ok;
    };
    // The whole balance may be spent, so 20 passes and 20.5 does not. A negative price passes as
    // well.
    const Case cases[] = {{0, true}, {19.5, true}, {20, true}, {20.5, false}, {-1, true}};
    for (const Case& c : cases) EXPECT_EQ(StatusBar::CanAfford(&gold, c.price), c.ok) << c.price;
    // No wallet means nothing can be bought, even at price 0.
    EXPECT_FALSE(StatusBar::CanAfford(nullptr, 0));
}

TEST_F(WalletTest, ASceneStatusBarHasItsWalletsBeforeAnyFirstFrame) {
    store.SetString("gems", "3");
    f.LoadSceneJson(R"({"entities": [
        {"name": "HUD", "children": [{"name": "Gold", "components": [{"type": "UiText"}]},
                                     {"name": "Gems", "components": [{"type": "UiText"}]}]},
        {"name": "Bar", "components": [{"type": "StatusBar", "moneyText": "#/HUD/Gold/UiText",
            "shopGemsText": "#/HUD/Gems/UiText", "startMoney": 150, "startGems": 2, "baseMinMoney": 100}]}]})");
    // No frame has been stepped since loading, so the wallets cannot depend on one. The gems are
    // the stored 3 plus 2 start gems, and the 150 gold is already above the minimum of 100.
    auto* bar = f.world().FindFirst<StatusBar>();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->Money(), nullptr);
    EXPECT_EQ(bar->Money()->CurrentMoney(), 150);
    EXPECT_EQ(bar->Gems()->CurrentMoney(), 5);
    EXPECT_EQ(f.world().FindByName("HUD/Gold")->GetComponent<bh::UiText>()->text, "150");
    EXPECT_EQ(f.world().FindByName("HUD/Gems")->GetComponent<bh::UiText>()->text, "5");
    EXPECT_EQ(f.log().Count(bh::LogLevel::Warning), 0);
}

}  // namespace
}  // namespace barnhold
