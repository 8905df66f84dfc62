// The shop as the shipped content makes it: the records (titles unique, the starting kit
// unlocked, one cheap locked trap, a first purchase that fits the start gold), the placed
// objects naming their records, the card templates with their buy buttons, and in every
// level the traps list on the traps window, the weapon list on the session's object (where
// the loadout looks), the shop, guns, traps and upgrade windows with their labels and back
// buttons, the HUD's buttons and the pack of cards. Scenes are found by name.
#include "building/building.h"
#include "economy/currency.h"
#include "economy/shop.h"
#include "economy/upgrades.h"
#include "platform/assets/instantiate.h"
#include "platform/core/scene.h"
#include "platform/physics/colliders.h"
#include "platform/render/renderers.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui_system.h"
#include "player/skins.h"
#include "session/game.h"
#include "session/windows.h"
#include "shipped_content.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace barnhold::test {
namespace {

using namespace bh;

constexpr double kStartGold = 100;  // every level's start: 50, raised to the minimum of 100

class ShopContentTest : public ShippedContentTest {
protected:
    std::shared_ptr<ShopItemConfig> Record(const char* name) {
        return assets().Get<ShopItemConfig>("ShopItemConfig", name);
    }
};

TEST_F(ShopContentTest, TheRecordsStartThePlayerWithAKitAndACheapFirstPurchase) {
    std::set<std::string> titles;
    int lockedCheapTraps = 0;
    for (const auto& item : assets().All<ShopItemConfig>("ShopItemConfig")) {
        SCOPED_TRACE(assets().NameOf(item.get()));
        EXPECT_FALSE(item->title.empty());
        EXPECT_TRUE(titles.insert(item->title).second) << item->title;
        if (item->placedObject) {
            const PlacedObject* placed = nullptr;
            Entity* copy = bh::Instantiate(world(), *item->placedObject);
            ASSERT_NE(copy, nullptr);
            placed = copy->GetComponent<PlacedObject>();
            ASSERT_NE(placed, nullptr);
            EXPECT_EQ(placed->config.get(), item.get());
            EXPECT_NE(copy->GetComponent<Collider>(), nullptr);
            EXPECT_NE(copy->GetComponent<Renderer>(), nullptr);
            if (!item->isGemPurchased && item->gemCost <= 20) ++lockedCheapTraps;
        }
    }
    for (const char* name : {"Pistol", "GrenadeItem", "SpikeTrap"}) EXPECT_TRUE(Record(name)->isGemPurchased) << name;
    EXPECT_EQ(assets().NameOf(Record("Pistol")->weaponConfig.get()), "Pistol01");
    EXPECT_EQ(assets().NameOf(Record("GrenadeItem")->weaponConfig.get()), "Grenade");
    EXPECT_GE(lockedCheapTraps, 1);
    EXPECT_LE(Record("SpikeTrap")->moneyCost + Record("Rifle")->moneyCost, kStartGold);
}

TEST_F(ShopContentTest, EveryLevelHasItsListsWindowsButtonsAndPack) {
    for (const char* scene : kLevelScenes) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene, 0.5));
        Game* game = Game::Instance();
        ASSERT_NE(game, nullptr);
        // The weapon list sits on the session's object, where the loadout looks for it.
        const ShopItemsManager* guns = game->GetComponent<ShopItemsManager>();
        ASSERT_NE(guns, nullptr);
        const ShopItemsManager* traps = game->trapsInterface->GetComponent<ShopItemsManager>();
        ASSERT_NE(traps, nullptr);
        for (const ShopItemsManager* list : {guns, traps}) {
            EXPECT_FALSE(list->ContentItems().empty());
            for (const auto& item : list->ContentItems()) {
                ASSERT_NE(item.cardObject.Get(), nullptr);
                Entity& card = item.cardObject->entity();
                EXPECT_EQ(card.name(), item.config->title);
                EXPECT_NE(card.transform().Find("Button_Buy"), nullptr) << card.name();
            }
        }
        for (const GameWindow* w : {game->trapsInterface.Get(), game->gunsInterface.Get(), game->shopInterface.Get(),
                                    game->upgradeInterface.Get()}) {
            ASSERT_NE(w, nullptr);
            Transform* back = w->transform().Find("Pivot/BackButton");
            ASSERT_NE(back, nullptr) << w->entity().name();
            const UiButton* b = back->entity().GetComponent<UiButton>();
            ASSERT_EQ(b->onClick.bindings().size(), 1u);
            EXPECT_EQ(b->onClick.bindings().front().operation, "ShowGameControls");
        }
        const StatusBar* bar = game->StatusBar.Get();
        for (const UiText* label : {bar->shopMoneyText.Get(), bar->shopGemsText.Get(), bar->gunsMoneyText.Get(),
                                    bar->gunsGemsText.Get(), bar->trapsMoneyText.Get(), bar->trapsGemsText.Get()})
            EXPECT_NE(label, nullptr);
        for (const char* name : {"TrapsButton", "GunsButton", "UpgradesButton"})
            EXPECT_NE(game->gameInterface->transform().Find(std::string("Pivot/") + name), nullptr) << name;

        const UpgradeManager* upgrades = game->UpgradeManager.Get();
        ASSERT_NE(upgrades, nullptr);
        EXPECT_EQ(upgrades->testUpgradeCards.size(), 4u);
        EXPECT_NE(upgrades->packCards.Get(), nullptr);
        EXPECT_NE(upgrades->packOpenedUI.Get(), nullptr);
        EXPECT_NE(upgrades->contentListParent.Get(), nullptr);
        EXPECT_TRUE(upgrades->upgradeItemTemplate);
    }
}

