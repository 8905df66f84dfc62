// A reacting character: a non-player character that answers the player walking into its
// trigger with a random clip on its own audio source (directly, not through the sound
// service; give the source ApplySettingsToSourse to follow the sound switch), its particle
// effect, and a speech bubble that pops up with a random text and hides `textDuration`
// scaled seconds after the latest entry.
//
// First frame: one of `animationTriggers`, drawn uniformly, is set on `animator` (when
// both are there); the bubble is hidden and its authored local scale kept as `bubbleSize`.
// An entry of a collider tagged "Player": the clip, the effect, then (with texts, bubble
// and label) the text, the bubble shown at scale 0 and tweened to `bubbleSize` over
// `bounceDuration` with back-out (overshoot 1.70158), and the hiding wait restarted.
//
// Draws (trigger, clip, text) come from the cosmetic random stream: the character's
// chatter never shifts what a seeded run draws for its waves.
// Guarantees: each part is skipped when what it needs is missing; a character without its
// bubble warns once at its first frame and still plays its clip and effect. A new entry
// during a pop restarts the pop from 0 (the earlier tween is killed, never completed).
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"
#include "platform/math/vector.h"
#include "platform/tween/tween.h"

#include <memory>
#include <string>
#include <vector>

namespace bh {
class Animator;
class AudioSource;
class ParticleSystem;
class UiText;
}  // namespace bh

namespace barnhold {

class TiggerNPCSounds : public bh::Component {
public:
    bh::Handle<bh::AudioSource> audioSource;
    std::vector<std::shared_ptr<bh::AudioClip>> soundClips;
    bh::Handle<bh::ParticleSystem> particleEffect;
    bh::Handle<bh::Entity> textBubble;
    bh::Handle<bh::UiText> textMesh;
    std::vector<std::string> randomTexts;
    float textDuration = 2;
    float bounceDuration = 0.5f;
    bh::Vec3 bubbleSize{1, 1, 1};
    bh::Handle<bh::Animator> animator;
    std::vector<std::string> animationTriggers;

    void OnFirstFrame() override;
    void OnTriggerEnter(bh::Collider& other) override;

private:
    void PlayRandomAnimation();
    void PlaySound();
    void ShowBubble();
    bh::Routine HideBubbleLater();

    bh::Tween pop_;
};

}  // namespace barnhold
