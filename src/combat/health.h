// Health of everything that can be hurt: the player, zombies, the barn and its hit
// areas, barricade parts. Every damage dealer hurts through DoDamage.
//
// Assumes: one JUHealth per hurtable object; its damage texts come from a pool of
// entities carrying DamagePopup (the pool owns them; a popup sends itself back after
// `lifeTime`).
// Guarantees:
//  - Health stays within [0, MaxHealth] after every operation here; each blow is rounded
//    to a whole number first, exact halves to the even neighbour.
//  - Death is decided by CheckHealthState only: 0.016 s after a blow, and every 0.5 s
//    (scaled time) from the first frame on, so a direct write of Health is seen within
//    0.5 s. OnDeath is raised once per transition to dead; a revival is silent.
//  - An immortal object ignores blows entirely; a dead one still takes them (Health
//    stays 0) and still raises onDamage and onBarnDamageTaken.
//  - No pool, no popup text component or no blood template only drops that feedback.
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/kit/kit_health.h"
#include "platform/math/color.h"
#include "platform/math/vector.h"
#include "platform/pool/pool.h"

#include <string>

namespace bh {
class UiText;
}

namespace barnhold {

// A floating number over a hurt object; drifts while shown.
class DamagePopup : public bh::Poolable {
public:
    float floatSpeed = 10;
    bh::Vec3 floatDirection{0, 1, 0};
    bh::Handle<bh::UiText> Text;
    // Seconds on screen before the popup goes back to its pool.
    float lifeTime = 1;

    void OnEnabled() override;
    void OnFrame() override;
};

class JUHealth : public bh::KitHealth {
public:
    float Health = 100;
    float MaxHealth = 100;
    bool BloodScreenEffect = false;
    bh::TemplateRef BloodHitParticle;
    bh::WiredEvent OnDeath;
    bh::PoolRef DamageTextTemplate;
    bh::Color red{0, 0, 0, 0};
    bh::Color green{0, 0, 0, 0};
    bool IsDead = false;
    bool IsImmortal = false;
    bh::Event<> onDamage;
    bh::Event<float, bh::Vec3> onBarnDamageTaken;

    // hitPosition is a world position, or the zero vector for a blow without one.
    void DoDamage(float damage, bh::Vec3 hitPosition);
    // For callers holding a health that may be missing: a null health logs a warning.
    static void DoDamage(JUHealth* health, float damage, bh::Vec3 hitPosition);
    void CheckHealthState();
    void HealText(float healAmount);
    void HeadshotText();
    void DamageTextCall(float damage);
    void LimitHealth();

    // Exact halves go to the even neighbour; used for every blow.
    static float RoundDamage(float damage);

    // What the character kit asks of a character's health.
    bool KitIsDead() const override { return IsDead; }
    void KitRevive() override;
    void KitHurt(float damage, const bh::Vec3& at) override { DoDamage(damage, at); }

    void OnFirstFrame() override;

private:
    float Clamped(float value) const;
    void ShowText(const std::string& text, const bh::Color& color);
    void SpawnBlood(const bh::Vec3& hitPosition);
};

}  // namespace barnhold
