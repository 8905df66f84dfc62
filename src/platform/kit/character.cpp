#include "platform/kit/character.h"

#include "platform/animation/animator.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/kit/inventory.h"
#include "platform/kit/kit_health.h"
#include "platform/kit/orbit_camera.h"
#include "platform/physics/physics.h"

namespace bh {

bool KitCharacter::IsDead() const {
    KitHealth* h = health.Get();
    return h && h->KitIsDead();
}

void KitCharacter::SetUp(const Vec3& u) {
    float len = glm::length(u);
    if (!(len > 1e-5f)) return;
    up_ = u / len;
}

void KitCharacter::Revive() {
    if (KitHealth* h = health.Get()) h->KitRevive();
}

void KitCharacter::StopLocomotion() { movementLocked = true; }

void KitCharacter::AllowMovement() { movementLocked = false; }

void KitCharacter::SetControlsVelocity(bool on) { controlsVelocity = on; }

bool KitCharacter::Jump() { return false; }

void KitCharacter::UseHeldItems(bool shotHeld, bool shotPressed, bool reload, bool aimHeld, bool aimPressed,
                                bool melee) {
    KitInventory* inv = inventory.Get();
    if (HeldItem* item = inv ? inv->RightHandItem() : nullptr)
        item->Use(shotHeld, shotPressed, reload, aimHeld, aimPressed, melee);
}

void KitCharacter::IgnoreCollisionsWith(Entity&, bool) {}

void KitCharacter::ResetLayerWeights() {}

void KitCharacter::RequestAimStance(bool withIK) {
    aimStance = true;
    aimStanceIK = withIK;
    aimStanceTimer = 0;
}

void KitCharacter::TakeParts() {
    if (!health) health = GetComponent<KitHealth>();
    if (!body) body = GetComponent<RigidBody>();
    if (!animator) animator = GetComponent<Animator>();
    if (!inventory) inventory = GetComponentInChildren<KitInventory>(true);
    if (!cameraRig) cameraRig = world().FindFirst<OrbitCamera>();
}

bool KitCharacter::ProbeGround() const { return false; }

float KitCharacter::CameraYaw() const { return 0; }

void KitCharacter::OnCreate() { TakeParts(); }

void KitCharacter::OnFirstFrame() { TakeParts(); }

void KitCharacter::OnFixedStep() {}

void KitCharacter::OnFrame() {}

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
    r.Op("Revive", &KitCharacter::Revive);
    r.Op("StopLocomotion", &KitCharacter::StopLocomotion);
    r.Op("AllowMovement", &KitCharacter::AllowMovement);
}

}  // namespace bh
