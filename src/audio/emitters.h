// Sound emitters: small components that make buttons, toggles, the player and zombies
// sound. Button clicks, the player's sounds and zombie sounds go through the sound service
// (AudioManager) and so respect its sound-effects switch; the boss footsteps and a thrown
// grenade's sound play straight on their own source. Most of the operations are called by
// animation events or by notifications, by name.
//
// Assumes: the sound service is AudioManager::Instance() when a component starts; buttons,
// toggles, health, grenades and sources sit on the emitter's own entity.
// Guarantees:
//  - A missing service, source, clip list or clip makes an operation silent; nothing is
//    dereferenced through a missing object. Only the player's emitters log: a warning
//    naming the object for every step or damage sound asked of an empty list, and one
//    warning per component life for a missing source or service.
//  - Listeners attached to a button, toggle or health are removed when the emitter is
//    destroyed, and a listener never reaches an emitter that is gone.
//  - EnemySounds is off from its zombie's death on; its mutter timer keeps its value
//    when the zombie is switched on again.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/registry.h"
#include "platform/physics/rigid_body.h"
#include "platform/ui/controls.h"

#include <memory>
#include <string>
#include <vector>

namespace bh {
class HandThrown;
}

namespace barnhold {

class AudioManager;
class JUHealth;

using ClipList = std::vector<std::shared_ptr<bh::AudioClip>>;

// Click (and, for buy buttons, purchase) sounds on the player's source.
class ButtonSound : public bh::Component {
public:
    std::vector<std::string> defaultButtonSound{"SND_Button_1"};
    std::vector<std::string> buyButtonSound{"SND_Good_Sound_1"};
    bool IsBuyEventButton = false;

    void PlayDefaultButtonSound();

    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    bh::Handle<bh::UiButton> button_;
};

// A click from the service's own source, whatever the sound-effects switch says.
class ButtonSoundHaptic : public bh::Component {
public:
    std::string soundName = "SND_Button_1";
    bh::Handle<bh::UiButton> m_button;
    bh::Handle<bh::UiToggle> m_toggle;

    void PlaySFXClick();

    void OnFirstFrame() override;
    void OnDestroyed() override;
};

// The player's steps, jumps, damage and grenade throws on the player's own source, which
// it registers with the sound service as the player's source when it starts.
class PlayerSoundManager : public bh::Component {
public:
    ClipList stepSounds;
    ClipList playerDamageSounds;
    ClipList jumpSounds;
    ClipList grenadeThrowSound;
    bh::Handle<AudioManager> m_audioManager;
    bh::Handle<bh::AudioSource> m_audioSource;
    bh::Handle<JUHealth> health;

    void PlayStepSounds();
    void PlayJumpSounds();
    void PlayDamageSound();
    void PlayGranadeThrowSound();

    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    // Warns (naming the object) when the list is empty, as a step or damage sound should
    // always have something to play.
    void PlayListed(const ClipList& clips, bool randomClip, const char* listName);
    void Play(const ClipList& clips, bool randomClip);
    bh::Handle<JUHealth> listenedHealth_;
    bool warnedMissing_ = false;
};

// A zombie's mutter, attack, bullet-hit and death sounds on its own source.
class EnemySounds : public bh::Component {
public:
    ClipList randomPereodicSounds;
    ClipList deathSounds;
    ClipList attackSounds;
    ClipList bulletHitSounds;
    float minPereodicSoundCD = 4.5f;
    float maxPereodicSoundCD = 9;
    bh::Handle<AudioManager> m_audioManager;
    bh::Handle<bh::AudioSource> audioSource;
    bh::Handle<JUHealth> health;
    float pereodicSoundCD = 0;
    float timer = 0;

    void PlayAttackSounds();
    void PlayBulletHitSound();
    void PlayDeathSound();
    // Straight on the zombie's source at `volume`, no switch test.
    void PlayOneShot(const std::shared_ptr<bh::AudioClip>& clip, float volume);

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    void PlayRandom(const ClipList& clips);
    void DrawCooldown();
    void OnOwnerDeath();
    bh::Handle<JUHealth> listenedHealth_;
};

// The boss's footsteps, played by animation events on their own source; the step timer
// runs only while the body moves faster than movementThreshold.
class BossStepSounds : public bh::Component {
public:
    bh::Handle<bh::AudioSource> footstepAudioSource;
    ClipList footstepClips;
    float stepInterval = 0.5f;
    float movementThreshold = 0.1f;
    bh::Handle<bh::RigidBody> bossRigidbody;
    float stepTimer = 0;

    void PlayFootstepSound();

    void OnFirstFrame() override;
    void OnFrame() override;
};

// The throw sound of the kit's grenade on the same object: the source's own clip from its
// start at each throw, whatever the sound-effects switch says.
class ThrowListener : public bh::Component {
public:
    bh::Handle<bh::AudioSource> m_Source;
    bh::Handle<bh::HandThrown> granade;

    void PlayThrowSound();

    void OnCreate() override;
    void OnDestroyed() override;

private:
    bh::Handle<bh::HandThrown> listened_;
    bool warnedNoSource_ = false;
};

}  // namespace barnhold
