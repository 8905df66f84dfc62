/*
 * Sends blows that land on single colliders into one shared health, and sets up the colliders that
 * do this. On creation DamageableBody walks the colliders under the hips, gives each fitting one a
 * part and a kinematic body, picks multipliers by bone and lists the active parts below it. A hit
 * enters through DoDamage, which asks the health first, then wears the armour, deals the scaled
 * damage and counts down to Remove. Remove and OnEnabled act on the same pieces, collider and
 * vomit ability in opposite directions, so a change to one needs its mirror in the other.
 */
#include "combat/body_parts.h"

#include "combat/health.h"
#include "platform/animation/animator.h"
#include "platform/animation/bone_map.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/kit/actions.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/particles.h"

#include <algorithm>
#include <climits>

namespace barnhold {

using namespace bh;

namespace {

constexpr int kHitLayer = 15;
constexpr std::string_view kVomitType = "EnemyVomit";

// The nearest component registered as the zombie's vomit ability, on `from` or its
// parents; null while that type is not registered.
Component* NearestVomit(const Entity& from) {
    const TypeInfo* vomit = TypeRegistry::Get().Find(kVomitType);
    if (!vomit) return nullptr;
    for (Component* c : from.GetComponentsInParent<Component>()) {
        const TypeInfo* info = c->typeInfo();
        // IsA also accepts a type derived from the registered one; a component without type
        // information is passed over.
        if (info && info->IsA(*vomit)) return c;
    }
    return nullptr;
}

}  // namespace

// ---- DamageableBodyPart ----

void DamageableBodyPart::OnFirstFrame() {
    if (!Health) Health = GetComponentInParent<JUHealth>();
    shootsAtStart = ShootsToRemoveHead;
    // Raised only once shootsAtStart holds the real count. With a template count of 3 and
    // shootsAtStart still at its default 1, a restore before this point would cut the part to one
    // hit.
    startTaken_ = true;
    if (!collider) collider = GetComponent<Collider>();
    // A vomit ability wired by hand stays when none is found above the part.
    if (Component* vomit = NearestVomit(entity())) enemyVomit = vomit;
}

void DamageableBodyPart::OnEnabled() {
    for (const Handle<Entity>& piece : bodyParts)
        if (piece) piece->SetActive(true);
    if (collider && !collider->enabled()) collider->SetEnabled(true);
    // Before the first frame the template's counter is still the one to take.
    if (startTaken_) ShootsToRemoveHead = shootsAtStart;
    if (enemyVomit && !enemyVomit->enabled()) enemyVomit->SetEnabled(true);
    removed_ = false;
}

// Both early returns come before the armour and the counter are touched, so hits on an immortal
// character bring the part no closer to being knocked off.
float DamageableBodyPart::DoDamage(float Damage) {
    JUHealth* health = Health.Get();
    if (!health) {
        Log::Warning("Could not do damage as the Health variable is null");
        return 0;
    }
    if (health->IsImmortal) return 0;

    if (ArmorItem* armour = ArmorProtecting.Get(); armour && armour->armorEnabled) {
        armour->value -= Damage;
        // A value of 30 hit by 40 falls to -10: the item leaves its wearer and its value is set to
        // 0.
        if (armour->value <= 0) {
            armour->RemoveFromWearer();
            armour->value = 0;
        }
    }

    // This is the amount asked of the health, before any rounding there: multiplier 5 and Damage
    // 20 give 100.
    const float dealt = DamageMultiplier * Damage;
    health->DoDamage(dealt, transform().position());
    health->HeadshotText();

    // Held at the bottom of the range so a part hit without end never wraps round.
    if (ShootsToRemoveHead > INT_MIN) {
        ShootsToRemoveHead -= 1;
        // Testing for exactly 0 makes removal happen once. A count of 3 goes 2, 1, 0 and removes
        // on the third hit; later hits run on to -1 and -2 without calling Remove. A count that
        // starts at 0 or below is never knocked off by hits.
        if (ShootsToRemoveHead == 0) Remove();
    }
    return dealt;
}

// Hides and disables but destroys nothing, which is what lets OnEnabled make the part whole again.
void DamageableBodyPart::Remove() {
    if (ParticleSystem* particles = BodyPartcles.Get()) particles->Play();
    for (const Handle<Entity>& piece : bodyParts)
        if (piece) piece->SetActive(false);
    if (Collider* c = collider.Get()) c->SetEnabled(false);
    if (Component* vomit = enemyVomit.Get()) vomit->SetEnabled(false);
    removed_ = true;
}

// ---- DamageableBody ----

void DamageableBody::OnCreate() {
    if (Animator* animator = GetComponent<Animator>()) {
        DistributeDamageableComponentsInTheBody(animator, HeadDamageIntensity, TorsoDamageIntensity,
                                                LegsDamageIntensity, ArmsDamageIntensity);
    } else {
        Log::Error("Damageable Body: Could not find the Animator, without it it is not possible to distribute the "
                   "bones normally");
    }
    // Filled after the set-up above so that freshly made parts are included. Hand-placed parts are
    // found too, even without an animator, but inactive or disabled ones are left out.
    AllParts.clear();
    for (DamageableBodyPart* part : GetComponentsInChildren<DamageableBodyPart>())
        if (part->isActiveAndEnabled()) AllParts.emplace_back(part);
}

std::vector<DamageableBodyPart*> DamageableBody::DistributeDamageableComponentsInTheBody(Animator* animator,
                                                                                         float HeadValue,
                                                                                         float TorsoValue,
                                                                                         float LegValue,
                                                                                         float ArmValue) {
    std::vector<DamageableBodyPart*> parts;
    if (!animator) {
        Log::Error("Damageable Body: no animator given; no body parts made");
        return parts;
    }
    const BoneMap* bones = animator->GetComponent<BoneMap>();
    if (!bones) {
        Log::Error("Damageable Body: \"{}\" has no BoneMap beside its animator; no body parts made", animator->name());
        return parts;
    }
    Transform* hips = bones->GetBone(HumanBone::Hips);
    if (!hips) {
        Log::Error("Damageable Body: \"{}\" has no hips bone; no body parts made", animator->name());
        return parts;
    }

    for (Collider* c : hips->entity().GetComponentsInChildren<Collider>()) {
        if (!c->enabled()) continue;
        Entity& e = c->entity();
        // Parts on other layers never enter the list, so their hand-set multipliers are not
        // overwritten below.
        if (e.layer() != kHitLayer) continue;
        DamageableBodyPart* part = e.GetComponent<DamageableBodyPart>();
        // An existing part or body is reused, so running the set-up twice on one character adds no
        // duplicates.
        if (!part) part = &e.AddComponent<DamageableBodyPart>();
        RigidBody* body = e.GetComponent<RigidBody>();
        if (!body) body = &e.AddComponent<RigidBody>();
        // Kinematic, so forces and gravity do not pull the collider away from its animated bone.
        body->SetKinematic(true);
        body->SetCollisionDetection(CollisionDetection::ContinuousSpeculative);
        // Two colliders on one bone share its part.
        if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
    }

    for (DamageableBodyPart* part : parts) {
        const std::optional<HumanBone> bone = bones->BoneOf(part->transform());
        // A collider on a transform that is no mapped bone, or on a bone not listed below, keeps
        // the multiplier it had, which is 1 for a new part.
        if (!bone) continue;
        switch (*bone) {
            case HumanBone::Hips:
            case HumanBone::Spine:
            case HumanBone::Chest:
            case HumanBone::UpperChest: part->DamageMultiplier = TorsoValue; break;
            case HumanBone::Head: part->DamageMultiplier = HeadValue; break;
            case HumanBone::LeftUpperLeg:
            case HumanBone::LeftLowerLeg:
            case HumanBone::LeftFoot:
            case HumanBone::RightUpperLeg:
            case HumanBone::RightLowerLeg:
            case HumanBone::RightFoot: part->DamageMultiplier = LegValue; break;
            case HumanBone::LeftUpperArm:
            case HumanBone::LeftLowerArm:
            case HumanBone::LeftHand:
            case HumanBone::RightUpperArm:
            case HumanBone::RightLowerArm:
            case HumanBone::RightHand: part->DamageMultiplier = ArmValue; break;
        }
    }
    return parts;
}

// removed_ and startTaken_ are not registered: they are run-time state and start false on a new
// component.
BH_REGISTER_COMPONENT(DamageableBodyPart, "DamageableBodyPart") {
    r.Field("Health", &DamageableBodyPart::Health);
    r.Field("ShootsToRemoveHead", &DamageableBodyPart::ShootsToRemoveHead);
    r.Field("shootsAtStart", &DamageableBodyPart::shootsAtStart);
    r.Field("DamageMultiplier", &DamageableBodyPart::DamageMultiplier);
    r.Field("bodyParts", &DamageableBodyPart::bodyParts);
    r.Field("BodyPartcles", &DamageableBodyPart::BodyPartcles);
    r.Field("ArmorProtecting", &DamageableBodyPart::ArmorProtecting);
    r.Field("collider", &DamageableBodyPart::collider);
    r.Field("enemyVomit", &DamageableBodyPart::enemyVomit);
}

// OnCreate clears AllParts and fills it again, so entries present before then do not survive.
BH_REGISTER_COMPONENT(DamageableBody, "DamageableBody") {
    r.Field("HeadDamageIntensity", &DamageableBody::HeadDamageIntensity);
    r.Field("TorsoDamageIntensity", &DamageableBody::TorsoDamageIntensity);
    r.Field("LegsDamageIntensity", &DamageableBody::LegsDamageIntensity);
    r.Field("ArmsDamageIntensity", &DamageableBody::ArmsDamageIntensity);
    r.Field("AllParts", &DamageableBody::AllParts);
}

}  // namespace barnhold
