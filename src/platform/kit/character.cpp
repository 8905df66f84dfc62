/*
 * Drives a player character from input, split between the frame and the fixed step. OnFrame
 * catches button presses, hands them to the held item and feeds the animator; OnFixedStep probes
 * the ground, writes the body's velocity, jumps and turns the entity. They meet in shared fields:
 * a jump press waits in jumpAsked_ for the next fixed step, while grounded_ and running_ travel
 * back to the animator. TakeParts fills the part handles at creation and again at the first frame.
 */
#include "platform/kit/character.h"

#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/kit/inventory.h"
#include "platform/kit/kit_health.h"
#include "platform/kit/kit_queries.h"
#include "platform/kit/orbit_camera.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

#include <cmath>

namespace bh {

namespace {

// Along the plane whose normal is `up`; zero when v is (nearly) along up.
Vec3 Flatten(const Vec3& v, const Vec3& up) { return Normalize(v - up * Dot(v, up)); }

// The argument's type picks the overload, so pass exactly a float or a bool; an int or a double
// would be ambiguous.
void SetParam(Animator& a, const char* name, float v) {
    if (a.HasParameter(name)) a.SetFloat(name, v);
}
void SetParam(Animator& a, const char* name, bool v) {
    if (a.HasParameter(name)) a.SetBool(name, v);
}

}  // namespace

// A character without a health component counts as alive.
bool KitCharacter::IsDead() const {
    KitHealth* h = health.Get();
    return h && h->KitIsDead();
}

// up_ must have length 1, because the code takes the part of a velocity along it as up_ * Dot(v,
// up_). With an up of length 2, a climb of 3 would come out as 12.
void KitCharacter::SetUp(const Vec3& u) {
    Vec3 n = Normalize(u);
    if (n == Vec3(0)) return;  // no direction: the character keeps standing as it was
    up_ = n;
}

void KitCharacter::Revive() {
    TakeParts();
    if (KitHealth* h = health.Get()) h->KitRevive();
    // Cleared together with the animator's flag, so OnFrame sees no change to report. If the
    // health still reads dead, OnFrame sets both again.
    deadShown_ = false;
    if (Animator* a = animator.Get()) SetParam(*a, kDeadParam, false);
}

// Only sets flags: the body halts at the next fixed step, where the locked wish is zero. A later
// aim request can raise the stance again while movement stays locked.
void KitCharacter::StopLocomotion() {
    movementLocked = true;
    aimStance = false;
    aimStanceIK = false;
}

void KitCharacter::AllowMovement() { movementLocked = false; }

void KitCharacter::SetControlsVelocity(bool on) {
    // Only a change from on to off is stamped, so repeated switch-off calls do not push the return
    // of control further away.
    if (!on && controlsVelocity) velocityOffAt_ = world().time().time;
    controlsVelocity = on;
    // Kept in step with the field, so OnFixedStep does not take this call for a direct write and
    // stamp the time again.
    sawControls_ = on;
}

bool KitCharacter::Jump() {
    RigidBody* b = body.Get();
    if (!b || !grounded_ || !controlsVelocity || IsDead() || inVehicle || movementLocked) return false;
    Vec3 v = b->velocity();
    // The old motion along up is replaced, not added to: falling at 2 with a jumpForce of 7 leaves
    // at 7, not 5. Sideways motion is kept.
    b->SetVelocity(v - up_ * Dot(v, up_) + up_ * jumpForce);
    grounded_ = false;
    // The probe would still touch the ground in the next step; the jump must get away.
    airborneUntil_ = world().time().time + kJumpGrace;
    if (Animator* a = animator.Get(); a && a->HasParameter(kJumpTrigger)) a->SetTrigger(kJumpTrigger);
    return true;
}

void KitCharacter::UseHeldItems(bool shotHeld, bool shotPressed, bool reload, bool aimHeld, bool aimPressed,
                                bool melee) {
    KitInventory* inv = inventory.Get();
    HeldItem* item = inv ? inv->RightHandItem() : nullptr;
    // Asked before the item is used, so the stance is already up to date when the item runs.
    if (aimHeld) RequestAimStance(true);
    if (item) item->Use(shotHeld, shotPressed, reload, aimHeld, aimPressed, melee);
}

void KitCharacter::IgnoreCollisionsWith(Entity& other, bool ignore) {
    PhysicsWorld& physics = world().Service<PhysicsWorld>();
    std::vector<Collider*> mine = entity().GetComponentsInChildren<Collider>(true);
    // Each pair is set separately: 2 colliders here and 3 under `other` make 6 calls. Colliders
    // added afterwards are not covered until this is called again.
    for (Collider* theirs : other.GetComponentsInChildren<Collider>(true))
        for (Collider* own : mine)
            if (own != theirs) physics.SetIgnoreContacts(*own, *theirs, ignore);
}

void KitCharacter::ResetLayerWeights() {
    Animator* a = animator.Get();
    if (!a) return;
    for (int layer = 1; layer <= 3 && layer < a->layerCount(); ++layer) a->SetLayerWeight(layer, 0);
}

void KitCharacter::RestoreLayerWeights() {
    Animator* a = animator.Get();
    if (!a || !a->controller) return;
    const auto& layers = a->controller->layers;
    // Bounded by both counts, since the animator's layers and the controller's list are separate
    // and either may be the shorter.
    for (int layer = 1; layer < a->layerCount() && layer < static_cast<int>(layers.size()); ++layer)
        a->SetLayerWeight(layer, layers[static_cast<size_t>(layer)].weight);
}

// The steps only read inVehicle, so it keeps its last answer until this is called again.
void KitCharacter::DrivingCheck() {
    const VehicleDriving* driving = GetComponent<VehicleDriving>();
    inVehicle = driving && driving->DrivingNow();
    vehicle = inVehicle ? driving->DrivenEntity() : nullptr;
}

void KitCharacter::RequestAimStance(bool withIK) {
    KitInventory* inv = inventory.Get();
    // A refusal leaves a stance that is already on, and its timer, untouched, so that stance runs
    // out by itself.
    if (HeldItem* item = inv ? inv->RightHandItem() : nullptr; item && item->blocksAimStance) return;
    aimStance = true;
    aimStanceIK = withIK;
    aimStanceTimer = 0;
}

// Fills only empty handles, so parts assigned beforehand win and calling it again does no harm.
void KitCharacter::TakeParts() {
    if (!health) health = GetComponent<KitHealth>();
    if (!body) body = GetComponent<RigidBody>();
    if (!animator) animator = GetComponent<Animator>();
    if (!inventory) inventory = GetComponentInChildren<KitInventory>(true);
    if (!cameraRig) cameraRig = world().FindFirst<OrbitCamera>();
    if (!capsule) capsule = GetComponent<CapsuleCollider>();
}

void KitCharacter::RetakeLostParts() {
    // Only what was there and is gone: a scene-wide search every step would cost a
    // crowded level dearly.
    if (cameraRig.IsDestroyed()) cameraRig = world().FindFirst<OrbitCamera>();
    if (inventory.IsDestroyed()) inventory = GetComponentInChildren<KitInventory>(true);
}

Input* KitCharacter::InputService() {
    Input* in = world().FindService<Input>();
    // Not a fault (a level run headless with nothing feeding input), so told as news.
    if (!in && !toldNoInput_) {
        Log::Info("KitCharacter on \"{}\": the world has no input service; the character waits for one", name());
        toldNoInput_ = true;
    }
    return in;
}

bool KitCharacter::ProbeGround() const {
    auto* physics = world().FindService<PhysicsWorld>();
    if (!physics) return false;
    Vec3 origin = transform().position() + up_ * 0.5f;
    // Without a capsule the entity's position is taken as the foot: the sphere starts 0.5 above it
    // and travels 0.3, which puts its lowest point (0.2 below its centre) exactly there.
    float radius = 0.2f, reach = 0.5f - radius;
    if (CapsuleCollider* c = capsule.Get(); c && c->isActiveAndEnabled()) {
        geom::WorldShape s = c->worldShape();
        // From the capsule's middle: a sphere a little thinner than the capsule, so walls
        // beside it are not ground.
        origin = c->transform().TransformPoint(c->center());
        radius = 0.9f * s.radius;
        // Makes up for the thinner sphere, so its lowest point still ends at the capsule's foot.
        // With radius 0.5 and halfSegment 0.5 the sphere is 0.45 and travels 0.55, reaching 1.0
        // below the middle.
        reach = s.halfSegment + s.radius - radius;
    }
    return kit::CastPast(*physics, &entity(), origin, radius, -up_, reach + groundCheckDistance, groundMask)
        .has_value();
}

// The result need not lie in the plane across up_, so the caller flattens it.
Vec3 KitCharacter::CameraForward() const {
    if (OrbitCamera* rig = cameraRig.Get()) {
        // Yaw 0 faces +Z and 90 degrees faces +X; the rig's pitch plays no part.
        float yaw = glm::radians(rig->yaw);
        return Vec3(std::sin(yaw), 0, std::cos(yaw));
    }
    if (Camera* cam = Camera::MainOf(world())) return cam->transform().forward();
    return Vec3(0, 0, 1);
}

void KitCharacter::OnCreate() {
    TakeParts();
    // Turning is the kit's; contacts must not spin the body or hold it to walls.
    if (RigidBody* b = body.Get()) b->SetFreezeRotation(AxisFlags::All());
    if (CapsuleCollider* c = capsule.Get()) c->SetFriction(0);
}

void KitCharacter::OnFirstFrame() {
    TakeParts();
    if (!body) Log::Warning("KitCharacter on \"{}\" has no rigid body; it cannot move", name());
}

void KitCharacter::OnFixedStep() {
    RetakeLostParts();
    RigidBody* b = body.Get();
    if (!b) return;
    const double now = world().time().time;
    const float dt = world().time().deltaTime;

    // A switch-off written straight to the field counts from the step it is seen.
    if (sawControls_ && !controlsVelocity) velocityOffAt_ = now;
    // Remembered after the comparison, so a switch-off is stamped once and not again on each step
    // that it lasts.
    sawControls_ = controlsVelocity;

    // During the grace time after a jump the probe is not even run, and the character counts as
    // airborne.
    grounded_ = now >= airborneUntil_ && ProbeGround();
    // The small tolerance matters: 0.2f widened to double is slightly above 0.2, so a step exactly
    // 0.2 s after the switch-off would otherwise miss.
    if (!controlsVelocity && grounded_ && now - velocityOffAt_ >= kVelocityControlDelay - 1e-6) {
        controlsVelocity = true;
        sawControls_ = true;
    }

    // Cleared before the early returns, so a dead, riding or input-less character never reads as
    // moving.
    isMoving = false;
    if (IsDead()) {
        // Dropped here so that a press from before death does not turn into a jump after a
        // revival.
        jumpAsked_ = false;
        if (controlsVelocity) {
            Vec3 v = b->velocity();
            b->SetVelocity(up_ * Dot(v, up_));
        }
        return;
    }
    if (inVehicle) {
        jumpAsked_ = false;
        return;
    }
    Input* in = InputService();
    if (!in) return;

    Vec3 wish(0);
    bool running = false;
    if (!movementLocked) {
        Vec2 stick(in->ActionValue("MoveX"), in->ActionValue("MoveY"));
        // Caps the diagonal: (1, 1) has length 1.41 and is cut to 1, while a gentle (0.3, 0.4)
        // keeps its 0.5.
        if (Magnitude(stick) > 1) stick = Normalize(stick);
        Vec3 forward = Flatten(CameraForward(), up_);
        // A camera looking straight along up_ gives no heading, so the character's own is used.
        if (forward == Vec3(0)) forward = Flatten(transform().forward(), up_);
        // This order of the cross product gives the right-hand side: up +Y and forward +Z make +X.
        Vec3 right = Cross(up_, forward);
        running = in->ActionPressed("Run") && stick != Vec2(0);
        wish = (right * stick.x + forward * stick.y) * (moveSpeed * (running ? runMultiplier : 1.0f));
        isMoving = stick != Vec2(0);
    }
    running_ = running;

    if (controlsVelocity) {
        Vec3 v = b->velocity();
        b->SetVelocity(wish + up_ * Dot(v, up_));
    }
    if (jumpAsked_) {
        // Cleared whether or not the jump succeeds, so a press in mid-air is not saved for the
        // landing.
        jumpAsked_ = false;
        Jump();
    }

    // Facing: the aim point in aim stance, else the way it walks; always upright on up_.
    Vec3 facing = Flatten(transform().forward(), up_);
    Vec3 wanted = facing;
    if (aimStance) {
        Vec3 toTarget = Flatten(lookTarget - transform().position(), up_);
        // A target straight above or below gives no direction; the present facing is then kept.
        if (toTarget != Vec3(0)) wanted = toTarget;
    } else if (Vec3 moving = Normalize(wish); moving != Vec3(0)) {
        wanted = moving;
    }
    // The forward axis can lie along up_ after a change of up. The wanted direction stands in,
    // then world Z.
    if (facing == Vec3(0)) facing = wanted != Vec3(0) ? wanted : Flatten(Vec3(0, 0, 1), up_);
    if (wanted == Vec3(0)) wanted = facing;
    if (facing == Vec3(0)) return;  // up_ along world Z with no other hint: keep the pose
    // The exponential makes the turn independent of the step length: at turnSpeed 10, one step of
    // 0.02 s covers about 18% of what is left, the same as two of 0.01 s.
    float t = 1 - std::exp(-turnSpeed * dt);
    // From the pose it has, so a new up (a gravity field) turns in smoothly too.
    Quat next = Slerp(transform().rotation(), LookRotation(wanted, up_), t);
    if (!Equal(next, transform().rotation())) transform().SetRotation(next);
}

void KitCharacter::OnFrame() {
    RetakeLostParts();
    const float dt = world().time().deltaTime;
    // Advanced before the input is read, so a request in this frame sets it back to 0 ahead of the
    // expiry test below.
    aimStanceTimer += dt;
    Animator* a = animator.Get();
    const bool dead = IsDead();
    if (dead) {
        aimStance = aimStanceIK = false;
        jumpAsked_ = false;
    } else if (!inVehicle) {
        if (Input* in = InputService()) {
            // Set here but not cleared when the button is up, so the press survives frames in
            // which no fixed step runs.
            if (in->ActionStarted("Jump")) jumpAsked_ = true;
            // Thrown items go only on an explicit call (the game's grenade button), never on Shot.
            KitInventory* inv = inventory.Get();
            HeldItem* held = inv ? inv->RightHandItem() : nullptr;
            // With empty hands the other branch runs, so aiming still raises the stance.
            if (held && !held->usesShotInput()) {
                if (in->ActionPressed("Aim")) RequestAimStance(true);
            } else {
                UseHeldItems(in->ActionPressed("Shot"), in->ActionStarted("Shot"), in->ActionStarted("Reload"),
                             in->ActionPressed("Aim"), in->ActionStarted("Aim"), false);
            }
        }
    }
    if (aimStance && aimStanceTimer > aimStanceHold) aimStance = aimStanceIK = false;

    if (!a) return;
    Vec3 v = body ? body->velocity() : Vec3(0);
    // Only motion across up_ counts: a velocity of (3, -10, 4) with up +Y reads as 5.
    float speed = Magnitude(v - up_ * Dot(v, up_));
    const bool still = dead || inVehicle;
    SetParam(*a, kSpeedParam, still ? 0.0f : speed);
    SetParam(*a, kGroundedParam, grounded_ || inVehicle);
    // running_ keeps its last value when the fixed step returns early, so it has to be masked for
    // the dead and for riders.
    SetParam(*a, kRunningParam, running_ && !still);
    SetParam(*a, kAimingParam, aimStance);
    if (dead != deadShown_) {
        SetParam(*a, kDeadParam, dead);
        deadShown_ = dead;
    }
}

// The part handles are registered too, so they can be assigned ahead of TakeParts. Passing state
// such as aimStance and inVehicle is left out.
BH_REGISTER_COMPONENT(KitCharacter, "KitCharacter") {
    r.Field("moveSpeed", &KitCharacter::moveSpeed);
    r.Field("runMultiplier", &KitCharacter::runMultiplier);
    r.Field("jumpForce", &KitCharacter::jumpForce);
    r.Field("turnSpeed", &KitCharacter::turnSpeed);
    r.Field("groundCheckDistance", &KitCharacter::groundCheckDistance);
    r.Field("groundMask", &KitCharacter::groundMask);
    r.Field("controlsVelocity", &KitCharacter::controlsVelocity);
    r.Field("movementLocked", &KitCharacter::movementLocked);
    r.Field("aimStanceHold", &KitCharacter::aimStanceHold);
    r.Field("aimPivot", &KitCharacter::aimPivot);
    r.Field("spineBone", &KitCharacter::spineBone);
    r.Field("health", &KitCharacter::health);
    r.Field("body", &KitCharacter::body);
    r.Field("animator", &KitCharacter::animator);
    r.Field("inventory", &KitCharacter::inventory);
    r.Field("cameraRig", &KitCharacter::cameraRig);
    r.Field("capsule", &KitCharacter::capsule);
    r.Op("Revive", &KitCharacter::Revive);
    r.Op("StopLocomotion", &KitCharacter::StopLocomotion);
    r.Op("AllowMovement", &KitCharacter::AllowMovement);
}

}  // namespace bh
