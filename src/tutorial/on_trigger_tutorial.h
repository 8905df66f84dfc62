// The tutorial's scripted intro, held by one component on a trigger box that the player
// walks into. Entering freezes the player and plays a timeline cutscene on its own camera,
// with voice lines started by the timeline's signals. When the cutscene ends, a third
// camera takes the player camera's place and turns smoothly to a point at the gates; the
// intro hooks two buy buttons of the shop, shows the preparation panel and the countdown,
// switches the wave director on and presses its Ready; after `TimeToLockOnGates` it gives
// the camera and the character back and shows the game controls. A voice line follows
// 5 to 10 real seconds after the cutscene. Nothing is saved: the intro plays every time
// the level does.
//
// The scene sets (every reference by path in the same file):
//   "Tutorial": a BoxCollider with "isTrigger" true across the way (the player's body
//     makes the pair report; the trigger needs none), OnTriggerTutorial with the fields
//     below, and the TimelinePlayer named by `Director`, on the same entity so the
//     timeline's signals reach the intro (no `receiver`), "endMode" "hold", not played on
//     enable. Its timeline's signals: AudioPlay (arg: an index of `AudioClips`),
//     DirectorJump (once, before `TimeToJump`), DirectorEnd (once, after `TimeToJump`);
//     its camera track is named "Camera" and bound to the timeline camera.
//   The player's orbit rig (`ThirdPersonCameraController`, the kit's OrbitCamera) comes
//     before both other cameras in the scene: the first active camera tagged
//     "MainCamera" at creation is the session's `Game.MainCamera`, and that must be the
//     player's. The rig's child 0 is its "Camera Pivot".
//   `TimelineCamera`: a Camera on an entity tagged "MainCamera", inactive in the scene.
//   `ThirdCameraParent`: the rig whose child 0 is the pivot that turns (no rotation of its
//     own), whose child 0 carries a Camera (fov 60) on an entity tagged "MainCamera",
//     placed behind the pivot as the player's camera sits behind its own pivot (the orbit
//     rig's `distance`: [0, 0, -5] for 5). Active or not in the scene: the intro hides it
//     at its first frame.
//   `PointToCamera`: an empty at the gates. `Timer`, `Preparation`: the countdown display
//     (the WaveManager's `timerGroup` entity) and the preparation panel (the session's
//     `preparationInterface` entity), inactive in the scene.
//   `WaveManagerComponent`: the level's WaveManager, "enabled": false in the scene, so its
//     first preparation runs its whole `readyTime` after the intro's Ready press.
//   `Arrow`: the guide arrow, inactive. `contentTraps`, `content`: the shop lists' card
//     parents; under the first trap card and the second weapon card, the descendant named
//     "Button_Buy" carries the UiButton that is hooked.
//   `AudioClips`: [the delayed line, then the cutscene's lines by their AudioPlay index].
//   `WeaponChangeEvents`: a list of wired events ([[binding, ...], ...]).
// For the tutorial level:
//   {"name": "Tutorial", "position": [...], "components": [
//     {"type": "BoxCollider", "isTrigger": true, "size": [8, 3, 1], "center": [0, 1.5, 0]},
//     {"type": "OnTriggerTutorial", "TimeToJump": 8, "Director": "#/Tutorial/TimelinePlayer",
//      "TimelineCamera": "#/Tutorial/TimelineCamera", "ThirdCameraParent": "#/Tutorial/ThirdCameraRig",
//      "PointToCamera": "#/Tutorial/GatePoint", "ThirdPersonCameraController": "#/CameraRig/OrbitCamera",
//      "Timer": "#/HUD/...", "Preparation": "#/HUD/...", "WaveManagerComponent": "#/.../WaveManager",
//      "Arrow": "#/.../GuideArrow", "contentTraps": "#/...", "content": "#/...",
//      "AudioClips": ["@AudioClip/...", ...],
//      "WeaponChangeEvents": [[{"target": "#/HUD/WeaponTips", "op": "SetActive", "arg": 1}]]},
//     {"type": "TimelinePlayer", "timeline": "@Timeline/TutorialIntro", "endMode": "hold",
//      "bindings": {"Camera": "#/Tutorial/TimelineCamera"}}],
//    "children": [
//     {"name": "TimelineCamera", "tag": "MainCamera", "active": false, "components": [{"type": "Camera"}]},
//     {"name": "ThirdCameraRig", "children": [{"name": "Pivot", "children": [
//       {"name": "Camera", "tag": "MainCamera", "position": [0, 0, -5],
//        "components": [{"type": "Camera", "fieldOfView": 60}]}]}]},
//     {"name": "GatePoint", "position": [...]}]}
//   with the timeline {"type": "Timeline", "name": "TutorialIntro", "duration": 10, "signals": [
//     {"time": 0.5, "op": "AudioPlay", "arg": 1}, {"time": 3.5, "op": "AudioPlay", "arg": 2},
//     {"time": 6, "op": "DirectorJump"}, {"time": 9.5, "op": "DirectorEnd"}],
//    "tracks": [{"name": "Camera", "keys": [
//      {"time": 0, "position": [...], "rotation": [...], "fov": 40}, ...]}]}
// Once the intro's first frame has run one camera tagged "MainCamera" is active at a time,
// so Camera::Main() is always the one on screen.
//
// Decisions:
//  - The intro runs once: a second "Player" entry before DirectorEnd (another object with
//    the tag) and a second DirectorEnd are ignored, so the real player is never left
//    frozen by a take-over.
//  - The third camera starts with the player's view: the orbit rig turns its pivot, not
//    its root, so the rotation taken (`originalRotation`) is the pivot's world rotation,
//    and the third rig goes to the pivot's position.
//  - The hidden third camera is not turned back after the hand-back.
//  - The delayed voice line goes through AudioPlay(0): with no clips it writes the same
//    "ID exceeds the number of tracks" warning.
//  - A player without a rigid body keeps its velocity (warned), one without a KitCharacter
//    or animator skips that step (warned); a buy button that is missing leaves its hook
//    out; TrapSelected once the arrow is gone does nothing.
//  - At its first frame the component checks that the cutscene can reach DirectorEnd
//    (following DirectorJump to `TimeToJump`) and logs an error naming the timeline when
//    it cannot: such a cutscene would leave the player frozen.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"
#include "platform/math/vector.h"

