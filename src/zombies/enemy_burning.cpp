/*
 * Runs a burn as a pair of countdowns: ApplyBurn sets them and lights the effect, OnFrame drains
 * both and deals the ticks, and StopBurning ends it when the time runs out or on request.
 */
#include "zombies/enemy_burning.h"

#include "combat/health.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"

namespace barnhold {

void EnemyBurning::OnCreate() {
    if (!health) health = GetComponent<JUHealth>();
    ShowFire(false);
}

void EnemyBurning::ShowFire(bool on) {
    if (bh::Entity* fire = fireEffect.Get()) fire->SetActive(on);
}

void EnemyBurning::ApplyBurn(float totalDuration, float tickDmg, float tickRate) {
    tickInterval = tickRate;
    damagePerTick = tickDmg;
    burnDuration = totalDuration;
    burnTimeRemaining = totalDuration;
    // Zero makes the very next OnFrame deal a tick, for a renewed burn as well as a first one.
    tickTimer = 0;
    isBurning = true;
    ShowFire(true);
}

void EnemyBurning::StopBurning() {
    isBurning = false;
    ShowFire(false);
}

void EnemyBurning::OnFrame() {
    if (!isBurning) return;
    const float dt = bh::Time::deltaTime();
    burnTimeRemaining -= dt;
    tickTimer -= dt;
    if (tickTimer <= 0) {
        // Restarting from the full interval drops the overrun: with an interval of 1 and frames of
        // 0.3 s the ticks come 1.2 s apart, so a 5 s burn ticks at 0.3, 1.5, 2.7, 3.9 and 5.1.
        tickTimer = tickInterval;
        if (JUHealth* h = health.Get()) h->DoDamage(damagePerTick, bh::Vec3(0.0f));
    }
    if (burnTimeRemaining <= 0) StopBurning();
}

BH_REGISTER_COMPONENT(EnemyBurning, "EnemyBurning") {
    r.Field("burnDuration", &EnemyBurning::burnDuration);
    r.Field("tickInterval", &EnemyBurning::tickInterval);
    r.Field("damagePerTick", &EnemyBurning::damagePerTick);
    r.Field("fireEffect", &EnemyBurning::fireEffect);
    r.Field("burnTimeRemaining", &EnemyBurning::burnTimeRemaining);
    r.Field("tickTimer", &EnemyBurning::tickTimer);
    r.Field("isBurning", &EnemyBurning::isBurning);
    r.Field("health", &EnemyBurning::health);
    r.Op("StopBurning", &EnemyBurning::StopBurning);
}

}  // namespace barnhold
