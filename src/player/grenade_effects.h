// What the player's grenades leave behind when they go off: the components placed on the
// explosion templates (the dance zone, the gas cloud, the falling rocket) and the two that
// keep grenade objects oriented. No code creates them; templates carry them.
//
// Assumes: a grenade instantiates its explosion template at its own position and destroys
// the copy after its set time (5 s by default), which may end an effect early. Zombies are
// tagged "Enemy" and carry Enemy and JUHealth on the entity their colliders belong to.
// Guarantees:
//  - The dance zone counts on unscaled time, so it ends on time while the game is paused;
//    every zombie it sent dancing that still exists is told to stop, in order of entry
//    (one that entered twice is told twice). A late entrant dances only what is left.
//  - The gas cloud hurts once per tick per "Enemy" collider with a health on its own
//    entity (a zombie with two such colliders is hurt twice), ticking at once and then
//    every scaled second while it exists, and adds the whole part of each tick's damage to
//    the session's damage label.
//  - The damage label is read without throwing: a text that is not a whole number counts
//    from 0 (warned once per cloud), and the sum is clamped to the 32-bit range. A missing
//    session or label is warned once per cloud; the damage is still dealt.
//  - The rocket falls in world space, gaining speed before each move, and goes off once,
//    less than 0.5 above the spot; the object is destroyed 0.1 s later. Without a rocket
//    object it falls as an unseen point (warned), so the blast still comes on time;
//    without a blast it only warns; without an effect pool there is no impact effect.
//  - A zone, cloud or rocket destroyed early stops at once; its routines die with it.
//  - The grenade stabiliser acts only on a thrown copy (the kit's isThrown), never on the
//    grenade in the hand.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"
#include "platform/pool/pool.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace bh {
class Explosion;
class HandThrown;
}  // namespace bh

namespace barnhold {

class Enemy;

class BoomboxExplosion : public bh::Component {
public:
    float effectDuration = 5;
    float timeRemaining = 0;
    std::vector<bh::Handle<Enemy>> enemiesInZone;

    void OnFirstFrame() override;
    void OnTriggerEnter(bh::Collider& other) override;

private:
    bh::Routine ZoneEffectTimer();
};

class ShunkExplosionEffect : public bh::Component {
public:
    float damageEachSecond = 0;
    float damageArea = 0;

    // The sum of a label and a tick's damage as the counter writes it: the label's whole
    // number (0 when it holds none; `parsed` tells which) plus the damage without its
    // fraction, clamped to the 32-bit range.
    static int32_t AddToCounter(std::string_view label, float damage, bool* parsed = nullptr);

    void OnFirstFrame() override;

private:
    bh::Routine AreaDamageCorutine();
    void DealDamageInArea();
    void PlayerDamageCounter();

    bool warnedLabel_ = false;
    bool warnedText_ = false;
};

class RocketFalling : public bh::Component {
public:
    bh::Handle<bh::Explosion> rocketExplosion;
    bh::PoolRef _explosionVFXPool;
    float spawnHigth = 0;
    float fallSpeed = 0;
    float acceleration = 0;
    bh::Handle<bh::Entity> rocketObject;
    bh::Vec3 direction{0, -1, 0};
    float targetYPos = 0;
    bool exploaded = false;

    static constexpr float kHitHeight = 0.5f;
    static constexpr float kDestroyDelay = 0.1f;

    // Where the rocket is: its object's position, or the unseen point when it has none.
    bh::Vec3 rocketPosition() const;

    void OnCreate() override;
    void OnFrame() override;

private:
    void Hit();

    bh::Vec3 unseenRocket_{0, 0, 0};
};

class GrenadeRotator : public bh::Component {
public:
    void OnFirstFrame() override;
};

class QuaternionStabilazer : public bh::Component {
public:
    bh::Handle<bh::HandThrown> granade;

    void OnFirstFrame() override;
    void OnFrame() override;
};

}  // namespace barnhold