TEST_F(ShopContentTest, TheMenuOpensOnItsWindowAndItsSkinListMatchesTheLevels) {
    ASSERT_TRUE(Open("Menu"));
    const SkinManager* carousel = world().FindFirst<SkinManager>();
    ASSERT_NE(carousel, nullptr);
    const size_t menuSkins = carousel->skins.size();
    const GameWindow* menu = nullptr;
    for (const GameWindow* w : world().FindAll<GameWindow>(true))
        if (w->entity().name() == "MenuWindow") menu = w;
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->state());
    for (const char* scene : kLevelScenes) {
        ASSERT_TRUE(Open(scene));
        const PlayerLoader* loader = world().FindFirst<PlayerLoader>();
        ASSERT_NE(loader, nullptr);
        EXPECT_EQ(loader->skins.size(), menuSkins) << scene;
    }
}

// The menu's skin buttons go round the three skins and store the choice at once; both gem
// labels show the stored gems.
TEST_F(ShopContentTest, TheMenuSkinButtonsGoRoundAndTheGemLabelsShowTheStoredGems) {
    store.SetInt("SelectedSkinIndex", 2);
    store.SetString("gems", "37");
    ASSERT_TRUE(Open("Menu"));
    const SkinManager* carousel = world().FindFirst<SkinManager>();
    ASSERT_NE(carousel, nullptr);
    auto press = [&](const char* name) {
        UiSystem* ui = UiSystem::Current();
        ASSERT_NE(ui, nullptr);
        ASSERT_TRUE(ui->PressByName(name)) << name;
        Step();
        for (int i = 0; i < 600 && carousel->isTransitioning; ++i) Step();
    };
    press("SkinNext");
    EXPECT_EQ(store.GetInt("SelectedSkinIndex", -1), 0);
    press("SkinPrevious");
    EXPECT_EQ(store.GetInt("SelectedSkinIndex", -1), 2);
    press("SkinPrevious");
    EXPECT_EQ(store.GetInt("SelectedSkinIndex", -1), 1);

    const StatusBar* bar = world().FindFirst<StatusBar>();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->gemsText.Get(), nullptr);
    ASSERT_NE(bar->shopGemsText.Get(), nullptr);
    EXPECT_EQ(bar->gemsText->text, "37");
    EXPECT_EQ(bar->shopGemsText->text, "37");
}

}  // namespace
}  // namespace barnhold::test
