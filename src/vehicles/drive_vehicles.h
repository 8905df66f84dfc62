// The player character's ability to use vehicles: it looks around the character for the
// nearest enterable vehicle (colliders tagged `EnterVehiclesAreaTag` on the vehicle or
// below it), enters one 0.2 s after an Interact press when the character stands still and
// the vehicle is slow, keeps the character on the seat while driving, switches the vehicle
// and its camera follow on, and puts the character down at the seat's exit point when
// leaving, giving movement and the last weapon back 0.2 s later.
//
// States: on foot -> entering (DriveVehicle) -> driving (EndEnterVehicleState, a delayed
// call by name) -> leaving (ExitVehicle) -> on foot (EndExitVehicleState, likewise). The
// vehicle is on from the end of entering to the start of leaving; collisions between the
// character and the vehicle are ignored from the end of entering to the end of leaving.
//
// Assumes: the ability sits on the kit character's entity; the Interact action of the
// world's Input service; a seat (VehicleSeat) on the vehicle's own entity when it has one.
// Guarantees, beyond the plain steps:
//  - An Interact press (and TryDriveNearestVehicle) searches first, and leaving ends with
//    a search (the automatic timer is left as it is): an animal vehicle cooling down after
//    a ride is never offered from a search made before it switched its tag.
//  - A cancelled entry switches the footstep sounds back on (they would otherwise stay off
//    until the next ride).
//  - Vehicles and seats are held by handle: a vehicle without a body reads speed 0; a
//    vehicle destroyed while being entered cancels the entry, and one destroyed while
//    driven ends the ride as a leave where the character is.
//  - A rider set down at the exit point stands there: its body does not keep the ride's
//    speed (the kit writes no velocity while the character is still in the vehicle, so it
//    would slide on for the 0.2 s of leaving).
//  - Leaving brings the animator's upper layers back to their authored weights (the kit's
//    RestoreLayerWeights), not to 0: the reload layer must keep working after a ride.
//  - The character "reports moving" (cancelling an entry) when its stick asked for motion at
//    the last fixed step; while entering its locomotion is held, so then only its speed
//    above MaxCharacterSpeedToEnter (a push, a blow) cancels.
//  - A leave cancelled by a ragdoll (CancelExitVehicle) only raises OnCancelExitVehicle:
//    the character is already down, so the leave runs to its end.
//  - The kit brain's driving check runs when driving starts and when leaving ends, so the
//    kit's `inVehicle` never outlives a ride.
//  - One Interact subscription per ability, from its first enabling to its destruction
//    (also while disabled: a driving character can still leave, but entering is refused).
#pragma once

#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/kit/actions.h"
#include "platform/kit/character.h"
#include "vehicles/vehicle.h"

#include <cstdint>
#include <string>

namespace bh {
class Input;
class KitRagdoll;
class VehicleSeat;
}  // namespace bh

namespace barnhold {

class DriveVehicles : public bh::CharacterAction, public bh::VehicleDriving, public VehicleRider {
public:
    struct CheckNearVehiclesSettings {
        uint32_t Layer = 1;
        bool AvoidObstacles = true;
        std::string EnterVehiclesAreaTag = "VehicleArea";
        float CheckRange = 2;
        bool AutoCheck = true;
        float AutoCheckInterval = 0.5f;
    };

    // Animator parameters the ability writes (each only when the controller has it).
    static constexpr const char* kDrivingParam = "Driving";
    static constexpr const char* kCrouchParam = "Crouch";
    static constexpr const char* kItemEquipedParam = "ItemEquiped";
    static constexpr const char* kFiringModeParam = "FiringMode";
    static constexpr const char* kGroundedParam = "Grounded";
    static constexpr const char* kRunningParam = "Running";
    static constexpr const char* kIdleTurnParam = "IdleTurn";
    static constexpr const char* kSpeedParam = "Speed";
    static constexpr const char* kInteractAction = "Interact";

    // ---- Fields, in declaration order ----
    float _checkNearVehiclesTimer = 0;
    bh::Handle<bh::FootstepSounds> _footstepSoundsToDisable;
    bh::Handle<bh::KitRagdoll> _ragdoller;
    bh::Event<> OnStartEnterVehicle;
    bh::Event<> OnStartExitVehicle;
    bh::Event<> OnCancelEnterVehicle;
    bh::Event<> OnCancelExitVehicle;
    bh::Handle<Vehicle> _startVehicle;
    bool EnterVehiclesEnabled = true;
    bool ExitVehiclesEnabled = true;
    bool DisableCharacterOnEnter = false;
    float DelayToReenableAction = 0.2f;
    bool UseDefaultInputs = true;
    CheckNearVehiclesSettings CheckNearVehicles;
    float MaxVehicleSpeedToEnter = 3;
    float MaxVehicleSpeedToExit = 1000;
    float MaxCharacterSpeedToEnter = 1;
    uint32_t GroundLayer = 1;
    bh::WiredEvent OnEnterVehicle;
    bh::WiredEvent OnExitVehicle;
    bool IsDriving = false;
    bool IsCharacterEntering = false;
    bool IsCharacterExiting = false;
    bh::Handle<Vehicle> NearestVehicle;
    bh::Handle<bh::VehicleSeat> NearestVehicleCharacterIK;
    bh::Handle<Vehicle> CurrentVehicle;
    bh::Handle<bh::VehicleSeat> CurrentVehicleCharacterIK;

    bool CanEnterVehicle() const;
    bool CanExitVehicle() const;

    void DriveVehicle(Vehicle* vehicle, bh::VehicleSeat* vehicleCharacterIK, bool immediately);
    void TryDriveNearestVehicle();
    void ExitVehicle();
    void FindNearVehicles();
    void OnPressEnterVehicleButton();

    void StartEnterVehicleState();
    void EndEnterVehicleState();
    void CancelEnterVehicle();
    void StartExitVehicleState();
    void EndExitVehicleState();
    void CancelExitVehicle();
    void OnCharacterStartDriving();
    void OnCharacterStopDriving();
    void UpdateDrivingState();
    void UpdateEnteringExitingState();
    void SetVehicleCameraController(Vehicle* curretVehicle);
    void DeleteVenchleCameraController(Vehicle* curretVehicle);

    // ---- bh::VehicleDriving ----
    bool DrivingNow() const override { return IsDriving; }
    bh::Entity* DrivenEntity() const override;

    // ---- VehicleRider (the driving pose) ----
    bool RiderIsDriving() const override { return IsDriving; }
    bool RiderHidden() const override { return DisableCharacterOnEnter; }
    bool RiderRagdolled() const override { return Ragdolled(); }
    Vehicle* RiderVehicle() const override { return CurrentVehicle.Get(); }
    bh::VehicleSeat* RiderSeat() const override { return CurrentVehicleCharacterIK.Get(); }

    void OnEnabled() override;
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    void TakeInputs();
    void Subscribe();
    bool Ragdolled() const;
    float CharacterSpeed() const;
    void SetFootsteps(bool on);
    // The ride ends where the character is: its vehicle is gone.
    void LeaveLostVehicle();

    bh::Input* inputs_ = nullptr;  // a world service: lives as long as the world
    bool subscribed_ = false;
    bool hadVehicle_ = false;      // CurrentVehicle was set (tells a destroyed one from none)
    bh::OnceFlags told_;
};

}  // namespace barnhold

BH_PLAIN_RECORD(barnhold::DriveVehicles::CheckNearVehiclesSettings)
