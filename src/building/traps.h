// Traps: bought objects that work against the zombies without the player's hand. Each is
// a component on the root of its own placeable template, beside its `PlacedObject`.
//  - `SpikeTrap` strikes every zombie inside its trigger once per `reloadTime`, counted
//    from its first frame (the preview's), with or without zombies.
//  - `SpringTrap` throws a zombie that steps on it back along its way, `maxWorkCount`
//    times a wave; the global wave-ended notification recharges it.
//  - `BarricadeTrap` is a set of damageable parts (tagged "Barricade", the zombies'
//    targets) that falls as a whole `destroyDelay` seconds after the first part dies.
//  - `Puddle_Snot` slows every zombie walking in, at every entry.
//
// Assumes: zombies carry `Enemy` on the entity of the collider that enters.
// Decisions:
//  - Contacts reach a collider's own entity and its body's, so a trap on the root would
//    hear the placement detector too (it shares the root's body). The trap component and
//    its trigger therefore sit on a child entity with a kinematic body of its own; that
//    trigger is one of the placement's own colliders, off while it is a preview. The
//    spike trap finds its `placedObject` on the root when the field is not set.
//  - The barricade's parts are its children, each with a collider and a cut of its own,
//    so zombies at a closed gate find and hit the part nearest to them.
// Guarantees:
//  - A sold or switched-off spike trap (its object inactive) strikes nobody: `Attack`
//    only empties its list, so no stale entries come back with a reuse.
//  - `reloadTime` <= 0 (or not a number) warns, naming the object, and strikes once a
//    second instead of every frame.
//  - The spike trap's damage is the shop item's `baseDamage` with the title's upgrade, read
//    once at its first frame; a base of 0 keeps the `damage` field.
//  - A barricade in preview (its `PlacedObject` not placed), sold or otherwise inactive is
//    no zombie target (`IsTarget`). A barricade without parts warns and never falls.
//    Parts dying in the same frame destroy it once; its listeners leave the parts that
//    outlive it.
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"
#include "session/game.h"

#include <memory>
#include <vector>

namespace bh {
class Animator;
class AnimationPlayer;
class AudioSource;
class ParticleSystem;
}  // namespace bh

namespace barnhold {

class AudioManager;
class Enemy;
class JUHealth;
class PlacedObject;

class SpikeTrap : public bh::Component {
public:
    bh::Handle<bh::Animator> animator;
    float reloadTime = 1;
    float damage = 1;
    bh::Handle<PlacedObject> placedObject;
    std::vector<bh::Handle<Enemy>> enemies;
    bh::Handle<bh::ParticleSystem> _zombieBlood;
    std::vector<std::shared_ptr<bh::AudioClip>> attackSound;
    bh::Handle<bh::AudioSource> m_audioSource;
    bh::Handle<AudioManager> m_audioManager;

    void Attack();

    void OnFirstFrame() override;
    void OnTriggerEnter(bh::Collider& other) override;
    void OnTriggerExit(bh::Collider& other) override;
};

class SpringTrap : public bh::Component, public IWaveEndListener {
public:
    void OnWaveEnded() override;

    int maxWorkCount = 3;
    std::vector<bh::Handle<bh::Entity>> indicators;
    int workCount = 0;
    float arcHeight = 5;
    float flightSpeed = 10;
    bh::Handle<Enemy> GetEnemy;
    std::shared_ptr<bh::AudioClip> springSound;
    bh::Handle<bh::AudioSource> audioSourse;
    bh::Handle<bh::AnimationPlayer> anim;
    bool isLaunching = false;

    void OnCreate() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnTriggerEnter(bh::Collider& other) override;

private:
    bh::Routine LaunchRoutine();
    bool subscribed_ = false;
};

class BarricadeTrap : public bh::Component {
public:
    std::vector<bh::Handle<JUHealth>> healthParts;
    bh::TemplateRef destroyParticles;
    float destroyDelay = 0.1f;
    bool isDestroyed = false;

    void OnPartDestroyed(JUHealth* deadPart);

    // A part zombies may choose: alive, its object active, and its barricade's placement
    // (if it has one) confirmed.
    static bool IsTarget(const JUHealth* part);

    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    void RemoveListeners();
    std::vector<bh::Handle<JUHealth>> listenedParts_;
};

class Puddle_Snot : public bh::Component {
public:
    std::shared_ptr<bh::AudioClip> slowDownSound;
    float slowTime = 5;
    float slowEffect = 0.9f;
    bh::Handle<bh::ParticleSystem> effect;
    bh::Handle<bh::AudioSource> audioSourse;

    void OnCreate() override;
    void OnTriggerEnter(bh::Collider& other) override;
};

}  // namespace barnhold
