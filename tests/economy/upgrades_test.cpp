/*
 * Runs the upgrade manager in small JSON scenes, applies cards through a timed pack opening or a
 * direct call, and reads the outcome back from the settings store, the weapon table, its JSON file
 * and the card views. The manager reads the file while the scene loads, so a test that needs
 * certain contents writes them before it calls Level. A change of level is played by destroying
 * the world and loading again; the store and the data folder belong to the fixture and carry
 * results across. Frames last 1/64 s, so the 1.8 s opening delay ends on frame 116 (115 frames are
 * 1.796875 s).
 */
#include "economy/upgrades.h"

#include "audio/audio_manager.h"

#include "economy/currency.h"
#include "economy/shop.h"
#include "session/game.h"
#include "platform/audio/audio_service.h"
#include "platform/math/format.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/graphics.h"

#include "support/scene_fixture.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace barnhold {
namespace {

namespace fs = std::filesystem;
using bh::LogLevel;

// The pistol's record, the card view (description, picture, hidden star under its star
// row) and one card asset per kind.
const char* kAssets = R"({"assets": [
  {"type": "ShopItemConfig", "name": "Pistol", "title": "Pistol", "sprite": "pistol_icon", "isAvailable": true},
  {"type": "ShopItemConfig", "name": "Untitled", "title": ""},
  {"type": "UpgradeCard", "name": "Gold", "upgradeType": 0, "upgradeValueOrMultiplier": 2.5},
  {"type": "UpgradeCard", "name": "Gold20", "upgradeType": 0, "upgradeValueOrMultiplier": 20},
  {"type": "UpgradeCard", "name": "Gems", "upgradeType": 1, "upgradeValueOrMultiplier": 20},
  {"type": "UpgradeCard", "name": "Health", "upgradeType": 2, "upgradeValueOrMultiplier": 20},
  {"type": "UpgradeCard", "name": "Damage10", "upgradeType": 3, "upgradeValueOrMultiplier": 10,
   "targetConfig": "@ShopItemConfig/Pistol", "weaponUpgradeTier": 3},
  {"type": "UpgradeCard", "name": "NoTarget", "upgradeType": 3, "upgradeValueOrMultiplier": 10},
  {"type": "UpgradeCard", "name": "EmptyTitle", "upgradeType": 3, "upgradeValueOrMultiplier": 10,
   "targetConfig": "@ShopItemConfig/Untitled"}
]})";

// The row's one star is inactive, and Stars counts active children, so an untouched row counts as
// 0 and a tier 3 card must really put three visible stars in it.
const char* kCardView = R"({"template": "UpgradeCardView", "root": {
  "components": [{"type": "upgradeCardItemUI", "upgradeDescription": "#/Text/UiText", "itemImage": "#/Image/UiImage",
                  "rateStarsContainer": "#/Stars", "rateStar": "#/Stars/Star/UiImage"}],
  "children": [{"name": "Text", "components": [{"type": "UiText"}]},
               {"name": "Image", "components": [{"type": "UiImage"}]},
               {"name": "Stars", "children": [{"name": "Star", "active": false, "components": [{"type": "UiImage"}]}]}]}})";

// References such as "#/Session/UpgradeManager" pick a component by type from the named entity, so
// renaming an entity here breaks the links as well as the FindByName calls in the tests. "Opened"
// is active in this data; that it is out of sight during the opening delay is the manager's doing.
const char* kScene = R"({"entities": [
  {"name": "MainCamera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
  {"name": "Upgrades", "children": [{"name": "Pack"}, {"name": "Opened", "children": [{"name": "Content"}]}]},
  {"name": "Session", "components": [
    {"type": "Game", "StatusBar": "#/Session/StatusBar", "UpgradeManager": "#/Session/UpgradeManager"},
    {"type": "StatusBar"},
    {"type": "UpgradeManager", "upgradeItemTemplate": "@Template/UpgradeCardView",
     "contentListParent": "#/Upgrades/Opened/Content", "packCards": "#/Upgrades/Pack",
     "packOpenedUI": "#/Upgrades/Opened", "goldIcon": "gold_icon", "gemsIcon": "gems_icon",
     "healthIcon": "health_icon"}]}]})";

