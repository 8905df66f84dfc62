#include "vehicles/drive_vehicles.h"

#include "platform/animation/animator.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/kit/inventory.h"
#include "platform/kit/ragdoll.h"
#include "platform/kit/vehicle_seat.h"
#include "platform/physics/physics.h"
#include "vehicles/animal_vehicles.h"
#include "vehicles/vehicle.h"

#include <cmath>
#include <limits>

namespace barnhold {

using namespace bh;

namespace {

constexpr const char* kEndEnter = "EndEnterVehicleState";
constexpr const char* kEndExit = "EndExitVehicleState";
constexpr float kNoSeatExitDistance = 3;

enum Told : unsigned { kNoAreaTag = 1, kNoInteract = 2 };

void SetFlag(Animator& a, const char* name, bool v) {
    if (a.HasParameter(name)) a.SetBool(name, v);
}
void SetValue(Animator& a, const char* name, float v) {
    if (a.HasParameter(name)) a.SetFloat(name, v);
}

float BodySpeed(const Vehicle* v) {
    const RigidBody* body = v ? v->RigidBody.Get() : nullptr;
    return body ? Magnitude(body->velocity()) : 0.f;
}

// Upright on its heading: pitch and roll dropped.
Quat YawOnly(const Quat& q) {
    Vec3 f = q * Vec3(0, 0, 1);
    f.y = 0;
    f = Normalize(f);
    return f == Vec3(0) ? Quat(1, 0, 0, 0) : LookRotation(f, Vec3(0, 1, 0));
}

}  // namespace

// ---- State read by others ----

bool DriveVehicles::CanEnterVehicle() const {
    const KitCharacter* c = character();
    return !IsCharacterEntering && !IsCharacterExiting && EnterVehiclesEnabled && !IsDriving &&
           !(c && c->isRolling) && !Ragdolled() && isActiveAndEnabled();
}

bool DriveVehicles::CanExitVehicle() const {
    const Vehicle* v = CurrentVehicle.Get();
    const float speed = v ? Magnitude(v->Velocity) : 0.f;
    return ExitVehiclesEnabled && IsDriving && !IsCharacterExiting && !IsCharacterEntering &&
           speed < MaxVehicleSpeedToExit;
}

Entity* DriveVehicles::DrivenEntity() const {
    Vehicle* v = CurrentVehicle.Get();
    return v ? &v->entity() : nullptr;
}

bool DriveVehicles::Ragdolled() const {
    const KitRagdoll* r = _ragdoller.Get();
    return r && r->IsRagdolled();
}

float DriveVehicles::CharacterSpeed() const {
    const KitCharacter* c = character();
    const RigidBody* body = c ? c->body.Get() : nullptr;
    return body ? Magnitude(body->velocity()) : 0.f;
}

void DriveVehicles::SetFootsteps(bool on) {
    if (FootstepSounds* steps = _footstepSoundsToDisable.Get()) steps->SetEnabled(on);
}

// ---- Entering ----

void DriveVehicles::DriveVehicle(Vehicle* vehicle, VehicleSeat* vehicleCharacterIK, bool immediately) {
    if (!vehicle || !CanEnterVehicle() || !character()) return;
    if (CharacterSpeed() > MaxCharacterSpeedToEnter) return;
    if (vehicleCharacterIK && !vehicleCharacterIK->allowCharacters) return;

    CurrentVehicle = vehicle;
    CurrentVehicleCharacterIK = vehicleCharacterIK;
    hadVehicle_ = true;
    SetFootsteps(false);
    StartEnterVehicleState();
    if (immediately)
        EndEnterVehicleState();
    else
        CallLater(kEndEnter, DelayToReenableAction);
}

void DriveVehicles::TryDriveNearestVehicle() {
    FindNearVehicles();
    DriveVehicle(NearestVehicle.Get(), NearestVehicleCharacterIK.Get(), false);
}

void DriveVehicles::StartEnterVehicleState() {
    if (IsCharacterEntering || IsCharacterExiting) return;
    IsCharacterEntering = true;
    OnStartEnterVehicle.Raise();
}

void DriveVehicles::EndEnterVehicleState() {
    if (!IsCharacterEntering || IsCharacterExiting) return;
    Vehicle* vehicle = CurrentVehicle.Get();
    KitCharacter* c = character();
    if (!vehicle || !c) {
        CancelEnterVehicle();
        return;
    }
    if (KitInventory* inv = c->inventory.Get()) inv->RememberHeldItem();
    OnCharacterStartDriving();
    IsDriving = true;
    vehicle->IsOn = true;
    IsCharacterEntering = false;
    if (DisableCharacterOnEnter) c->entity().SetActive(false);
    SetVehicleCameraController(vehicle);
    c->DrivingCheck();
    c->IgnoreCollisionsWith(vehicle->entity(), true);
    Log::Info("enter venchile");
    OnEnterVehicle.Invoke();
}

void DriveVehicles::CancelEnterVehicle() {
    if (!IsCharacterEntering || IsCharacterExiting) return;
    IsCharacterEntering = false;
    CurrentVehicle = nullptr;
    CurrentVehicleCharacterIK = nullptr;
    hadVehicle_ = false;
    if (KitCharacter* c = character()) c->AllowMovement();
    CancelCall(kEndEnter);
    SetFootsteps(true);
    OnCancelEnterVehicle.Raise();
}

void DriveVehicles::OnCharacterStartDriving() {
    KitCharacter* c = character();
    Animator* a = c ? c->animator.Get() : nullptr;
    if (!a || DisableCharacterOnEnter) return;
    SetFlag(*a, kDrivingParam, true);
    if (KitInventory* inv = c->inventory.Get()) inv->HoldItem(-1);
    c->StopLocomotion();
    if (RigidBody* body = c->body.Get()) body->SetUseGravity(false);
    if (CapsuleCollider* capsule = c->capsule.Get()) capsule->SetTrigger(true);
    c->ResetLayerWeights();
    SetFlag(*a, kCrouchParam, false);
    SetFlag(*a, kItemEquipedParam, false);
    SetFlag(*a, kFiringModeParam, false);
    SetFlag(*a, kGroundedParam, true);
    SetFlag(*a, kRunningParam, false);
    SetValue(*a, kIdleTurnParam, 0);
    SetValue(*a, kSpeedParam, 0);
}

// ---- Driving ----

void DriveVehicles::UpdateDrivingState() {
    KitCharacter* c = character();
    Vehicle* vehicle = CurrentVehicle.Get();
    if (!c || !vehicle) return;
    if (RigidBody* body = c->body.Get()) {
        const RigidBody* ride = vehicle->RigidBody.Get();
        body->SetVelocity(ride ? ride->velocity() : Vec3(0));
    }
    const VehicleSeat* seat = CurrentVehicleCharacterIK.Get();
    const Transform* target = seat ? seat->characterTarget.Get() : nullptr;
    const Transform& at = target ? *target : vehicle->transform();
    c->transform().SetPositionAndRotation(at.position(), at.rotation());
}

void DriveVehicles::SetVehicleCameraController(Vehicle* curretVehicle) {
    if (!curretVehicle) return;
    if (auto* follow = curretVehicle->GetComponent<VehicleCameraController>()) follow->isDriving = true;
}

void DriveVehicles::DeleteVenchleCameraController(Vehicle* curretVehicle) {
    if (!curretVehicle) return;
    if (auto* follow = curretVehicle->GetComponent<VehicleCameraController>()) follow->isDriving = false;
}

// ---- Leaving ----

void DriveVehicles::ExitVehicle() {
    KitCharacter* c = character();
    if (!CanExitVehicle() || !c || !IsDriving) return;
    SetFootsteps(true);
    if (Vehicle* vehicle = CurrentVehicle.Get()) {
        const VehicleSeat* seat = CurrentVehicleCharacterIK.Get();
        const Transform& v = vehicle->transform();
        c->transform().SetPosition(seat ? seat->ExitPoint(GroundLayer)
                                        : v.position() - v.right() * kNoSeatExitDistance);
    }
    // Stepping off, the character does not keep the ride's speed: it stands at the exit
    // point while its movement is held.
    if (RigidBody* body = c->body.Get()) body->SetVelocity(Vec3(0));
    OnCharacterStopDriving();
    StartExitVehicleState();
    CallLater(kEndExit, DelayToReenableAction);
}

void DriveVehicles::LeaveLostVehicle() {
    SetFootsteps(true);
    if (KitCharacter* c = character())
        if (RigidBody* body = c->body.Get()) body->SetVelocity(Vec3(0));
    OnCharacterStopDriving();
    StartExitVehicleState();
    CallLater(kEndExit, DelayToReenableAction);
}

void DriveVehicles::OnCharacterStopDriving() {
    KitCharacter* c = character();
    Animator* a = c ? c->animator.Get() : nullptr;
    if (!a) return;
    c->movementLocked = false;
    Transform& t = c->transform();
    if (DisableCharacterOnEnter) {
        t.SetRotation(YawOnly(t.rotation()));
        return;
    }
    SetFlag(*a, kDrivingParam, false);
    t.SetRotation(YawOnly(t.rotation()));
    if (CapsuleCollider* capsule = c->capsule.Get()) capsule->SetTrigger(false);
    if (RigidBody* body = c->body.Get()) body->SetUseGravity(true);
    c->RestoreLayerWeights();
}

void DriveVehicles::StartExitVehicleState() {
    if (IsCharacterEntering || IsCharacterExiting) return;
    IsDriving = false;
    IsCharacterExiting = true;
    Vehicle* vehicle = CurrentVehicle.Get();
    if (vehicle) vehicle->IsOn = false;
    if (DisableCharacterOnEnter)
        if (KitCharacter* c = character()) c->entity().SetActive(true);
    DeleteVenchleCameraController(vehicle);
    OnStartExitVehicle.Raise();
}

void DriveVehicles::EndExitVehicleState() {
    if (!IsCharacterExiting || IsCharacterEntering) return;
    KitCharacter* c = character();
    if (Vehicle* vehicle = CurrentVehicle.Get(); vehicle && c && !IsDriving)
        c->IgnoreCollisionsWith(vehicle->entity(), false);
    IsCharacterExiting = false;
    CurrentVehicle = nullptr;
    CurrentVehicleCharacterIK = nullptr;
    hadVehicle_ = false;
    if (c) c->AllowMovement();
    OnExitVehicle.Invoke();
    Log::Info("EnableLastUseweapon");
    if (c) {
        if (KitInventory* inv = c->inventory.Get()) inv->HoldLastItem();
        c->DrivingCheck();
    }
    FindNearVehicles();
}

void DriveVehicles::CancelExitVehicle() {
    OnCancelExitVehicle.Raise();
    EndEnterVehicleState();
}

void DriveVehicles::UpdateEnteringExitingState() {
    KitCharacter* c = character();
    if (!c) return;
    c->StopLocomotion();
    const bool moving = c->isMoving || CharacterSpeed() > MaxCharacterSpeedToEnter;
    const bool ragdolled = Ragdolled();
    if (IsCharacterEntering && (moving || ragdolled)) CancelEnterVehicle();
    if (ragdolled && IsCharacterExiting) CancelExitVehicle();
}

// ---- Search ----

void DriveVehicles::FindNearVehicles() {
    const std::string& areaTag = CheckNearVehicles.EnterVehiclesAreaTag;
    if (areaTag.empty()) {
        if (told_.First(kNoAreaTag))
            Log::Warning("DriveVehicles on \"{}\": its EnterVehiclesAreaTag is not configured", name());
        return;
    }
    KitCharacter* c = character();
    auto* physics = world().FindService<PhysicsWorld>();
    if (!physics) return;
    const CapsuleCollider* own = c ? c->capsule.Get() : nullptr;
    const Vec3 centre = own ? own->bounds().center() : (c ? c->transform() : transform()).position();

    Collider* chosen = nullptr;
    float best = std::numeric_limits<float>::infinity();
    for (Collider* col : physics->CollidersInSphere(centre, CheckNearVehicles.CheckRange, CheckNearVehicles.Layer)) {
        if (!col->CompareTag(areaTag)) continue;
        const float d = Distance(centre, col->transform().position());
        if (d < best) {
            best = d;
            chosen = col;
        }
    }
    if (!chosen) {
        NearestVehicle = nullptr;
        NearestVehicleCharacterIK = nullptr;
        return;
    }
    if (CheckNearVehicles.AvoidObstacles) {
        auto hit = physics->CastLine(centre, chosen->bounds().center(), CheckNearVehicles.Layer, TriggerPolicy::Ignore);
        if (hit && hit->collider.Get() != chosen) {
            NearestVehicle = nullptr;
            NearestVehicleCharacterIK = nullptr;
            return;
        }
    }
    Vehicle* vehicle = chosen->entity().GetComponentInParent<Vehicle>();
    NearestVehicle = vehicle;
    if (!vehicle) return;
    NearestVehicleCharacterIK = vehicle->GetComponent<VehicleSeat>();
}

// ---- Input ----

void DriveVehicles::OnPressEnterVehicleButton() {
    if (!UseDefaultInputs) return;
    FindNearVehicles();
    const float speed = IsDriving ? BodySpeed(CurrentVehicle.Get()) : BodySpeed(NearestVehicle.Get());
    if (IsDriving) {
        if (speed >= MaxVehicleSpeedToExit) return;
        ExitVehicle();
        if (IsDriving) return;
    }
    if (speed < MaxVehicleSpeedToEnter) DriveVehicle(NearestVehicle.Get(), NearestVehicleCharacterIK.Get(), false);
}

void DriveVehicles::TakeInputs() {
    if (!inputs_) inputs_ = world().FindService<Input>();
}

void DriveVehicles::Subscribe() {
    if (subscribed_ || !inputs_) return;
    InputAction* interact = inputs_->Action(kInteractAction);
    if (!interact) {
        if (told_.First(kNoInteract))
            Log::Warning("DriveVehicles on \"{}\": the input has no \"{}\" action", name(), kInteractAction);
        return;
    }
    Handle<DriveVehicles> self(this);
    interact->started.Subscribe([self] {
        if (DriveVehicles* ability = self.Get()) ability->OnPressEnterVehicleButton();
    }, this);
    subscribed_ = true;
}

// ---- Engine callbacks ----

void DriveVehicles::OnEnabled() {
    TakeInputs();
    Subscribe();
}

void DriveVehicles::OnFirstFrame() {
    TakeInputs();
    if (KitCharacter* c = character()) {
        if (!_footstepSoundsToDisable) _footstepSoundsToDisable = c->GetComponent<FootstepSounds>();
        if (!_ragdoller) _ragdoller = c->GetComponent<KitRagdoll>();
    }
    if (Vehicle* start = _startVehicle.Get()) DriveVehicle(start, start->GetComponent<VehicleSeat>(), true);
    Subscribe();
}

void DriveVehicles::OnFrame() {
    // A world whose input service came after the first frame still gets its Interact.
    if (!subscribed_) {
        TakeInputs();
        Subscribe();
    }
    if (hadVehicle_ && !CurrentVehicle) {
        if (IsCharacterEntering) {
            CancelEnterVehicle();
        } else if (IsDriving) {
            hadVehicle_ = false;
            LeaveLostVehicle();
        }
    }
    if (IsDriving) {
        if (Ragdolled()) {
            ExitVehicle();
            return;
        }
        UpdateDrivingState();
    } else if (IsCharacterEntering || IsCharacterExiting) {
        UpdateEnteringExitingState();
    }
    if (CheckNearVehicles.AutoCheck) {
        _checkNearVehiclesTimer += world().time().deltaTime;
        if (_checkNearVehiclesTimer > CheckNearVehicles.AutoCheckInterval) {
            _checkNearVehiclesTimer = 0;
            FindNearVehicles();
        }
    }
}

void DriveVehicles::OnDestroyed() {
    if (!subscribed_) return;
    if (Input* in = world().FindService<Input>(); in && in == inputs_)
        if (InputAction* interact = in->Action(kInteractAction)) interact->started.UnsubscribeKey(this);
    subscribed_ = false;
}

BH_REGISTER_PLAIN_RECORD(DriveVehicles::CheckNearVehiclesSettings, "DriveVehicles.CheckNearVehiclesSettings",
                         "vehicle search settings") {
    r.Field("Layer", &DriveVehicles::CheckNearVehiclesSettings::Layer);
    r.Field("AvoidObstacles", &DriveVehicles::CheckNearVehiclesSettings::AvoidObstacles);
    r.Field("EnterVehiclesAreaTag", &DriveVehicles::CheckNearVehiclesSettings::EnterVehiclesAreaTag);
    r.Field("CheckRange", &DriveVehicles::CheckNearVehiclesSettings::CheckRange);
    r.Field("AutoCheck", &DriveVehicles::CheckNearVehiclesSettings::AutoCheck);
    r.Field("AutoCheckInterval", &DriveVehicles::CheckNearVehiclesSettings::AutoCheckInterval);
}

BH_REGISTER_COMPONENT(DriveVehicles, "DriveVehicles") {
    r.Field("_checkNearVehiclesTimer", &DriveVehicles::_checkNearVehiclesTimer);
    r.Field("_footstepSoundsToDisable", &DriveVehicles::_footstepSoundsToDisable);
    r.Field("_ragdoller", &DriveVehicles::_ragdoller);
    r.Field("_startVehicle", &DriveVehicles::_startVehicle);
    r.Field("EnterVehiclesEnabled", &DriveVehicles::EnterVehiclesEnabled);
    r.Field("ExitVehiclesEnabled", &DriveVehicles::ExitVehiclesEnabled);
    r.Field("DisableCharacterOnEnter", &DriveVehicles::DisableCharacterOnEnter);
    r.Field("DelayToReenableAction", &DriveVehicles::DelayToReenableAction);
    r.Field("UseDefaultInputs", &DriveVehicles::UseDefaultInputs);
    r.Field("CheckNearVehicles", &DriveVehicles::CheckNearVehicles);
    r.Field("MaxVehicleSpeedToEnter", &DriveVehicles::MaxVehicleSpeedToEnter);
    r.Field("MaxVehicleSpeedToExit", &DriveVehicles::MaxVehicleSpeedToExit);
    r.Field("MaxCharacterSpeedToEnter", &DriveVehicles::MaxCharacterSpeedToEnter);
    r.Field("GroundLayer", &DriveVehicles::GroundLayer);
    r.Field("OnEnterVehicle", &DriveVehicles::OnEnterVehicle);
    r.Field("OnExitVehicle", &DriveVehicles::OnExitVehicle);
    r.Field("IsDriving", &DriveVehicles::IsDriving);
    r.Field("IsCharacterEntering", &DriveVehicles::IsCharacterEntering);
    r.Field("IsCharacterExiting", &DriveVehicles::IsCharacterExiting);
    r.Field("NearestVehicle", &DriveVehicles::NearestVehicle);
    r.Field("NearestVehicleCharacterIK", &DriveVehicles::NearestVehicleCharacterIK);
    r.Field("CurrentVehicle", &DriveVehicles::CurrentVehicle);
    r.Field("CurrentVehicleCharacterIK", &DriveVehicles::CurrentVehicleCharacterIK);
    r.Op("TryDriveNearestVehicle", &DriveVehicles::TryDriveNearestVehicle);
    r.Op("ExitVehicle", &DriveVehicles::ExitVehicle);
    r.Op("FindNearVehicles", &DriveVehicles::FindNearVehicles);
    r.Op("StartEnterVehicleState", &DriveVehicles::StartEnterVehicleState);
    r.Op(kEndEnter, &DriveVehicles::EndEnterVehicleState);
    r.Op("CancelEnterVehicle", &DriveVehicles::CancelEnterVehicle);
    r.Op("StartExitVehicleState", &DriveVehicles::StartExitVehicleState);
    r.Op(kEndExit, &DriveVehicles::EndExitVehicleState);
    r.Op("CancelExitVehicle", &DriveVehicles::CancelExitVehicle);
    r.Op("OnCharacterStartDriving", &DriveVehicles::OnCharacterStartDriving);
    r.Op("OnCharacterStopDriving", &DriveVehicles::OnCharacterStopDriving);
    r.Op("UpdateDrivingState", &DriveVehicles::UpdateDrivingState);
    r.Op("UpdateEnteringExitingState", &DriveVehicles::UpdateEnteringExitingState);
}

}  // namespace barnhold
