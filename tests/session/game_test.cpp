/*
 * Drives a Game session through its commands and checks what a player would notice: which window
 * is open, how fast time runs, what is sold and credited, and when the end of a wave is announced.
 * The SessionTest and SellTest cases start from the session that SessionScene provides, while the
 * wiring and level manager tests build their own scenes. Most tests step one frame first so that
 * the session has started, then call commands and read the result from the window groups, the log
 * or the wallet. Game::Instance(), the wave-end event and Screen are static state, so tests that
 * touch them have to put them back.
 */
#include "audio/music.h"
#include "building/building.h"
#include "economy/collectables.h"
#include "economy/shop.h"
#include "economy/upgrades.h"
#include "platform/pool/pool.h"
#include "platform/render/material.h"
#include "platform/render/renderers.h"
#include "platform/render/screen.h"
#include "player/player.h"
#include "session/level_manager.h"
#include "session_scene.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace bh;

namespace barnhold::test {
namespace {

using Command = void (Game::*)();

// Gives a restart of an entity a visible trace: switching it off and on again adds one to both
// counts. Joining an active entity already counts as one enable.
struct EnableCounter : Component {
    int enables = 0;
    int disables = 0;
    void OnEnabled() override { ++enables; }
    void OnDisabled() override { ++disables; }
};

// The override replaces the card's own refresh, so a test can count refreshes without giving the
// card an item to show.
struct CountingTrap : TrapItem {
    int refreshes = 0;
    void UpdateUI() override { ++refreshes; }
};

// The weapon twin of CountingTrap. Having both kinds lets a test put a card under the wrong window
// and see that it is left alone.
struct CountingWeapon : WeaponItem {
    int refreshes = 0;
    void UpdateUI() override { ++refreshes; }
};

class SessionTest : public SessionScene {};

// The newest session takes over the instance. When it is destroyed the instance becomes null and
// does not fall back to the first session, although that one still exists, so callers have to
// expect null.
TEST_F(SessionTest, InstanceIsTheLatestSessionAndEmptyOnceItIsGone) {
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(Game::Instance(), game);

    Entity& next = Create("NextSession");
    Game& second = next.AddComponent<Game>();
    EXPECT_EQ(Game::Instance(), &second);

    world().Destroy(next);
    Step();
    EXPECT_EQ(Game::Instance(), nullptr);
}

// The time scale is set to a wrong value beforehand, so reading 1 afterwards proves that the first
// frame writes it and does not just inherit the default.
TEST_F(SessionTest, FirstFrameOpensTheGameControlsAtFullSpeed) {
    world().SetTimeScale(0.5f);
    Step();
    EXPECT_EQ(world().timeScale(), 1.0f);
    EXPECT_EQ(OpenWindows(), std::vector<std::string>{"GameUI"});
    EXPECT_TRUE(log().Contains("gameInterface True"));
    EXPECT_EQ(Screen::sleepTimeout(), Screen::kNeverSleep);
    // The sleep timeout is static and outlives the fixture, so it is put back for the tests that
    // follow.
    Screen::Reset();
}

// Pausing sets the scale to 0 and the game controls set it back to 1; the other windows leave it
// as they find it. In the "resume" case the scale goes 0 on pause, stays 0 through the settings
// and returns to 1 with GameUI. Upgrades opened from running play keep it at 1.
TEST_F(SessionTest, OnlyPauseAndGameControlsChangeTheTimeScale) {
    struct Case {
        const char* name;
        std::vector<Command> presses;
        float timeScale;
        const char* openWindow;
    };
    const Case cases[] = {
        {"pause twice", {&Game::OpenPlayPause, &Game::OpenPlayPause}, 0, "Pause"},
        {"settings from pause", {&Game::OpenPlayPause, &Game::OpenSettings}, 0, "Settings"},
        {"shop, traps and guns from pause", {&Game::OpenPlayPause, &Game::OpenShop, &Game::OpenTraps, &Game::OpenGuns},
         0, "Guns"},
        {"resume", {&Game::OpenPlayPause, &Game::OpenSettings, &Game::ShowGameControls}, 1, "GameUI"},
        {"upgrades keep time running", {&Game::ShowUpgrades}, 1, "Upgrade"},
    };
    Step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from running play, otherwise a pause left by the case before would
        // decide the time scale of this one.
        game->ShowGameControls();
        for (Command press : c.presses) std::invoke(press, *game);
        Step();
        EXPECT_EQ(world().timeScale(), c.timeScale);
        EXPECT_EQ(OpenWindows(), std::vector<std::string>{c.openWindow});
    }
}

// Window transitions have to run on unscaled time. If they used scaled time, the pause window
// would freeze half open, because opening it is what stops the clock.
TEST_F(SessionTest, WindowsAnimateWhileThePauseHoldsTime) {
    Step();
    // Lets the opening transition of the game controls finish, so that only the change to the
    // pause window is measured.
    StepSeconds(0.3);
    game->OpenPlayPause();
    const double scaledBefore = world().time().frameTime;
    StepSeconds(0.25);
    // An exact comparison is right here: at scale 0 the scaled clock gains nothing, however many
    // frames run.
    EXPECT_EQ(world().time().frameTime, scaledBefore);
    EXPECT_FLOAT_EQ(Group("Pause")->alpha(), 1);
    EXPECT_FLOAT_EQ(Group("GameUI")->alpha(), 0);
    EXPECT_FALSE(Group("GameUI")->blocksInput);
    EXPECT_EQ(Find("HUD/Pause/Pivot")->transform().localScale(), Vec3(1));
}

// Starting to build hides the preparation panel, and ending brings it back only between waves.
// With Wave(true), then BuildingInterface(true) and BuildingInterface(false), both panels end up
// hidden.
TEST_F(SessionTest, TheBuildingPanelTakesThePreparationPanelAlongOnlyOutsideAWave) {
    struct Case {
        const char* name;
        bool wave;
        std::vector<bool> placements;  // BuildingInterface calls in order
        bool buildingShown;
        bool preparationShown;
    };
    const Case cases[] = {
        {"start during preparation", false, {true}, true, false},
        {"start and end during preparation", false, {true, false}, false, true},
        {"start and end during a wave", true, {true, false}, false, false},
    };
    Step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one session, so the wave state is set each time and not taken over from
        // the case before.
        game->Wave(c.wave);
        for (bool state : c.placements) game->BuildingInterface(state);
        // Input follows at once; the look after the 0.2 s transition.
        EXPECT_EQ(Group("BuildingPanel")->blocksInput, c.buildingShown);
        EXPECT_EQ(Group("Preparation")->blocksInput, c.preparationShown);
        // 0.3 s is longer than the 0.2 s transition, so the alpha values have reached their ends
        // and can be compared with exactly 0 or 1.
        StepSeconds(0.3);
        EXPECT_FLOAT_EQ(Group("BuildingPanel")->alpha(), c.buildingShown ? 1 : 0);
        EXPECT_FLOAT_EQ(Group("Preparation")->alpha(), c.preparationShown ? 1 : 0);
    }
}

