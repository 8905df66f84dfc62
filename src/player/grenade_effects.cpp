/*
 * Runs the timed behaviour of thrown and called-in effects: a zone that makes enemies dance, a
 * cloud that damages them in pulses, a rocket that falls on a spot, and two rotation helpers for
 * grenades. The zone and the cloud start a routine on their first frame, while the rocket and the
 * stabilizer advance in OnFrame. The zone and the rocket destroy their own entity when done.
 * Damage dealt by the cloud is added to a total that lives only in the text of a session label.
 */
#include "player/grenade_effects.h"

#include "combat/health.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/kit/actions.h"
#include "platform/kit/inventory.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"
#include "platform/ui/graphics.h"
#include "session/game.h"
#include "zombies/enemy.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace barnhold {

namespace {

// The cast to unsigned char matters: std::isspace is undefined for negative values, which a plain
// char can hold for bytes beyond ASCII.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

}  // namespace

// ---- BoomboxExplosion ----

void BoomboxExplosion::OnFirstFrame() {
    // Set before the routine starts, since its loop tests this value; a remaining time authored in
    // the scene is overwritten.
    timeRemaining = effectDuration;
    StartRoutine(ZoneEffectTimer());
}

bh::Routine BoomboxExplosion::ZoneEffectTimer() {
    while (timeRemaining > 0) {
        // Unscaled time, so slowing or stopping the game clock does not lengthen the effect.
        timeRemaining -= bh::Time::unscaledDeltaTime();
        co_await bh::NextFrame{};
    }
    // A snapshot: a stopped dance may reach back into the zone.
    const std::vector<bh::Handle<Enemy>> dancers = enemiesInZone;
    for (const bh::Handle<Enemy>& dancer : dancers) {
        // Handles are resolved one by one, so an enemy destroyed during the effect is passed over.
        if (Enemy* enemy = dancer.Get()) enemy->StopDance();
    }
    world().Destroy(entity());
}

void BoomboxExplosion::OnTriggerEnter(bh::Collider& other) {
    if (!other.entity().CompareTag("Enemy")) return;
    Enemy* enemy = other.entity().GetComponent<Enemy>();
    if (!enemy) return;
    // No check for duplicates: an enemy that enters again is listed again and is told to stop once
    // per entry.
    enemiesInZone.emplace_back(enemy);
    // A latecomer gets only what is left: entering 4 s into a 10 s effect, it dances for 6.
    enemy->StartDance(timeRemaining);
}

// ---- ShunkExplosionEffect ----

int32_t ShunkExplosionEffect::AddToCounter(std::string_view label, float damage, bool* parsed) {
    // A label " +120 " and a damage of 7.9 give 127: the spaces and the plus are dropped, and so
    // is the fraction.
    const std::string_view digits = Trimmed(label);
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    const bool plus = first != last && *first == '+';
    // std::from_chars accepts a minus but no plus, so the plus is skipped by hand.
    if (plus) ++first;
    int64_t shown = 0;
    const auto [end, error] = std::from_chars(first, last, shown);
    // The entire text has to be a number: "12a", a lone "+" and "+-5" are refused, as is a value
    // too large for 64 bits. The test first != last comes before *first, so an empty range is not
    // read.
    const bool whole = error == std::errc{} && end == last && first != last && !(plus && *first == '-');
    if (!whole) shown = 0;
    if (parsed) *parsed = whole;

    // Dropping the fraction of a damage beyond any counter would be undefined as a cast.
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    // NaN counts as no damage, and the clamp turns infinity into a finite number before the sum.
    const double added = std::isnan(damage) ? 0.0 : std::clamp(std::trunc(double(damage)), 2 * kMin, 2 * kMax);
    // Summed as double and clamped before the cast, so a total past the 32-bit range stops at its
    // end instead of wrapping.
    const double sum = std::clamp(double(shown) + added, kMin, kMax);
    return static_cast<int32_t>(sum);
}

void ShunkExplosionEffect::OnFirstFrame() { StartRoutine(AreaDamageCorutine()); }

bh::Routine ShunkExplosionEffect::AreaDamageCorutine() {
    while (true) {
        // Damage comes before the wait, so the first pulse lands at once. The loop has no end of
        // its own.
        DealDamageInArea();
        co_await bh::WaitSeconds{1};
    }
}

void ShunkExplosionEffect::DealDamageInArea() {
    const bh::Vec3 centre = entity().transform().position();
    const std::vector<bh::Collider*> inside = bh::Physics::CollidersInSphere(centre, damageArea);
    for (bh::Collider* collider : inside) {
        bh::Entity& owner = collider->entity();
        if (!owner.CompareTag("Enemy")) continue;
        JUHealth* health = owner.GetComponent<JUHealth>();
        if (!health) continue;
        // Applied per collider found: an enemy entity with two colliders in reach takes two hits,
        // and both are counted.
        health->DoDamage(damageEachSecond, bh::Vec3(0, 0, 0));
        PlayerDamageCounter();
    }
}

void ShunkExplosionEffect::PlayerDamageCounter() {
    // Looked up on every hit, so a label that appears later is picked up even after the warning.
    Game* game = world().FindFirst<Game>();
    bh::UiText* label = game ? game->Text_Player_Damage.Get() : nullptr;
    if (!label) {
        if (!warnedLabel_) bh::Log::Warning("Gas cloud \"{}\": no damage label in the scene; the damage is not counted", entity().name());
        warnedLabel_ = true;
        return;
    }
    bool parsed = true;
    // Adds the nominal damage per hit, not the health actually lost.
    const int32_t sum = AddToCounter(label->text, damageEachSecond, &parsed);
    if (!parsed && !warnedText_) {
        bh::Log::Warning("Gas cloud \"{}\": the damage label holds \"{}\", not a whole number; counting from 0",
                         entity().name(), label->text);
        warnedText_ = true;
    }
    label->SetText(std::to_string(sum));
}

