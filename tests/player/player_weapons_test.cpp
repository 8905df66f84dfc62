// The loadout: the catalogue equipped from the shop and from the stored names across
// levels, the gun's damage, the grenade button's cooldown, throw and return to the gun,
// and the game's gun and grenade items reporting their reload times.
#include "player/player_weapons.h"

#include "combat/gun_bullet.h"
#include "combat/health.h"
#include "economy/shop.h"
#include "economy/upgrades.h"
#include "platform/animation/animator.h"
#include "platform/audio/audio_service.h"
#include "platform/core/scene.h"
#include "platform/input/input.h"
#include "platform/kit/character.h"
#include "platform/kit/inventory.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "player/player.h"
#include "player/weapons.h"
#include "session/game.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace barnhold {
namespace {

using namespace bh;

// Two guns and two grenades in the shop, and a gun the shop does not offer.
constexpr const char* kRecords = R"({"assets": [
  {"type": "AudioClip", "name": "ThrowWhoosh", "length": 0.5},
  {"type": "WeaponConfig", "name": "Pistol01"},
  {"type": "WeaponConfig", "name": "Rifle"},
  {"type": "WeaponConfig", "name": "Grenade", "Type": 1},
  {"type": "WeaponConfig", "name": "Dance", "Type": 1},
  {"type": "WeaponConfig", "name": "Unsold"},
  {"type": "ShopItemConfig", "name": "PistolItem", "title": "Pistol", "isAvailable": true, "sprite": "pistol_icon",
   "weaponConfig": "@WeaponConfig/Pistol01", "baseDamage": 20},
  {"type": "ShopItemConfig", "name": "RifleItem", "title": "Rifle", "isAvailable": true, "sprite": "rifle_icon",
   "weaponConfig": "@WeaponConfig/Rifle", "baseDamage": 35},
  {"type": "ShopItemConfig", "name": "GrenadeItem", "title": "Grenade", "isAvailable": true, "sprite": "grenade_icon",
   "weaponConfig": "@WeaponConfig/Grenade"},
  {"type": "ShopItemConfig", "name": "DanceItem", "title": "Dance", "isAvailable": true, "sprite": "dance_icon",
   "weaponConfig": "@WeaponConfig/Dance"}]})";

// The card the shop list is filled with. Its root needs the WeaponItem, because Label casts the
// card to that type and reads the text under Equip.
constexpr const char* kCard = R"({"template": "WeaponCard", "root": {"name": "WeaponCard", "components": [
  {"type": "WeaponItem", "_equipGroup": "#/Equip", "_equipText": "#/Equip/Text"}],
  "children": [{"name": "Equip", "components": [{"type": "UiGroup"}], "children": [
    {"name": "Text", "components": [{"type": "UiText"}]}]}]}})";

// Layer 0 throws; its clip lasts 1 s and lets go at 0.4 s.
constexpr const char* kController = R"({"type": "AnimatorController", "name": "Thrower",
  "clips": [{"name": "Idle", "length": 2, "loop": true}, {"name": "ThrowClip", "length": 1, "events": [{"time": 0.4, "op": "ReleaseThrow"}]}],
  "layers": [{"name": "Base", "defaultState": "Idle", "states": [
    {"name": "Idle", "clip": "Idle"},
    {"name": "Throw", "clip": "ThrowClip", "transitions": [{"to": "Idle", "exitTime": 1}]}]}]})";

