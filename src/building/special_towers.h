// The saw: placed like a tower but a component of its own. Its blade spins from the
// moment its preview exists, and its damage zone hurts every zombie that runs into it.
//
// Assumes: the saw's template carries its PlacedObject (`placedObject`), whose shop record
// gives the base damage; the zone is in the PlacedObject's AllSelfCollider, so a carried
// preview hurts nothing; the blade is `SawPivot`, turned about its own z axis.
// Guarantees:
//  - The zone's damage is set once, on the saw's first frame: base damage x (p + 100) /
//    100, p the upgrade percentage of the shop title. There is no fall-back to the zone's
//    own damage: a base damage of 0 deals 0, and so does a saw whose template lacks its
//    PlacedObject or shop record (one warning naming the template and the field).
//  - Each blow of the zone plays one random hit clip with a random pitch through the sound
//    service (silent while sound effects are off, or without a service).
//  - A missing blade or zone warns once and only drops its own part.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"

#include <memory>
#include <vector>

namespace barnhold {

class AudioManager;
class DamageZone;
class PlacedObject;

// The upgraded damage of a placed object's shop item: base x (p + 100) / 100, p the
// stored percentage of its title (0 without a session or upgrades).
float UpgradedDamage(float baseDamage, const std::string& title);

class SawTower : public bh::Component {
public:
    bh::Handle<bh::Entity> SawPivot;
    float RotationSpeed = 720;  // degrees per second
    bh::Handle<DamageZone> damageZone;
    bh::Handle<PlacedObject> placedObject;
    std::vector<std::shared_ptr<bh::AudioClip>> attackSound;
    bh::Handle<bh::AudioSource> m_audioSource;
    bh::Handle<AudioManager> m_audioManager;

    void PlaySawHitSound();

    void OnFirstFrame() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    bh::Handle<DamageZone> listenedZone_;
    bool warnedNoBlade_ = false;
};

}  // namespace barnhold