// Owns the settings store the tests inspect and registers the assets once per test. Each test gets
// a new fixture, so totals build up only within a test, across the levels it loads itself.
class UpgradesTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    UpgradesTest() {
        bh::SettingsStore::SetCurrent(&store);
        // Assets go in before any scene does, because the scene refers to the card template by
        // name and the tests fetch their cards by name.
        EXPECT_TRUE(AddAssets("upgrade_assets.json", kAssets).ok);
        EXPECT_TRUE(AddAssets("card_view.json", kCardView).ok);
    }
    // The current store is a plain pointer to a member of this fixture, so it is cleared here,
    // before that member is destroyed.
    ~UpgradesTest() override { bh::SettingsStore::SetCurrent(nullptr); }

    // Goes by the fixture's own folder and not by whichever folder is current, so it still finds
    // the file when a test switches the data folder off.
    fs::path File() const { return dataFolder() / UpgradeManager::UpgradeDataFilePath; }
    // Hands out the loaded asset itself. Tests that change a value or a tier first copy the card,
    // so that the asset keeps its figures for later Card calls.
    std::shared_ptr<UpgradeCard> Card(const char* name) { return assets().Get<UpgradeCard>("UpgradeCard", name); }

    // Loads the level scene (its manager reads the file as it is created) with this pack.
    UpgradeManager& Level(std::vector<std::shared_ptr<UpgradeCard>> pack = {}) {
        LoadSceneJson(kScene);
        auto* um = world().FindByName("Session")->GetComponent<UpgradeManager>();
        // The pack can be set after loading because it is first used by OpenPack; only the file
        // has to be in place before the scene loads.
        um->testUpgradeCards = std::move(pack);
        return *um;
    }
    // Opens the pack and lets its 1.8 s pass.
    void Open(UpgradeManager& um) {
        um.OpenPack();
        // 1.875 s is exactly 120 frames, four more than the delay needs, so the cards are applied
        // and their views exist when this returns.
        StepSeconds(1.875);
    }
    // The lookup result is used without a check, so call this, and Views, only once a pack has
    // opened and the panel can be found.
    bh::Transform& Content() { return world().FindByName("Upgrades/Opened/Content")->transform(); }
    std::vector<upgradeCardItemUI*> Views() {
        std::vector<upgradeCardItemUI*> views;
        // A child without the view component becomes a null entry instead of being left out, so
        // the size of the result is the number of children, in display order.
        for (bh::Entity* child : Content().children()) views.push_back(child->GetComponent<upgradeCardItemUI>());
        return views;
    }
    static std::string Text(upgradeCardItemUI& v) { return v.upgradeDescription.Get()->GetText(); }
    static int Stars(upgradeCardItemUI& v) {
        int shown = 0;
        // Adds each star's own active flag as 0 or 1. It takes no account of a hidden parent row,
        // which is why a test that cares checks the row first.
        for (bh::Entity* star : v.rateStarsContainer.Get()->transform().children()) shown += star->activeSelf();
        return shown;
    }

    bh::SettingsStore store;
};