#include <memory>
#include <string>
#include <vector>

namespace bh {
struct AudioClip;
class Camera;
class OrbitCamera;
class TimelinePlayer;
}  // namespace bh

namespace barnhold {

class WaveManager;

class OnTriggerTutorial : public bh::Component {
public:
    // What the intro is doing, for the headless status line.
    enum class Stage { Idle, Cutscene, Camera, Done };
    static const char* StageName(Stage stage);

    static constexpr const char* kPlayerTag = "Player";
    static constexpr const char* kBuyButtonName = "Button_Buy";
    static constexpr const char* kBadClipWarning = "ID exceeds the number of tracks";
    static constexpr float kTurnRate = 3;          // per second, of the gap left
    static constexpr float kStopAngle = 0.25f;     // degrees
    static constexpr float kGateFieldOfView = 20;  // degrees
    static constexpr float kVoiceDelayMin = 5, kVoiceDelayMax = 10;  // real seconds

    float TimeToLockOnGates = 2;
    bh::Handle<bh::TimelinePlayer> Director;
    bh::Handle<bh::Camera> TimelineCamera;
    bh::Handle<bh::Entity> ThirdCameraParent;
    bh::Handle<bh::Entity> Timer;
    bh::Handle<bh::Entity> Preparation;
    bh::Handle<WaveManager> WaveManagerComponent;
    bh::Handle<bh::Entity> Arrow;
    bh::Handle<bh::Transform> PointToCamera;
    float TimeToJump = 0;
    bh::Handle<bh::OrbitCamera> ThirdPersonCameraController;
    bh::Handle<bh::Transform> contentTraps;
    bh::Handle<bh::Transform> content;
    std::vector<std::shared_ptr<bh::AudioClip>> AudioClips;
    std::vector<bh::WiredEvent> WeaponChangeEvents;
    bh::Handle<bh::Entity> player;
    bh::Handle<bh::Transform> CameraParent;
    bh::Handle<bh::Camera> thirdCamera;

    bh::Quat originalRotation{1, 0, 0, 0};
    bh::Quat targetRotation{1, 0, 0, 0};

    // Timeline signal receivers.
    void DirectorJump();
    void AudioPlay(int AudioID);
    void DirectorEnd();
    // Hooked at run time to the first trap card's and the second weapon card's buy buttons.
    void TrapSelected();
    void WeaponChange();

    Stage stage() const { return stage_; }

    void OnFirstFrame() override;
    void OnTriggerEnter(bh::Collider& other) override;

private:
    bh::Routine DelayedVoiceLine();
    bh::Routine CameraSequence();
    void HookBuyButtons();
    void CheckCutsceneEnds() const;

    Stage stage_ = Stage::Idle;
};

}  // namespace barnhold
