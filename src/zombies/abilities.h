// Two more zombie abilities, each on the zombie's root beside Enemy:
//
//   EnemyFartAndPoop  farts every `minCooldown`..`maxCooldown` seconds (drawn anew each
//                     time); about one fart in five drops a poop pickup from the zombie to
//                     the ground straight below (a ray on `groundLayer` from the fart
//                     effect); none when that ray finds no ground. On from the zombie's
//                     first frame and every reset (Enemy switches it on), off at death.
//   EnemyHealer       every `healInterval` seconds heals every living health within
//                     `healRadius` on an object tagged `enemyTag`, itself included, by
//                     `healAmount` up to its maximum, showing the full amount.
//
// Guarantees:
//  - A farter without `health` warns once (naming the zombie) and keeps farting: nothing
//    switches it off at death then. Without a sound source or sound service it is silent;
//    without a poop pool or the session's spawner it drops nothing.
//  - The healer is not switched off at death: a dead healer heals the zombies around its
//    body until it goes back to its pool. Its scan looks at every health of the scene, so
//    its cost grows with the number of zombies, once per interval.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/physics/physics.h"
#include "platform/pool/pool.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bh {
class AudioSource;
class ParticleSystem;
}  // namespace bh

namespace barnhold {

class AudioManager;
class JUHealth;

class EnemyFartAndPoop : public bh::Component {
public:
    // One fart in kPoopOdds leaves a poop.
    static constexpr int kPoopOdds = 5;
    static constexpr float kPoopDropTime = 0.2f;

    bh::Handle<JUHealth> health;
    bh::Handle<bh::ParticleSystem> _fartParticle;
    bh::Handle<bh::AudioSource> _audioSource;
    std::vector<std::shared_ptr<bh::AudioClip>> _fartSounds;
    bh::PoolRef _poopPool;
    float minCooldown = 4.5f;
    float maxCooldown = 9;
    uint32_t groundLayer = bh::kAllLayers;
    bh::Handle<AudioManager> m_audioManager;
    float timer = 0;           // run time
    float targetCooldown = 0;  // run time

    void Fart();

    void OnFirstFrame() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    bh::Vec3 FartPosition() const;
    bh::Handle<JUHealth> subscribedTo_;
};

class EnemyHealer : public bh::Component {
public:
    float healRadius = 5;
    float healAmount = 10;
    float healInterval = 2;  // seconds
    std::string enemyTag = "Enemy";
    float healTimer = 0;  // run time

    void HealNearbyZombies();

    void OnFrame() override;
    void OnDrawGizmosSelected();
};

}  // namespace barnhold