// Takes file contents through load, warning, setting aside and saving again. Damage to one pair
// costs only that pair and the file stays in place; a file whose overall shape is wrong loads
// nothing and is moved aside byte for byte. For a repeated key the later value wins, so "A" with 5
// and then 7 gives 7, without a warning.
TEST_F(UpgradesTest, TheFileLoadsItsCompletePairsAndKeepsAsideWhatItCannotRead) {
    struct Case {
        const char* name;
        const char* bytes;  // null: no file
        std::vector<std::pair<std::string, float>> table;
        bool keptAside;
        const char* warning;  // empty: none at all
    };
    const Case cases[] = {
        {"missing", nullptr, {}, false, ""},
        {"short values", R"({"keys":["A","B"],"values":[5]})", {{"A", 5}}, false, "without a partner"},
        {"repeated key", R"({"keys":["A","A"],"values":[5,7]})", {{"A", 7}}, false, ""},
        {"not JSON", "{\"keys\":[", {}, true, "not valid JSON"},
        {"an array", "[1,2]", {}, true, "not an object"},
        {"one array", R"({"keys":["A"]})", {}, true, "arrays"},
        {"number key", R"({"keys":[3,"B"],"values":[1,2]})", {{"B", 2}}, false, "the key is not a text"},
        {"text value", R"({"keys":["A","B"],"values":["x",2]})", {{"B", 2}}, false, "not a number in float range"},
        {"beyond float", R"({"keys":["A","B"],"values":[1e39,2.5]})", {{"B", 2.5f}}, false, "not a number in float range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is shared by the cases, so a set-aside copy or a saved file from the previous
        // case would otherwise falsify this one.
        for (const auto& entry : fs::directory_iterator(dataFolder().Path())) fs::remove_all(entry.path());
        if (c.bytes) bh::test::Spit(File(), c.bytes);
        log().Clear();
        UpgradeManager& um = Level();
        std::vector<std::pair<std::string, float>> loaded(um.weaponUpgrades.begin(), um.weaponUpgrades.end());
        EXPECT_EQ(loaded, c.table);
        if (*c.warning) {
            EXPECT_TRUE(log().Contains(LogLevel::Warning, c.warning));
        } else {
            EXPECT_EQ(log().Count(LogLevel::Warning), 0);
        }
        const fs::path aside = dataFolder() / "UpgradeData.json.corrupt";
        EXPECT_EQ(fs::exists(aside), c.keptAside);
        if (c.keptAside) {
            EXPECT_EQ(bh::test::Slurp(aside), c.bytes);
        }

        // The next pack writes a fresh file of what loaded.
        um.ApplyUpgrades({});
        // Builds the exact text the writer must produce from the pairs that loaded. The "short
        // values" case expects {"keys":["A"],"values":[5]}: the key without a partner is gone from
        // the new file too.
        std::string expected = R"({"keys":[)";
        for (size_t i = 0; i < c.table.size(); ++i) expected += (i ? ",\"" : "\"") + c.table[i].first + "\"";
        expected += R"(],"values":[)";
        for (size_t i = 0; i < c.table.size(); ++i) expected += (i ? "," : "") + bh::FormatGeneral(c.table[i].second);
        EXPECT_EQ(bh::test::Slurp(File()), expected + "]}");
        // Level finds the manager by entity name, so the old scene must be gone before the next
        // case loads another "Session".
        world().DestroyAllNow();
    }
}

// Sets up what an interrupted save leaves behind: a whole file and a half-written temporary one
// beside it. Loading must take the 20 from the whole file and delete the other without a warning,
// since nothing was lost.
TEST_F(UpgradesTest, ASaveCutShortLeavesTheLastWholeFileWhichLoadsAndItsTemporaryFileGoes) {
    bh::test::Spit(File(), R"({"keys":["PISTOL"],"values":[20]})");
    bh::test::Spit(bh::TempPathFor(File()), R"({"keys":["PISTOL"],"val)");
    UpgradeManager& um = Level();
    EXPECT_EQ(um.GetWeaponUpgradeValue("PISTOL"), 20);
    EXPECT_FALSE(fs::exists(bh::TempPathFor(File())));
    EXPECT_EQ(log().Count(LogLevel::Warning), 0);
}

// Keys 0 to 199 are bare numbers and so are bad, while the last key, "A", is good. The first 5 bad
// pairs get a line each and the other 195 share one, yet reading goes on to the end and still
// finds "A".
TEST_F(UpgradesTest, AFileFullOfBadPairsIsToldInAFewLines) {
    std::string keys, values;
    for (int i = 0; i < 200; ++i) {
        keys += (i ? "," : "") + std::to_string(i);
        values += (i ? "," : "") + std::to_string(i);
    }
    bh::test::Spit(File(), R"({"keys":[)" + keys + R"(,"A"],"values":[)" + values + ",1]}");
    UpgradeManager& um = Level();
    EXPECT_EQ(um.GetWeaponUpgradeValue("A"), 1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "is dropped: the key is not a text"), 5);
    EXPECT_EQ(log().Count(LogLevel::Warning, "195 more bad pairs are dropped"), 1);
}

