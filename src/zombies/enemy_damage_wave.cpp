/*
 * Grows a trigger ring through one scale tween and damages tagged characters as they enter it;
 * StartWave runs it and hands the object back to the pool on completion, while ResetWave and
 * OnDisabled cut it short.
 */
#include "zombies/enemy_damage_wave.h"

#include "combat/health.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/physics/colliders.h"

using namespace bh;

namespace barnhold {

void EnemyDamageWave::OnCreate() { originalScale = transform().localScale(); }

void EnemyDamageWave::StartWave() {
    transform().SetLocalScale(Vec3(0.0f, originalScale.y, 0.0f));
    // An earlier growth is stopped first so that two tweens do not drive the same scale.
    if (waveTween) waveTween.Kill();
    waveTween = Tweens(world())
                    .ScaleTo(transform(), Vec3(maxScale, originalScale.y, maxScale), growSpeed)
                    .WithEase(Ease::OutQuad)
                    .BindTo(*this)
                    .WhenDone([this] { ReleaseToPool(); });
}

void EnemyDamageWave::ResetWave() {
    transform().SetLocalScale(Vec3(0.0f, originalScale.y, 0.0f));
    if (waveTween) waveTween.Kill();
}

void EnemyDamageWave::OnDisabled() {
    ResetWave();
    if (waveTween) waveTween.Kill();
}

void EnemyDamageWave::OnTriggerEnter(Collider& other) {
    // No list of victims is kept, so a character that leaves the ring and enters again is hurt
    // again.
    if (!other.CompareTag(CharacterTag)) return;
    if (JUHealth* h = other.GetComponent<JUHealth>()) h->DoDamage(Damage, Vec3(0.0f));
}

BH_REGISTER_COMPONENT(EnemyDamageWave, "EnemyDamageWave") {
    r.Base<Poolable>();
    r.Field("Damage", &EnemyDamageWave::Damage);
    r.Field("CharacterTag", &EnemyDamageWave::CharacterTag);
    r.Field("growSpeed", &EnemyDamageWave::growSpeed);
    r.Field("maxScale", &EnemyDamageWave::maxScale);
    r.Field("originalScale", &EnemyDamageWave::originalScale);
    r.Op("StartWave", &EnemyDamageWave::StartWave);
    r.Op("ResetWave", &EnemyDamageWave::ResetWave);
}

}  // namespace barnhold
