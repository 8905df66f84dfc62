/*
 * A character plays one random animation at its start and answers a collider tagged Player with a
 * random sound, an effect and a speech bubble. Each reaction checks its own parts, so a missing
 * one does not hold back the others. The bubble grows to the size recorded on the first frame and
 * a routine hides it later; a new contact restarts both.
 */
#include "tutorial/npc_sounds.h"

#include "platform/animation/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/physics/colliders.h"
#include "platform/render/particles.h"
#include "platform/ui/graphics.h"

namespace barnhold {

using namespace bh;

namespace {
// The list must not be empty, which each caller tests first. The result refers into the list
// itself.
template <class T>
const T& Pick(const std::vector<T>& from) {
    return from[static_cast<size_t>(Random::CosmeticRange(0, static_cast<int>(from.size())))];
}
}  // namespace

void TiggerNPCSounds::OnFirstFrame() {
    // Runs before the bubble check, whose early return would otherwise skip it.
    PlayRandomAnimation();
    Entity* bubble = textBubble.Get();
    if (!bubble) {
        Log::Warning("TiggerNPCSounds on \"{}\": no speech bubble; the character only plays its sound and effect",
                     name());
        return;
    }
    bubble->SetActive(false);
    // Replaces any loaded bubbleSize, and must be read before ShowBubble sets the scale to zero.
    bubbleSize = bubble->transform().localScale();
}

void TiggerNPCSounds::PlayRandomAnimation() {
    Animator* anim = animator.Get();
    if (anim && !animationTriggers.empty()) anim->SetTrigger(Pick(animationTriggers));
}

void TiggerNPCSounds::OnTriggerEnter(Collider& other) {
    if (!other.CompareTag("Player")) return;
    PlaySound();
    if (ParticleSystem* effect = particleEffect.Get()) effect->Play();
    ShowBubble();
}

void TiggerNPCSounds::PlaySound() {
    AudioSource* source = audioSource.Get();
    if (soundClips.empty() || !source) return;
    // An empty element in the list can be picked, and then this contact is silent.
    if (const auto& clip = Pick(soundClips)) source->PlayOneShot(clip);
}

void TiggerNPCSounds::ShowBubble() {
    Entity* bubble = textBubble.Get();
    UiText* label = textMesh.Get();
    if (randomTexts.empty() || !bubble || !label) return;
    label->SetText(Pick(randomTexts));
    bubble->SetActive(true);
    Transform& scale = bubble->transform();
    scale.SetLocalScale(Vec3Zero());
    // An earlier pop still running would go on writing the same scale. OutBack overshoots
    // bubbleSize briefly before settling on it.
    pop_.Kill();
    pop_ = Tweens(world()).ScaleTo(scale, bubbleSize, bounceDuration).WithEase(Ease::OutBack);
    // Drops the earlier hide, so the time counts from the latest contact: with a textDuration of
    // 3, contacts at 0 s and 2 s hide the bubble at 5 s, not 3 s.
    StopAllRoutines();
    StartRoutine(HideBubbleLater());
}

// The wait starts together with the pop, so bounceDuration is part of textDuration, not added to
// it.
Routine TiggerNPCSounds::HideBubbleLater() {
    co_await WaitSeconds{textDuration};
    if (Entity* bubble = textBubble.Get()) bubble->SetActive(false);
}

BH_REGISTER_COMPONENT(TiggerNPCSounds, "TiggerNPCSounds") {
    r.Field("audioSource", &TiggerNPCSounds::audioSource);
    r.Field("soundClips", &TiggerNPCSounds::soundClips);
    r.Field("particleEffect", &TiggerNPCSounds::particleEffect);
    r.Field("textBubble", &TiggerNPCSounds::textBubble);
    r.Field("textMesh", &TiggerNPCSounds::textMesh);
    r.Field("randomTexts", &TiggerNPCSounds::randomTexts);
    r.Field("textDuration", &TiggerNPCSounds::textDuration);
    r.Field("bounceDuration", &TiggerNPCSounds::bounceDuration);
    r.Field("bubbleSize", &TiggerNPCSounds::bubbleSize);
    r.Field("animator", &TiggerNPCSounds::animator);
    r.Field("animationTriggers", &TiggerNPCSounds::animationTriggers);
}

}  // namespace barnhold