TEST_F(UpgradesTest, AnUnreadableFileThatCannotMoveAsideIsNeverOverwritten) {
    bh::test::Spit(File(), "garbage");
    // Every kept-aside name taken by a folder: the move fails whatever the user's rights.
    fs::create_directories(dataFolder() / "UpgradeData.json.corrupt" / "x");
    for (int n = 2; n <= bh::kMaxCorruptCopies; ++n)
        fs::create_directories(dataFolder() / ("UpgradeData.json.corrupt." + std::to_string(n)) / "x");
    UpgradeManager& um = Level({Card("Damage10")});
    EXPECT_TRUE(um.weaponUpgrades.empty());
    Open(um);
    EXPECT_EQ(um.GetWeaponUpgradeValue("Pistol"), 10) << "the pack still counts for this level";
    EXPECT_TRUE(log().Contains(LogLevel::Error, "Upgrades not saved"));
    // Not saving is the price of keeping the player's only copy: as the contents could be neither
    // read nor moved away, writing the new total would destroy them.
    EXPECT_EQ(bh::test::Slurp(File()), "garbage");
}

// Damage adds up per item title, 10 + 10 = 20, and the file stores the total and not the single
// cards. Loading in the next level therefore sets the value to 20 and adds nothing more.
TEST_F(UpgradesTest, ADamageCardOpenedTwiceSumsAndTheFileHoldsTheSum) {
    UpgradeManager& um = Level({Card("Damage10")});
    Open(um);
    Open(um);
    EXPECT_EQ(um.GetWeaponUpgradeValue("Pistol"), 20);
    EXPECT_EQ(bh::test::Slurp(File()), R"({"keys":["Pistol"],"values":[20]})");
    EXPECT_FALSE(fs::exists(bh::TempPathFor(File()))) << "written through the atomic writer";
    // The next level reads it back.
    world().DestroyAllNow();
    EXPECT_EQ(Level().GetWeaponUpgradeValue("Pistol"), 20);
}

// Each kind has its own destination: gold and health go to integers in the store, gems to the
// wallet, which stores its amount as text, and damage to the weapon table. Only a damage card
// takes its picture from the target item and shows stars.
TEST_F(UpgradesTest, EachCardKindIsAppliedAndShown) {
    struct Case {
        const char* card;
        std::string text;
        std::string sprite;
        int stars;  // -1: the star row is hidden
    };
    const Case cases[] = {
        {"Gold", "+2.5 GOLD to start gold", "gold_icon", -1},
        {"Gems", "+20 GEMS ", "gems_icon", -1},
        {"Health", "+20 HP to player", "health_icon", -1},
        {"Damage10", "+10% DMG to Pistol", "pistol_icon", 3},
    };
    std::vector<std::shared_ptr<UpgradeCard>> pack;
    for (const Case& c : cases) pack.push_back(Card(c.card));
    // The null sits in the middle of the pack, so the test also shows that the cards after it are
    // still applied and that no blank view is made for it.
    pack.insert(pack.begin() + 1, nullptr);  // an empty entry is skipped
    UpgradeManager& um = Level(pack);
    Game* game = Game::Instance();
    ASSERT_NE(game, nullptr);
    CurrencyController* gems = game->StatusBar.Get()->Gems();

    um.OpenPack();
    EXPECT_TRUE(world().FindByName("Upgrades/Pack")) << "the closed pack shows at once";
    EXPECT_EQ(world().FindByName("Upgrades/Opened"), nullptr);
    StepSeconds(1.875);
    ASSERT_TRUE(world().FindByName("Upgrades/Opened"));

    // The store holds whole numbers, so the fraction is dropped there, while the card's text still
    // shows the full 2.5.
    EXPECT_EQ(store.GetInt(UpgradeManager::SettingsSoftGoldKey), 2) << "2.5 truncated";
    EXPECT_EQ(store.GetInt(UpgradeManager::SettingsHealthKey), 20);
    EXPECT_EQ(gems->CurrentMoney(), 20);
    EXPECT_EQ(store.GetString("gems"), "20");
    EXPECT_EQ(um.GetWeaponUpgradeValue("Pistol"), 10);

    const auto views = Views();
    ASSERT_EQ(views.size(), std::size(cases));
    for (size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(cases[i].card);
        ASSERT_NE(views[i], nullptr);
        EXPECT_EQ(Text(*views[i]), cases[i].text);
        EXPECT_EQ(views[i]->itemImage.Get()->sprite, cases[i].sprite);
        const bool starsShown = views[i]->rateStarsContainer.Get()->activeSelf();
        EXPECT_EQ(starsShown, cases[i].stars >= 0);
        if (starsShown) {
            EXPECT_EQ(Stars(*views[i]), cases[i].stars);
        }
    }
}

