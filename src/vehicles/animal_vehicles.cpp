#include "vehicles/animal_vehicles.h"

#include "platform/animation/animator.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/kit/orbit_camera.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "player/player.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "vehicles/drive_vehicles.h"
#include "vehicles/vehicle.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace barnhold {

using namespace bh;

namespace {

constexpr const char* kFindPlayer = "FindPlayer";
constexpr float kFindPlayerDelay = 0.5f;

Player* RegisteredPlayer() {
    Game* game = Game::Instance();
    LevelController* registry = game ? game->LevelController.Get() : nullptr;
    return registry ? registry->Player.Get() : nullptr;
}

bool Usable(float seconds) { return std::isfinite(seconds) && seconds > 0; }

// Whole seconds for a panel. Content may set any float, and a float past the int range
// has no int: such a time reads as the range's end.
int PanelSeconds(float seconds) {
    constexpr float kLargest = 2147483520.0f;  // the largest float below 2^31
    if (std::isnan(seconds)) return 0;
    return static_cast<int>(std::clamp(seconds, -kLargest, kLargest));
}

}  // namespace

std::string FormatMinutesSeconds(int seconds) {
    seconds = std::max(seconds, 0);
    return fmt::format("{:02}:{:02}", seconds / 60, seconds % 60);
}

// ---- Interactable ----

void Interactable::Activate() { active = true; }
void Interactable::Deactivate() { active = false; }

void Interactable::ProgressVisibility(bool value) {
    if (UiGroup* off = groupOffTimer.Get())
        off->SetAlpha(value ? 1.f : 0.f);
    else if (told_.First(kNoGroupOff))
        Log::Warning("Interactable on \"{}\": no groupOffTimer; the cooldown panel is not switched", name());
    if (UiGroup* on = groupOnTimer.Get())
        on->SetAlpha(value ? 0.f : 1.f);
    else if (told_.First(kNoGroupOn))
        Log::Warning("Interactable on \"{}\": no groupOnTimer; the drive-time panel is not switched", name());
    visible = value;
}

void Interactable::SetText(const Handle<UiText>& label, const char* field, std::string text) {
    if (UiText* t = label.Get()) {
        t->SetText(std::move(text));
        return;
    }
    const unsigned bit = &label == &progressFillText ? kNoFillText : kNoDrivingText;
    if (told_.First(bit)) Log::Warning("Interactable on \"{}\": no {}; its text is not shown", name(), field);
}

void Interactable::OnFirstFrame() {
    if (!Usable(unlockTime)) {
        if (told_.First(kBadUnlockTime))
            Log::Warning("Interactable on \"{}\": unlockTime {} is not above 0; {} is used", name(), unlockTime,
                         kDefaultTime);
        unlockTime = kDefaultTime;
    }
    if (!Usable(useTime)) {
        if (told_.First(kBadUseTime))
            Log::Warning("Interactable on \"{}\": useTime {} is not above 0; {} is used", name(), useTime, kDefaultTime);
        useTime = kDefaultTime;
    }
    ProgressVisibility(true);
    Deactivate();
    if (unlockedAtStart) timer = unlockTime;
}

void Interactable::StepCooldown() {
    if (timer > unlockTime) {
        timer = 0;
        Activate();
        return;
    }
    if (active) return;
    timer += world().time().deltaTime;
    const int remaining = PanelSeconds(std::trunc(unlockTime) - std::trunc(timer));
    SetText(progressFillText, "progressFillText", FormatMinutesSeconds(remaining));
    if (UiImage* fill = progressFill.Get())
        fill->SetFillAmount(timer / unlockTime);
    else if (told_.First(kNoFill))
        Log::Warning("Interactable on \"{}\": no progressFill; the cooldown fill is not shown", name());
    if (timer >= unlockTime) SetText(progressFillText, "progressFillText", kReadyText);
}

void Interactable::OnFrame() { StepCooldown(); }

// ---- InteractableVehicle ----

void InteractableVehicle::Activate() {
    Interactable::Activate();
    entity().SetTag(kEnterableTag);
}

void InteractableVehicle::Deactivate() {
    Interactable::Deactivate();
    entity().SetTag(kUntagged);
}

void InteractableVehicle::FindPlayer() {
    player = RegisteredPlayer();
    if (!player) Log::Error("Игрок не найден! Убедитесь, что LevelController инициализирован.");
}

void InteractableVehicle::StartUseTimer() {
    isUsingVehicle = true;
    useTimer = useTime;
}

void InteractableVehicle::StopUseTimer() {
    isUsingVehicle = false;
    SetText(drivingFillText, "drivingFillText", "");
}

void InteractableVehicle::UpdateUseTimerText(float time) {
    SetText(drivingFillText, "drivingFillText", FormatMinutesSeconds(PanelSeconds(std::ceil(time))));
}

void InteractableVehicle::ExitVehicle() {
    if (vehicle)
        if (Player* p = player.Get())
            if (auto* drive = p->GetComponent<DriveVehicles>()) drive->ExitVehicle();
    StopUseTimer();
}

void InteractableVehicle::SetTrigger(bool on) {
    Entity* trigger = damageTrigger.Get();
    if (!trigger) {
        if (told_.First(kNoTrigger))
            Log::Warning("InteractableVehicle on \"{}\": no damageTrigger; the ride hurts nothing", name());
        return;
    }
    if (trigger->activeSelf() != on) trigger->SetActive(on);
}

void InteractableVehicle::OnFirstFrame() {
    Interactable::OnFirstFrame();
    useTimer = useTime;
    player = RegisteredPlayer();
    if (!player) CallLater(kFindPlayer, kFindPlayerDelay);
    SetTrigger(false);
}

