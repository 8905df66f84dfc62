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
//   "Tutorial" entity: a BoxCollider with isTrigger, a RigidBody is not needed (the player
//     has one); OnTriggerTutorial with every field below; a TimelinePlayer (`Director`)
//     with no `receiver` (or "#/Tutorial"), endMode "hold", playOnEnable false, whose
//     timeline's signals are `AudioPlay` (arg: the index into `AudioClips`),
//     `DirectorJump` (once, before `TimeToJump`) and `DirectorEnd` (once, after
//     `TimeToJump`), and whose camera track is named "Camera", bound to the timeline
//     camera's entity: "bindings": {"Camera": "#/Tutorial/TimelineCamera"}.
//   `TimelineCamera`: a Camera on an entity tagged "MainCamera", inactive in the scene.
//   `ThirdCameraParent`: the rig "ThirdCameraRig"; its child 0 "Pivot" (the part that
//     turns, no rotation of its own); the pivot's child 0 "Camera" with a Camera (fov 60)
//     on an entity tagged "MainCamera", placed behind the pivot as the player camera sits
//     behind its own pivot (the orbit rig's `distance`, e.g. [0, 0, -5]).
//   The player's orbit rig (`ThirdPersonCameraController`, the kit's OrbitCamera) comes
//     before both other cameras in the scene: the first camera tagged "MainCamera" at
//     creation is the session's `Game.MainCamera`, and that must be the player's. Its
//     child 0 is the orbit rig's "Camera Pivot".
//   `PointToCamera`: an empty at the gates ("GatePoint"). `Timer`, `Preparation`: the
//     countdown display and the preparation panel, inactive in the scene.
//   `WaveManagerComponent`: the level's WaveManager, disabled in the scene ("enabled":
//     false), so its first preparation runs its whole `readyTime` after the intro.
//   `Arrow`: the guide arrow, inactive. `contentTraps`, `content`: the shop lists' card
//     parents (the first trap card's and the second weapon card's descendants named
//     "Button_Buy" carry the UiButton that is hooked).
//   `AudioClips`: [the delayed line, the cutscene lines...]; `WeaponChangeEvents`: a list
//     of wired events.
// One camera tagged "MainCamera" is active at a time once the intro's first frame has run
// (it hides the third rig), so Camera::Main() is always the one on screen.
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
