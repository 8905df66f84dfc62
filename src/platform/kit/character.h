// The character kit's character: controller and brain in one component, on a dynamic
// capsule body. At creation it freezes the body's rotation (the kit turns the entity
// itself) and sets its capsule's friction to 0, so walls and slopes do not hold it.
//
// Each fixed step, while alive and not in a vehicle:
//  - horizontal velocity = (MoveX, MoveY) turned by the camera's yaw (the OrbitCamera's,
//    else the main camera's heading, else world axes) x `moveSpeed` (x `runMultiplier`
//    while Run is held); zero while `movementLocked`. "Horizontal" is the plane across
//    the character's own up axis; the part along up is left to gravity (the physics
//    world's; a gravity field adds its own push and turns only `up()`).
//  - the entity turns smoothly (fraction 1 - exp(-turnSpeed x dt) a step) toward the
//    motion, or toward `lookTarget` in aim stance, upright on `up()`;
//  - a Jump press (seen in the frame, done at the next fixed step) or Jump() sets the
//    velocity along up to `jumpForce`, only when the ground probe (a sphere cast from the
//    capsule's middle along the character's down axis against `groundMask`, its own
//    colliders and triggers skipped) finds ground within `groundCheckDistance` of its
//    foot. No jump while dead, locked, in a vehicle or without velocity control.
// Each frame it hands UseHeldItems(shotHeld, shotPressed, reload, aimHeld, aimPressed,
// melee) the Shot, Reload and Aim actions (melee false) and feeds its animator; a held
// item that does not take the Shot input (a thrown one) is not used, Aim still counts.
// Aim stance: on while Aim is held or something asks for it (RequestAimStance, which
// resets `aimStanceTimer`); it drops when nothing has asked for `aimStanceHold` seconds.
// A held item with `blocksAimStance` refuses it.
//
// Animator parameters fed (each only when the controller declares it):
//   float "Speed"     horizontal speed in m/s
//   bool  "Grounded"  the ground probe's last answer
//   bool  "Running"   Run held while moving
//   bool  "Aiming"    aim stance
//   bool  "Dead"      the character's health says dead
//   trigger "Jump"    each jump that left the ground
//
// `controlsVelocity` off (SetControlsVelocity or the field): the kit writes nothing to
// the body's velocity (physics alone, so a push or a jump pad carries the character); it
// comes back on by itself at the first grounded fixed step at least 0.2 s after the last
// switch-off.
// Dead (by the character's health): no input is read; only the horizontal motion is
// stopped. Revive() brings the health back to full and gives control back.
// Input: the world's Input service, actions MoveX, MoveY, Run, Jump, Shot, Reload, Aim.
// A world without one (nothing feeds input: a level run headless without a script) is
// told once as information, not as a fault, and the character's steps are skipped: its
// body's velocity is left to physics and to whatever else writes it.
// A component after this one on the same entity (the game's player) runs later in each
// fixed step, so its velocity write (a knockback) wins.
// Vehicles: the brain's driving check (DrivingCheck) copies the state of a VehicleDriving
// component on the character's entity (the game's vehicle ability) into `inVehicle` and
// `vehicle`; in a vehicle the character neither walks, jumps nor uses items, and its
// animator reads speed 0. `isMoving` is the stick's ask for motion at the last fixed step
// (false while locked, dead or in a vehicle); the kit has no roll, so `isRolling` stays
// false.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/math/vector.h"

#include <cstdint>

namespace bh {

class Animator;
class CapsuleCollider;
class Input;
class KitHealth;
class KitInventory;
class OrbitCamera;
class RigidBody;

// What a character's vehicle ability tells the brain's driving check.
class VehicleDriving {
public:
    virtual ~VehicleDriving() = default;
    virtual bool DrivingNow() const = 0;
    // The entity of the vehicle driven (null when none).
    virtual Entity* DrivenEntity() const = 0;
};

class KitCharacter : public Component {
public:
    // Animator parameter names the character writes.
    static constexpr const char* kSpeedParam = "Speed";
    static constexpr const char* kGroundedParam = "Grounded";
    static constexpr const char* kRunningParam = "Running";
    static constexpr const char* kAimingParam = "Aiming";
    static constexpr const char* kDeadParam = "Dead";
    static constexpr const char* kJumpTrigger = "Jump";
    // Time after a switch-off before velocity control may come back on landing.
    static constexpr float kVelocityControlDelay = 0.2f;