TEST_F(UpgradesTest, ValuesShowInTheDevicesNumberFormat) {
    bh::SetCurrentCulture({',', '.'});
    auto damage = std::make_shared<UpgradeCard>(*Card("Damage10"));
    damage->upgradeValueOrMultiplier = 12.5f;
    UpgradeManager& um = Level({Card("Gold"), damage});
    Open(um);
    // Restored before the ASSERT below, which leaves the test at once when it fails and would
    // otherwise leave the comma format on for later tests. The texts were made when the cards
    // appeared, so they keep their commas.
    bh::SetCurrentCulture(bh::NumberCulture::Invariant());
    ASSERT_EQ(Views().size(), 2u);
    EXPECT_EQ(Text(*Views()[0]), "+2,5 GOLD to start gold");
    EXPECT_EQ(Text(*Views()[1]), "+12,5% DMG to Pistol");
    EXPECT_EQ(bh::test::Slurp(File()), R"({"keys":["Pistol"],"values":[12.5]})") << "the file is culture-free";
}

TEST_F(UpgradesTest, ThePackSoundsAtOnceAndTheCardsWhenTheyAppear) {
    auto table = std::make_shared<AudioConfig>();
    for (const char* clip : {"SND_Card_Pack_1", "SND_Card_Appear_Effect_1"})
        table->Sounds.push_back({bh::AudioClip::Make(clip, 0.5f), 1});
    // Created inactive so that the sound table and the voice are in place before the manager
    // wakes; SetActive below starts it.
    bh::Entity& audio = Create("Audio", nullptr, false);
    auto& manager = audio.AddComponent<AudioManager>();
    manager.audioConfig = table;
    manager.playerAudioSourse = &CreateWith<bh::AudioSource>("PlayerVoice");
    audio.SetActive(true);
    auto& rec = world().Service<bh::AudioService>().recorder();

    UpgradeManager& um = Level({Card("Gold20")});
    um.OpenPack();
    EXPECT_EQ(rec.Count(bh::AudioEventKind::Start, "SND_Card_Pack_1"), 1);
    EXPECT_EQ(rec.Events(bh::AudioEventKind::Start).back().source, "PlayerVoice");
    // Frame 115 ends at 1.796875 s, still short of 1.8 s, so the appearing sound must come on the
    // very next frame.
    Step(115);
    EXPECT_EQ(rec.Count(bh::AudioEventKind::Start, "SND_Card_Appear_Effect_1"), 0);
    Step(1);
    EXPECT_EQ(rec.Count(bh::AudioEventKind::Start, "SND_Card_Appear_Effect_1"), 1);
    // These events are static and outlive the world, so listeners left on them would carry over
    // into later tests.
    AudioManager::OnApplySoundSettings.Clear();
    AudioManager::OnApplyMusicSettings.Clear();
}