// The level: the session with the HUD grenade parts and the weapons list, the player with
// the pistol (0) in hand, the rifle (1), the grenade (2) and the dance grenade (3).
std::string Level(const std::string& hud, const std::string& catalogue, const std::string& heroExtra) {
    // The three arguments are pasted in as raw JSON. hud and heroExtra continue a list that has
    // already begun, so they are empty or start with a comma; catalogue is the whole inside of the
    // weapons array. The item ids 0, 1 and 2 and the reload times 1.5, 2 and 12 return as expected
    // values in the tests.
    return R"({"entities": [
  {"name": "HUD", "children": [
    {"name": "Guns", "children": [{"name": "Content"}]},
    {"name": "Bomb", "components": [{"type": "UiButton"}]},
    {"name": "BombIcon", "components": [{"type": "UiImage"}]},
    {"name": "BombFill", "components": [{"type": "UiImage"}]}]},
  {"name": "Session", "components": [
    {"type": "Game", "StatusBar": "#/Session/StatusBar", "UpgradeManager": "#/Session/UpgradeManager")" + hud + R"(},
    {"type": "UpgradeManager"},
    {"type": "StatusBar", "startMoney": 100},
    {"type": "ShopItemsManager", "shopItemTemplate": "@Template/WeaponCard", "contentListParent": "#/HUD/Guns/Content",
     "items": [{"itemShop": "@ShopItemConfig/PistolItem"}, {"itemShop": "@ShopItemConfig/RifleItem"},
               {"itemShop": "@ShopItemConfig/GrenadeItem"}, {"itemShop": "@ShopItemConfig/DanceItem"}]}]},
  {"name": "Hero", "tag": "Player", "components": [
    {"type": "RigidBody", "useGravity": false, "isKinematic": true},
    {"type": "JUHealth", "MaxHealth": 100, "Health": 100},
    {"type": "Animator", "controller": "@AnimatorController/Thrower"},
    {"type": "KitCharacter"},
    {"type": "KitInventory", "rightHandItemId": 0},
    {"type": "Player", "characterController": "#self"},
    {"type": "PlayerWeapons", "weapons": [)" + catalogue + R"(]})" + heroExtra + R"(],
   "children": [
    {"name": "Pistol", "components": [{"type": "WeaponSystem.Weapon", "itemId": 0, "ReloadTime": 1.5}]},
    {"name": "Rifle", "active": false, "components": [{"type": "WeaponSystem.Weapon", "itemId": 1, "ReloadTime": 2}]},
    {"name": "Grenade", "active": false, "components": [{"type": "Granade", "itemId": 2, "ReloadTime": 12},
      {"type": "AudioSource", "clip": "@AudioClip/ThrowWhoosh", "playOnAwake": false}, {"type": "ThrowListener"}]},
    {"name": "Dance", "active": false, "components": [{"type": "Granade", "itemId": 3, "ReloadTime": 30}]}]}
]})";
}

// Wires the grenade button, icon and cooldown bar into Game. An empty string in its place leaves
// the three references unset.
constexpr const char* kHud = R"(, "bombButton": "#/HUD/Bomb", "granadeIcon": "#/HUD/BombIcon", "bombFill": "#/HUD/BombFill")";
// An entry names its object under weapon for a gun and under granade for a grenade; config is the
// record by which Equip finds the entry.
constexpr const char* kCatalogue = R"(
  {"weapon": "#/Hero/Pistol", "config": "@WeaponConfig/Pistol01"},
  {"weapon": "#/Hero/Rifle", "config": "@WeaponConfig/Rifle"},
  {"granade": "#/Hero/Grenade", "config": "@WeaponConfig/Grenade"},
  {"granade": "#/Hero/Dance", "config": "@WeaponConfig/Dance"})";

// Keeps one store and one set of assets for the whole test while levels come and go. That is how
// stored weapon names and purchase flags pass from level to level, and why a test that runs
// several cases has to reset them.
class LoadoutTest : public test::SceneFixture, public ::testing::Test {
protected:
    LoadoutTest() {
        SettingsStore::SetCurrent(&store);
        world().Service<Input>();
        // GoogleTest's fatal ASSERT macros cannot be used in a constructor, hence EXPECT.
        EXPECT_TRUE(AddAssets("records.json", kRecords).ok);
        EXPECT_TRUE(AddAssets("card.json", kCard).ok);
        EXPECT_TRUE(AddAssets("thrower.json", kController).ok);
    }
    ~LoadoutTest() override { SettingsStore::SetCurrent(nullptr); }

