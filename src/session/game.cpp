/*
 * Runs the level session as the hub that other code reaches through Game::Instance(). Full windows
 * go through WindowsManager, while the smaller panels are scaled and faded by Interface().
 * Selling, the wave hand-off, knock-out, victory and defeat are sequences built on these two, with
 * delays run as routines. The `gameOver` flag, set by Defeat(), settles the races between them: it
 * blocks a later win or knock-out and stops a pending win window. `wave` decides whether the
 * preparation panel returns after building. OnCreate() must run before others ask for the
 * instance.
 */
#include "session/game.h"

#include "audio/music.h"
#include "building/building.h"
#include "economy/collectables.h"
#include "economy/currency.h"
#include "economy/shop.h"
#include "economy/upgrades.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/input/onscreen.h"
#include "platform/math/format.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/renderers.h"
#include "platform/render/screen.h"
#include "platform/sdk/sdk.h"
#include "platform/tween/tween.h"
#include "platform/tween/ui_tweens.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "player/player.h"
#include "session/level_config.h"
#include "session/level_controller.h"
#include "session/level_manager.h"
#include "session/scene_flow.h"
#include "session/spawner.h"
#include "session/windows.h"

using namespace bh;

namespace barnhold {

namespace {
constexpr float kPanelDuration = 0.2f;
constexpr float kPanelSmallScale = 0.75f;
constexpr float kHandOffDelay = 0.3f;
constexpr float kBannerSeconds = 2.2f;
// Used for both the price shown in the sell window and the refund paid, so the two cannot drift
// apart.
constexpr double kSellShare = 0.5;
}  // namespace

Handle<Game> Game::instance_;
Event<> Game::OnWaveEndedGlobal;

// The listener's address is both the call target and the key for removal. The event is static and
// holds a raw pointer, so a listener must be removed before it is destroyed, or the next raise
// calls into freed memory.
void Game::AddWaveEndListener(IWaveEndListener& listener) {
    IWaveEndListener* l = &listener;
    OnWaveEndedGlobal.Subscribe([l] { l->OnWaveEnded(); }, l);
}

void Game::RemoveWaveEndListener(IWaveEndListener& listener) { OnWaveEndedGlobal.UnsubscribeKey(&listener); }

// ---- Life cycle ----

void Game::OnCreate() {
    // Set here and not on the first frame, because other components, such as BarnHitArea, look up
    // the instance in their own OnFirstFrame().
    instance_ = this;
    if (Entity* cam = world().FindWithTag(Camera::kMainCameraTag)) MainCamera = cam->GetComponent<Camera>();
    if (!MainCamera) Log::Warning("Game: no camera on an object tagged \"MainCamera\"");
    levelManager = LevelManager::Instance(world());
}

void Game::OnFirstFrame() {
    Screen::SetSleepTimeout(Screen::kNeverSleep);
    _playerMaterialObject = world().FindWithTag("PlayerRenderer");
    ShowGameControls();
    if (UiGroup* alarm = ZombieAlarmText.Get()) {
        if (alarm->enabled())
            alarm->SetAlpha(0);
        else
            alarm->SetEnabled(true);
    }
    // Looked up once; EndBuilding() and CancelBuilding() use this handle and only warn when it is
    // empty.
    if (Entity* player = PlayerGO.Get()) m_playerBuilding = player->GetComponent<Building>();
}

void Game::OnDestroyed() {
    // Clears the slot only if it still points here, so a late destruction cannot wipe out a newer
    // Game that has already registered itself.
    if (instance_ == this) instance_.Reset();
}

// ---- Windows ----

namespace {
// Without a WindowsManager nothing changes on screen. An unset window is still handed to Show()
// after the warning; the result tells whether a live window was asked for.
bool OpenWindow(const Game& game, const Handle<GameWindow>& window, const char* what) {
    WindowsManager* wm = game.WindowsManager.Get();
    if (!wm) {
        Log::Warning("Game: no WindowsManager to open {}", what);
        return false;
    }
    if (!window) Log::Warning("Game: {} is not set; every window closes", what);
    wm->Show(window);
    return window.IsAlive();
}

// Works for each card type that has UpdateUI(). It is called after the window opens, so that the
// cards show current values; a dead window is skipped silently.
template <class Card>
void RefreshCards(const Handle<GameWindow>& window) {
    if (GameWindow* w = window.Get())
        for (Card* card : w->entity().GetComponentsInChildren<Card>()) card->UpdateUI();
}
}  // namespace

// Doubles as the way out of pause: it brings back the HUD and sets the time scale to 1 again. The
// first log line shows the scale before that reset, so 0 there means the game was paused.
void Game::ShowGameControls() {
    OpenWindow(*this, gameInterface, "gameInterface");
    Log::Info("{}", FormatGeneral(world().timeScale()));
    const GameWindow* hud = gameInterface.Get();
    Log::Info("gameInterface {}", hud && hud->isActiveAndEnabled() ? "True" : "False");
    if (world().timeScale() != 1) world().SetTimeScale(1);
}

void Game::OpenTraps() {
    OpenWindow(*this, trapsInterface, "trapsInterface");
    RefreshCards<TrapItem>(trapsInterface);
}

void Game::OpenGuns() {
    OpenWindow(*this, gunsInterface, "gunsInterface");
    RefreshCards<WeaponItem>(gunsInterface);
}

void Game::OpenShop() { OpenWindow(*this, shopInterface, "shopInterface"); }

void Game::OpenSettings() {
    OpenWindow(*this, settingsInterface, "settingsInterface");
    Log::Info("Settings");
}

void Game::OpenPlayPause() {
    OpenWindow(*this, playPauseInterface, "playPauseInterface");
    // The scale stays 0 until one of ShowGameControls(), Restart(), Menu() or PlayGame() sets it
    // back to 1.
    if (world().timeScale() != 0) world().SetTimeScale(0);
}

void Game::ShowUpgrades() {
    OpenWindow(*this, upgradeInterface, "upgradeInterface");
    // The type needs its full name because the member UpgradeManager hides it inside this class.
    // The same holds for StatusBar, LevelStatsManager and LevelController below.
    if (::barnhold::UpgradeManager* um = UpgradeManager.Get())
        um->OpenPack();
    else
        Log::Warning("Game: no UpgradeManager to open a pack");
}

// ---- Building and preparation panels ----

void Game::EndBuilding() {
    if (Building* b = m_playerBuilding.Get())
        b->RequestToEndBuilding();
    else
        Log::Warning("Game: no player building component to confirm a placement");
}

void Game::CancelBuilding() {
    if (Building* b = m_playerBuilding.Get())
        b->CancelBuilding();
    else
        Log::Warning("Game: no player building component to cancel a placement");
}

// Swaps two panels: starting a placement shows the building panel and hides the preparation panel,
// and ending one does the reverse unless a wave is on.
void Game::BuildingInterface(bool state) {
    Interface(buildingInterface, state, 0, kPanelDuration);
    // Ending a placement during a wave leaves the preparation panel hidden.
    if (state || !wave) Interface(preparationInterface, !state, 0, kPanelDuration);
}

// Nonzero counts as true. This overload is the one registered as an op.
void Game::BuildingInterface(int state) { BuildingInterface(state != 0); }

// `wave` is stored for BuildingInterface(), which reads it when a placement ends.
void Game::Wave(bool value) {
    wave = value;
    Interface(preparationInterface, !value, 0, kPanelDuration);
}

void Game::Wave(int value) { Wave(value != 0); }

// ---- Sell window ----

void Game::SellWindow(PlacedObject* placedObject) {
    OpenWindow(*this, sellInterface, "sellInterface");
    UiButton* button = sellButton.Get();
    // Drop the previous object's binding first, so the button never sells a stale object.
    if (button) button->onClick.RemoveAllListeners();
    // By now the old listener is gone, so leaving early gives a button that does nothing.
    if (!placedObject || !placedObject->config) {
        Log::Warning("Game: sell window without a placed object or its shop record; nothing to sell");
        return;
    }
    const ShopItemConfig& config = *placedObject->config;
    // A moneyCost of 250 is shown as +125.
    if (UiText* cost = sellCostText.Get())
        cost->SetText("+" + FormatGeneral(config.moneyCost * kSellShare, CurrentCulture()));
    if (UiImage* image = sellImage.Get()) image->sprite = config.sprite;
    if (!button) {
        Log::Warning("Game: no sellButton to bind");
        return;
    }
    // Both captures are handles, since the object can be destroyed while the window is open.
    // SellRequest() then receives null and credits nothing.
    button->onClick.AddListener([self = Handle<Game>(this), object = Handle<PlacedObject>(placedObject)] {
        if (Game* g = self.Get()) g->SellRequest(object.Get());
    });
}

void Game::SellRequest(PlacedObject* placedObject) {
    // Comes first so that the sell window closes in every case, including those where the sale is
    // turned down below.
    ShowGameControls();
    if (!placedObject || !placedObject->config) {
        Log::Warning("Game: the placed object to sell is gone; nothing credited");
        return;
    }
    // A preview is not for sale, and an object already shrinking was sold once.
    if (!placedObject->isPlaced || placedObject->isRemoving()) return;
    const double refund = placedObject->config->moneyCost * kSellShare;
    ::barnhold::StatusBar* bar = StatusBar.Get();
    if (bar && bar->Money())
        bar->Money()->AddMoney(refund);
    else
        Log::Warning("Game: no gold wallet to credit the sale");
    // Starts the removal that isRemoving() tests for above, which keeps a second click from paying
    // the refund again.
    placedObject->Remove();
}

// ---- Poop tint ----

namespace {
// Writes to the shared material and not to a private copy, so the colour remains until another
// call replaces it. PoopEffectOff() does that with black, which means no emission.
void SetPlayerEmission(const Handle<Entity>& materialObject, const Color& color) {
    Entity* e = materialObject.Get();
    Renderer* renderer = e ? e->GetComponent<Renderer>() : nullptr;
    if (!renderer || !renderer->sharedMaterial()) {
        Log::Warning("Game: no renderer with a material on the object tagged \"PlayerRenderer\"");
        return;
    }
    renderer->sharedMaterial()->SetColor(Material::kEmissionColor, color);
}
}  // namespace

void Game::PoopEffectOn() { SetPlayerEmission(_playerMaterialObject, _stepInPoopRimColor); }

void Game::PoopEffectOff() { SetPlayerEmission(_playerMaterialObject, Color(0, 0, 0, 1)); }

// ---- Wave-finished hand-off ----

void Game::WaveFinish() { StartRoutine(WaveFinishRoutine()); }

// Listeners hear of the wave's end 0.3 s after the call, just before the banner appears. The
// banner starts to hide 2.2 s later, about 2.5 s after the call in total.
Routine Game::WaveFinishRoutine() {
    co_await WaitSeconds{kHandOffDelay};
    OnWaveEndedGlobal.Raise();
    Interface(waveFinishInterface, true, 0, kPanelDuration);
    if (Entity* particles = waveFinishParticles.Get()) {
        // Switching off and on again restarts the effect even if the object was still active from
        // the previous wave.
        particles->SetActive(false);
        particles->SetActive(true);
    }
    co_await WaitSeconds{kBannerSeconds};
    Interface(waveFinishInterface, false, 0, kPanelDuration);
}

// ---- Panels ----

void Game::Interface(const Handle<UiGroup>& group, bool state, float delay, float animationDuration,
                     std::function<void()> onComplete) {
    Interface(group.Get(), state, delay, animationDuration, std::move(onComplete));
}

// Shows or hides a panel with a scale and a fade. The input flags change at once, before the
// delay, so a panel being hidden stops reacting while it is still visible. The scale also jumps to
// its starting value at once: 0.75 to show, 1 to hide.
void Game::Interface(UiGroup* group, bool state, float delay, float animationDuration,
                     std::function<void()> onComplete) {
    if (!group) {
        Log::Warning("Game.Interface: no panel to {}", state ? "show" : "hide");
        return;
    }
    group->interactable = state;
    group->blocksInput = state;
    Transform& t = group->transform();
    TweenService& tweens = group->world().Service<TweenService>();
    // Drops an earlier call's running scale, its pending delayed step and its callback.
    tweens.KillTweensOf(t);
    const float from = state ? kPanelSmallScale : 1.0f;
    t.SetLocalScale(Vec3(from, from, t.localScale().z));

    // The step may run after a delay, so it holds a handle and looks up the panel and the tween
    // service again instead of keeping references.
    auto step = [panel = Handle<UiGroup>(group), state, animationDuration, done = std::move(onComplete)] {
        UiGroup* g = panel.Get();
        if (!g) return;
        TweenService& tw = g->world().Service<TweenService>();
        Tween scale = tw.ScaleTo(g->transform(), state ? 1.0f : kPanelSmallScale, animationDuration);
        // The callback hangs on the scale tween, so it is lost when a later Interface() call on
        // the same panel kills that tween. Do not put work in it that must happen.
        if (done) scale.WhenDone(done);
        // Fades are filed under the group and scales under its transform, so the kill at the top
        // does not reach them. With a delay, an older fade keeps running until this point.
        tw.KillTweensOf(*g);
        FadeTo(tw, *g, state ? 1.0f : 0.0f, animationDuration);
    };
    // The transform is given as the target so that the KillTweensOf(t) of a later call also
    // cancels this waiting step. Without it, a delayed show could undo a newer hide.
    if (delay > 0)
        tweens.CallAfter(delay, std::move(step)).WithTarget(&t).BindTo(group->entity());
    else
        step();
}

// ---- Outcomes ----

std::string Game::LevelParameters(int buildIndex) { return fmt::format("{{\"level\":{}}}", buildIndex); }

// For build index 7 the name is "level_ 7", space included. Start, Complete and Fail reports all
// use it, so changing the format would split one level's progress over two names.
std::string Game::ProgressionName(int buildIndex) { return fmt::format("level_ {}", buildIndex); }

// The active scene's build index names the level in the reports and is also what Restart() loads.
int Game::LevelIndex() const { return world().scenes().activeIndex(); }

LevelManager* Game::Levels() {
    // The manager outlives scenes; the handle only reads null if someone destroyed it.
    if (!levelManager) levelManager = LevelManager::Instance(world());
    return levelManager.Get();
}

// Handles a win. It does not set `gameOver`, so a defeat can still come during the wait before the
// win window; WinRoutine() checks for that.
void Game::EndSession() {
    if (gameOver) return;
    const int level = LevelIndex();
    Log::Info("Game: the level is won (build index {})", level);
    EventAnalyticsSdk& events = SdkSet::Current().eventAnalytics();
    events.ReportEvent("level_complete", LevelParameters(level));
    events.SendBufferedEvents();
    // The saved level and the music come before the wait, so a defeat within it keeps them.
    if (BackgroundMusic* music = backgroundMusicManager.Get())
        music->PlayWinMusic();
    else
        Log::Warning("Game: no backgroundMusicManager for the win music");
    if (LevelManager* levels = Levels()) levels->SaveCurrentLevel();
    StartRoutine(WinRoutine());
    SdkSet::Current().progressionAnalytics().ReportProgression(ProgressionStatus::Complete, ProgressionName(level));
}

Routine Game::WinRoutine() {
    co_await WaitSeconds{kOutcomeWindowDelay};
    // Defeat() may have run during the wait. Its window then takes precedence and the win window
    // never opens.
    if (gameOver) co_return;
    OpenWindow(*this, sessionEndInterface, "sessionEndInterface");
    if (::barnhold::LevelStatsManager* stats = LevelStatsManager.Get())
        stats->ShowZombieKillStats();
    else
        Log::Warning("Game: no LevelStatsManager to show the kill statistics");
}

void Game::Defeat() {
    const int level = LevelIndex();
    SdkSet::Current().eventAnalytics().ReportEvent("level_fail", LevelParameters(level));
    SdkSet::Current().progressionAnalytics().ReportProgression(ProgressionStatus::Fail, ProgressionName(level));
    // Set before the respawn and the routine below, so that anything they trigger already sees the
    // session as lost.
    gameOver = true;
    // Its window stays until the defeat window replaces it.
    if (knockOutRoutine_.IsRunning()) StopRoutine(knockOutRoutine_);
    // The countdown would otherwise end by respawning the player a second time, after the defeat
    // has already done so.
    knockOutRoutine_.Reset();
    if (Player* player = world().FindFirst<Player>())
        player->Respawn();
    else
        Log::Warning("Game: no Player in the scene to bring back after the defeat");
    StartRoutine(DefeatRoutine());
}

// Only the theme and the window wait; the reports and the respawn have been done by Defeat()
// already.
Routine Game::DefeatRoutine() {
    co_await WaitSeconds{kOutcomeWindowDelay};
    if (BackgroundMusic* music = backgroundMusicManager.Get())
        music->PlayDefeatTheme();
    else
        Log::Warning("Game: no backgroundMusicManager for the defeat theme");
    OpenWindow(*this, defeatInterface, "defeatInterface");
}

void Game::KnockOut() {
    if (gameOver) return;
    // A second countdown would outlive a stop of the first and respawn after a defeat.
    if (knockOutRoutine_.IsRunning()) {
        Log::Info("Game: a knock-out countdown already runs; this knock-out is ignored");
        return;
    }
    // The handle is kept so that Defeat() can stop the countdown and a second knock-out can be
    // recognised.
    knockOutRoutine_ = StartRoutine(KnockOutRoutine());
}

// Counts down once a second, then restores the HUD and respawns the player. With knockOutSeconds =
// 3 the label shows 3, 2 and 1; with 0 or less the loop is skipped and the respawn follows at
// once.
Routine Game::KnockOutRoutine() {
    if (!gameOver) OpenWindow(*this, knockOutInterface, "knockOutInterface");
    UiText* label = knockOutTimerText.Get();
    if (!label && knockOutSeconds > 0) Log::Warning("Game: no knockOutTimerText for the countdown");
    for (int i = knockOutSeconds; i >= 1; --i) {
        // Fetched anew on each turn, because the label may be destroyed during the one-second
        // wait.
        if ((label = knockOutTimerText.Get())) label->SetText(std::to_string(i) + kKnockOutSuffix);
        co_await WaitSeconds{1.0f};
    }
    if (!gameOver) ShowGameControls();
    ::barnhold::LevelController* controller = LevelController.Get();
    // The player comes from the LevelController here, whereas Defeat() searches the scene, so a
    // missing controller prevents only this respawn.
    if (Player* player = controller ? controller->Player.Get() : nullptr)
        player->Respawn();
    else
        Log::Warning("Game: no player on the LevelController to bring back after the knock-out");
}

void Game::Restart() {
    // Restart can be chosen while the game is paused, and the time scale belongs to the world, so
    // it is put back before the load.
    world().SetTimeScale(1);
    // Read before loading, so the level_start report names the level being restarted whatever the
    // load does to the active scene.
    const int level = LevelIndex();
    if (SceneLoader* loader = SceneLoader::Instance()) {
        loader->Load(level);
    } else {
        Log::Warning("Game: no SceneLoader in the scene; the level reloads without the fade");
        world().scenes().Load(level);
    }
    EventAnalyticsSdk& events = SdkSet::Current().eventAnalytics();
    events.ReportEvent("level_start", LevelParameters(level));
    events.SendBufferedEvents();
    SdkSet::Current().progressionAnalytics().ReportProgression(ProgressionStatus::Start, ProgressionName(level));
}

// Like PlayGame(), it lifts a pause before leaving, and Levels() looks the manager up again if the
// handle has gone empty.
void Game::Menu() {
    world().SetTimeScale(1);
    if (LevelManager* levels = Levels()) levels->ToMenu();
}

void Game::PlayGame() {
    world().SetTimeScale(1);
    if (LevelManager* levels = Levels()) levels->PlayGame();
}

BH_REGISTER_COMPONENT(Game, "Game") {
    r.Field("Config", &Game::Config);
    r.Field("StatusBar", &Game::StatusBar);
    r.Field("LevelController", &Game::LevelController);
    r.Field("Spawner", &Game::Spawner);
    r.Field("WindowsManager", &Game::WindowsManager);
    r.Field("collectableSpawner", &Game::collectableSpawner);
    r.Field("UpgradeManager", &Game::UpgradeManager);
    r.Field("backgroundMusicManager", &Game::backgroundMusicManager);
    r.Field("LevelStatsManager", &Game::LevelStatsManager);
    r.Field("gameInterface", &Game::gameInterface);
    r.Field("trapsInterface", &Game::trapsInterface);
    r.Field("gunsInterface", &Game::gunsInterface);
    r.Field("shopInterface", &Game::shopInterface);
    r.Field("settingsInterface", &Game::settingsInterface);
    r.Field("playPauseInterface", &Game::playPauseInterface);
    r.Field("upgradeInterface", &Game::upgradeInterface);
    r.Field("sellInterface", &Game::sellInterface);
    r.Field("knockOutInterface", &Game::knockOutInterface);
    r.Field("sessionEndInterface", &Game::sessionEndInterface);
    r.Field("defeatInterface", &Game::defeatInterface);
    // This group and the next two are driven by Interface(); the windows listed above them go
    // through OpenWindow().
    r.Field("preparationInterface", &Game::preparationInterface);
    r.Field("buildingInterface", &Game::buildingInterface);
    r.Field("waveFinishInterface", &Game::waveFinishInterface);
    r.Field("ZombieAlarmText", &Game::ZombieAlarmText);
    r.Field("reloadingText", &Game::reloadingText);
    r.Field("waveFinishParticles", &Game::waveFinishParticles);
    r.Field("knockOutTimerText", &Game::knockOutTimerText);
    r.Field("sellCostText", &Game::sellCostText);
    r.Field("sellImage", &Game::sellImage);
    r.Field("sellButton", &Game::sellButton);
    r.Field("bombButton", &Game::bombButton);
    r.Field("fireButton", &Game::fireButton);
    r.Field("granadeIcon", &Game::granadeIcon);
    r.Field("bombFill", &Game::bombFill);
    r.Field("reloadGunFill", &Game::reloadGunFill);
    r.Field("Text_Player_Damage", &Game::Text_Player_Damage);
    r.Field("RightJoystick", &Game::RightJoystick);
    r.Field("buildRangeZone", &Game::buildRangeZone);
    r.Field("PlayerGO", &Game::PlayerGO);
    r.Field("PoopEffectTimer", &Game::PoopEffectTimer);
    r.Field("PoopDamage", &Game::PoopDamage);
    r.Field("PoopSlowDown", &Game::PoopSlowDown);
    r.Field("_stepInPoopRimColor", &Game::_stepInPoopRimColor);
    r.Field("knockOutSeconds", &Game::knockOutSeconds);

    r.Op("ShowGameControls", &Game::ShowGameControls);
    r.Op("OpenTraps", &Game::OpenTraps);
    r.Op("OpenGuns", &Game::OpenGuns);
    r.Op("OpenShop", &Game::OpenShop);
    r.Op("OpenSettings", &Game::OpenSettings);
    r.Op("OpenPlayPause", &Game::OpenPlayPause);
    r.Op("ShowUpgrades", &Game::ShowUpgrades);
    r.Op("EndBuilding", &Game::EndBuilding);
    r.Op("CancelBuilding", &Game::CancelBuilding);
    // The cast picks the int overload; the bare name would be ambiguous between bool and int. Wave
    // below needs the same.
    r.Op("BuildingInterface", static_cast<void (Game::*)(int)>(&Game::BuildingInterface));
    r.Op("Wave", static_cast<void (Game::*)(int)>(&Game::Wave));
    r.Op("PoopEffectOn", &Game::PoopEffectOn);
    r.Op("PoopEffectOff", &Game::PoopEffectOff);
    r.Op("WaveFinish", &Game::WaveFinish);
    r.Op("EndSession", &Game::EndSession);
    r.Op("Defeat", &Game::Defeat);
    r.Op("KnockOut", &Game::KnockOut);
    r.Op("Restart", &Game::Restart);
    r.Op("Menu", &Game::Menu);
    r.Op("PlayGame", &Game::PlayGame);
}

}  // namespace barnhold
