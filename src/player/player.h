// The game's layer over the kit's character: the bought maximum-health bonus, the HUD
// reload panel and bar with a reload animation speed fitted to the held gun, timed speed
// changes (poop, heal food) with their particles, knockback pushes from zombie missiles,
// the hook from the player's death to the session's knock-out countdown with the respawn
// that ends it, and a reset when the character falls out of the level.
//
// Assumes: the entity tagged "Player" carries the kit's KitCharacter, then Player (so the
// knockback velocity written in Player's fixed step comes after the kit's own), a
// RigidBody, an Animator and a JUHealth (taken from the entity when `health` is not set in
// data). The level session (Game::Instance()) holds the reload panel and bar. The
// animator's layer 4 holds the reload state tagged "Reload", a float "ReloadSpeed" and the
// clip "ReloadRifle".
// Guarantees:
//  - The bonus from "AdditionalPlayerMaxHealth" is applied once, at creation, to the
//    template's own maximum, and the player starts at full, raised health.
//  - Only the latest speed change counts: its end step restores the default speed and
//    stops both particle systems, also the ones a replaced change started.
//  - A knockback replaces the horizontal velocity in every fixed step while its timer
//    runs, fading geometrically; afterwards the kit's movement has the body again.
//  - SetReloadSpeed with a reload time of zero or less keeps the multiplier and warns: an
//    infinite or negative animation speed would freeze or reverse the reload.
//  - A missing controller, session, body, animator or panel skips only what needs it,
//    with one warning per missing part.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/log.h"
#include "platform/core/routine.h"
#include "platform/math/vector.h"
#include "player/player_collector.h"

#include <string>

namespace bh {
class Animator;
class KitCharacter;
class ParticleSystem;
class RigidBody;
}  // namespace bh

namespace barnhold {

class JUHealth;

class Player : public bh::Component {
public:
    bh::Handle<JUHealth> health;
    bh::Handle<bh::KitCharacter> characterController;
    bh::Handle<bh::RigidBody> rb;
    float baseReloadTime = 2.4f;
    float reloadSpeedMultiplier = 1;
    bool reloading = false;
    bh::Handle<bh::Entity> resurrectingPig;
    bh::Handle<bh::ParticleSystem> stinkParticle;
    bh::Handle<bh::ParticleSystem> speedParticle;
    float defaultSpeed = 0;
    float slowSpeed = 0;
    bh::Handle<bh::Animator> playerAnimator;
    bh::Vec3 knockbackVelocity{0, 0, 0};
    float knockbackTimer = 0;
    float knockbackDuration = 0;

    static constexpr const char* kSettingsKey = "AdditionalPlayerMaxHealth";
    static constexpr const char* kReloadClip = "ReloadRifle";
    static constexpr const char* kReloadTag = "Reload";
    static constexpr const char* kReloadSpeedParameter = "ReloadSpeed";
    static constexpr int kReloadLayer = 4;
    static constexpr float kDefaultReloadTime = 2.4f;
    static constexpr float kFallLimit = -5;

    // Brings the knocked-out character back: the kit revives it and its health.
    void Respawn();
    // The movement speed x effect for `seconds` (an effect of exactly 0 counts as 0.5).
    void SlowDownForSeconds(float seconds, float effect);
    void ApplyKnockback(const bh::Vec3& direction, float force, float duration);
    void SetReloadSpeed(float reloadTimeInSeconds);

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnFixedStep() override;
    void OnDestroyed() override;

private:
    void SetPlayerMaxHealth(float additionalHealth);
    void GetReloadTime();
    float GetAnimationClipLength(const std::string& clipName);
    void OnDamage();
    void OnDeath();
    bh::Routine ReloadFill();
    bh::Routine SlowDownForSecondsRoutine(float seconds);
    void SetMoveSpeed(float speed);
    void ShowReloadPanel(bool shown);
    // Logs the warning once per component life for each kind of missing part.
    void WarnOnce(unsigned bit, const std::string& what);

    bh::RoutineHandle slowDown_;
    bh::Handle<JUHealth> listenedHealth_;
    bh::OnceFlags warned_;
};

}  // namespace barnhold