    // Six levels of the same scene; `index` is started and its first frame run.
    void Start(int index, const std::string& hud = kHud, const std::string& catalogue = kCatalogue,
               const std::string& heroExtra = "") {
        std::vector<std::string> names;
        // The position in the build list equals the number in the name, so Start(3) runs Level3.
        // The scenes hold the same entities; a difference between two levels of a test comes from
        // the level number or the store, not from the content.
        for (int i = 0; i < 6; ++i) {
            names.push_back("Level" + std::to_string(i));
            ASSERT_TRUE(AddAssets(names.back() + ".json",
                                  R"({"scene": ")" + names.back() + R"(", "entities": )" +
                                      Entities(Level(hud, catalogue, heroExtra)) + "}")
                            .ok);
        }
        world().scenes().SetBuildList(names);
        world().scenes().SetSource([this](World& w, const std::string& name) { return LoadScene(w, assets(), name); });
        ASSERT_TRUE(world().scenes().Start(index));
        Step();
        Take();
    }
    // Loads another level and runs its first frame.
    void Go(int index) {
        // The pointers taken for the previous level must not be used past this call; Take fetches
        // those of the new one after two frames.
        ASSERT_TRUE(world().scenes().Load(index));
        Step(2);
        Take();
    }
    // A scene asset takes the bare entity array, while Level returns an object around it. Cutting
    // from the first [ to the last ] turns {"entities": [...]} into [...], which holds as long as
    // entities is the only key of that object.
    static std::string Entities(const std::string& scene) {
        const size_t open = scene.find('[');
        return scene.substr(open, scene.rfind(']') - open + 1);
    }
    // Inventory and character sit on the same entity as PlayerWeapons, so one search of the world
    // is enough to renew the three pointers.
    void Take() {
        weapons = world().FindFirst<PlayerWeapons>();
        ASSERT_NE(weapons, nullptr);
        inventory = weapons->GetComponent<KitInventory>();
        character = weapons->GetComponent<KitCharacter>();
    }
    // Gives the shared record itself, not a copy: a purchase flag or a damage set through it is
    // seen by the level and remains set for later ones.
    std::shared_ptr<ShopItemConfig> Item(const std::string& name) { return assets().Get<ShopItemConfig>("ShopItemConfig", name); }
    std::shared_ptr<WeaponConfig> Record(const std::string& name) { return assets().Get<WeaponConfig>("WeaponConfig", name); }
    // Null both when the path leads nowhere and when the entity lacks the component.
    template <class T>
    T* On(const std::string& path) {
        Entity* e = world().FindByName(path);
        return e ? e->GetComponent<T>() : nullptr;
    }
    // Looks for the title, not the record name: Rifle, not RifleItem. The text returned for a
    // missing card makes a failed comparison readable.
    std::string Label(const std::string& title) {
        for (const ShopItemsManager::Item& item : Game::Instance()->GetComponent<ShopItemsManager>()->ContentItems())
            if (item.config->title == title) return static_cast<WeaponItem*>(item.cardObject.Get())->_equipText->text;
        return "<no card>";
    }
    WeaponSystem::Weapon* Gun(const char* name) {
        Entity* hero = world().FindByName("Hero");
        Transform* t = hero ? hero->transform().Find(name) : nullptr;
        return t ? t->entity().GetComponent<WeaponSystem::Weapon>() : nullptr;
    }
    // Searches the hero's children, so a grenade that is not in the hand, and whose object is
    // therefore inactive, is found as well. Null if there is no hero or no such child.
    Granade* GrenadeItem(const char* name) {
        Entity* hero = world().FindByName("Hero");
        Transform* t = hero ? hero->transform().Find(name) : nullptr;
        return t ? t->entity().GetComponent<Granade>() : nullptr;
    }
    // The fallback text sets a missing key apart from a stored empty name.
    std::string Stored(const char* key) { return store.GetString(key, "<none>"); }
    // Stored weapons are equipped only after kLoadDelay; 0.05 s more gets past the frame in which
    // that happens.
    void Loaded() { StepSeconds(PlayerWeapons::kLoadDelay + 0.05); }
    void ClickBomb() { On<UiButton>("HUD/Bomb")->Click(); }

    SettingsStore store;
    PlayerWeapons* weapons = nullptr;
    KitInventory* inventory = nullptr;
    KitCharacter* character = nullptr;
};

