// The barn the player defends: one health for the whole building, hit areas that pass
// their accepted blows on to it, and the look of the damage in steps (walls vanish with a
// puff, debris appears, pigs die one by one, destruction sounds at fixed fractions, pig
// grunts while enough pigs live). The barn's death loses the level and knocks every hit
// area down with it.
//
// Assumes: one Barn, one BarnDestroyAObArray and one BarnPigsContainer per level scene;
// each BarnHitArea sits on an object with a JUHealth; the barn's `health` is the level
// controller's DestroyTarget; a pig's animator has a "Death" trigger.
// Guarantees:
//  - Thresholds are computed once, on the barn's first frame, from MaxHealth then; at
//    most one pig dies and at most one destruction sound plays per update, and both
//    indices only grow.
//  - With MaxHealth <= 0 the health fraction used for walls and debris is 0; a negative
//    destroySoundCount counts as none; a wall without a "ParticleSpawnPoint" child puffs
//    at its own position; empty or destroyed wall, debris and pig entries are skipped.
//  - destroySoundCount is capped at kMaxDestroySounds (warning, clamped): at most one
//    sound plays per accepted hit anyway, so thresholds closer than 1 % of the health
//    add nothing, and a stray huge count must not allocate a threshold per unit.
//  - A missing health, game or sound service is a warning (or silence, for sounds),
//    never a crash.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/math/vector.h"

#include <memory>
#include <string>
#include <vector>

namespace bh {
class Animator;
class AudioSource;
class ParticleSystem;
}  // namespace bh

namespace barnhold {

class JUHealth;
class AudioManager;

class BarnPig : public bh::Component {
public:
    bh::Handle<bh::Animator> animator;

    void Kill();
};

class BarnPigsContainer : public bh::Component {
public:
    std::vector<bh::Handle<BarnPig>> pigs;  // in the order in which they die
};

class BarnDestroyAObArray : public bh::Component {
public:
    std::vector<bh::Handle<bh::Entity>> barnWalls;
};

class Barn : public bh::Component {
public:
    static constexpr int kMaxDestroySounds = 100;

    bh::Handle<JUHealth> health;
    std::vector<bh::Handle<bh::Entity>> barnWalls;
    std::vector<bh::Handle<bh::Entity>> barnDebris;
    std::vector<bh::Handle<BarnPig>> pigs;
    bool isTutorial = false;
    bh::Handle<bh::ParticleSystem> DestructionParticle;  // its entity is the puff's template
    std::vector<std::shared_ptr<bh::AudioClip>> destructionSounds;
    bh::Handle<bh::AudioSource> audioSource;
    int destroySoundCount = 0;
    bh::Handle<AudioManager> m_audioManager;
    std::vector<float> pigDeathThresholds;     // health values, one per pig
    std::vector<float> destroySoundTresholds;  // health values, destroySoundCount entries
    int currentPigIndex = 0;
    int currentSoundIndex = 0;
    float minPigGruntCooldown = 12;
    float maxPigGruntCooldown = 25;
    float pereodicSoundCD = 0;
    float timer = 0;
    std::vector<std::string> pigGruntSound{"SND_Pigs_1"};

    void UpdateBarnVisuals();
    void ParticlesOnHit();
    void KillPig(int index);
    void BarnDestroyed();

    void OnFirstFrame() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    void SpawnPuff(const bh::Vec3& position);
    void Unsubscribe();
    bh::Handle<JUHealth> subscribed_;
};

class BarnHitArea : public bh::Component {
public:
    bh::Handle<JUHealth> hitAreaHealth;
    bh::Handle<JUHealth> barnGlobalHealth;

    void OnDamageTaken(float damage, bh::Vec3 hitPosition);
    void OnBarnDestroy();

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnDestroyed() override;
};

}  // namespace barnhold
