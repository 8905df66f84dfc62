// The beehive prop and the giant bee it releases.
//  - HiveReleaseBee: OnHiveDestroy (bound in the scene, normally to the hive's health's
//    OnDeath) spawns the break effect and one GiantBee 0.5 below the hive, plays the break
//    sound at the hive when sound effects are on, and removes the hive 0.1 s later.
//  - GiantBee: climbs `tagretInitHeigth`, hunts the zombie of the level's list nearest in
//    3D (the earlier one on ties), stings when nearer than `attackDistance`: every collider
//    tagged "Enemy" within `attackArea` of the point 0.5 ahead, whose entity has a JUHealth
//    and an Enemy, takes `attackDamage` (once per collider, as designed); then it dies.
//    `lifetime` ends it at any moment, the sting included (no damage then).
//
// Assumes: the bee template carries a dynamic RigidBody without gravity (moved only by its
// velocity here), an Animator with the bool "Fly Forward" and the trigger "Sting Attack",
// and its buzz AudioSource. The climb is a routine, so it runs after the frame's OnFrame
// step and its upward velocity wins in the climb's frames.
// Guarantees:
//  - A zombie of the list without a health is skipped, both as a target and as a victim
//    (instead of being dereferenced); a dead or out-of-range target is dropped, and another
//    is searched for in the next frame.
//  - A hive without its bee template warns, naming the hive, and still breaks.
//  - The sound-name list `beeExplosion` is kept for content but plays nothing: the sting
//    plays `beeExplosionClip`.
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"
#include "platform/math/vector.h"

#include <memory>
#include <string>
#include <vector>

namespace bh {
class Animator;
class RigidBody;
}  // namespace bh

namespace barnhold {

class Enemy;

class HiveReleaseBee : public bh::Component {
public:
    static constexpr float kRemoveDelay = 0.1f;
    static constexpr float kBeeDrop = 0.5f;  // the bee starts this far below the hive

    bh::TemplateRef giantBee;
    bh::TemplateRef hiveDestroyParticle;
    std::shared_ptr<bh::AudioClip> hiveDestroySound;

    void OnHiveDestroy();
    void ReleaseBee();

private:
    bool destroyed_ = false;
};

class GiantBee : public bh::Component {
public:
    static constexpr float kStingWindUp = 0.66f;  // of the sting state's length
    static constexpr float kStingReach = 0.5f;    // the sting's centre ahead of the bee
    static constexpr float kAfterSting = 0.1f;
    static constexpr float kEffectSeconds = 2;
    static constexpr float kClimbTolerance = 0.2f;

    bh::Handle<bh::Animator> animator;
    float EnemyDetectionRange = 30;
    float lifetime = 20;
    float attackDamage = 100;
    float attackArea = 3;
    float attackDistance = 1.5f;
    float flySpeed = 8;
    float rotationSpeed = 5;
    bh::TemplateRef attackParticle;
    float tagretInitHeigth = 4;
    float riseUpInitSpeed = 3;
    bh::Handle<bh::AudioSource> beeSourse;
    std::shared_ptr<bh::AudioClip> beeExplosionClip;
    std::vector<std::string> beeExplosion{"SND_Bee_Explosion_1"};
    bh::Handle<Enemy> target;
    bh::Handle<bh::RigidBody> rb;
    bool attacking = false;
    bh::Vec3 targetInitPos{0, 0, 0};

    void Die();

    void OnFirstFrame() override;
    void OnFrame() override;

    bh::Routine RiseUp();
    bh::Routine Attack();

    // The entry of `enemies` nearest to `from` (straight 3D distance), the first on ties;
    // entries without a health are passed over. Null for none.
    static Enemy* ClosestEnemy(const std::vector<bh::Handle<Enemy>>& enemies, const bh::Vec3& from);

private:
    void SetVelocity(const bh::Vec3& v);
    bool dead_ = false;
};

}  // namespace barnhold