// Follows one store through four levels: level 3 fills in the defaults, level 4 writes the rifle,
// level 5 reads it, and level 3 resets it again. The rifle must be marked as gem-bought before
// Start, because loading does not run without a gem-bought weapon.
TEST_F(LoadoutTest, StoredWeaponsAcrossLevels) {
    Item("RifleItem")->isGemPurchased = true;
    Start(3);
    Loaded();
    EXPECT_EQ(Stored("EquippedGun"), "Grenade");
    EXPECT_EQ(Stored("EquippedGranade"), "Pistol01");
    EXPECT_EQ(weapons->currentGunId, 0);
    // currentGunId is the equipped gun, rightHandItemId what is held now; here both are the
    // pistol's item id 0.
    EXPECT_EQ(inventory->rightHandItemId, 0);
    EXPECT_EQ(weapons->granade.Get(), GrenadeItem("Grenade"));
    EXPECT_EQ(On<UiImage>("HUD/BombIcon")->sprite, "grenade_icon");

    Go(4);
    Loaded();
    weapons->Equip(Record("Rifle"));
    EXPECT_EQ(Stored("EquippedGun"), "Rifle") << "a gem-bought gun is remembered";
    EXPECT_EQ(Label("Rifle"), "Equipped");
    EXPECT_EQ(Label("Pistol"), "Equip");

    Go(5);
    Loaded();
    EXPECT_EQ(weapons->currentGunId, 1) << "the next level starts with it";
    // Id 1 is the rifle's. The hand follows the stored gun, although the scene itself starts with
    // the pistol in it.
    EXPECT_EQ(inventory->rightHandItemId, 1);

    Go(3);
    Loaded();
    EXPECT_EQ(Stored("EquippedGun"), "Grenade") << "level 3 forgets and refills the defaults";
    EXPECT_EQ(weapons->currentGunId, 0);
}

// Nothing is marked as gem-bought here. Equip still works for the running level but leaves the
// store alone, so a later level has nothing to load.
TEST_F(LoadoutTest, GoldBoughtWeaponsAreForThisLevelOnlyAndNoGemWeaponLoadsNothing) {
    Start(4);
    Loaded();
    EXPECT_EQ(Stored("EquippedGun"), "<none>") << "no gem-bought weapon: loading never runs";
    EXPECT_EQ(weapons->granade.Get(), nullptr);
    weapons->Equip(Record("Rifle"));
    weapons->Equip(Record("Dance"));
    EXPECT_EQ(weapons->currentGunId, 1);
    EXPECT_EQ(weapons->granade.Get(), GrenadeItem("Dance"));
    EXPECT_FALSE(store.HasKey("EquippedGun"));
    EXPECT_FALSE(store.HasKey("EquippedGranade"));
}

// The number of loads is read from the log: one load equips both defaults, so two gem-bought
// weapons give two lines for the pistol and two for the grenade.
TEST_F(LoadoutTest, LoadingRunsOncePerGemBoughtWeapon) {
    struct Case {
        std::vector<std::string> gemBought;
        int loads;
    };
    for (const Case& c : {Case{{}, 0}, Case{{"RifleItem"}, 1}, Case{{"RifleItem", "DanceItem"}, 2}}) {
        SCOPED_TRACE(c.loads);
        // The flags live on the records, which outlast the level, so those of the previous case
        // must be cleared first.
        for (const char* item : {"PistolItem", "RifleItem", "GrenadeItem", "DanceItem"}) Item(item)->isGemPurchased = false;
        for (const std::string& item : c.gemBought) Item(item)->isGemPurchased = true;
        log().Clear();
        LoadSceneJson(Level(kHud, kCatalogue, ""));
        Loaded();
        // Each load equips both stored defaults.
        EXPECT_EQ(log().Count("PlayerWeapons: equipping Pistol01"), c.loads);
        EXPECT_EQ(log().Count("PlayerWeapons: equipping Grenade"), c.loads);
        // The three roots of this case go before the next level is loaded; otherwise their weapons
        // would still be there beside the new ones.
        for (const char* root : {"Hero", "Session", "HUD"})
            if (Entity* e = world().FindByName(root)) world().Destroy(*e);
        Step();
    }
}