// The star count is the tier with a floor of 1: tiers 0 and -4 both show one star, tier 3 shows
// three. The damage total keeps growing in the file from case to case, which has no effect on the
// stars.
TEST_F(UpgradesTest, ADamageCardShowsAtLeastOneStar) {
    for (auto [tier, stars] : {std::pair{0, 1}, {1, 1}, {3, 3}, {-4, 1}}) {
        SCOPED_TRACE(tier);
        auto card = std::make_shared<UpgradeCard>(*Card("Damage10"));
        card->weaponUpgradeTier = tier;
        UpgradeManager& um = Level({card});
        Open(um);
        ASSERT_EQ(Views().size(), 1u);
        EXPECT_EQ(Stars(*Views()[0]), stars);
        world().DestroyAllNow();
    }
}

TEST_F(UpgradesTest, AnEmptyPackShowsThePanelAndStillSavesBoth) {
    // Unlike the fixture's store, this one has a file, so saving can be observed. The unsaved
    // "pending" value makes it dirty beforehand, and reading it through a second store proves that
    // it reached the disk.
    bh::SettingsStore onDisk(dataFolder() / bh::SettingsStore::kDefaultFileName);
    bh::SettingsStore::SetCurrent(&onDisk);
    onDisk.SetInt("pending", 1);
    UpgradeManager& um = Level();
    Open(um);
    EXPECT_TRUE(world().FindByName("Upgrades/Opened"));
    EXPECT_TRUE(Views().empty());
    // The file is written even when there is nothing to put in it, as two empty arrays, which the
    // loader accepts.
    EXPECT_EQ(bh::test::Slurp(File()), R"({"keys":[],"values":[]})");
    EXPECT_FALSE(onDisk.IsDirty()) << "the settings store is saved after the pack";
    EXPECT_EQ(bh::SettingsStore(onDisk.File()).GetInt("pending"), 1);
}

TEST_F(UpgradesTest, ThePackOpensOnRealTimeWhileTheGameIsPaused) {
    UpgradeManager& um = Level({Card("Gold20")});
    // With the time scale at 0 scaled time stands still, so a delay counted in game time would
    // never end.
    world().SetTimeScale(0);
    um.OpenPack();
    Step(113);  // 1.765625 s, the last frame before 1.78 s
    EXPECT_EQ(store.GetInt(UpgradeManager::SettingsSoftGoldKey), 0);
    Step(2);  // 1.796875 s
    EXPECT_EQ(store.GetInt(UpgradeManager::SettingsSoftGoldKey), 0);
    EXPECT_EQ(world().FindByName("Upgrades/Opened"), nullptr);
    Step(1);  // 1.8125 s, the first frame at or past 1.8 s
    EXPECT_EQ(store.GetInt(UpgradeManager::SettingsSoftGoldKey), 20);
    EXPECT_TRUE(world().FindByName("Upgrades/Opened"));
}

// The content list grows and is not rebuilt: after two openings the order is gold, damage, gold,
// damage. The old views must be the same objects, and a damage view shows its own card's 10, not
// the new total of 20.
TEST_F(UpgradesTest, EveryOpeningAddsOneViewPerCardAfterTheEarlierOnes) {
    UpgradeManager& um = Level({Card("Gold20"), Card("Damage10")});
    Open(um);
    const auto first = Views();
    Open(um);
    const auto both = Views();
    ASSERT_EQ(both.size(), 4u);
    EXPECT_EQ(both[0], first[0]);
    EXPECT_EQ(both[1], first[1]);
    EXPECT_EQ(Text(*both[3]), "+10% DMG to Pistol");
    EXPECT_EQ(Text(*both[1]), "+10% DMG to Pistol") << "an open view keeps its figure";
}

// The reset empties the table and deletes the file, but the gold integer lives in the settings
// store and stays at 20. The log line depends on a file having been there, hence one line after
// two resets.
TEST_F(UpgradesTest, ResetClearsTheTableAndTheFileButNotTheIntegers) {
    UpgradeManager& um = Level({Card("Damage10"), Card("Gold20")});
    Open(um);
    log().Clear();
    um.ResetUpgradeData();
    EXPECT_EQ(log().Count("Upgrade data has been reset."), 1);
    EXPECT_FALSE(fs::exists(File()));
    EXPECT_EQ(um.GetWeaponUpgradeValue("Pistol"), 0);
    EXPECT_EQ(store.GetInt(UpgradeManager::SettingsSoftGoldKey), 20);
    um.ResetUpgradeData();
    EXPECT_EQ(log().Count("Upgrade data has been reset."), 1) << "no file, no line";
}

