// The session of one level scene: its single instance, the service locator through which
// every other component reaches the level's managers, windows and HUD parts, and the HUD
// commands (windows, pause, building panel, sell window, poop tint, wave hand-off).
//
// Assumes: one Game per level scene, its references wired in the scene; the scene's
// components are all created before any first frame, so `Game::Instance()` is set before
// anyone asks for it from a first frame.
// Guarantees:
//  - `Instance()` is the last created session and reads null once that session is
//    destroyed (with its scene).
//  - Only OpenPlayPause (to 0), ShowGameControls and the scene-changing outcomes
//    (Restart, Menu, PlayGame; all to 1) change the time scale.
//  - A missing reference never crashes a command: it logs a warning and the command does
//    what it still can.
//  - The sell window keeps its object by handle: when the object is gone at the button
//    press the window closes and nothing is credited. SellRequest credits only a placed
//    object (`isPlaced`) that is not already being removed: never a preview, never twice.
//  - Outcomes: a level that is over (`gameOver`) can no longer be won and starts no
//    knock-out; every outcome wait runs on scaled time; the analytics events go through
//    bh::SdkSet::Current() with the active scene's build index as the level number.
//  - `Interface` (panel show/hide) runs on scaled time; its input blocking follows at once;
//    a later call for the same panel drops the earlier call's pending steps and callback.
//  - `fireButton` is the HUD's on-screen Shot control, not a click button: fire is held
//    (automatic guns fire while it is down) and the kit reads the Shot action it feeds, so
//    the field holds that control for whoever needs its state.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"
#include "platform/math/vector.h"

#include <functional>
#include <memory>
#include <string>

namespace bh {
class UiGroup;
class UiText;
class UiImage;
class UiButton;
class Camera;
class OnScreenJoystick;
class OnScreenButton;
}  // namespace bh

namespace barnhold {

struct ConfigSO;
class StatusBar;
class LevelController;
class Spawner;
class WindowsManager;
class GameWindow;
class CollectablesSpawner;
class UpgradeManager;
class BackgroundMusic;
class LevelStatsManager;
class LevelManager;
class Building;
class PlacedObject;

// A reaction to the end of a wave. Implementers subscribe through
// Game::AddWaveEndListener when enabled and leave through RemoveWaveEndListener when
// disabled (the notification's subscriber list is the only list of listeners).
class IWaveEndListener {
public:
    virtual ~IWaveEndListener() = default;
    virtual void OnWaveEnded() = 0;
};

class Game : public bh::Component {
public:
    // ---- Single instance and global notification ----
    static Game* Instance() { return instance_.Get(); }
    // Raised 0.3 s into each hand-off between two waves; subscribers in subscription order.
    static bh::Event<> OnWaveEndedGlobal;
    static void AddWaveEndListener(IWaveEndListener& listener);
    static void RemoveWaveEndListener(IWaveEndListener& listener);

    // ---- Service references (scene) ----
    std::shared_ptr<::barnhold::ConfigSO> Config;
    bh::Handle<::barnhold::StatusBar> StatusBar;
    bh::Handle<::barnhold::LevelController> LevelController;
    bh::Handle<::barnhold::Spawner> Spawner;
    bh::Handle<::barnhold::WindowsManager> WindowsManager;
    bh::Handle<::barnhold::CollectablesSpawner> collectableSpawner;
    bh::Handle<::barnhold::UpgradeManager> UpgradeManager;
    bh::Handle<::barnhold::BackgroundMusic> backgroundMusicManager;
    bh::Handle<::barnhold::LevelStatsManager> LevelStatsManager;
    // Found or made at creation; survives scene loads.
    bh::Handle<::barnhold::LevelManager> levelManager;

    // ---- Windows (each one a member of WindowsManager's set) ----
    bh::Handle<GameWindow> gameInterface;
    bh::Handle<GameWindow> trapsInterface;
    bh::Handle<GameWindow> gunsInterface;
    bh::Handle<GameWindow> shopInterface;
    bh::Handle<GameWindow> settingsInterface;
    bh::Handle<GameWindow> playPauseInterface;
    bh::Handle<GameWindow> upgradeInterface;
    bh::Handle<GameWindow> sellInterface;
    bh::Handle<GameWindow> knockOutInterface;
    bh::Handle<GameWindow> sessionEndInterface;
    bh::Handle<GameWindow> defeatInterface;

    // ---- Panels (shown and hidden through Interface) ----
    bh::Handle<bh::UiGroup> preparationInterface;
    bh::Handle<bh::UiGroup> buildingInterface;
    bh::Handle<bh::UiGroup> waveFinishInterface;
    bh::Handle<bh::UiGroup> ZombieAlarmText;  // optional
    bh::Handle<bh::UiGroup> reloadingText;