    // ---- Locomotion ----
    float moveSpeed = 3;           // m/s at full stick
    float runMultiplier = 1.6f;    // while Run is held
    float jumpForce = 7;           // m/s given along up at a jump
    float turnSpeed = 10;          // per second: fraction rate of the turn toward the facing
    float groundCheckDistance = 0.15f;  // how far below the capsule's foot ground still counts
    uint32_t groundMask = 0xFFFFFFFFu;  // layers that count as ground
    bool controlsVelocity = true;  // off: the body's velocity is left to physics
    bool movementLocked = false;   // StopLocomotion/AllowMovement; moveSpeed is untouched
    bool isReloading = false;      // set by items while they reload

    // ---- Aim stance ----
    bool aimStance = false;        // facing lookTarget, items aiming
    bool aimStanceIK = false;      // the aiming pose's inverse kinematics wanted
    float aimStanceTimer = 0;      // seconds since the stance was last asked for
    float aimStanceHold = 0.5f;    // stance kept this long after the last ask
    Handle<Transform> aimPivot;    // origin of aiming (aim providers place points from it)
    Handle<Transform> spineBone;   // the bone the aiming pose turns
    Vec3 lookTarget{0, 0, 0};      // world point looked and aimed at in aim stance

    // ---- Vehicles ----
    bool inVehicle = false;        // a vehicle drives the character; no locomotion
    Handle<Entity> vehicle;
    bool isMoving = false;         // the stick asked for motion at the last fixed step
    bool isRolling = false;        // no roll in this kit: never set

    // ---- Parts (taken from the entity when empty, at creation and at the first frame;
    // a rig or inventory destroyed later is looked for again) ----
    Handle<KitHealth> health;
    Handle<RigidBody> body;
    Handle<Animator> animator;
    Handle<KitInventory> inventory;
    Handle<OrbitCamera> cameraRig;  // the first OrbitCamera of the scene when empty
    Handle<CapsuleCollider> capsule;  // its body's capsule (friction 0; the ground probe's shape)

    bool IsDead() const;
    bool IsGrounded() const { return grounded_; }
    // The up axis the character stands along: world up until a gravity field turns it,
    // and kept when the character leaves the field.
    Vec3 up() const { return up_; }
    void SetUp(const Vec3& up);

    // Health to full and control back.
    void Revive();
    // Holds locomotion until AllowMovement.
    void StopLocomotion();
    void AllowMovement();
    void SetControlsVelocity(bool on);
    // Jumps when grounded; false when it could not.
    bool Jump();
    // Hands the frame's item inputs to the held item (and asks for aim stance on aim).
    void UseHeldItems(bool shotHeld, bool shotPressed, bool reload, bool aimHeld, bool aimPressed, bool melee);
    // Contacts between every collider of the character and every collider under `other`.
    void IgnoreCollisionsWith(Entity& other, bool ignore);
    // Vehicle hook: animator layers 1 to 3 to weight 0.
    void ResetLayerWeights();
    // The brain's reset after a ride: every layer above the base back to its controller's
    // weight at once (a reload layer authored at 1 comes back at 1).
    void RestoreLayerWeights();
    // The brain's driving check: `inVehicle` and `vehicle` from the entity's VehicleDriving
    // (neither, when it has none).
    void DrivingCheck();
    // The aim providers' ask: aim stance on, timer to 0 (unless the held item blocks it).
    void RequestAimStance(bool withIK = true);

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFixedStep() override;
    void OnFrame() override;

private:
    // After a jump the probe ignores the ground this long, so the jump can get away.
    static constexpr double kJumpGrace = 0.1;

    void TakeParts();
    void RetakeLostParts();
    Input* InputService();
    bool ProbeGround() const;
    // The camera's forward direction (rig yaw, else the main camera, else world +Z).
    Vec3 CameraForward() const;

    bool grounded_ = false;
    bool running_ = false;
    bool deadShown_ = false;
    bool jumpAsked_ = false;
    bool toldNoInput_ = false;
    bool sawControls_ = true;
    double velocityOffAt_ = -1e9;
    double airborneUntil_ = -1e9;
    Vec3 up_{0, 1, 0};
};

}  // namespace bh