TEST_F(UpgradesTest, LookupsOfUnknownTitlesGiveZero) {
    UpgradeManager& um = Level({Card("Damage10")});
    Open(um);
    log().Clear();
    // "pistol" is here because titles are compared by case. An unknown title gives 0, so callers
    // can add the result without checking first.
    for (const char* title : {"", "Shotgun", "pistol"}) {
        EXPECT_EQ(um.GetWeaponUpgradeValue(title), 0) << title;
        EXPECT_EQ(um.GetTowerUpgradeValue(title), 0) << title;
    }
    EXPECT_FALSE(log().Contains("applyTowerUpgrade"));
    // Towers are looked up in the same table as weapons, so the pistol's 10 comes back here too;
    // the log line appears only when a title is found.
    EXPECT_EQ(um.GetTowerUpgradeValue("Pistol"), 10);
    EXPECT_EQ(log().Count(LogLevel::Info, "applyTowerUpgrade"), 1);
}

TEST_F(UpgradesTest, AGoldCardRaisesTheNextLevelsStartingGold) {
    // The gold reaches the next level through the settings store alone, which is why this scene
    // needs no upgrade manager.
    Open(Level({Card("Gold20")}));
    world().DestroyAllNow();
    bh::Entity& e = Create("Bar", nullptr, false);
    auto& bar = e.AddComponent<StatusBar>();
    bar.startMoney = 50;
    bar.baseMinMoney = 100;
    e.SetActive(true);
    // The starting 50 lies below the minimum of 100, so the minimum counts and the card's 20 goes
    // on top: 120, not 70. The bar is created inactive so that both fields are set before it works
    // this out.
    EXPECT_EQ(bar.Money()->CurrentMoney(), 120);
    EXPECT_EQ(bar.startMoney, 120);
}

// Four of the six cards fail, each before it changes anything. The infinite card aims at the same
// item as the good one and stands ahead of it, so a saved 10 proves that infinity never entered
// the sum.
TEST_F(UpgradesTest, CardsThatCannotApplyAreSkippedAndTheRestSaved) {
    auto nan = std::make_shared<UpgradeCard>(*Card("Gold20"));
    nan->upgradeValueOrMultiplier = std::numeric_limits<float>::quiet_NaN();
    auto inf = std::make_shared<UpgradeCard>(*Card("Damage10"));
    inf->upgradeValueOrMultiplier = std::numeric_limits<float>::infinity();
    UpgradeManager& um = Level({nan, Card("NoTarget"), Card("EmptyTitle"), inf, Card("Damage10"), Card("Health")});
    Open(um);
    EXPECT_EQ(log().Count(LogLevel::Warning, "not a finite number"), 2);
    EXPECT_EQ(log().Count(LogLevel::Warning, "no target item"), 1);
    EXPECT_EQ(log().Count(LogLevel::Warning, "empty title"), 1);
    EXPECT_EQ(store.GetInt(UpgradeManager::SettingsSoftGoldKey), 0);
    EXPECT_EQ(store.GetInt(UpgradeManager::SettingsHealthKey), 20);
    EXPECT_EQ(bh::test::Slurp(File()), R"({"keys":["Pistol"],"values":[10]})");
    EXPECT_EQ(Views().size(), 2u) << "only the applied cards are shown";
}

// This scene has no Game and so no wallet to pay into. The gem card must leave no "gems" key
// behind, and the gold card after it must still be applied and saved.
TEST_F(UpgradesTest, AGemCardWithoutAGemsWalletIsSkipped) {
    LoadSceneJson(R"({"entities": [{"name": "Manager", "components": [{"type": "UpgradeManager"}]}]})");
    auto* um = world().FindByName("Manager")->GetComponent<UpgradeManager>();
    um->ApplyUpgrades({Card("Gems"), Card("Gold20")});
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "no gems wallet"));
    EXPECT_FALSE(store.HasKey("gems"));
    EXPECT_EQ(store.GetInt(UpgradeManager::SettingsSoftGoldKey), 20);
    EXPECT_TRUE(fs::exists(File()));
}

