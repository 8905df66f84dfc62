/*
 * Turns a hit reported through a static call into colour, sound, a size pulse and a damage number
 * on the HUD. HitCheck reaches the marker through `instance`, stores the hit's point and damage on
 * it, then calls Hit for each matching tag. Hit sets the colours to full strength and starts the
 * pulse; OnFrame fades the colours afterwards, while the tweens change the size on their own. The
 * stored damage must be set before Hit reads it, and the stored point is read again in every frame
 * of the text's fade.
 */
#include "feedback/hit_marker.h"

#include "platform/audio/audio_source.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/math/format.h"
#include "platform/render/camera.h"
#include "platform/ui/graphics.h"
#include "platform/ui/placement.h"
#include "platform/ui/rect.h"

#include <cmath>

namespace barnhold {

using namespace bh;

Handle<HitMarkerEffect> HitMarkerEffect::instance;

namespace {
// The damage number as a whole number, cut toward zero (37.9 reads 37, -0.5 reads 0).
std::string WholeDamage(float damage) {
    double whole = std::trunc(static_cast<double>(damage));
    // Truncating -0.5 gives -0.0, which compares equal to 0, so the assignment swaps it for a
    // plain 0.
    if (whole == 0) whole = 0;  // no "-0"
    return FormatGeneral(whole, CurrentCulture());
}
}  // namespace

void HitMarkerEffect::OnCreate() {
    if (AudioSource* own = GetComponent<AudioSource>()) HitSound = own;
    if (UiImage* own = GetComponent<UiImage>()) HitImage = own;
    // Taken after HitImage is settled and before a pulse has changed the size, because each pulse
    // grows from this scale and shrinks back to it.
    if (const UiImage* image = HitImage.Get()) HitStartScale = image->transform().localScale();
    // Faded out already: the number is not pinned to a hit point before the first hit.
    if (UiText* text = DamageText.Get()) text->color = ClearWhite;
}

void HitMarkerEffect::OnEnabled() { instance = this; }

void HitMarkerEffect::HitCheck(const std::string& CollidedObjectTag, Vec3 hitPosition, float Damage) {
    HitMarkerEffect* marker = instance.Get();
    if (!marker) return;
    // By index: the list is the marker's own and may be edited by what a hit calls.
    for (size_t i = 0; i < marker->HitTags.size(); ++i) {
        if (marker->HitTags[i] != CollidedObjectTag) continue;
        marker->HitDamagePosition = hitPosition;
        marker->CurrentDamage = Damage;
        marker->Hit(CollidedObjectTag);
    }
}

void HitMarkerEffect::Hit(const std::string& CollidedObjectTag) {
    if (UiImage* image = HitImage.Get()) {
        image->color = CollidedObjectTag == kHeadTag ? CriticalHitColor : NormalHitColor;
        // The hit sound and the pulse belong to the image branch: without an image a hit gives
        // only the damage number and the big-hit sound.
        if (AudioSource* source = HitSound.Get(); source && HitAudioClip) source->PlayOneShot(HitAudioClip);
        ResizeHit(*image);
    }
    UiText* text = DamageText.Get();
    // Leaving here also skips the big-hit sound, which therefore needs both ShowDamage and a text.
    if (!text || !ShowDamage) return;
    text->color = HitColor;
    text->SetText(WholeDamage(CurrentDamage));
    AudioSource* source = HitSound.Get();
    // Compares the uncut damage, and strictly: with a limit of 50, a blow of 50 keeps the hit
    // sound, while 50.4 swaps it although the text reads 50.
    if (CurrentDamage > CriticalHitMax && CriticalDamageAudioClip && source) {
        // Stop must come before the new one-shot, or it would silence that one instead of the hit
        // sound started above.
        source->Stop();
        source->PlayOneShot(CriticalDamageAudioClip);
    }
}

void HitMarkerEffect::ResizeHit(UiImage& img) {
    // `currentTween` holds whichever step is running, since the completion below stores the
    // shrinking step in it too. One kill therefore covers both halves of a pulse.
    if (currentTween) currentTween.Kill();
    TweenService& tweens = Tweens(world());
    Transform& t = img.transform();
    // Measured from the start scale, not the present one, so quick hits do not add up: from 1 with
    // 0.2 the goal stays 1.2, even when the pulse restarts at 1.1.
    const Vec3 grown = HitStartScale + Vec3(hitSensibility);
    Handle<HitMarkerEffect> self(this);
    Handle<Transform> target(&t);
    currentTween = tweens.ScaleTo(t, grown, scaleTime).WhenDone([self, target] {
        HitMarkerEffect* marker = self.Get();
        Transform* shrinking = target.Get();
        if (!marker || !shrinking) return;
        marker->currentTween =
            Tweens(marker->world()).ScaleTo(*shrinking, marker->HitStartScale, marker->returnTime);
    });
}

void HitMarkerEffect::OnFrame() {
    const float dt = world().time().deltaTime;
    // Each frame covers a share of the distance left: Speed 5 at 0.02 s gives 0.1, so alpha goes
    // 1, 0.9, 0.81 and slows as it nears ClearWhite.
    if (UiImage* image = HitImage.Get(); image && EnableHitEffect)
        image->color = Lerp(image->color, ClearWhite, Speed * dt);
    FadeDamageText(dt);
}

void HitMarkerEffect::FadeDamageText(float dt) {
    UiText* text = DamageText.Get();
    if (!ShowDamage || !text || text->color == ClearWhite) return;
    // Placed anew in each frame of the fade, so the number stays over the hit point while the
    // camera moves.
    if (UiRect* rect = text->GetComponent<UiRect>()) {
        PlacementOptions options;
        options.clampToScreen = false;
        options.edgeMargin = 20;
        PlaceAtWorldPoint(*rect, Camera::MainOf(world()), HitDamagePosition, options);
    }
    text->color = Lerp(text->color, ClearWhite, TextFadeSpeed * dt);
}

BH_REGISTER_COMPONENT(HitMarkerEffect, "HitMarkerEffect") {
    r.Field("HitImage", &HitMarkerEffect::HitImage);
    r.Field("HitSound", &HitMarkerEffect::HitSound);
    r.Field("EnableHitEffect", &HitMarkerEffect::EnableHitEffect);
    r.Field("HitAudioClip", &HitMarkerEffect::HitAudioClip);
    r.Field("HitTags", &HitMarkerEffect::HitTags);
    r.Field("HitColor", &HitMarkerEffect::HitColor);
    r.Field("Speed", &HitMarkerEffect::Speed);
    r.Field("ClearWhite", &HitMarkerEffect::ClearWhite);
    r.Field("ShowDamage", &HitMarkerEffect::ShowDamage);
    r.Field("CriticalDamageAudioClip", &HitMarkerEffect::CriticalDamageAudioClip);
    r.Field("DamageText", &HitMarkerEffect::DamageText);
    r.Field("CriticalHitMax", &HitMarkerEffect::CriticalHitMax);
    r.Field("TextFadeSpeed", &HitMarkerEffect::TextFadeSpeed);
    r.Field("NormalHitColor", &HitMarkerEffect::NormalHitColor);
    r.Field("CriticalHitColor", &HitMarkerEffect::CriticalHitColor);
    r.Field("HitDamagePosition", &HitMarkerEffect::HitDamagePosition);
    r.Field("CurrentDamage", &HitMarkerEffect::CurrentDamage);
    r.Field("hitImg", &HitMarkerEffect::hitImg);
    r.Field("hitSensibility", &HitMarkerEffect::hitSensibility);
    r.Field("scaleTime", &HitMarkerEffect::scaleTime);
    r.Field("returnTime", &HitMarkerEffect::returnTime);
    // A value set before OnCreate is replaced there by the image's own scale when there is an
    // image.
    r.Field("HitStartScale", &HitMarkerEffect::HitStartScale);
}

}  // namespace barnhold