// Two kinds of mismatch: Bazooka is in neither the catalogue nor the shop, Unsold has a catalogue
// entry but no shop item. Both leave the pistol in hand, and the stored names are not overwritten
// with defaults.
TEST_F(LoadoutTest, StoredNamesMatchingNothingEquipNothingAndKeepTheirKeys) {
    store.SetString("EquippedGun", "Bazooka");
    store.SetString("EquippedGranade", "Unsold");
    Item("PistolItem")->isGemPurchased = true;
    Item("GrenadeItem")->isGemPurchased = true;  // two gem weapons: loading runs twice, same result
    // The catalogue also gets an empty entry, with neither object nor record, which the search has
    // to pass over.
    Start(4, kHud, std::string(kCatalogue) + R"(, {"weapon": "#/Hero/Rifle", "config": "@WeaponConfig/Unsold"}, {})");
    Loaded();
    EXPECT_EQ(Stored("EquippedGun"), "Bazooka");
    EXPECT_EQ(Stored("EquippedGranade"), "Unsold");
    EXPECT_EQ(weapons->currentGunId, 0);
    EXPECT_EQ(inventory->rightHandItemId, 0);
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "Shop item for weapon Unsold not found!"));

    weapons->Equip(Record("Unsold"));  // a catalogue gun the shop does not sell is never equipped
    EXPECT_EQ(weapons->currentGunId, 0);
    weapons->Equip(nullptr);
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "no weapon record"));
}

// Cards fall into two kinds, guns and grenades. An equip sets its own card to Equipped and the
// others of that kind to Equip. Both directions are checked, since a gun and a grenade are
// equipped at the same time.
TEST_F(LoadoutTest, EquippingRelabelsOnlyCardsOfItsKind) {
    Start(4);
    Loaded();
    weapons->Equip(Record("Dance"));
    EXPECT_EQ(Label("Dance"), "Equipped");
    EXPECT_EQ(Label("Grenade"), "Equip");
    weapons->Equip(Record("Rifle"));
    EXPECT_EQ(Label("Rifle"), "Equipped");
    EXPECT_EQ(Label("Pistol"), "Equip");
    EXPECT_EQ(Label("Dance"), "Equipped") << "a gun equip leaves the grenade cards";
    weapons->Equip(Record("Grenade"));
    EXPECT_EQ(Label("Grenade"), "Equipped");
    EXPECT_EQ(Label("Dance"), "Equip");
    EXPECT_EQ(Label("Rifle"), "Equipped") << "a grenade equip leaves the gun cards";
}

// Damage is base * (1 + percent / 100): 20 with 50 % gives 30, and without an entry it stays 20. A
// base of 0 counts as not set: the gun keeps its 7 and a warning is logged, even with an upgrade
// of 50 %.
TEST_F(LoadoutTest, GunDamageFromBaseDamageAndUpgrade) {
    struct Case {
        float base;
        float percent;  // < 0: no upgrade entry
        float before;
        float after;
        bool warns;
    };
    Start(4);
    for (Case c : {Case{20, 50, 0, 30, false}, Case{20, -1, 0, 20, false}, Case{0, 50, 7, 7, true}}) {
        SCOPED_TRACE(c.base);
        log().Clear();
        Item("PistolItem")->baseDamage = c.base;
        UpgradeManager* upgrades = Game::Instance()->UpgradeManager.Get();
        upgrades->weaponUpgrades.Clear();
        // Upgrades are keyed by the shop title Pistol, not by the record name Pistol01. The list
        // is cleared beforehand, or the second case would still find the 50 of the first.
        if (c.percent >= 0) upgrades->weaponUpgrades.Set("Pistol", c.percent);
        Gun("Pistol")->bulletDamage = c.before;
        // The pistol is already in the hand; equipping it again still works out the damage.
        weapons->Equip(Record("Pistol01"));
        EXPECT_FLOAT_EQ(Gun("Pistol")->bulletDamage, c.after);
        EXPECT_EQ(log().Contains(LogLevel::Warning, "Value Damage for this weapon not set in config"), c.warns);
    }
}

