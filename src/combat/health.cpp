/*
 * Turns blows into lost health, feedback and death. DoDamage rounds the blow, subtracts it at
 * once, queues a CheckHealthState and then shows blood and text and raises the damage events.
 * CheckHealthState sets IsDead and raises OnDeath; it runs from that queued call, from a repeating
 * one started on the first frame, and from KitRevive. Health passes through Clamped on its way,
 * and the texts are DamagePopups taken from a pool, which drift and give themselves back.
 */
#include "combat/health.h"

#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/kit/damage_overlay.h"
#include "platform/kit/melee.h"
#include "platform/math/format.h"
#include "platform/ui/graphics.h"

#include <cmath>

namespace barnhold {

using namespace bh;

namespace {
// Blows landing within this delay are all subtracted before the first of their checks decides on
// death.
constexpr float kCheckDelay = 0.016f;
constexpr float kCheckRate = 0.5f;
constexpr float kBloodLifetime = 3.0f;
const Vec3 kPopupLift{0, 1.8f, 0};
}  // namespace

// ---- DamagePopup ----

void DamagePopup::OnEnabled() {
    // Nothing else gives a popup back; one placed by hand (no pool) simply stays.
    if (pool()) ReleaseToPool(lifeTime);
}

// floatDirection is not normalised, so its length scales the speed; the defaults climb 10 units in
// the popup's one second.
void DamagePopup::OnFrame() {
    float dt = world().time().deltaTime;
    transform().SetPosition(transform().position() + floatDirection * (floatSpeed * dt));
}

// ---- JUHealth ----

float JUHealth::RoundDamage(float damage) {
    // In float, 0.49999997 + 0.5 would already round up to 1; in double the sum stays below 1 and
    // the blow becomes 0.
    double d = damage;
    double below = std::floor(d);
    // 2.5 has 2 below it, which is even, and gives 2; 3.5 gives 4; -2.5 has -3 below it and gives
    // -2.
    if (d - below == 0.5) return static_cast<float>(std::fmod(below, 2.0) == 0 ? below : below + 1);
    return static_cast<float>(d >= 0 ? std::floor(d + 0.5) : std::ceil(d - 0.5));
}

float JUHealth::Clamped(float value) const {
    // Must come first: NaN fails both comparisons below and would be returned unchanged.
    if (std::isnan(value)) {
        Log::Warning("JUHealth on \"{}\": health was not a number; taken as 0", name());
        return 0;
    }
    if (value < 0) return 0;
    if (value > MaxHealth) return MaxHealth;
    return value;
}

void JUHealth::OnFirstFrame() {
    Health = Clamped(Health);
    CallRepeating("CheckHealthState", 0, kCheckRate, [this] { CheckHealthState(); });
    if (ObjectPool* pool = DamageTextTemplate.Get(world())) pool->Initialize(false);
}

void JUHealth::KitRevive() {
    // Health is filled before the check, which then clears IsDead at once instead of at the next
    // repeating check.
    Health = MaxHealth;
    CheckHealthState();
}

void JUHealth::DoDamage(JUHealth* health, float damage, Vec3 hitPosition) {
    if (!health) {
        Log::Warning("DoDamage on a missing health; blow of {} dropped", damage);
        return;
    }
    health->DoDamage(damage, hitPosition);
}

void JUHealth::DoDamage(float damage, Vec3 hitPosition) {
    if (IsImmortal) return;
    // Subtracting NaN would make Health NaN, which Clamped turns into 0, so the blow would kill.
    if (std::isnan(damage)) {
        Log::Warning("JUHealth on \"{}\": a blow that is not a number was ignored", name());
        return;
    }
    float rounded = RoundDamage(damage);
    // With Health 3, a blow of 4.5 is rounded to 4 and leaves 0, not -1; the text and event below
    // still report 4.
    Health = Clamped(Health - rounded);
    CallLater("CheckHealthState", kCheckDelay, [this] { CheckHealthState(); });
    if (BloodScreenEffect) DamageOverlay::FlashIn(world());
    // The squared length is compared, so positions within 0.00001 of the origin count as "no
    // position" and draw no blood.
    if (glm::dot(hitPosition, hitPosition) >= 1e-10f) SpawnBlood(hitPosition);
    DamageTextCall(rounded);
    // Listeners run before the queued check: on a killing blow they find Health at 0 while IsDead
    // is still false.
    onDamage.Raise();
    onBarnDamageTaken.Raise(rounded, hitPosition);
}

void JUHealth::SpawnBlood(const Vec3& hitPosition) {
    if (!BloodHitParticle) return;
    Entity* blood = Instantiate(world(), *BloodHitParticle, hitPosition, Quat(1, 0, 0, 0));
    if (blood) world().Destroy(*blood, kBloodLifetime);
}

void JUHealth::CheckHealthState() {
    Health = Clamped(Health);
    if (Health <= 0 && !IsDead) {
        Health = 0;
        // Set before OnDeath is raised, so a listener that calls CheckHealthState again cannot
        // raise it a second time.
        IsDead = true;
        // A dead body must not keep hurting what it touches.
        for (MeleeHitbox* dealer : GetComponentsInChildren<MeleeHitbox>()) dealer->entity().SetActive(false);
        OnDeath.Invoke();
    }
    // Comes after OnDeath, so a listener that gives health back there leaves the object alive.
    if (Health > 0) IsDead = false;
}

void JUHealth::LimitHealth() { Health = Clamped(Health); }

void JUHealth::DamageTextCall(float damage) {
    if (IsImmortal) return;
    ShowText(FormatFixed(damage, 0), red);
}

void JUHealth::HeadshotText() {
    if (IsImmortal) return;
    ShowText("HEADSHOT", red);
}

// Only shows the number and leaves Health alone; unlike the damage texts it also appears on
// immortal objects.
void JUHealth::HealText(float healAmount) { ShowText(FormatFixed(healAmount, 0), green); }

void JUHealth::ShowText(const std::string& text, const Color& color) {
    if (!DamageTextTemplate) return;
    ObjectPool* pool = DamageTextTemplate.Get(world());
    if (!pool) return;
    pool->Container().SetLocalScale(Vec3(1, 1, 1));
    DamagePopup* popup = pool->Take<DamagePopup>();
    if (!popup) return;
    // Separate statements: the three draws must happen in this order.
    float r1 = Random::CosmeticRange(-1.f, 1.f);
    float r2 = Random::CosmeticRange(-1.f, 1.f);
    float r3 = Random::CosmeticRange(-1.f, 1.f);
    // Scatter of up to 1 on each axis keeps texts from stacking; with the lift they start 0.8 to
    // 2.8 above the object's position.
    popup->transform().SetPositionAndRotation(transform().position() + Vec3(r1, r2, r3) + kPopupLift,
                                              Quat(1, 0, 0, 0));
    UiText* label = popup->Text.Get();
    if (!label) {
        Log::Warning("Damage popup \"{}\" has no text label; \"{}\" not shown", popup->name(), text);
        return;
    }
    label->color = color;
    label->SetText(text);
}

BH_REGISTER_COMPONENT(DamagePopup, "DamagePopup") {
    r.Base<Poolable>();
    r.Field("floatSpeed", &DamagePopup::floatSpeed);
    r.Field("floatDirection", &DamagePopup::floatDirection);
    r.Field("Text", &DamagePopup::Text);
    r.Field("lifeTime", &DamagePopup::lifeTime);
}

BH_REGISTER_COMPONENT(JUHealth, "JUHealth") {
    r.Field("Health", &JUHealth::Health);
    r.Field("MaxHealth", &JUHealth::MaxHealth);
    r.Field("BloodScreenEffect", &JUHealth::BloodScreenEffect);
    r.Field("BloodHitParticle", &JUHealth::BloodHitParticle);
    r.Field("OnDeath", &JUHealth::OnDeath);
    r.Field("DamageTextTemplate", &JUHealth::DamageTextTemplate);
    r.Field("red", &JUHealth::red);
    r.Field("green", &JUHealth::green);
    r.Field("IsDead", &JUHealth::IsDead);
    r.Field("IsImmortal", &JUHealth::IsImmortal);
    r.Op("CheckHealthState", &JUHealth::CheckHealthState);
    r.Op("HeadshotText", &JUHealth::HeadshotText);
    r.Op("LimitHealth", &JUHealth::LimitHealth);
}

}  // namespace barnhold
