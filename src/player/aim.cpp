/*
 * Steers either the orbit camera's targets or the character's look-at point, once per frame. The
 * camera helper queries the screen centre, compares the tag found there with its list and, on a
 * match, moves the rig's yaw and pitch targets a fraction of the way. The two aim providers each
 * compute a world point, keep it in a static shared by their instances and write it to the
 * character's lookTarget. References looked up on the first frame are used by the later ones, and
 * a missing part ends or shortens that frame's work.
 */
#include "player/aim.h"

#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/input/onscreen.h"
#include "platform/kit/character.h"
#include "platform/kit/inventory.h"
#include "platform/kit/orbit_camera.h"
#include "platform/math/math.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "platform/render/gizmos.h"
#include "session/game.h"

#include <algorithm>
#include <cmath>

using namespace bh;

namespace barnhold {

namespace {

// One bit per missing part, so a warning about one does not silence another. Both WarnOnce methods
// draw on these bits without clashing because each component keeps its own warned_ flags.
enum Missing : unsigned {
    kNoJoystick = 1u << 0,
    kNoCamera = 1u << 1,
    kNoCharacter = 1u << 2,
    kNoPivot = 1u << 3,
};

// x wrapped into [0, 360), then taken as the short way round: (-180, 180].
float ShortAngle(float x) {
    // Turning from 350 to 10 gives x = -340; the floor is -1, so d becomes 20 and the turn goes up
    // through 360. From 10 to 350, x = 340 becomes -20. Exactly half a turn comes out as +180 from
    // either side.
    float d = x - std::floor(x / 360.0f) * 360.0f;
    return d > 180 ? d - 360 : d;
}

// The outline both providers draw around the shared aim point in the editor.
void OutlineAimPoint(const Vec3& at, bool flatInXY) {
    Gizmos::SetColor(Color(1, 0, 0, 1));
    // The zero extent lays both squares in the plane the aim mainly moves in: x-y for side-on
    // play, x-z otherwise.
    for (float size : {0.1f, 0.5f})
        Gizmos::WireBox(at, flatInXY ? Vec3(size, size, 0) : Vec3(size, 0, size));
}

// Folds a missing rig and a rig without a camera into one null, so callers need a single test.
Camera* CameraOf(OrbitCamera* rig) { return rig ? rig->camera.Get() : nullptr; }

}  // namespace

// ---- CameraAimAssistent ----

float CameraAimAssistent::TargetTagOffset::GetUpOffset(const std::vector<TargetTagOffset>* targetTagList,
                                                       const Entity* objectTag) {
    if (!targetTagList || !objectTag) return 0;
    for (const TargetTagOffset& entry : *targetTagList)
        if (objectTag->CompareTag(entry.Tag)) return entry.UpOffset;
    return 0;
}

void CameraAimAssistent::WarnOnce(unsigned bit, const char* what) {
    if (warned_.First(bit)) Log::Warning("CameraAimAssistent on \"{}\": {}; no aim help", name(), what);
}

void CameraAimAssistent::OnFirstFrame() {
    // Without a session the joystick set in the scene stays. The rig below is always replaced by
    // the one on this entity, even if that is null.
    if (Game* game = Game::Instance()) joystick = game->RightJoystick;
    targetCamera = GetComponent<OrbitCamera>();
    // Derived once from the target list: an entry added after the first frame has an offset but
    // does not count as a target until its tag is in AllTags too.
    AllTags.clear();
    for (const TargetTagOffset& entry : TargetsTagsAndOffsets) AllTags.push_back(entry.Tag);
}

float CameraAimAssistent::UpOffset() const {
    // Reads the object stored by the latest EnableAutoAim, so it has to run after that query.
    return TargetTagOffset::GetUpOffset(&TargetsTagsAndOffsets, ObjectInCameraCenter.Get());
}

void CameraAimAssistent::OnFrame() {
    OnScreenJoystick* stick = joystick.Get();
    if (!stick) {
        WarnOnce(kNoJoystick, "no aiming joystick");
        isAutoAiming = false;
        return;
    }
    // Tested before the camera, so a missing rig is reported only once the player holds the stick.
    if (!stick->pressed()) {
        isAutoAiming = false;
        return;
    }
    if (!targetCamera) {
        WarnOnce(kNoCamera, "no orbit camera");
        isAutoAiming = false;
        return;
    }
    EnableAutoAim();
    // The call above may just as well have switched the help off, hence the second test.
    if (isAutoAiming) PerformAutoAim();
}

void CameraAimAssistent::EnableAutoAim() {
    // Dereferences the rig unchecked; OnFrame has tested it just before.
    std::optional<ScreenCentreHit> hit = targetCamera->ScreenCentreQuery(DistanceToDetect, TargetLayer);
    ObjectInCameraCenter = hit ? hit->object : nullptr;
    const Entity* centre = ObjectInCameraCenter.Get();
    // Re-decided every frame: an untagged object under the centre would otherwise keep
    // the help on and pull the camera toward its origin.
    isAutoAiming = centre && std::find(AllTags.begin(), AllTags.end(), centre->tag()) != AllTags.end();
}

void CameraAimAssistent::DisableAutoAim() { isAutoAiming = false; }

void CameraAimAssistent::PerformAutoAim() {
    Entity* centre = ObjectInCameraCenter.Get();
    OrbitCamera* rig = targetCamera.Get();
    if (!centre || !rig) {
        DisableAutoAim();
        return;
    }
    // The lift runs along this component's own up axis, not the target's. With offset 1 and up (0,
    // 1, 0), a target at (0, 0, 10) is aimed at as (0, 1, 10).
    const Vec3 aimPoint = centre->transform().position() + transform().up() * UpOffset();
    const Camera* camera = CameraOf(rig);
    // Measured from the camera itself where there is one, since the line of sight starts there and
    // not at the rig's origin.
    const Vec3 from = camera ? camera->transform().position() : rig->transform().position();
    const Vec3 direction = Normalize(aimPoint - from);
    const Vec3 wanted = ToEuler(LookRotation(direction, Vec3Up()));
    // The share of the remaining angle covered this frame. With force 3 and a 0.02 s frame it is
    // 0.06, so a yaw target of 350 wanted at 10 moves by 1.2 to 351.2. The clamp keeps a long
    // frame from overshooting.
    const float f = Clamp01(AssistentForce * Time::deltaTime());
    rig->yawTarget += f * ShortAngle(wanted.y - rig->yawTarget);
    rig->pitchTarget += f * ShortAngle(wanted.x - rig->pitchTarget);
}

// ---- AimOnMousePosition ----

Vec3 AimOnMousePosition::AimPosition{0, 0, 0};

void AimOnMousePosition::OnFrame() {
    OrbitCamera* rig = cameraController();
    Camera* camera = CameraOf(rig);
    KitCharacter* owner = character();
    if (!Enabled || !camera) {
        // Switched off or without a camera, the point goes to the origin, and the code below still
        // hands it to the character.
        AimPosition = Vec3Zero();
    } else {
        const Vec2 p = world().Service<Input>().pointerPosition();
        const ViewRay ray = camera->RayThroughScreen(p);
        // A fifth of the way per 0.02 s frame; from 0.1 s upward the clamp makes the point jump
        // straight to its goal.
        const float follow = Clamp01(10 * Time::deltaTime());
        if (TwoDimensional) {
            const Vec3 self = transform().position();
            const Vec3 characterAt = owner ? owner->transform().position() : self;
            const Transform* spine = owner ? owner->spineBone.Get() : nullptr;
            // The reference point takes the spine's height where there is a spine bone, so the
            // pointer's depth is measured to the upper body and not to the feet.
            const Vec3 c(self.x, spine ? spine->position().y : characterAt.y, self.z);
            // The ray carries no depth of its own, so it is cut at the camera's distance to the
            // character.
            const Vec3 q = ray.PointAt(Distance(ray.origin, c));
            // Up to 3 units toward -z while the pointer is right above or below the character.
            const float t = std::min(std::abs(self.x - q.x), 1.0f);
            const float back = characterAt.z - 3;
            // With both z values at 0, back is -3: a pointer 0.25 to the side gives z = -2.25, and
            // one unit or more gives 0, the character's own plane.
            const float z = back + (self.z - back) * t;
            AimPosition = Lerp(AimPosition, Vec3(q.x, q.y, z), follow);
        } else {
            // The layers come from the character's own rig, which may differ from the one that
            // supplied the camera; with either missing the mask is 0.
            const uint32_t mask = owner && owner->cameraRig ? owner->cameraRig->crosshairMask : 0u;
            std::optional<RayHit> hit =
                world().Service<PhysicsWorld>().CastRay(ray.origin, ray.direction, kUnlimited, mask);
            const Vec3 point = hit ? hit->point : Vec3Zero();
            const Vec3 normal = hit ? hit->normal : Vec3Zero();
            const Vec3 target = point + normal * NormalOffset;
            // The origin stands for "nothing hit", so a surface point exactly there is treated as
            // a miss too.
            const bool missed = Equal(point, Vec3Zero());
            if (PreventResetingAimPosition) {
                // A miss leaves the last point in place, so the aim holds when the pointer slides
                // onto the sky.
                if (!missed) AimPosition = Lerp(AimPosition, target, follow);
            } else {
                AimPosition = Lerp(AimPosition, target, follow);
                // Replaces the step just taken, so on a miss the point snaps to the origin instead
                // of drifting there.
                if (missed) AimPosition = Vec3Zero();
            }
        }
    }
    if (owner) {
        owner->lookTarget = AimPosition;
    } else if (!warnedNoCharacter_) {
        warnedNoCharacter_ = true;
        Log::Warning("AimOnMousePosition on \"{}\": no character to aim", name());
    }
    OutlineAimPoint(AimPosition, TwoDimensional);
}

// ---- AimOnRightJoystickDirection ----

Vec3 AimOnRightJoystickDirection::AimPosition{0, 0, 0};

void AimOnRightJoystickDirection::WarnOnce(unsigned bit, const char* what) {
    if (warned_.First(bit)) Log::Warning("AimOnRightJoystickDirection on \"{}\": {}; no aim this frame", name(), what);
}

// Overwrites whatever rig the scene assigned.
void AimOnRightJoystickDirection::OnFirstFrame() { cameraController = world().FindFirst<OrbitCamera>(); }

void AimOnRightJoystickDirection::OnFrame() {
    // Unlike the mouse provider, a disabled one leaves the shared point and the character's
    // lookTarget as they were.
    if (!Enabled) return;
    KitCharacter* owner = character();
    if (!owner) {
        WarnOnce(kNoCharacter, "no character");
        return;
    }
    // The kit reads its right stick as the look axes.
    const Input& input = world().Service<Input>();
    const float h = input.ActionValue("LookX");
    const float v = input.ActionValue("LookY");
    // Each axis is tested alone: 0.08 on both counts as rest, although the push is about 0.11
    // long.
    if (std::min(std::abs(h), 1.0f) > kDeadZone || std::min(std::abs(v), 1.0f) > kDeadZone) {
        IsUsingJoystick = true;
        // Kept after release, so the aim goes on in the last direction pushed.
        Yinput = v;
        Xinput = h;
        if (FireModeWhenHasJoystickDirection) {
            KitInventory* inventory = owner->inventory.Get();
            HeldItem* item = inventory ? inventory->RightHandItem() : nullptr;
            // An empty hand takes the stance as well; only a held item that blocks it prevents the
            // request.
            if (!item || !item->blocksAimStance) owner->RequestAimStance(true);
        }
    } else if (FireModeWhenHasJoystickDirection && IsUsingJoystick) {
        // Runs once per release, because the flag is cleared with it; a stance set by other code
        // while the stick rests is not undone every frame.
        owner->aimStance = false;
        owner->aimStanceIK = false;
        IsUsingJoystick = false;
    }

    const Transform* pivot = owner->aimPivot.Get();
    if (!pivot) {
        WarnOnce(kNoPivot, "the character has no aiming pivot");
        return;
    }
    if (SidescrollerAimMode) {
        // Normalizing makes the distance independent of how far the stick is pushed: (0.3, 0.4)
        // becomes (0.6, 0.8) and, at distance 5, an offset of (3, 4, 0). UpOffset plays no part in
        // this mode.
        AimPosition = pivot->position() + Normalize(Vec3(Xinput, Yinput, 0)) * DistanceFromCenter;
    } else {
        const Camera* camera = CameraOf(cameraController.Get());
        if (!camera) {
            WarnOnce(kNoCamera, "no orbit camera for the heading");
            return;
        }
        const Vec3 d = Normalize(Vec3(Xinput, 0, Yinput));
        const Quat heading = AngleAxis(camera->transform().eulerAngles().y, Vec3Up());
        // Both turns are about the up axis, so their yaws add: stick right (90) with the camera at
        // 30 aims at 120. With both stored inputs at 0 there is no direction to look along, and
        // the aim is the world's forward whatever the camera's heading.
        const Quat q = Equal(d, Vec3Zero()) ? QuatIdentity() : LookRotation(d, Vec3Up()) * heading;
        AimPosition = pivot->position() + Rotate(q, Vec3Forward()) * DistanceFromCenter + transform().up() * UpOffset;
    }
    owner->lookTarget = AimPosition;
    OutlineAimPoint(AimPosition, SidescrollerAimMode);
}

// ---- scene data ----

BH_REGISTER_PLAIN_RECORD(CameraAimAssistent::TargetTagOffset, "CameraAimAssistent.TargetTagOffset", "target entry") {
    r.Field("Tag", &CameraAimAssistent::TargetTagOffset::Tag);
    r.Field("UpOffset", &CameraAimAssistent::TargetTagOffset::UpOffset);
}

// The last three fields and targetCamera are working state that the component rewrites as it runs,
// so values authored for them do not last.
BH_REGISTER_COMPONENT(CameraAimAssistent, "CameraAimAssistent") {
    r.Field("targetCamera", &CameraAimAssistent::targetCamera);
    r.Field("joystick", &CameraAimAssistent::joystick);
    r.Field("DistanceToDetect", &CameraAimAssistent::DistanceToDetect);
    r.Field("AssistentForce", &CameraAimAssistent::AssistentForce);
    r.Field("TargetLayer", &CameraAimAssistent::TargetLayer);
    r.Field("TargetsTagsAndOffsets", &CameraAimAssistent::TargetsTagsAndOffsets);
    r.Field("AllTags", &CameraAimAssistent::AllTags);
    r.Field("ObjectInCameraCenter", &CameraAimAssistent::ObjectInCameraCenter);
    r.Field("isAutoAiming", &CameraAimAssistent::isAutoAiming);
}

BH_REGISTER_COMPONENT(AimOnMousePosition, "AimOnMousePosition") {
    r.Base<CharacterAction>();
    r.Field("Enabled", &AimOnMousePosition::Enabled);
    r.Field("NormalOffset", &AimOnMousePosition::NormalOffset);
    r.Field("PreventResetingAimPosition", &AimOnMousePosition::PreventResetingAimPosition);
    r.Field("TwoDimensional", &AimOnMousePosition::TwoDimensional);
}

BH_REGISTER_COMPONENT(AimOnRightJoystickDirection, "AimOnRightJoystickDirection") {
    r.Base<CharacterAction>();
    r.Field("cameraController", &AimOnRightJoystickDirection::cameraController);
    r.Field("Enabled", &AimOnRightJoystickDirection::Enabled);
    r.Field("DistanceFromCenter", &AimOnRightJoystickDirection::DistanceFromCenter);
    r.Field("UpOffset", &AimOnRightJoystickDirection::UpOffset);
    r.Field("FireModeWhenHasJoystickDirection", &AimOnRightJoystickDirection::FireModeWhenHasJoystickDirection);
    r.Field("SidescrollerAimMode", &AimOnRightJoystickDirection::SidescrollerAimMode);
    r.Field("Xinput", &AimOnRightJoystickDirection::Xinput);
    r.Field("Yinput", &AimOnRightJoystickDirection::Yinput);
    r.Field("IsUsingJoystick", &AimOnRightJoystickDirection::IsUsingJoystick);
}

}  // namespace barnhold