// A gun damage of 30 overrides the 20 in the bullet template; 0 counts as not set and lets the
// template's 20 through.
TEST_F(LoadoutTest, EveryPelletCarriesTheShotAndTheGunsDamageUnlessItIsZero) {
    ASSERT_TRUE(AddAssets("shot.json", R"({"template": "Shot", "root": {"name": "Shot", "tag": "Bullet",
      "components": [{"type": "WeaponSystem.Bullet", "BulletDamage": 20}]}})").ok);
    Start(4);
    WeaponSystem::Weapon* gun = Gun("Pistol");
    gun->bulletTemplate = assets().GetTemplate("Shot");
    gun->pelletsPerShot = 3;
    for (auto [damage, carried] : {std::pair{30.f, 30.f}, {0.f, 20.f}}) {
        SCOPED_TRACE(damage);
        // Bullets left from the previous pass would spoil the count of 3. The step that follows
        // lets their destruction take effect.
        for (WeaponSystem::Bullet* b : world().FindAll<WeaponSystem::Bullet>()) world().Destroy(b->entity());
        Step();
        // Has to come before Shoot, as the bullets receive their damage when they are fired.
        gun->SetBulletDamage(damage);
        StepSeconds(1);  // past the rate
        ASSERT_TRUE(gun->Shoot());
        const std::vector<WeaponSystem::Bullet*> bullets = world().FindAll<WeaponSystem::Bullet>();
        ASSERT_EQ(bullets.size(), 3u);
        for (WeaponSystem::Bullet* b : bullets) {
            EXPECT_FLOAT_EQ(b->BulletDamage, carried);
            // The whole shot reaches the bullet: the hit marker answers only the player's own.
            EXPECT_TRUE(b->GetOwner() && b->GetOwner()->CompareTag("Player"));
        }
    }
}