TEST_F(UpgradesTest, SumsSaturateInsteadOfWrapping) {
    struct Case {
        int stored;
        float card;
        int expected;
    };
    // Fractions are cut toward zero before adding, so 7 and -2.9 give 7 - 2 = 5. Values outside
    // the int range, such as 1e20, stop at the nearest limit, as a sum past it does.
    const Case cases[] = {{INT_MAX - 5, 100, INT_MAX}, {0, 1e20f, INT_MAX}, {INT_MIN + 1, -1e20f, INT_MIN}, {7, -2.9f, 5}};
    UpgradeManager& um = Level();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.card);
        store.SetInt(UpgradeManager::SettingsHealthKey, c.stored);
        auto card = std::make_shared<UpgradeCard>(*Card("Health"));
        card->upgradeValueOrMultiplier = c.card;
        um.ApplyUpgrades({card});
        EXPECT_EQ(store.GetInt(UpgradeManager::SettingsHealthKey), c.expected);
    }
    auto big = std::make_shared<UpgradeCard>(*Card("Damage10"));
    big->upgradeValueOrMultiplier = 3e38f;
    // 3e38 twice would be 6e38, beyond the float maximum of about 3.4e38. Stopping at the maximum
    // keeps the total finite, so it can be written as a JSON number and loaded again.
    um.ApplyUpgrades({big, big});
    EXPECT_EQ(um.GetWeaponUpgradeValue("Pistol"), std::numeric_limits<float>::max());
    world().DestroyAllNow();
    EXPECT_EQ(Level().GetWeaponUpgradeValue("Pistol"), std::numeric_limits<float>::max()) << "and it reads back";
}

// Display and effect are independent: first the view lacks its parts and an icon, then there is no
// template at all, and both openings still count. Gold goes from 20 to 40 and the pistol from 10
// to 20.
TEST_F(UpgradesTest, MissingViewPartsWarnAndTheCardsStillApply) {
    EXPECT_TRUE(AddAssets("bare_view.json", R"({"template": "BareView", "root": {
        "components": [{"type": "upgradeCardItemUI"}]}})").ok);
    UpgradeManager& um = Level({Card("Gold20"), Card("Damage10")});
    um.upgradeItemTemplate = assets().GetTemplate("BareView");
    um.goldIcon.clear();
    Open(um);
    for (const char* part : {"upgradeDescription", "itemImage", "rateStarsContainer", "goldIcon"})
        EXPECT_TRUE(log().Contains(LogLevel::Warning, part)) << part;
    EXPECT_EQ(store.GetInt(UpgradeManager::SettingsSoftGoldKey), 20);

    um.upgradeItemTemplate.reset();
    log().Clear();
    Open(um);
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "no upgradeItemTemplate"));
    EXPECT_EQ(store.GetInt(UpgradeManager::SettingsSoftGoldKey), 40);
    EXPECT_EQ(um.GetWeaponUpgradeValue("Pistol"), 20);
}

TEST_F(UpgradesTest, WithoutADataFolderNothingIsReadAndTheSaveWarns) {
    bh::test::Spit(File(), R"({"keys":["Pistol"],"values":[5]})");
    const bh::DataFolder none;
    // Must stand before Level, because the file is read during loading. The fixture's folder still
    // holds the 5, so a lookup of 0 shows that it was not read, and the later checks show that
    // saving and resetting leave it alone.
    const bh::UseDataFolder noFolder(none);
    UpgradeManager& um = Level({Card("Damage10")});
    EXPECT_EQ(um.GetWeaponUpgradeValue("Pistol"), 0);
    Open(um);
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "No data folder is set: 'UpgradeData.json' is not saved"));
    EXPECT_EQ(bh::test::Slurp(File()), R"({"keys":["Pistol"],"values":[5]})");
    um.ResetUpgradeData();
    EXPECT_TRUE(fs::exists(File()));
}

}  // namespace
}  // namespace barnhold