// Adds what a sale needs: an object with a price, and a press that goes through the real button,
// so the listener bound by SellWindow is tested too.
class SellTest : public SessionScene {
protected:
    // Each object gets its own config, so prices do not leak between objects. isPlaced is set by
    // hand because no placement runs here.
    PlacedObject& MakeObject(const char* name, double price, const char* sprite) {
        PlacedObject& p = Create(name).AddComponent<PlacedObject>();
        p.config = std::make_shared<ShopItemConfig>();
        p.config->moneyCost = price;
        p.config->sprite = sprite;
        p.isPlaced = true;
        return p;
    }
    void PressSell() { game->sellButton->Click(); }
};

// The offer is half of moneyCost, and its text drops needless decimals: 25 gives "+12.5", 30 gives
// "+15" and 0.5 gives "+0.25". The credited amount has to equal the one shown.
TEST_F(SellTest, TheWindowOffersHalfThePriceAndTheButtonCreditsIt) {
    struct Case {
        double price;
        const char* text;
        double credit;
    };
    const Case cases[] = {{25, "+12.5", 12.5}, {30, "+15", 15}, {0.5, "+0.25", 0.25}};
    Step();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PlacedObject& object = MakeObject("Trap", c.price, "SpikesIcon");
        game->SellWindow(&object);
        EXPECT_EQ(OpenWindows(), std::vector<std::string>{"Sell"});
        EXPECT_EQ(game->sellCostText->text, c.text);
        EXPECT_EQ(game->sellImage->sprite, "SpikesIcon");

        // Read after the window has opened, so the difference holds only what the press itself
        // credits.
        const double before = Gold();
        log().Clear();
        PressSell();
        EXPECT_DOUBLE_EQ(Gold() - before, c.credit);
        // No frame runs between the click and these checks, so the credit, the start of the
        // removal and the return to the game controls all have to happen within the click.
        EXPECT_TRUE(object.isRemoving());
        EXPECT_EQ(OpenWindows(), std::vector<std::string>{"GameUI"});
    }
}

