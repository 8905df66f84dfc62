// The rideable animals of a level: an axle vehicle (CarController) with, on its root,
//  - InteractableVehicle (an Interactable cooldown): enterable only after `unlockTime`
//    (tag "VehicleArea", found by the player's vehicle search; "Untagged" while cooling
//    down), ridden for at most `useTime` with its damage trigger on, then the player is
//    put out and the cooldown starts again from 0. Its panel shows the cooldown (mm:ss,
//    then "READY!", with a fill) or the drive time left (mm:ss).
//  - AnimalVehicleAnimController: the animator flags "movesForward" / "movesBackward" from
//    the vehicle's raw throttle.
//  - VehicleCameraController: while the player rides, the orbit camera's yaw is set on the
//    animal's heading every frame (turned 180 degrees while backing up), its pitch kept.
//
// States of an InteractableVehicle: cooling down (inactive, "Untagged", cooldown panel,
// trigger off) -> ready (active, "VehicleArea", "READY!") the frame after the cooldown
// runs out -> driven (drive panel, trigger on) while the vehicle is on -> cooling down in
// the frame after it goes off.
//
// Assumes: the player registers with the level registry (Game::Instance()->LevelController)
// and carries DriveVehicles; the first OrbitCamera of the scene is the player's.
// Guarantees:
//  - `unlockTime` or `useTime` not above 0 (or not finite): one warning naming the entity
//    and the field, and 30 is used; no division by zero reaches the fill.
//  - A missing panel part (fill, texts, groups), damage trigger, animator or orbit camera:
//    one warning naming the entity and the field, and the steps that use it are skipped.
//  - The player not registered on the first frame: one retry 0.5 s later ("FindPlayer"),
//    then the error line; a forced exit then only stops the drive timer.
//  - The drive text never shows a negative time: at or below 0 it reads 00:00.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/log.h"
#include "platform/math/vector.h"

#include <string>

namespace bh {
class Animator;
class OrbitCamera;
class UiGroup;
class UiImage;
class UiText;
}  // namespace bh

namespace barnhold {

class CarController;
class Player;
class Vehicle;

class Interactable : public bh::Component {
public:
    static constexpr float kDefaultTime = 30;
    static constexpr const char* kReadyText = "READY!";

    float unlockTime = kDefaultTime;
    float useTime = kDefaultTime;
    bool unlockedAtStart = false;
    bh::Handle<bh::UiImage> progressFill;
    bh::Handle<bh::UiText> progressFillText;
    bh::Handle<bh::UiText> drivingFillText;
    bh::Handle<bh::UiGroup> groupOffTimer;
    bh::Handle<bh::UiGroup> groupOnTimer;
    bool active = false;
    bool visible = false;
    float timer = 0;

    virtual void Activate();
    virtual void Deactivate();
    void ProgressVisibility(bool value);

    void OnFirstFrame() override;
    void OnFrame() override;

protected:
    // The Interactable steps of each frame (a derived OnFrame runs them first).
    void StepCooldown();
    void SetText(const bh::Handle<bh::UiText>& label, const char* field, std::string text);

    bh::OnceFlags told_;
    enum Told : unsigned {
        kBadUnlockTime = 1, kBadUseTime = 2, kNoFill = 4, kNoFillText = 8, kNoDrivingText = 16,
        kNoGroupOff = 32, kNoGroupOn = 64, kNoTrigger = 128, kNoVehicle = 256
    };
};

// "{0:D2}:{1:D2}" of whole minutes and seconds.
std::string FormatMinutesSeconds(int seconds);

class InteractableVehicle : public Interactable {
public:
    static constexpr const char* kEnterableTag = "VehicleArea";
    static constexpr const char* kUntagged = "Untagged";

    bh::Handle<Vehicle> vehicle;
    bh::Handle<bh::Entity> damageTrigger;
    float useTimer = 0;
    bool isUsingVehicle = false;
    bh::Handle<Player> player;

    void Activate() override;
    void Deactivate() override;
    void FindPlayer();
    void StartUseTimer();
    void StopUseTimer();
    void UpdateUseTimerText(float time);
    void ExitVehicle();

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    void SetTrigger(bool on);
};

class AnimalVehicleAnimController : public bh::Component {
public:
    static constexpr const char* kForwardFlag = "movesForward";
    static constexpr const char* kBackwardFlag = "movesBackward";

    bh::Handle<bh::Animator> animator;
    bh::Handle<CarController> vehicleController;
    bool movesForward = false;
    bool movesBackward = false;
    float engineThrottle = 0;

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    bh::OnceFlags told_;
};

class VehicleCameraController : public bh::Component {
public:
    bool isMovingForward = false;
    bh::Handle<CarController> vehicleController;
    bh::Handle<bh::OrbitCamera> mCameraController;
    bool isDriving = false;
    bh::Handle<bh::Transform> cameraPivot;
    bh::Vec3 movingForwardCameraPos{0, 0, 0};
    bh::Vec3 movingBackwardCameraPos{0, 180, 0};

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    bh::OnceFlags told_;
};

}  // namespace barnhold
