// Damage by body part: a character's hit colliders each carry a DamageableBodyPart that
// passes gun and melee blows to the character's JUHealth with the part's multiplier,
// wears down a protecting armour item and, after a set number of hits, knocks the part
// off (its pieces hidden, particles played, collider and the zombie's vomit ability
// switched off). DamageableBody, on a character with a humanoid rig, creates the parts
// on the hit colliders under its hips bone and gives them multipliers by bone.
//
// Assumes: the rig's bones are named by the BoneMap on the animator's entity (the
// animator alone knows no bones). The automatic set-up takes the colliders on layer 15;
// parts placed by hand (the zombies' heads, layer 27) may sit on any layer.
// Guarantees:
//  - DoDamage deals through JUHealth::DoDamage only, so rounding, immortality and death
//    stay the health's; it returns multiplier x damage, or 0 when nothing was dealt (no
//    health, or an immortal one, which also leaves the armour untouched).
//  - Armour loses the full, unmultiplied damage and absorbs none of it.
//  - `shootsAtStart` is taken on every first frame, whether `Health` was set or not, so
//    a part wired by hand comes back with its counter too.
//  - Every enable (a pooled zombie's reuse) makes the part whole: pieces on, collider
//    on, counter back to `shootsAtStart`, vomit ability on. The zombie's reset switches
//    its colliders on before release, so a head switched off stays restorable.
//  - The vomit ability is held as a plain component handle and looked up by its
//    registered type name "EnemyVomit" (it belongs to the zombie abilities); with no
//    such type registered nothing is found and nothing is switched. One wired in data
//    is kept when none is found above the part.
//  - A missing animator, bone map or hips bone gives no automatic parts, with an error;
//    hand-placed parts still work.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"

#include <vector>

namespace bh {
class Animator;
class ArmorItem;
class Collider;
class ParticleSystem;
}  // namespace bh

namespace barnhold {

class JUHealth;

class DamageableBodyPart : public bh::Component {
public:
    bh::Handle<JUHealth> Health;
    int ShootsToRemoveHead = 1;
    int shootsAtStart = 1;
    float DamageMultiplier = 1;
    std::vector<bh::Handle<bh::Entity>> bodyParts;
    bh::Handle<bh::ParticleSystem> BodyPartcles;
    bh::Handle<bh::ArmorItem> ArmorProtecting;
    bh::Handle<bh::Collider> collider;
    bh::Handle<bh::Component> enemyVomit;

    // The damage dealt to the health (multiplier x Damage), or 0 when nothing was dealt.
    float DoDamage(float Damage);

    // Knocked off: the counter has reached 0 and the part has not been enabled since.
    bool IsRemoved() const { return removed_; }

    void OnFirstFrame() override;
    void OnEnabled() override;

private:
    void Remove();
    bool removed_ = false;
    bool startTaken_ = false;
};

class DamageableBody : public bh::Component {
public:
    float HeadDamageIntensity = 5;
    float TorsoDamageIntensity = 1;
    float LegsDamageIntensity = 0.8f;
    float ArmsDamageIntensity = 0.5f;
    std::vector<bh::Handle<DamageableBodyPart>> AllParts;

    // The automatic set-up for a character whose humanoid animation component is
    // `animator`: a part, and a kinematic speculative body, on every active collider on
    // layer 15 under the hips bone; multipliers by bone. Returns the parts.
    static std::vector<DamageableBodyPart*> DistributeDamageableComponentsInTheBody(bh::Animator* animator,
                                                                                    float HeadValue,
                                                                                    float TorsoValue,
                                                                                    float LegValue, float ArmValue);

    void OnCreate() override;
};

}  // namespace barnhold