// SellWindow has to replace the button's listener and not add another. If the one for A stayed, a
// single press would credit 15 + 12.5 = 27.5 and remove both objects.
TEST_F(SellTest, OpeningTheWindowForAnotherObjectRebindsTheButton) {
    Step();
    PlacedObject& a = MakeObject("A", 30, "A");
    PlacedObject& b = MakeObject("B", 25, "B");
    game->SellWindow(&a);
    game->SellWindow(&b);
    const double before = Gold();
    log().Clear();
    PressSell();
    EXPECT_DOUBLE_EQ(Gold() - before, 12.5);
    EXPECT_FALSE(a.isRemoving());
    EXPECT_TRUE(b.isRemoving());
    // Checks the binding directly: after two openings and one press there is still exactly one
    // listener.
    EXPECT_EQ(game->sellButton->onClick.ListenerCount(), 1u);
}

// The window does not own the object it offers, so the object can vanish while the window is open.
// The press then still has to lead back to the game controls, but without the 15 it would have
// paid.
TEST_F(SellTest, AnObjectGoneBeforeThePressClosesTheWindowAndCreditsNothing) {
    Step();
    PlacedObject& a = MakeObject("A", 30, "A");
    game->SellWindow(&a);
    world().Destroy(a.entity());
    // The frame lets the destruction take effect, so the press meets an object that is really
    // gone.
    Step();
    const double before = Gold();
    log().Clear();
    PressSell();
    EXPECT_DOUBLE_EQ(Gold(), before);
    EXPECT_EQ(OpenWindows(), std::vector<std::string>{"GameUI"});
}

// Recorders write their names into one shared list, which shows the order of the calls as well as
// their number. The list is borrowed and has to outlive the recorder. A registered recorder must
// be removed before it goes out of scope, because the listener registry is static.
struct Recorder : IWaveEndListener {
    Recorder(std::vector<std::string>& c, std::string n) : calls(&c), name(std::move(n)) {}
    std::vector<std::string>* calls;
    std::string name;
    void OnWaveEnded() override { calls->push_back(name); }
};

// Follows the time after WaveFinish. Nothing has happened at 0.28 s; by 0.32 s the listeners have
// been called in the order they were added and the banner is up.
TEST_F(SessionTest, TheHandOffRaisesTheNotificationAfterThreeTenthsAndShowsTheBanner) {
    Step();
    auto& particles = Find("HUD/WaveFinishParticles")->AddComponent<EnableCounter>();
    std::vector<std::string> calls;
    Recorder first(calls, "first");
    Recorder second(calls, "second");
    Game::AddWaveEndListener(first);
    Game::AddWaveEndListener(second);

    game->WaveFinish();
    StepSeconds(0.28);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(Group("WaveFinish")->blocksInput);
    StepSeconds(0.04);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(Group("WaveFinish")->blocksInput);
    // One disable followed by an enable is how the particles are made to play from the start.
    EXPECT_EQ(particles.disables, 1);
    EXPECT_EQ(particles.enables, 2);  // its creation, then the restart

    // Counted from WaveFinish, the banner still blocks input at about 2.42 s and has let go by
    // 2.57 s.
    StepSeconds(2.1);
    EXPECT_TRUE(Group("WaveFinish")->blocksInput);
    StepSeconds(0.15);
    EXPECT_FALSE(Group("WaveFinish")->blocksInput);

    // With the first listener removed, a second wave end adds just one more "second". This also
    // shows that the hand-off can run again after it has finished.
    Game::RemoveWaveEndListener(first);
    game->WaveFinish();
    StepSeconds(0.35);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "second"}));
    Game::RemoveWaveEndListener(second);
    // Both recorders are locals, so an entry left in the static event would point at dead objects
    // in the next test.
    EXPECT_TRUE(Game::OnWaveEndedGlobal.Empty());
}

