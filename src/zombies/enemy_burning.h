// A zombie's burn status: fire towers and burning projectiles set zombies on fire through
// it. A burn hurts its own object's health `damagePerTick` at the first frame after
// ApplyBurn and then every `tickInterval` for `burnDuration` seconds (a tick due in the
// frame the time runs out still lands), showing `fireEffect` while it runs.
//
// Guarantees:
//  - A new burn replaces the running one; burns never stack.
//  - The ticks reach a dead body too (it flashes at each), but the zombie's reset calls
//    StopBurning, so no zombie comes out of its pool burning from its previous life.
//  - Frame time is scaled: a paused game (time scale 0) freezes the burn.
//  - A tick interval at or below 0 ticks every frame (never a tight loop); without a
//    health the burn runs and hurts nothing.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"

namespace barnhold {

class JUHealth;

class EnemyBurning : public bh::Component {
public:
    float burnDuration = 5;
    float tickInterval = 1;
    float damagePerTick = 1;
    bh::Handle<bh::Entity> fireEffect;
    float burnTimeRemaining = 0;
    float tickTimer = 0;
    bool isBurning = false;
    bh::Handle<JUHealth> health;

    // Burns for `totalDuration` seconds, `tickDmg` every `tickRate` seconds.
    void ApplyBurn(float totalDuration, float tickDmg, float tickRate);
    void StopBurning();

    void OnCreate() override;
    void OnFrame() override;

private:
    void ShowFire(bool on);
};

}  // namespace barnhold