// ---- RocketFalling ----

void RocketFalling::OnCreate() {
    const bh::Vec3 spot = entity().transform().position();
    // The entity itself marks the impact spot and stays there; only the rocket object is lifted by
    // spawnHigth and falls back to this height.
    targetYPos = spot.y;
    // Stands in for the rocket's position when there is no rocket object, so the fall and the
    // explosion keep their timing.
    unseenRocket_ = spot + bh::Vec3(0, spawnHigth, 0);
    if (bh::Entity* rocket = rocketObject.Get()) {
        rocket->transform().SetPosition(unseenRocket_);
        rocket->transform().Rotate(bh::Vec3(180, 0, 0));
    } else {
        bh::Log::Warning("Rocket \"{}\" has no rocket object; it falls unseen", entity().name());
    }
    direction = bh::Vec3(0, -1, 0);
    if (bh::ObjectPool* pool = _explosionVFXPool.Get(world())) pool->Initialize(false);
}

bh::Vec3 RocketFalling::rocketPosition() const {
    if (const bh::Entity* rocket = rocketObject.Get()) return rocket->transform().position();
    return unseenRocket_;
}

void RocketFalling::OnFrame() {
    if (exploaded) return;
    const float dt = bh::Time::deltaTime();
    // Speed is raised before the move: from 0 with acceleration 10 and 0.1 s frames, the steps are
    // 0.1, then 0.2.
    fallSpeed += acceleration * dt;
    const bh::Vec3 step = direction * (fallSpeed * dt);
    if (bh::Entity* rocket = rocketObject.Get()) {
        rocket->transform().SetPosition(rocket->transform().position() + step);
    } else {
        unseenRocket_ += step;
    }
    // Tested after the move and on one side only, so a long frame that carries the rocket below
    // the spot still counts as a hit.
    if (rocketPosition().y - targetYPos < kHitHeight) Hit();
}

void RocketFalling::Hit() {
    // Set first because the entity outlives the hit by kDestroyDelay; OnFrame returns on this
    // flag, so the blast goes off once.
    exploaded = true;
    if (bh::Explosion* blast = rocketExplosion.Get()) {
        blast->Explode();
    } else {
        bh::Log::Warning("Rocket \"{}\" has no explosion to set off", entity().name());
    }
    if (bh::ObjectPool* pool = _explosionVFXPool.Get(world())) {
        // Placed at the entity's marked spot, not at the rocket, which may have stopped a little
        // above or below it.
        pool->Take(entity().transform().position());
    }
    world().Destroy(entity(), kDestroyDelay);
}

// ---- GrenadeRotator, QuaternionStabilazer ----

void GrenadeRotator::OnFirstFrame() { entity().transform().SetRotation(bh::Quat(1, 0, 0, 0)); }

void QuaternionStabilazer::OnFirstFrame() { granade = bh::Handle<bh::HandThrown>(entity().GetComponent<bh::HandThrown>()); }

void QuaternionStabilazer::OnFrame() {
    const bh::HandThrown* thrown = granade.Get();
    // Until the throw the rotation is left untouched, so the grenade can follow the hand.
    if (!thrown || !thrown->isThrown) return;
    // The angle is the quaternion's y component read as degrees, as the grenades always
    // did: it holds the grenade level and facing the world's forward within a degree.
    bh::Transform& t = entity().transform();
    // A y of 0.7 becomes a turn of 0.7 degrees, whose own y is about 0.006, so the following
    // frames settle at almost no turn.
    t.SetRotation(bh::AngleAxis(t.rotation().y, bh::Vec3(0, 1, 0)));
}

BH_REGISTER_COMPONENT(BoomboxExplosion, "BoomboxExplosion") {
    r.Field("effectDuration", &BoomboxExplosion::effectDuration);
    r.Field("timeRemaining", &BoomboxExplosion::timeRemaining);
}

BH_REGISTER_COMPONENT(ShunkExplosionEffect, "ShunkExplosionEffect") {
    r.Field("damageEachSecond", &ShunkExplosionEffect::damageEachSecond);
    r.Field("damageArea", &ShunkExplosionEffect::damageArea);
}

// OnCreate fills direction and targetYPos itself. A rocket whose exploaded is already true never
// moves, because OnFrame returns before the fall.
BH_REGISTER_COMPONENT(RocketFalling, "RocketFalling") {
    r.Field("rocketExplosion", &RocketFalling::rocketExplosion);
    r.Field("_explosionVFXPool", &RocketFalling::_explosionVFXPool);
    r.Field("spawnHigth", &RocketFalling::spawnHigth);
    r.Field("fallSpeed", &RocketFalling::fallSpeed);
    r.Field("acceleration", &RocketFalling::acceleration);
    r.Field("rocketObject", &RocketFalling::rocketObject);
    r.Field("direction", &RocketFalling::direction);
    r.Field("targetYPos", &RocketFalling::targetYPos);
    r.Field("exploaded", &RocketFalling::exploaded);
}

BH_REGISTER_COMPONENT(GrenadeRotator, "GrenadeRotator") {}

BH_REGISTER_COMPONENT(QuaternionStabilazer, "QuaternionStabilazer") {
    r.Field("granade", &QuaternionStabilazer::granade);
}

}  // namespace barnhold
