/*
 * Breaks a hive into a giant bee and flies that bee until it stings or its time runs out.
 * OnHiveDestroy spawns the bee, which starts a climb routine on its first frame. OnFrame counts
 * down the lifetime, picks and checks a target, and steers by setting the body's velocity; within
 * attackDistance it hands over to the Attack routine, which waits, hurts the enemies ahead and
 * ends the bee. The attacking flag is never cleared, so a bee stings once.
 */
#include "building/bee.h"

#include "audio/audio_manager.h"
#include "combat/health.h"
#include "platform/animation/animator.h"
#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "zombies/enemy.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Log = bh::Log;
using bh::Entity;
using bh::Quat;
using bh::Vec3;

namespace barnhold {

namespace {

const Quat kNoRotation(1, 0, 0, 0);

// A lifetime of zero schedules no removal, so the effect stays unless something else removes it;
// ReleaseBee uses it that way.
void SpawnEffect(bh::World& w, const bh::TemplateRef& tmpl, const Vec3& at, float lifetime) {
    if (!tmpl) return;
    Entity* effect = bh::Instantiate(w, *tmpl, at, kNoRotation);
    if (effect && lifetime > 0) w.Destroy(*effect, lifetime);
}

void PlayAtPoint(const std::shared_ptr<bh::AudioClip>& clip, const Vec3& at) {
    AudioManager* audio = AudioManager::Instance();
    // The sound-effects switch is tested here, before the service is asked to play.
    if (clip && audio && audio->soundsOn) audio->PlaySoundAtPoint(clip, at);
}

}  // namespace

// ---- HiveReleaseBee ----

void HiveReleaseBee::OnHiveDestroy() {
    // Guards against a second call during kRemoveDelay, while the hive still exists. ReleaseBee
    // has no such guard, so each direct call to it spawns another bee.
    if (destroyed_) return;
    destroyed_ = true;
    ReleaseBee();
    if (hiveDestroySound) {
        Log::Info("layBeeGiveDestroy");
        PlayAtPoint(hiveDestroySound, transform().position());
    }
    world().Destroy(entity(), kRemoveDelay);
}

void HiveReleaseBee::ReleaseBee() {
    const Vec3 at = transform().position();
    SpawnEffect(world(), hiveDestroyParticle, at, 0);
    if (!giantBee) {
        Log::Warning("HiveReleaseBee \"{}\": no giantBee; the hive breaks without a bee", name());
        return;
    }
    bh::Instantiate(world(), *giantBee, at + Vec3(0, -kBeeDrop, 0), kNoRotation);
}

// ---- GiantBee ----

Enemy* GiantBee::ClosestEnemy(const std::vector<bh::Handle<Enemy>>& enemies, const Vec3& from) {
    // Enemies that are gone or have no health component are passed over, and an empty list gives
    // null. The strict comparison keeps the earlier of two equals: distances 5, 3, 3 give the
    // second enemy. Death and range are left for OnFrame to check.
    Enemy* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (const bh::Handle<Enemy>& handle : enemies) {
        Enemy* enemy = handle.Get();
        if (!enemy || !enemy->health) continue;
        const float d = glm::distance(enemy->transform().position(), from);
        if (d < bestDistance) {
            bestDistance = d;
            best = enemy;
        }
    }
    return best;
}

void GiantBee::OnFirstFrame() {
    if (bh::AudioSource* buzz = beeSourse.Get()) buzz->Play();
    rb = GetComponent<bh::RigidBody>();
    // A bee without a body can still sting an enemy that comes within attackDistance, as
    // SetVelocity then simply does nothing.
    if (!rb) Log::Warning("GiantBee \"{}\": no RigidBody; the bee does not move", name());
    StartRoutine(RiseUp());
}

void GiantBee::SetVelocity(const Vec3& v) {
    if (bh::RigidBody* body = rb.Get()) body->SetVelocity(v);
}

bh::Routine GiantBee::RiseUp() {
    targetInitPos = transform().position() + Vec3(0, tagretInitHeigth, 0);
    while (true) {
        const Vec3 at = transform().position();
        // The height test ends the climb even if the bee overshoots or has drifted sideways;
        // distance alone might then never fall within the tolerance.
        if (glm::distance(at, targetInitPos) > kClimbTolerance && at.y < targetInitPos.y) {
            SetVelocity(Vec3(0, riseUpInitSpeed, 0));
            co_await bh::NextFrame{};
            continue;
        }
        SetVelocity(Vec3(0, 0, 0));
        co_return;
    }
}

void GiantBee::OnFrame() {
    // Runs on during an attack too, so a lifetime that ends in the wind-up cancels the sting
    // before it does damage.
    lifetime -= world().time().deltaTime;
    if (lifetime <= 0) Die();

    const Vec3 at = transform().position();
    if (!target) {
        Game* game = Game::Instance();
        const LevelController* level = game ? game->LevelController.Get() : nullptr;
        if (level) target = ClosestEnemy(level->enemiesInScene(), at);
    }
    if (Enemy* hunted = target.Get()) {
        // Checked every frame, also for a target chosen just above. One that is dead, out of range
        // or without health is dropped, and the next search comes a frame later.
        const JUHealth* health = hunted->health.Get();
        if (!health || health->IsDead || glm::distance(hunted->transform().position(), at) > EnemyDetectionRange)
            target.Reset();
    }
    Enemy* hunted = target.Get();
    if (!hunted || attacking) return;

    bh::Animator* anim = animator.Get();
    if (anim) anim->SetBool("Fly Forward", true);
    const Vec3 goal = hunted->transform().position();
    const Vec3 offset = goal - at;
    const float distance = glm::length(offset);
    // Skips steering when the bee is practically on its target, where dividing by the distance
    // would give no usable direction.
    if (distance > 1e-5f) {
        const Vec3 dir = offset / distance;
        const Quat facing = bh::LookRotation(dir);
        // The share of the remaining turn made this frame, capped at 1 so a long frame cannot turn
        // past the target. A speed of 5 at 0.02 s gives 0.1; at 0.5 s the 2.5 becomes 1.
        const float k = std::min(1.f, rotationSpeed * world().time().deltaTime);
        transform().SetRotation(bh::Slerp(transform().rotation(), facing, k));
        SetVelocity(dir * flySpeed);
    }
    if (distance < attackDistance) {
        // Set before the routine starts, so later frames return early and cannot start a second
        // one.
        attacking = true;
        if (anim) anim->SetBool("Fly Forward", false);
        StartRoutine(Attack());
    }
}

bh::Routine GiantBee::Attack() {
    float windUp = 0;
    if (bh::Animator* anim = animator.Get()) {
        anim->SetTrigger("Sting Attack");
        const bh::AnimationStateInfo state = anim->CurrentState(0);
        // The wait is a fraction of the length of the state that layer 0 reports at this moment.
        // Without an animator or a valid state it is zero.
        if (state.valid) windUp = kStingWindUp * state.length;
    }
    co_await bh::WaitSeconds{windUp};

    if (bh::AudioSource* buzz = beeSourse.Get()) buzz->Stop();
    // Read after the wait, so sound, blast and effect use the place the bee has reached by then.
    // The damage sphere lies kStingReach ahead of this point.
    const Vec3 at = transform().position();
    PlayAtPoint(beeExplosionClip, at);

    bh::World& w = world();
    std::vector<bh::Collider*> hits =
        w.Service<bh::PhysicsWorld>().CollidersInSphere(at + kStingReach * transform().forward(), attackArea);
    // Held as handles because one blow may destroy a later victim. Every enemy in the sphere is
    // hit, not just the target, and one with two colliders inside is listed twice.
    std::vector<bh::Handle<JUHealth>> victims;
    for (bh::Collider* c : hits) {
        if (!c->CompareTag("Enemy") || !c->GetComponent<Enemy>()) continue;
        if (JUHealth* health = c->GetComponent<JUHealth>()) victims.emplace_back(health);
    }
    for (const bh::Handle<JUHealth>& victim : victims)
        if (JUHealth* health = victim.Get()) health->DoDamage(attackDamage, Vec3(0, 0, 0));
    SpawnEffect(w, attackParticle, at, kEffectSeconds);

    co_await bh::WaitSeconds{kAfterSting};
    Die();
}

void GiantBee::Die() {
    // The lifetime, the end of Attack and the registered operation can all lead here, and only the
    // first call acts. Attack calls it as its last step, so stopping the routines cuts off nothing
    // it still had to do.
    if (dead_) return;
    dead_ = true;
    StopAllRoutines();
    world().Destroy(entity());
}

// ---- Registration ----

BH_REGISTER_COMPONENT(HiveReleaseBee, "HiveReleaseBee") {
    r.Field("giantBee", &HiveReleaseBee::giantBee);
    r.Field("hiveDestroyParticle", &HiveReleaseBee::hiveDestroyParticle);
    r.Field("hiveDestroySound", &HiveReleaseBee::hiveDestroySound);
    r.Op("OnHiveDestroy", &HiveReleaseBee::OnHiveDestroy);
    r.Op("ReleaseBee", &HiveReleaseBee::ReleaseBee);
}

// Some registered fields are working state: rb and targetInitPos are overwritten once the bee
// starts, while attacking must be loaded as false, or the bee would neither steer nor sting.
BH_REGISTER_COMPONENT(GiantBee, "GiantBee") {
    r.Field("animator", &GiantBee::animator);
    r.Field("EnemyDetectionRange", &GiantBee::EnemyDetectionRange);
    r.Field("lifetime", &GiantBee::lifetime);
    r.Field("attackDamage", &GiantBee::attackDamage);
    r.Field("attackArea", &GiantBee::attackArea);
    r.Field("attackDistance", &GiantBee::attackDistance);
    r.Field("flySpeed", &GiantBee::flySpeed);
    r.Field("rotationSpeed", &GiantBee::rotationSpeed);
    r.Field("attackParticle", &GiantBee::attackParticle);
    r.Field("tagretInitHeigth", &GiantBee::tagretInitHeigth);
    r.Field("riseUpInitSpeed", &GiantBee::riseUpInitSpeed);
    r.Field("beeSourse", &GiantBee::beeSourse);
    r.Field("beeExplosionClip", &GiantBee::beeExplosionClip);
    r.Field("beeExplosion", &GiantBee::beeExplosion);
    r.Field("target", &GiantBee::target);
    r.Field("rb", &GiantBee::rb);
    r.Field("attacking", &GiantBee::attacking);
    r.Field("targetInitPos", &GiantBee::targetInitPos);
    r.Op("Die", &GiantBee::Die);
}

}  // namespace barnhold