    // ---- Other HUD parts ----
    bh::Handle<bh::Entity> waveFinishParticles;
    bh::Handle<bh::UiText> knockOutTimerText;
    bh::Handle<bh::UiText> sellCostText;
    bh::Handle<bh::UiImage> sellImage;
    bh::Handle<bh::UiButton> sellButton;
    bh::Handle<bh::UiButton> bombButton;
    bh::Handle<bh::OnScreenButton> fireButton;  // the Shot control
    bh::Handle<bh::UiImage> granadeIcon;
    bh::Handle<bh::UiImage> bombFill;
    bh::Handle<bh::UiImage> reloadGunFill;
    bh::Handle<bh::UiText> Text_Player_Damage;
    bh::Handle<bh::OnScreenJoystick> RightJoystick;
    bh::Handle<bh::Entity> buildRangeZone;

    // ---- Player and camera ----
    bh::Handle<bh::Entity> PlayerGO;  // optional
    bh::Handle<Building> m_playerBuilding;
    bh::Handle<bh::Camera> MainCamera;
    bh::Handle<bh::Entity> _playerMaterialObject;

    // ---- Poop settings ----
    float PoopEffectTimer = 0;
    float PoopDamage = 15;
    float PoopSlowDown = 0.5f;
    bh::Color _stepInPoopRimColor{0, 0, 0, 1};

    // ---- Outcome settings and state ----
    int knockOutSeconds = 5;
    bool wave = false;
    bool gameOver = false;

    // ---- HUD commands ----
    void ShowGameControls();
    void OpenTraps();
    void OpenGuns();
    void OpenShop();
    void OpenSettings();
    void OpenPlayPause();
    void ShowUpgrades();
    void EndBuilding();
    void CancelBuilding();
    void BuildingInterface(bool state);
    void BuildingInterface(int state);  // for wired events: nonzero is true
    void Wave(bool value);
    void Wave(int value);  // for wired events: nonzero is true
    void SellWindow(PlacedObject* placedObject);
    void SellRequest(PlacedObject* placedObject);
    void PoopEffectOn();
    void PoopEffectOff();
    // The wave-finished hand-off: 0.3 s, the global notification, the banner for 2.2 s.
    void WaveFinish();

    // Shows (state true) or hides a panel: input blocking at once, x/y scale jumps to 0.75
    // (show) or 1 (hide); after `delay` the panel scales to 1 or 0.75 and fades to 1 or 0
    // over `animationDuration`; then `onComplete`. A null panel logs a warning.
    static void Interface(bh::UiGroup* group, bool state, float delay, float animationDuration,
                          std::function<void()> onComplete = {});
    static void Interface(const bh::Handle<bh::UiGroup>& group, bool state, float delay, float animationDuration,
                          std::function<void()> onComplete = {});

    // ---- Outcomes ----
    static constexpr float kOutcomeWindowDelay = 1.5f;
    static constexpr const char* kKnockOutSuffix = " sec to recover";

    // The win: reports the level, win music, saves the next level, and 1.5 s later (unless
    // lost meanwhile) the session-end window with the kill statistics. Nothing once lost.
    void EndSession();
    // The defeat: reports it, sets gameOver, stops a running knock-out, respawns the player,
    // and 1.5 s later the defeat theme and window. Each call reports and shows again.
    void Defeat();
    // The knock-out countdown: window, "N sec to recover" each second from knockOutSeconds
    // down to 1, then the HUD and a respawn. Nothing once lost; a second call while one
    // runs is ignored.
    void KnockOut();
    // Time scale 1, reload of the level through the fade, then its start reported.
    void Restart();
    // Time scale 1, the menu at once.
    void Menu();
    // Time scale 1, the saved level through the loading screen.
    void PlayGame();

    bool knockOutRunning() const { return knockOutRoutine_.IsRunning(); }
    // `{"level":N}`, and "level_ N" for the progression service.
    static std::string LevelParameters(int buildIndex);
    static std::string ProgressionName(int buildIndex);

    // ---- Engine callbacks ----
    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    bh::Routine WaveFinishRoutine();
    bh::Routine WinRoutine();
    bh::Routine DefeatRoutine();
    bh::Routine KnockOutRoutine();
    // The build index of the level scene being played.
    int LevelIndex() const;
    LevelManager* Levels();

    bh::RoutineHandle knockOutRoutine_;

    static bh::Handle<Game> instance_;
};

}  // namespace barnhold