// The delay before the notification counts scaled time, so a pause holds it back, unlike the
// window transitions, which go on.
TEST_F(SessionTest, TheHandOffWaitsOnScaledTime) {
    Step();
    int raised = 0;
    auto id = Game::OnWaveEndedGlobal.Subscribe([&] { ++raised; });
    game->WaveFinish();
    // The pause comes in the same frame as WaveFinish, so the whole delay of 0.3 s is still ahead
    // when play resumes and 0.32 s is enough to pass it.
    game->OpenPlayPause();
    StepSeconds(1);
    EXPECT_EQ(raised, 0);
    game->ShowGameControls();
    StepSeconds(0.32);
    EXPECT_EQ(raised, 1);
    // The handler captures a local by reference and must be gone from the static event before the
    // test returns.
    Game::OnWaveEndedGlobal.Unsubscribe(id);
}

// Opening the guns refreshes weapon cards and opening the traps refreshes trap cards, each only
// below its own window. A card under an inactive parent is skipped, and so is a card of the other
// kind.
TEST_F(SessionTest, CardsAreRefreshedOnlyUnderTheirOwnWindowAndOnlyWhenActive) {
    Step();
    auto& trapCard = Create("TrapCard", &Find("HUD/Traps")->transform()).AddComponent<CountingTrap>();
    Entity& hiddenTab = Create("HiddenTab", &Find("HUD/Traps")->transform());
    auto& hiddenTrap = Create("HiddenTrap", &hiddenTab.transform()).AddComponent<CountingTrap>();
    // The card itself stays switched on and only its parent is off, so the search has to respect
    // the state of the whole branch.
    hiddenTab.SetActive(false);
    auto& weaponCard = Create("WeaponCard", &Find("HUD/Guns")->transform()).AddComponent<CountingWeapon>();
    auto& trapUnderGuns = Create("StrayTrap", &Find("HUD/Guns")->transform()).AddComponent<CountingTrap>();
    auto& weaponUnderTraps = Create("StrayWeapon", &Find("HUD/Traps")->transform()).AddComponent<CountingWeapon>();
    // Enabling a card refreshes it once; only the windows' refreshes are counted here.
    for (int* count : {&trapCard.refreshes, &hiddenTrap.refreshes, &weaponCard.refreshes, &trapUnderGuns.refreshes,
                       &weaponUnderTraps.refreshes})
        *count = 0;

    // The weapon card is refreshed once. The trap card lying under the same window stays at 0, so
    // the kind of card counts as well as its place.
    game->OpenGuns();
    EXPECT_EQ(weaponCard.refreshes, 1);
    EXPECT_EQ(trapUnderGuns.refreshes, 0);
    EXPECT_EQ(trapCard.refreshes, 0);

    game->OpenTraps();
    EXPECT_EQ(trapCard.refreshes, 1);
    EXPECT_EQ(hiddenTrap.refreshes, 0);
    EXPECT_EQ(weaponUnderTraps.refreshes, 0);
    // Still 1 from opening the guns: opening the traps does not touch the other window's cards.
    EXPECT_EQ(weaponCard.refreshes, 1);

    game->OpenShop();
    game->OpenSettings();
    // The sum of 2 is one refresh each from the guns and the traps, so the shop and the settings
    // added none.
    EXPECT_EQ(trapCard.refreshes + weaponCard.refreshes, 2);
    EXPECT_TRUE(log().Contains("Settings"));
}

// Each command has to leave its line in the log exactly once, so both a command that does nothing
// and one that runs twice would fail.
TEST_F(SessionTest, CommandsReachTheStubsOfLaterWork) {
    Step();
    Building& building = Create("Player").AddComponent<Building>();
    game->m_playerBuilding = &building;
    struct Case {
        Command command;
        const char* line;
    };
    const Case cases[] = {
        // Built now (tests/economy): the scene's manager has no pack objects and says so.
        {&Game::ShowUpgrades, "UpgradeManager: no packCards"},
    };
    for (const Case& c : cases) {
        // Clearing the log for each case keeps lines of earlier calls out of the count.
        log().Clear();
        std::invoke(c.command, *game);
        EXPECT_EQ(log().Count(c.line), 1) << c.line;
    }
    EXPECT_FALSE(game->gameOver);

    // Without a player building, EndBuilding has to warn and return instead of using the empty
    // reference.
    game->m_playerBuilding.Reset();
    log().Clear();
    game->EndBuilding();
    EXPECT_EQ(log().Count(LogLevel::Warning, "no player building component"), 1);
}

