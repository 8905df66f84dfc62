// Add-ons the character kit runs on or around a character:
//  - CharacterAction: base of behaviours that sit on a character (or under it) and work
//    with its controller and camera.
//  - FootstepSounds: a step sound at a steady rhythm while the character walks on ground.
//  - ArmorItem: armour worn by a character, worn down by the game's damage.
//  - Explosion: a blast that hurts every health in reach once and pushes bodies away.
//  - AlignUpToPoint: turns the up axis of the kit characters among some colliders away
//    from a point (a gravity field's centre).
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/math/vector.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bh {

class AudioClip;
class AudioSource;
class Collider;
class KitCharacter;
class OrbitCamera;

class CharacterAction : public Component {
public:
    // The character on this entity or a parent (null when there is none).
    KitCharacter* character() const;
    // The character's camera rig, else the first OrbitCamera of the scene.
    OrbitCamera* cameraController() const;
};

class FootstepSounds : public CharacterAction {
public:
    Handle<AudioSource> source;                       // this entity's when empty
    std::vector<std::shared_ptr<AudioClip>> clips;    // one at random per step
    float stepInterval = 0.4f;                        // seconds between steps at walking pace
    float minSpeed = 0.2f;                            // slower than this is standing still
    float volume = 1;

    // Steps heard so far (for what listens to the rhythm).
    int steps() const { return steps_; }
    void PlayStep();

    void OnFrame() override;

private:
    float timer_ = 0;
    int steps_ = 0;
};

class ArmorItem : public Component {
public:
    bool armorEnabled = true;  // the armour counts (its health is on)
    float value = 100;         // armour health left

    // Off the character: the armour no longer counts and its piece (a child entity) is
    // switched off; an item on a root entity is only disabled. The value is left as is.
    void RemoveFromWearer();
};

class Explosion : public Component {
public:
    float radius = 5;
    float force = 20;                // impulse at the centre, falling to 0 at `radius`
    float damage = 50;               // to each health in reach, once
    uint32_t mask = 0xFFFFFFFFu;     // layers the blast reaches
    bool explodeOnFirstFrame = true; // a spawned explosion object goes off by itself

    // Hurts every health within `radius` once (however many colliders it has) and
    // pushes the bodies in reach by force x (1 - d / radius); returns the healths hurt.
    int Explode();

    void OnFirstFrame() override;
};

// Turns the up axis of every kit character owning one of `colliders` toward the
// direction away from `centre`; characters within `stopDistance` of it are left alone.
void AlignUpToPoint(const Vec3& centre, const std::vector<Collider*>& colliders, float stopDistance);

}  // namespace bh
