// The hit marker: the crosshair's feedback for a successful shot or melee blow. A hit on
// an object whose tag is listed in `HitTags` flashes the marker (`CriticalHitColor` for
// "Head", `NormalHitColor` otherwise), plays `HitAudioClip`, pulses the marker's size and
// lets it fade back to `ClearWhite`; with `ShowDamage` a damage number over the hit point
// fades too, and a blow above `CriticalHitMax` swaps the hit sound for the big-hit sound.
// Hitters call the static HitCheck and need no reference to the HUD.
//
// Assumes: the component sits on the HUD's marker image, next to its audio source.
// Guarantees:
//  - `instance` is the marker enabled last; it is never cleared, and a check for a marker
//    that is gone does nothing. A disabled marker still takes checks (its fades wait).
//  - Every listed copy of a tag is one hit: colour, damage and pulse of the last win.
//  - A pulse grows over `scaleTime`, then shrinks back to `HitStartScale` over
//    `returnTime`; a new hit kills the running step where it stands and grows again from
//    there.
//  - A missing image, text, source or clip skips only its own step. When the marker's
//    own object has no image or source, the ones given in scene data are kept.
//  - The damage number starts faded out (`ClearWhite`): until the first hit it stays where
//    the HUD put it rather than following the world origin across (and off) the screen.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/math/color.h"
#include "platform/math/vector.h"
#include "platform/tween/tween.h"

#include <memory>
#include <string>
#include <vector>

namespace bh {
class AudioSource;
class UiImage;
class UiText;
}  // namespace bh

namespace barnhold {

class HitMarkerEffect : public bh::Component {
public:
    static bh::Handle<HitMarkerEffect> instance;

    bh::Handle<bh::UiImage> HitImage;
    bh::Handle<bh::AudioSource> HitSound;
    bool EnableHitEffect = true;
    std::shared_ptr<bh::AudioClip> HitAudioClip;
    std::vector<std::string> HitTags;
    bh::Color HitColor{1, 1, 1, 1};
    float Speed = 5;
    bh::Color ClearWhite{1, 1, 1, 0};
    bool ShowDamage = false;
    std::shared_ptr<bh::AudioClip> CriticalDamageAudioClip;
    bh::Handle<bh::UiText> DamageText;
    float CriticalHitMax = 50;
    float TextFadeSpeed = 3;
    bh::Color NormalHitColor{1, 1, 1, 1};
    bh::Color CriticalHitColor{1, 0, 0, 1};
    bh::Vec3 HitDamagePosition{0, 0, 0};
    float CurrentDamage = 0;
    bh::Handle<bh::UiImage> hitImg;  // kept for scene data; nothing reads it
    float hitSensibility = 0.2f;
    float scaleTime = 0.1f;
    float returnTime = 0.3f;
    bh::Vec3 HitStartScale{1, 1, 1};
    bh::Tween currentTween;  // run-time state, not scene data

    static constexpr const char* kHeadTag = "Head";

    // Called by hitters: one Hit for every entry of the enabled marker's HitTags equal to
    // the tag; nothing without a live marker.
    static void HitCheck(const std::string& CollidedObjectTag, bh::Vec3 hitPosition, float Damage);
    void Hit(const std::string& CollidedObjectTag);
    void ResizeHit(bh::UiImage& img);

    void OnCreate() override;
    void OnEnabled() override;
    void OnFrame() override;

private:
    void FadeDamageText(float dt);
};

}  // namespace barnhold