// Calls components that lack the parts they work with. Each has to report this in one log line and
// carry on, so that an incomplete scene stays playable.
TEST_F(SessionTest, StubsOfLaterWorkOnlySayTheyAreNotBuiltAndBuiltOnesReportMissingParts) {
    Step();
    Entity& e = Create("Stubs");
    auto& music = e.AddComponent<BackgroundMusic>();
    auto& player = e.AddComponent<Player>();
    auto& collector = e.AddComponent<PlayerCollector>();
    auto& collectables = e.AddComponent<CollectablesSpawner>();
    LevelManager* manager = game->levelManager.Get();
    ASSERT_NE(manager, nullptr);
    struct Case {
        std::function<void()> call;
        const char* line;
    };
    const Case cases[] = {
        // Built now (tests/player): without the kit's character nothing is revived.
        {[&] { player.Respawn(); }, "no character controller"},
        // Built now (tests/player): a coin pays into the session's wallet, and a collector
        // without an effect pool says so.
        {[&] {
             // The balance is read inside the call, just before the coin, so the check holds
             // whatever the wallet contained. The coin pays its full 5 even though its effect
             // cannot be shown.
             const double before = game->StatusBar->Money()->CurrentMoney();
             collector.CollectCoin(5);
             EXPECT_EQ(game->StatusBar->Money()->CurrentMoney(), before + 5);
         },
         "no coin effect pool"},
        // Built now (tests/economy): a pool the scene lacks spawns nothing.
        {[&] { EXPECT_EQ(collectables.Spawn(PoolRef::Named("Coins"), Vec3(0)), nullptr); },
         "no pool to spawn from"},
    };
    for (const Case& c : cases) {
        log().Clear();
        c.call();
        EXPECT_EQ(log().Count(c.line), 1) << c.line;
    }
    EXPECT_FALSE(music.PrepStageMusic);
}

// ---- A session with a player, an alarm text and no windows ----

class SessionWiringTest : public bh::test::SceneFixture, public ::testing::Test {};

// A player made at run time is named nowhere in the scene: its Building registers itself.
TEST_F(SessionWiringTest, PlayerBuildingRegistersItselfWithoutPlayerGO) {
    ASSERT_NE(LoadSceneJson(R"({"entities": [
      {"name": "Session", "components": [{"type": "Game"}]},
      {"name": "Player", "components": [{"type": "Building"}]}
    ]})"), nullptr);
    Game* game = Game::Instance();
    ASSERT_NE(game, nullptr);
    // Loading alone does not link the two; the link is there once the first frame has run. Code
    // that runs earlier has to expect an empty reference.
    EXPECT_EQ(game->m_playerBuilding.Get(), nullptr);
    Step();
    EXPECT_EQ(game->m_playerBuilding.Get(), world().FindByName("Player")->GetComponent<Building>());
}