void InteractableVehicle::OnFrame() {
    StepCooldown();
    const Vehicle* v = vehicle.Get();
    if (!v) {
        if (told_.First(kNoVehicle))
            Log::Warning("InteractableVehicle on \"{}\": no vehicle; its rides are not timed", name());
        return;
    }
    if (!v->IsOn) {
        SetTrigger(false);
        if (isUsingVehicle) StopUseTimer();
        if (!visible) {
            ProgressVisibility(true);
            Deactivate();
        }
        return;
    }
    SetTrigger(true);
    if (!isUsingVehicle) StartUseTimer();
    useTimer -= world().time().deltaTime;
    UpdateUseTimerText(useTimer);
    if (useTimer <= 0) ExitVehicle();
    if (visible) ProgressVisibility(false);
}

// ---- AnimalVehicleAnimController ----

void AnimalVehicleAnimController::OnFirstFrame() {
    if (!animator) animator = GetComponent<Animator>();
    if (!vehicleController) vehicleController = GetComponent<CarController>();
}

void AnimalVehicleAnimController::OnFrame() {
    const CarController* car = vehicleController.Get();
    Animator* a = animator.Get();
    if (!car || !a) {
        if (told_.First(1))
            Log::Warning("AnimalVehicleAnimController on \"{}\": no {}; the animal is not animated", name(),
                         car ? "animator" : "vehicleController");
        return;
    }
    const float t = car->Throttle();
    movesForward = t > 0;
    movesBackward = t < 0;
    if (a->HasParameter(kForwardFlag)) a->SetBool(kForwardFlag, movesForward);
    if (a->HasParameter(kBackwardFlag)) a->SetBool(kBackwardFlag, movesBackward);
}

// ---- VehicleCameraController ----

void VehicleCameraController::OnFirstFrame() {
    if (!vehicleController) vehicleController = GetComponent<CarController>();
    if (!mCameraController) mCameraController = world().FindFirst<OrbitCamera>();
    if (OrbitCamera* rig = mCameraController.Get()) cameraPivot = rig->pivot();
}

void VehicleCameraController::OnFrame() {
    if (!isDriving) return;
    const CarController* car = vehicleController.Get();
    OrbitCamera* rig = mCameraController.Get();
    if (!car || !rig) {
        if (told_.First(1))
            Log::Warning("VehicleCameraController on \"{}\": no {}; the camera does not follow the ride", name(),
                         car ? "mCameraController" : "vehicleController");
        return;
    }
    isMovingForward = car->Throttle() >= 0;
    const float heading = car->transform().eulerAngles().y;
    rig->SetAngles(rig->pitch, heading + (isMovingForward ? 0.f : 180.f), false);
}

BH_REGISTER_COMPONENT(Interactable, "Interactable") {
    r.Field("unlockTime", &Interactable::unlockTime);
    r.Field("useTime", &Interactable::useTime);
    r.Field("unlockedAtStart", &Interactable::unlockedAtStart);
    r.Field("progressFill", &Interactable::progressFill);
    r.Field("progressFillText", &Interactable::progressFillText);
    r.Field("drivingFillText", &Interactable::drivingFillText);
    r.Field("groupOffTimer", &Interactable::groupOffTimer);
    r.Field("groupOnTimer", &Interactable::groupOnTimer);
    r.Field("active", &Interactable::active);
    r.Field("visible", &Interactable::visible);
    r.Field("timer", &Interactable::timer);
    r.Op("Activate", &Interactable::Activate);
    r.Op("Deactivate", &Interactable::Deactivate);
}

BH_REGISTER_COMPONENT(InteractableVehicle, "InteractableVehicle") {
    r.Base<Interactable>();
    r.Field("vehicle", &InteractableVehicle::vehicle);
    r.Field("damageTrigger", &InteractableVehicle::damageTrigger);
    r.Field("useTimer", &InteractableVehicle::useTimer);
    r.Field("isUsingVehicle", &InteractableVehicle::isUsingVehicle);
    r.Field("player", &InteractableVehicle::player);
    r.Op(kFindPlayer, &InteractableVehicle::FindPlayer);
    r.Op("StartUseTimer", &InteractableVehicle::StartUseTimer);
    r.Op("StopUseTimer", &InteractableVehicle::StopUseTimer);
    r.Op("ExitVehicle", &InteractableVehicle::ExitVehicle);
}

BH_REGISTER_COMPONENT(AnimalVehicleAnimController, "AnimalVehicleAnimController") {
    r.Field("animator", &AnimalVehicleAnimController::animator);
    r.Field("vehicleController", &AnimalVehicleAnimController::vehicleController);
    r.Field("movesForward", &AnimalVehicleAnimController::movesForward);
    r.Field("movesBackward", &AnimalVehicleAnimController::movesBackward);
    r.Field("engineThrottle", &AnimalVehicleAnimController::engineThrottle);
}

BH_REGISTER_COMPONENT(VehicleCameraController, "VehicleCameraController") {
    r.Field("isMovingForward", &VehicleCameraController::isMovingForward);
    r.Field("vehicleController", &VehicleCameraController::vehicleController);
    r.Field("mCameraController", &VehicleCameraController::mCameraController);
    r.Field("isDriving", &VehicleCameraController::isDriving);
    r.Field("cameraPivot", &VehicleCameraController::cameraPivot);
    r.Field("movingForwardCameraPos", &VehicleCameraController::movingForwardCameraPos);
    r.Field("movingBackwardCameraPos", &VehicleCameraController::movingBackwardCameraPos);
}

}  // namespace barnhold