// Without a provider the gun keeps the correction on; either of the two aim components on the hero
// turns it off.
TEST_F(LoadoutTest, AnAimProviderOnTheOwnerTurnsOffTheDirectionCorrection) {
    for (auto [provider, corrected] : {std::pair{"", true}, {"AimOnMousePosition", false},
                                       {"AimOnRightJoystickDirection", false}}) {
        SCOPED_TRACE(provider);
        const std::string extra = *provider ? std::string(R"(, {"type": ")") + provider + R"("})" : "";
        LoadSceneJson(Level(kHud, kCatalogue, extra));
        Step();
        std::vector<WeaponSystem::Weapon*> guns = world().FindAll<WeaponSystem::Weapon>();
        ASSERT_FALSE(guns.empty());
        EXPECT_EQ(guns.back()->enableBulletDirectionCorrection, corrected);
        // Removes the hero, so that the guns found in the next pass are those of the new level.
        for (Entity* hero : world().FindAllWithTag("Player")) world().Destroy(*hero);
        Step();
    }
}

// Zero and negative times fall back to 20, which keeps the button from having a cooldown that is
// over at once; 12 is taken as given.
TEST_F(LoadoutTest, GranadeReloadOfZeroOrLessIsTwenty) {
    Start(4);
    for (auto [given, set] : {std::pair{0.f, 20.f}, {-3.f, 20.f}, {12.f, 12.f}}) {
        weapons->SetGranadeReload(given);
        EXPECT_FLOAT_EQ(weapons->bombReloadTime, set) << given;
    }
}

// Goes through one full cycle of the button. The first cooldown is the default of 20 s, although
// the grenade asks for 12: its own time arrives only once it is held.
TEST_F(LoadoutTest, GrenadeButtonWaitsForItsCooldownAndThenThrows) {
    Start(4);
    weapons->Equip(Record("Grenade"));
    UiImage* fill = On<UiImage>("HUD/BombFill");
    StepSeconds(19);
    EXPECT_TRUE(fill->enabled());
    EXPECT_NEAR(fill->fillAmount(), 19.0f / 20.0f, 0.01f);
    ClickBomb();
    EXPECT_EQ(inventory->rightHandItemId, 0) << "19 s of 20: nothing";

    while (!weapons->BombReady()) Step();
    EXPECT_TRUE(fill->enabled()) << "the full bar stays one more frame";
    Step();
    EXPECT_FALSE(fill->enabled());

    character->isReloading = true;
    ClickBomb();
    EXPECT_EQ(inventory->rightHandItemId, 0) << "reloading: nothing";
    // A refused click must not use up the cooldown, or the player would wait again for a throw
    // that never happened.
    EXPECT_TRUE(weapons->BombReady());
    character->isReloading = false;

    Granade* grenade = GrenadeItem("Grenade");
    int thrown = 0;
    grenade->OnGrenadeThrown.Subscribe([&] { ++thrown; });
    ClickBomb();
    EXPECT_EQ(inventory->rightHandItemId, 2) << "the grenade is in the hand";
    // Right after the click the throw may still be running or already be over, so either state is
    // accepted.
    EXPECT_TRUE(grenade->IsThrowing() || thrown == 1) << "the kit starts the throw";
    // The pistol's id is noted at the click; it tells which gun to hold again after the throw.
    EXPECT_EQ(weapons->lastUsedWeaponId, 0);
    EXPECT_FALSE(weapons->BombReady());
    // The throw clip lets go at 0.4 s, so 0.5 s covers the release and its sound.
    StepSeconds(0.5);
    EXPECT_FLOAT_EQ(weapons->bombReloadTime, 12) << "the grenade gave its cooldown once held";
    EXPECT_EQ(thrown, 1);
    EXPECT_EQ(world().Service<AudioService>().recorder().Count(AudioEventKind::Start, "ThrowWhoosh"), 1)
        << "the throw sound hears the throw";
    // Now 2 s after the click: about 0.6 s until the throw passes 60 % of its 1 s clip, 1 s of
    // waiting, and some slack.
    StepSeconds(1.5);
    EXPECT_EQ(inventory->rightHandItemId, 0) << "the gun is back";
    EXPECT_EQ(thrown, 1);
}

// The gun to return to is the rifle here, id 1, so a fixed return to the pistol would show.
TEST_F(LoadoutTest, TheGunComesBackOneSecondAfterTheThrowPassesSixtyPercent) {
    Start(4);
    weapons->Equip(Record("Rifle"));
    weapons->Equip(Record("Grenade"));
    // Fills the timer up, which makes the button ready without waiting out the cooldown.
    weapons->bombReloadTimer = weapons->bombReloadTime;
    Animator* animator = weapons->GetComponent<Animator>();
    ClickBomb();
    animator->Play("Throw", 0, 0.0f);  // the throw from its start, whatever the kit began
    const double thrown = Now();
    while (!(animator->CurrentState(0).HasName("Throw") && animator->CurrentState(0).normalizedTime >= 0.6f)) Step();
    const double passed = Now();
    // 60 % of the 1 s clip is 0.6 s; the margin covers the whole frames in which the loop
    // advances.
    EXPECT_NEAR(passed - thrown, 0.6, 0.05);
    // Brackets the one second: still the grenade at 0.95 s, the rifle at 1.10 s.
    StepSeconds(0.95);
    EXPECT_EQ(inventory->rightHandItemId, 2);
    StepSeconds(0.15);
    EXPECT_EQ(inventory->rightHandItemId, 1) << "back to the equipped gun";
}

TEST_F(LoadoutTest, ShotWhileHoldingTheGrenadeBringsTheGunBackAndThrowsNothing) {
    Start(4);
    weapons->Equip(Record("Grenade"));
    Granade* grenade = GrenadeItem("Grenade");
    int thrown = 0;
    grenade->OnGrenadeThrown.Subscribe([&] { ++thrown; });
    // Puts the grenade into the hand without the button, so no throw has been asked for when the
    // shot comes.
    inventory->HoldItem(2);
    world().Service<Input>().TriggerAction("Shot");
    Step(2);
    EXPECT_EQ(inventory->rightHandItemId, 0);
    // Far longer than the 1 s throw clip, so a throw that was only delayed would be counted too.
    StepSeconds(4);
    EXPECT_EQ(thrown, 0);
}

// Tries two ways of getting a weapon into the hand, the grenade button and the shot. An id of -1
// means an empty hand. The click is refused before it touches the filled cooldown, so the button
// is still ready.
TEST_F(LoadoutTest, NothingComesToTheHandsWhileDriving) {
    Start(4);
    weapons->Equip(Record("Grenade"));
    weapons->bombReloadTimer = weapons->bombReloadTime;
    character->inVehicle = true;
    inventory->HoldItem(-1);  // the vehicle took the weapon
    ClickBomb();
    world().Service<Input>().TriggerAction("Shot");
    Step(2);
    EXPECT_EQ(inventory->rightHandItemId, -1);
    EXPECT_TRUE(weapons->BombReady());
}

// No grenade is equipped, since nothing gem-bought was there to load. The timer is full, so the
// cooldown is not what stops the click, and 7 is no item's id, so a write to lastUsedWeaponId
// would show.
TEST_F(LoadoutTest, GrenadeButtonWithoutAGrenadeChangesNothing) {
    Start(4);
    weapons->Equip(Record("Rifle"));
    weapons->lastUsedWeaponId = 7;
    weapons->bombReloadTimer = weapons->bombReloadTime;
    ClickBomb();
    EXPECT_EQ(inventory->rightHandItemId, 1);
    EXPECT_EQ(weapons->lastUsedWeaponId, 7);
    EXPECT_TRUE(weapons->BombReady());
}

// A gun reports its reload time after 0.6 s in the hand. This controller has no ReloadRifle clip,
// so the base time stays as read here, and the multipliers are base / 1.5 for the pistol and base
// / 2 for the rifle.
TEST_F(LoadoutTest, GunReportsItsReloadTimeWhenHeldLongEnough) {
    Start(4);
    Player* player = weapons->GetComponent<Player>();
    const float base = player->baseReloadTime;
    StepSeconds(0.7);
    EXPECT_FLOAT_EQ(player->reloadSpeedMultiplier, base / 1.5f) << "the pistol in hand from the start";

    inventory->HoldItem(1);
    StepSeconds(0.3);
    inventory->HoldItem(0);  // the rifle went away within 0.6 s: its report is dropped
    // This is 0.5 s after the rifle was taken up; the next 0.5 s pass the moment at 0.6 s when its
    // report would have come.
    StepSeconds(0.2);
    EXPECT_FLOAT_EQ(player->reloadSpeedMultiplier, base / 1.5f);
    StepSeconds(0.5);
    EXPECT_FLOAT_EQ(player->reloadSpeedMultiplier, base / 1.5f);
    inventory->HoldItem(1);
    // Held for 0.55 s the rifle has not reported yet; at 0.65 s it has.
    StepSeconds(0.55);
    EXPECT_FLOAT_EQ(player->reloadSpeedMultiplier, base / 1.5f);
    StepSeconds(0.1);
    EXPECT_FLOAT_EQ(player->reloadSpeedMultiplier, base / 2.0f);
}

// The level has no HUD references, and the second catalogue entry has a record but no object, so
// only the grenade can be equipped. The pistol is marked as gem-bought just to make loading run.
TEST_F(LoadoutTest, MissingHudPartsWarnAndNothingBreaks) {
    Item("PistolItem")->isGemPurchased = true;
    Start(3, "", R"({"granade": "#/Hero/Grenade", "config": "@WeaponConfig/Grenade"}, {"config": "@WeaponConfig/Pistol01"})");
    Loaded();
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "no bombButton"));
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "no gun item"));
    EXPECT_EQ(weapons->granade.Get(), GrenadeItem("Grenade"));
    weapons->bombReloadTimer = weapons->bombReloadTime;
    // Called directly, as Game has no button wired that could be clicked.
    weapons->UseBomb();
    EXPECT_EQ(inventory->rightHandItemId, 2);
    // Lets the throw and what follows it run out with no bar or icon to update and no gun
    // equipped; getting through is the check.
    StepSeconds(3);
}

}  // namespace
}  // namespace barnhold