// The two sessions cover both states of the alarm text. The second one starts inactive, so its
// setup can be watched separately once it is switched on.
TEST_F(SessionWiringTest, FirstFrameFindsThePlayerPartsAndPreparesTheAlarmText) {
    // The material is loaded before the scene because both bodies refer to it by name.
    ASSERT_TRUE(AddAssets("mat.json", R"({"type": "Material", "name": "PlayerSkin"})").ok);
    ASSERT_NE(LoadSceneJson(R"({"entities": [
      {"name": "Player", "components": [{"type": "Building"}]},
      {"name": "Body", "tag": "PlayerRenderer", "components": [{"type": "MeshRenderer", "material": "@Material/PlayerSkin"}]},
      {"name": "OtherBody", "components": [{"type": "MeshRenderer", "material": "@Material/PlayerSkin"}]},
      {"name": "EnabledAlarm", "components": [{"type": "UiGroup"}]},
      {"name": "DisabledAlarm", "components": [{"type": "UiGroup", "enabled": false, "alpha": 0.4}]},
      {"name": "Session", "components": [{"type": "Game", "PlayerGO": "#/Player", "ZombieAlarmText": "#/EnabledAlarm",
        "_stepInPoopRimColor": [1, 0.5, 0, 1]}]},
      {"name": "Session2", "active": false, "components": [{"type": "Game", "ZombieAlarmText": "#/DisabledAlarm"}]}
    ]})"), nullptr);
    Game* game = Game::Instance();
    ASSERT_NE(game, nullptr);
    // A missing camera is reported during loading, before any frame, and the session still starts.
    EXPECT_EQ(game->MainCamera.Get(), nullptr);
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "MainCamera"));
    Step();

    EXPECT_EQ(game->m_playerBuilding.Get(), world().FindByName("Player")->GetComponent<Building>());
    // The body is found by its PlayerRenderer tag. OtherBody has the same material but no tag and
    // is not picked.
    EXPECT_EQ(game->_playerMaterialObject.Get(), world().FindByName("Body"));
    auto* enabledAlarm = world().FindByName("EnabledAlarm")->GetComponent<UiGroup>();
    // An alarm group that is already enabled is made invisible by setting its alpha to 0, which
    // leaves it ready to be faded in.
    EXPECT_FLOAT_EQ(enabledAlarm->alpha(), 0);

    // The poop tint goes on the shared material, so every body that uses it shows it.
    game->PoopEffectOn();
    MaterialRef other = world().FindByName("OtherBody")->GetComponent<Renderer>()->sharedMaterial();
    EXPECT_EQ(other->GetColor(Material::kEmissionColor), Color(1, 0.5f, 0, 1));
    game->PoopEffectOff();
    // Switching the effect off writes opaque black, which adds no glow.
    EXPECT_EQ(other->GetColor(Material::kEmissionColor), Color(0, 0, 0, 1));

    // A disabled alarm group is switched on and keeps its authored alpha.
    Entity* second = world().FindByName("Session2");
    ASSERT_EQ(second, nullptr);  // inactive: not found by name
    // The walk over all entities also reaches inactive ones, which the lookup by name passes over.
    for (Entity* e : world().Entities())
        if (e->name() == "Session2") second = e;
    ASSERT_NE(second, nullptr);
    second->SetActive(true);
    Step();
    UiGroup* disabledAlarm = nullptr;
    for (Entity* e : world().Entities())
        if (e->name() == "DisabledAlarm") disabledAlarm = e->GetComponent<UiGroup>();
    ASSERT_NE(disabledAlarm, nullptr);
    EXPECT_TRUE(disabledAlarm->enabled());
    // 0.4 is the value from the scene. Only the group that was enabled from the start had its
    // alpha set to 0.
    EXPECT_FLOAT_EQ(disabledAlarm->alpha(), 0.4f);
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "no WindowsManager"));
    // Starting a session changes the static screen state, so it is reset here as well.
    Screen::Reset();
}

// ---- The level manager ----

TEST_F(SessionTest, ASceneWithoutALevelManagerGetsOne) {
    // The new manager sits on a root entity of its own, not below the session, and the session and
    // LevelManager::Current() agree on the same component.
    Entity* made = world().FindByName("LevelManager");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parentEntity(), nullptr);
    EXPECT_EQ(game->levelManager.Get(), made->GetComponent<LevelManager>());
    EXPECT_EQ(LevelManager::Current(), game->levelManager.Get());
}

// Loads Level, then Other, then Level again. One manager has to live through all three, while the
// session goes away with its scene.
TEST(LevelManagerTest, ASceneWithOneKeepsItAndItSurvivesLoads) {
    bh::test::TestWorld t;
    World& w = t.world();
    w.scenes().SetBuildList({"Level", "Other"});
    // Stands in for scene files. The manager is created before the session so that it is already
    // there when the session looks for one; "Other" stays empty and so has no session.
    w.scenes().SetSource([](World& world, const std::string& name) {
        if (name == "Level") {
            world.CreateEntity("PlacedManager").AddComponent<LevelManager>();
            world.CreateEntity("Session").AddComponent<Game>();
        }
        return true;
    });
    ASSERT_TRUE(w.scenes().Start(0));
    Game* game = Game::Instance();
    ASSERT_NE(game, nullptr);
    LevelManager* kept = game->levelManager.Get();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->name(), "PlacedManager");
    // No second manager was made next to the placed one.
    EXPECT_EQ(w.FindByName("LevelManager"), nullptr);

    w.scenes().Load(1);
    // The requested load is carried out by the frame, so the old session is gone only after this
    // step.
    t.Step();
    EXPECT_EQ(Game::Instance(), nullptr);
    EXPECT_EQ(LevelManager::Current(), kept);

    // The level again: its own placed manager gives way to the kept one.
    w.scenes().Load(0);
    t.Step(2);
    ASSERT_NE(Game::Instance(), nullptr);
    EXPECT_EQ(Game::Instance()->levelManager.Get(), kept);
    // The reloaded level created a manager of its own again, so a count of 1 shows that the
    // newcomer was removed and not merely ignored.
    EXPECT_EQ(w.FindAll<LevelManager>(true).size(), 1u);
}

}  // namespace
}  // namespace barnhold::test
