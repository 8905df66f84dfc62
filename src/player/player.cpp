/*
 * Joins the kit character to health, session, reload display and timed effects. Creation raises
 * the health and schedules the reading of the reload clip's length; the first frame subscribes to
 * damage and death and notes the default speed, which later speed changes start from and return
 * to. Each frame compares the kit's reload flag with the component's own to open or close the
 * panel and start the routine that fills the bar. Knockback runs separately in the fixed step on a
 * timer and a fading velocity.
 */
#include "player/player.h"

#include "combat/health.h"
#include "platform/animation/animator.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/kit/character.h"
#include "platform/kit/damage_overlay.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/particles.h"
#include "platform/storage/settings_store.h"
#include "platform/ui/graphics.h"
#include "session/game.h"

using namespace bh;

namespace barnhold {

namespace {
// One bit per missing part, so that a warning about one does not silence the warnings about the
// others.
enum Missing : unsigned {
    kNoController = 1u << 0,
    kNoSession = 1u << 1,
    kNoBody = 1u << 2,
    kNoAnimator = 1u << 3,
    kNoHealth = 1u << 4,
    kNoReloadBar = 1u << 5,
    kNoReloadPanel = 1u << 6,
};
}  // namespace

void Player::WarnOnce(unsigned bit, const std::string& what) {
    if (warned_.First(bit)) Log::Warning("Player on \"{}\": {}", name(), what);
}

// ---- Creation and first frame ----

void Player::OnCreate() {
    // Has to come before the bonus is applied, which reads this handle; a health set in data is
    // kept.
    if (!health) health = GetComponent<JUHealth>();
    SetPlayerMaxHealth(static_cast<float>(SettingsStore::Current().GetInt(kSettingsKey, 0)));
    // The gun items report their reload times later; the clip length must be known first.
    CallLater("GetReloadTime", 0.2f, [this] { GetReloadTime(); });
    rb = GetComponent<RigidBody>();
}

// Raises both values from the maximum read at the start: a maximum of 100 and a bonus of 25 give
// 125 of 125. A second call would start from 125 and add the bonus again, so call it once per
// character.
void Player::SetPlayerMaxHealth(float additionalHealth) {
    JUHealth* h = health.Get();
    if (!h) {
        WarnOnce(kNoHealth, "no health component; the health bonus, damage flash and knock-out are off");
        return;
    }
    const float m = h->MaxHealth;
    h->Health = m + additionalHealth;
    h->MaxHealth = m + additionalHealth;
    h->CheckHealthState();
}

void Player::OnFirstFrame() {
    playerAnimator = GetComponent<Animator>();
    if (!playerAnimator) WarnOnce(kNoAnimator, "no animator; the reload bar stays empty");
    if (JUHealth* h = health.Get()) {
        // Remembers the health that received the listeners. `health` is public and may point
        // elsewhere by the time OnDestroyed removes them.
        listenedHealth_ = h;
        // The listeners hold a handle and look the player up at each call, so a call that comes
        // after the player is gone does nothing.
        Handle<Player> self = this;
        h->onDamage.Subscribe([self] { if (Player* p = self.Get()) p->OnDamage(); }, this);
        h->OnDeath.AddListener([self] { if (Player* p = self.Get()) p->OnDeath(); }, this);
    }
    if (KitCharacter* character = characterController.Get())
        defaultSpeed = character->moveSpeed;
    else
        WarnOnce(kNoController, "no character controller; speed changes, reload panel and respawn are off");
    ShowReloadPanel(false);
}

void Player::OnDestroyed() {
    if (JUHealth* h = listenedHealth_.Get()) {
        h->onDamage.UnsubscribeKey(this);
        h->OnDeath.RemoveListenerKey(this);
    }
}

void Player::OnDamage() { DamageOverlay::FlashIn(world()); }

void Player::OnDeath() {
    if (Game* game = Game::Instance())
        game->KnockOut();
    else
        WarnOnce(kNoSession, "no level session");
    if (Entity* pig = resurrectingPig.Get()) pig->SetActive(true);
}

void Player::Respawn() {
    if (KitCharacter* character = characterController.Get())
        character->Revive();
    else
        WarnOnce(kNoController, "no character controller to revive");
    if (Entity* pig = resurrectingPig.Get()) pig->SetActive(false);
}

// ---- Reload ----

void Player::GetReloadTime() { baseReloadTime = GetAnimationClipLength(kReloadClip); }

// Asks the entity for the animator when the handle is still empty, so the lookup does not depend
// on OnFirstFrame having run. Without an animator or a clip of that name it falls back to 2.4 s,
// which keeps SetReloadSpeed's dividend above zero.
float Player::GetAnimationClipLength(const std::string& clipName) {
    if (Animator* animator = playerAnimator ? playerAnimator.Get() : GetComponent<Animator>()) {
        for (const AnimationClipInfo& clip : animator->Clips())
            if (clip.name == clipName) return clip.length;
    }
    Log::Warning("Анимация с именем " + clipName + " не найдена!");
    return kDefaultReloadTime;
}

void Player::SetReloadSpeed(float reloadTimeInSeconds) {
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // times.
    if (!(reloadTimeInSeconds > 0)) {
        Log::Warning("Player: a reload time of {} s cannot set the reload speed; it stays {}", reloadTimeInSeconds,
                     reloadSpeedMultiplier);
        return;
    }
    // A 2.4 s clip and a reload of 1.2 s give 2, so the animation plays twice as fast and ends
    // with the reload.
    reloadSpeedMultiplier = baseReloadTime / reloadTimeInSeconds;
}

void Player::ShowReloadPanel(bool shown) {
    Game* game = Game::Instance();
    if (!game) {
        WarnOnce(kNoSession, "no level session for the reload panel");
        return;
    }
    if (!game->reloadingText) {
        WarnOnce(kNoReloadPanel, "no reload panel in the level session");
        return;
    }
    Game::Interface(game->reloadingText, shown, 0, 0.2f);
}

// Ends only when the animator has left the tagged state and `reloading` is false. Either one alone
// keeps it going: the flag can be set before the animation enters the state, and the animation can
// outlast the flag. Session, bar and animator are looked up again every frame because they may
// disappear between frames.
Routine Player::ReloadFill() {
    while (true) {
        Animator* animator = playerAnimator.Get();
        Game* game = Game::Instance();
        UiImage* bar = game ? game->reloadGunFill.Get() : nullptr;
        if (!bar) WarnOnce(kNoReloadBar, "no reload bar in the level session");
        AnimationStateInfo state = animator ? animator->CurrentState(kReloadLayer) : AnimationStateInfo{};
        if (state.HasTag(kReloadTag)) {
            // Written each frame of the state, so a SetReloadSpeed call in the middle of a reload
            // takes effect at once.
            animator->SetFloat(kReloadSpeedParameter, reloadSpeedMultiplier);
            if (bar) bar->SetFillAmount(animator->CurrentState(kReloadLayer).normalizedTime);
        } else if (!reloading) {
            if (bar) bar->SetFillAmount(0);
            if (animator) animator->SetFloat(kReloadSpeedParameter, 1);
            co_return;
        }
        co_await NextFrame{};
    }
}

// ---- Speed changes ----

void Player::SetMoveSpeed(float speed) {
    if (KitCharacter* character = characterController.Get())
        character->moveSpeed = speed;
    else
        WarnOnce(kNoController, "no character controller for the speed change");
}

void Player::SlowDownForSeconds(float seconds, float effect) {
    // Based on the default speed and not the current one, so changes do not multiply: with a
    // default of 5, effect 2 gives 10 and effect 0 gives 2.5, whatever ran before.
    slowSpeed = defaultSpeed * (effect == 0 ? 0.5f : effect);
    // The replaced change's end step does not run; this one's restores everything.
    slowDown_.Stop();
    slowDown_ = StartRoutine(SlowDownForSecondsRoutine(seconds));
}

Routine Player::SlowDownForSecondsRoutine(float seconds) {
    // The particles follow from the resulting speed; an effect of 1 changes nothing and plays
    // neither.
    if (slowSpeed < defaultSpeed) {
        if (ParticleSystem* p = stinkParticle.Get()) p->Play();
    } else if (slowSpeed > defaultSpeed) {
        if (ParticleSystem* p = speedParticle.Get()) p->Play();
    }
    SetMoveSpeed(slowSpeed);
    co_await WaitSeconds{seconds};
    slowSpeed = defaultSpeed * 0.5f;
    SetMoveSpeed(defaultSpeed);
    if (ParticleSystem* p = stinkParticle.Get()) p->Stop();
    if (ParticleSystem* p = speedParticle.Get()) p->Stop();
}

// ---- Knockback ----

void Player::ApplyKnockback(const Vec3& direction, float force, float duration) {
    // A duration of zero or less gives no push, because OnFixedStep returns before it divides by
    // the duration.
    knockbackTimer = knockbackDuration = duration;
    knockbackVelocity = Normalize(direction) * force;
}

void Player::OnFixedStep() {
    if (!(knockbackTimer > 0)) return;
    RigidBody* body = rb.Get();
    if (!body) {
        WarnOnce(kNoBody, "no rigid body to push");
    } else {
        const Vec3 local = transform().InverseTransformDirection(body->velocity());
        body->SetVelocity(Vec3(knockbackVelocity.x, local.y, knockbackVelocity.z));
    }
    const float step = Time::fixedDeltaTime();
    knockbackTimer -= step;
    // Takes the same share off in each step. With a step of 0.02 s and a duration of 0.2 s the
    // share is 0.1, so about 35% of the push is left after ten steps, when the timer runs out. The
    // clamp covers a duration shorter than one step: one full push, then nothing.
    const float t = Clamp01(step / knockbackDuration);
    knockbackVelocity = knockbackVelocity + (Vec3Zero() - knockbackVelocity) * t;
}

// ---- Every frame ----

void Player::OnFrame() {
    if (transform().position().y < kFallLimit) {
        if (Game* game = Game::Instance())
            transform().SetPosition(game->transform().position() + Vec3(0, 1, 0));
        else
            WarnOnce(kNoSession, "no level session to return to after a fall");
    }

    KitCharacter* character = characterController.Get();
    if (!character) return;
    // Acts on the change of the flag and not on its value, so the panel opens and the routine
    // starts once per reload.
    if (character->isReloading && !reloading) {
        reloading = true;
        ShowReloadPanel(true);
        StartRoutine(ReloadFill());
    } else if (!character->isReloading && reloading) {
        reloading = false;
        ShowReloadPanel(false);
    }
}

BH_REGISTER_COMPONENT(Player, "Player") {
    r.Field("health", &Player::health);
    r.Field("characterController", &Player::characterController);
    r.Field("rb", &Player::rb);
    r.Field("baseReloadTime", &Player::baseReloadTime);
    r.Field("reloadSpeedMultiplier", &Player::reloadSpeedMultiplier);
    r.Field("reloading", &Player::reloading);
    r.Field("resurrectingPig", &Player::resurrectingPig);
    r.Field("stinkParticle", &Player::stinkParticle);
    r.Field("speedParticle", &Player::speedParticle);
    r.Field("defaultSpeed", &Player::defaultSpeed);
    r.Field("slowSpeed", &Player::slowSpeed);
    r.Field("playerAnimator", &Player::playerAnimator);
    r.Field("knockbackVelocity", &Player::knockbackVelocity);
    r.Field("knockbackTimer", &Player::knockbackTimer);
    r.Field("knockbackDuration", &Player::knockbackDuration);
    r.Op("Respawn", &Player::Respawn);
}

}  // namespace barnhold
