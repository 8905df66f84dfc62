/*
 * Components that turn game events into sounds: button clicks, toggle changes, damage, death,
 * grenade throws and a periodic timer. They find their neighbours on the same entity, subscribe
 * with themselves as the key, and unsubscribe by that key when destroyed. Most sounds go through
 * AudioManager's external plays, which obey the sound-effects switch; a few play directly on a
 * source and don't consult it. Callbacks hold a handle instead of a raw pointer, so a call that
 * arrives after the component is gone does nothing.
 */
#include "audio/emitters.h"

#include "audio/audio_manager.h"
#include "combat/health.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/world.h"
#include "platform/kit/inventory.h"

using namespace bh;

namespace barnhold {

// ---- ButtonSound ----

void ButtonSound::OnFirstFrame() {
    // The button is remembered in a handle, so OnDestroyed can tell whether it still exists: the
    // two may be destroyed in either order.
    button_ = entity().GetComponent<UiButton>();
    if (UiButton* b = button_.Get()) {
        Handle<ButtonSound> self = this;
        b->onClick.AddListener([self] { if (ButtonSound* s = self.Get()) s->PlayDefaultButtonSound(); }, this);
    }
}

void ButtonSound::OnDestroyed() {
    if (UiButton* b = button_.Get()) b->onClick.RemoveListenerKey(this);
}

// Plays on the player's source, not one of the button's own, so clicks are silent until a player
// has registered its source. The first entry of each list is used.
void ButtonSound::PlayDefaultButtonSound() {
    AudioManager* audio = AudioManager::Instance();
    if (!audio) return;
    // The manager's own switch test keeps a missing player source silent too.
    if (audio->soundsOn)
        audio->PlaySoundExternal(audio->playerAudioSourse.Get(), true, false, false, defaultButtonSound);
    // The buy sound comes on top of the default one, not instead of it. Both share one source, so
    // the pitch drawn here replaces the one drawn for the default sound.
    if (IsBuyEventButton && audio->soundsOn)
        audio->PlaySoundExternal(audio->playerAudioSourse.Get(), true, false, false, buyButtonSound);
}

// ---- ButtonSoundHaptic ----

void ButtonSoundHaptic::OnFirstFrame() {
    // These lookups overwrite whatever scene data put in the two fields. An entity with both a
    // button and a toggle plays the sound for either.
    m_button = entity().GetComponent<UiButton>();
    m_toggle = entity().GetComponent<UiToggle>();
    Handle<ButtonSoundHaptic> self = this;
    if (UiButton* b = m_button.Get())
        b->onClick.AddListener([self] { if (ButtonSoundHaptic* s = self.Get()) s->PlaySFXClick(); }, this);
    // The new value is ignored, so switching on and switching off sound the same.
    if (UiToggle* t = m_toggle.Get())
        t->onValueChanged.Subscribe([self](bool) { if (ButtonSoundHaptic* s = self.Get()) s->PlaySFXClick(); }, this);
}

void ButtonSoundHaptic::OnDestroyed() {
    if (UiButton* b = m_button.Get()) b->onClick.RemoveListenerKey(this);
    if (UiToggle* t = m_toggle.Get()) t->onValueChanged.UnsubscribeKey(this);
}

// Unlike ButtonSound, this uses the manager's own source and the sound table, so it needs no
// player and plays even with sound effects off.
void ButtonSoundHaptic::PlaySFXClick() {
    if (AudioManager* audio = AudioManager::Instance()) audio->PlaySound(soundName);
}

// ---- PlayerSoundManager ----

void PlayerSoundManager::OnFirstFrame() {
    health = entity().GetComponent<JUHealth>();
    if (JUHealth* h = health.Get()) {
        // Kept apart from the registered health field, so that OnDestroyed unsubscribes from the
        // component actually subscribed to, even if health has been pointed elsewhere since.
        listenedHealth_ = h;
        Handle<PlayerSoundManager> self = this;
        h->onDamage.Subscribe([self] { if (PlayerSoundManager* s = self.Get()) s->PlayDamageSound(); }, this);
    }
    m_audioSource = entity().GetComponent<AudioSource>();
    // A manager assigned by scene data is kept for this component's own sounds. The registration
    // below goes to Instance() regardless, because that is where ButtonSound looks for the
    // player's source.
    if (!m_audioManager) m_audioManager = AudioManager::Instance();
    // The registration stays with the service when the player is gone; the handle then
    // reads as absent and sounds aimed at it are silent.
    if (AudioManager* audio = AudioManager::Instance()) audio->SetPlayerAudioSourse(m_audioSource.Get());
}

void PlayerSoundManager::OnDestroyed() {
    if (JUHealth* h = listenedHealth_.Get()) h->onDamage.UnsubscribeKey(this);
}

// Steps and damage pick a random clip and warn on each call with an empty list. Jump and throw
// always use the first clip, and an empty list is dropped silently.
void PlayerSoundManager::PlayStepSounds() { PlayListed(stepSounds, true, "step"); }
void PlayerSoundManager::PlayJumpSounds() { Play(jumpSounds, false); }
void PlayerSoundManager::PlayDamageSound() { PlayListed(playerDamageSounds, true, "damage"); }
void PlayerSoundManager::PlayGranadeThrowSound() { Play(grenadeThrowSound, false); }

void PlayerSoundManager::PlayListed(const ClipList& clips, bool randomClip, const char* listName) {
    if (clips.empty()) {
        Log::Warning("PlayerSoundManager: no {} sounds on \"{}\"", listName, name());
        return;
    }
    Play(clips, randomClip);
}

void PlayerSoundManager::Play(const ClipList& clips, bool randomClip) {
    AudioSource* source = m_audioSource.Get();
    AudioManager* audio = m_audioManager.Get();
    if (!source || !audio) {
        // One flag covers both causes, so only the first failure is logged, however often steps
        // call this. If both are missing, the message names the audio source.
        if (!warnedMissing_)
            Log::Warning("PlayerSoundManager: \"{}\" has no {}; its sounds stay silent", name(),
                         source ? "sound service" : "audio source");
        warnedMissing_ = true;
        return;
    }
    audio->PlaySoundExternal(source, true, randomClip, false, clips);
}

// ---- EnemySounds ----

void EnemySounds::OnCreate() {
    audioSource = entity().GetComponent<AudioSource>();
    health = entity().GetComponent<JUHealth>();
}

void EnemySounds::OnFirstFrame() {
    // Looked up here rather than in OnCreate because the instance is set in AudioManager's own
    // OnCreate, which may not have run yet while a scene's entities are being created.
    if (!m_audioManager) m_audioManager = AudioManager::Instance();
    DrawCooldown();
    if (JUHealth* h = health.Get()) {
        listenedHealth_ = h;
        Handle<EnemySounds> self = this;
        h->OnDeath.AddListener([self] { if (EnemySounds* s = self.Get()) s->OnOwnerDeath(); }, this);
    }
}

void EnemySounds::OnDestroyed() {
    if (JUHealth* h = listenedHealth_.Get()) h->OnDeath.RemoveListenerKey(this);
}

// Disabling the component ends the periodic sounds. The attack and hit plays don't test the
// enabled state, so a direct call still sounds after death.
void EnemySounds::OnOwnerDeath() {
    PlayDeathSound();
    SetEnabled(false);
}

void EnemySounds::DrawCooldown() { pereodicSoundCD = Random::CosmeticRange(minPereodicSoundCD, maxPereodicSoundCD); }

void EnemySounds::OnFrame() {
    timer += Time::deltaTime();
    // The comparison is strict and the overshoot is dropped: with a cooldown of 3 and frames of
    // 0.5 seconds, the sound comes at 3.5, and counting restarts from 0 with a newly drawn
    // cooldown. This happens even if nothing can be played.
    if (timer > pereodicSoundCD) {
        timer = 0;
        DrawCooldown();
        PlayRandom(randomPereodicSounds);
    }
}

// A missing source or manager is passed over without a warning, unlike in PlayerSoundManager.
void EnemySounds::PlayRandom(const ClipList& clips) {
    AudioSource* source = audioSource.Get();
    AudioManager* audio = m_audioManager.Get();
    if (!source || !audio) return;
    audio->PlaySoundExternal(source, true, true, false, clips);
}

void EnemySounds::PlayAttackSounds() { PlayRandom(attackSounds); }
void EnemySounds::PlayBulletHitSound() { PlayRandom(bulletHitSounds); }
void EnemySounds::PlayDeathSound() { PlayRandom(deathSounds); }

// Bypasses the manager: the sound-effects switch is not consulted, the caller sets the volume, and
// the source keeps the pitch left by the last random draw.
void EnemySounds::PlayOneShot(const std::shared_ptr<AudioClip>& clip, float volume) {
    if (AudioSource* source = audioSource.Get(); source && clip) source->PlayOneShot(clip, volume);
}

// ---- BossStepSounds ----

void BossStepSounds::OnFirstFrame() { bossRigidbody = entity().GetComponent<RigidBody>(); }

void BossStepSounds::OnFrame() {
    RigidBody* body = bossRigidbody.Get();
    if (body && glm::length(body->velocity()) > movementThreshold) {
        stepTimer += Time::deltaTime();
        if (stepTimer >= stepInterval) stepTimer = 0;
    } else {
        stepTimer = 0;
    }
}

// Plays directly on the footstep source, so neither the sound-effects switch nor the sound table
// applies. With 4 clips the index runs from 0 to 3; the empty check must come first, as there
// would be nothing to index.
void BossStepSounds::PlayFootstepSound() {
    if (footstepClips.empty()) return;
    Log::Info("PlayStepSound");
    const auto& clip = footstepClips[static_cast<size_t>(Random::CosmeticRange(0, static_cast<int>(footstepClips.size())))];
    if (AudioSource* source = footstepAudioSource.Get(); source && clip) source->PlayOneShot(clip);
}

// ---- ThrowListener ----

void ThrowListener::OnCreate() {
    m_Source = entity().GetComponent<AudioSource>();
    granade = entity().GetComponent<HandThrown>();
    if (HandThrown* g = granade.Get()) {
        listened_ = g;
        Handle<ThrowListener> self = this;
        g->OnGrenadeThrown.Subscribe([self] { if (ThrowListener* t = self.Get()) t->PlayThrowSound(); }, this);
    }
}

void ThrowListener::OnDestroyed() {
    if (HandThrown* g = listened_.Get()) g->OnGrenadeThrown.UnsubscribeKey(this);
}

void ThrowListener::PlayThrowSound() {
    AudioSource* source = m_Source.Get();
    if (!source) {
        if (!warnedNoSource_) Log::Warning("ThrowListener: \"{}\" has no audio source; its throws are silent", name());
        warnedNoSource_ = true;
        return;
    }
    // Plays the clip set on the source itself, with the source's own settings. A source without a
    // clip stays silent and logs nothing.
    if (source->clip) source->Play();
}

// ---- scene data ----

BH_REGISTER_COMPONENT(ButtonSound, "ButtonSound") {
    r.Field("defaultButtonSound", &ButtonSound::defaultButtonSound);
    r.Field("buyButtonSound", &ButtonSound::buyButtonSound);
    r.Field("IsBuyEventButton", &ButtonSound::IsBuyEventButton);
    r.Op("PlayDefaultButtonSound", &ButtonSound::PlayDefaultButtonSound);
}

BH_REGISTER_COMPONENT(ButtonSoundHaptic, "ButtonSoundHaptic") {
    r.Field("soundName", &ButtonSoundHaptic::soundName);
    r.Field("m_button", &ButtonSoundHaptic::m_button);
    r.Field("m_toggle", &ButtonSoundHaptic::m_toggle);
    r.Op("PlaySFXClick", &ButtonSoundHaptic::PlaySFXClick);
}

BH_REGISTER_COMPONENT(PlayerSoundManager, "PlayerSoundManager") {
    r.Field("stepSounds", &PlayerSoundManager::stepSounds);
    r.Field("playerDamageSounds", &PlayerSoundManager::playerDamageSounds);
    r.Field("jumpSounds", &PlayerSoundManager::jumpSounds);
    r.Field("grenadeThrowSound", &PlayerSoundManager::grenadeThrowSound);
    r.Field("m_audioManager", &PlayerSoundManager::m_audioManager);
    r.Field("m_audioSource", &PlayerSoundManager::m_audioSource);
    r.Field("health", &PlayerSoundManager::health);
    r.Op("PlayStepSounds", &PlayerSoundManager::PlayStepSounds);
    r.Op("PlayJumpSounds", &PlayerSoundManager::PlayJumpSounds);
    r.Op("PlayDamageSound", &PlayerSoundManager::PlayDamageSound);
    r.Op("PlayGranadeThrowSound", &PlayerSoundManager::PlayGranadeThrowSound);
}

// A pereodicSoundCD given here is replaced by a random draw on the first frame, but a timer value
// counts as a head start: with timer at 2 and a draw of 5, the first periodic sound comes after
// just over 3 seconds.
BH_REGISTER_COMPONENT(EnemySounds, "EnemySounds") {
    r.Field("randomPereodicSounds", &EnemySounds::randomPereodicSounds);
    r.Field("deathSounds", &EnemySounds::deathSounds);
    r.Field("attackSounds", &EnemySounds::attackSounds);
    r.Field("bulletHitSounds", &EnemySounds::bulletHitSounds);
    r.Field("minPereodicSoundCD", &EnemySounds::minPereodicSoundCD);
    r.Field("maxPereodicSoundCD", &EnemySounds::maxPereodicSoundCD);
    r.Field("m_audioManager", &EnemySounds::m_audioManager);
    r.Field("audioSource", &EnemySounds::audioSource);
    r.Field("health", &EnemySounds::health);
    r.Field("pereodicSoundCD", &EnemySounds::pereodicSoundCD);
    r.Field("timer", &EnemySounds::timer);
    r.Op("PlayAttackSounds", &EnemySounds::PlayAttackSounds);
    r.Op("PlayBulletHitSound", &EnemySounds::PlayBulletHitSound);
    r.Op("PlayDeathSound", &EnemySounds::PlayDeathSound);
}

BH_REGISTER_COMPONENT(BossStepSounds, "BossStepSounds") {
    // The component never looks this source up itself, unlike bossRigidbody, so it has to be
    // assigned or footsteps stay silent.
    r.Field("footstepAudioSource", &BossStepSounds::footstepAudioSource);
    r.Field("footstepClips", &BossStepSounds::footstepClips);
    r.Field("stepInterval", &BossStepSounds::stepInterval);
    r.Field("movementThreshold", &BossStepSounds::movementThreshold);
    r.Field("bossRigidbody", &BossStepSounds::bossRigidbody);
    r.Field("stepTimer", &BossStepSounds::stepTimer);
    r.Op("PlayFootstepSound", &BossStepSounds::PlayFootstepSound);
}

BH_REGISTER_COMPONENT(ThrowListener, "ThrowListener") {
    r.Field("m_Source", &ThrowListener::m_Source);
    r.Field("granade", &ThrowListener::granade);
    r.Op("PlayThrowSound", &ThrowListener::PlayThrowSound);
}

}  // namespace barnhold
