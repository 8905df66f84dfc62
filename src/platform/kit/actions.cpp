/*
 * Footsteps timed from a character's ground speed, armour removal, a blast, and the realignment of
 * characters' up axes. Footsteps, blast and alignment find their character or health by climbing
 * from an entity or collider through its parents, so colliders may sit on child entities. Explode
 * and AlignUpToPoint may meet several colliders of one owner, so they remember the owners already
 * handled.
 */
#include "platform/kit/actions.h"

#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/kit/character.h"
#include "platform/kit/kit_health.h"
#include "platform/kit/orbit_camera.h"
#include "platform/physics/physics.h"

#include <algorithm>

namespace bh {

// ---- CharacterAction ----

KitCharacter* CharacterAction::character() const { return GetComponentInParent<KitCharacter>(true); }

OrbitCamera* CharacterAction::cameraController() const {
    if (KitCharacter* c = character(); c && c->cameraRig) return c->cameraRig.Get();
    return world().FindFirst<OrbitCamera>();
}

// ---- FootstepSounds ----

void FootstepSounds::PlayStep() {
    AudioSource* s = source ? source.Get() : GetComponent<AudioSource>();
    // Counted before the sound checks, so steps() advances even with no source or clips.
    ++steps_;
    if (!s || clips.empty()) return;
    const auto& clip = clips[static_cast<size_t>(Random::CosmeticRange(0, static_cast<int>(clips.size())))];
    if (clip) s->PlayOneShot(clip, volume);
}

void FootstepSounds::OnFrame() {
    KitCharacter* c = character();
    RigidBody* b = c ? c->body.Get() : nullptr;
    // Resetting the timer here and below minSpeed means that each new walk runs a full interval
    // before its first step.
    if (!b || c->IsDead() || c->inVehicle || !c->IsGrounded()) {
        timer_ = 0;
        return;
    }
    Vec3 v = b->velocity();
    // Removes the part of the velocity along the character's own up axis, so falling or rising
    // adds no steps: with up (0, 1, 0), a velocity of (3, 2, 4) leaves (3, 0, 4), speed 5.
    float speed = Magnitude(v - c->up() * Dot(v, c->up()));
    if (speed < minSpeed) {
        timer_ = 0;
        return;
    }
    // Running steps come faster: the rhythm follows the speed against walking pace.
    float pace = c->moveSpeed > 0 ? speed / c->moveSpeed : 1.0f;
    // At twice moveSpeed the timer gains 0.4 in 0.2 s, so an interval of 0.4 passes in half the
    // time.
    timer_ += world().time().deltaTime * pace;
    if (stepInterval > 0 && timer_ >= stepInterval) {
        // Keeping the remainder stops the rhythm from drifting. A long frame still plays a single
        // step: a timer of 1.0 with an interval of 0.4 plays once and leaves about 0.2.
        timer_ = std::fmod(timer_, stepInterval);
        PlayStep();
    }
}

// ---- ArmorItem ----

void ArmorItem::RemoveFromWearer() {
    armorEnabled = false;
    // Worn as its own piece under the character: the piece goes; on the character itself
    // only the item stops.
    if (transform().parent()) entity().SetActive(false);
    else SetEnabled(false);
}

// ---- Explosion ----

int Explosion::Explode() {
    auto* physics = &world().Service<PhysicsWorld>();
    // The negated test also refuses a NaN radius; the falloff below divides by this value.
    if (!(radius > 0)) return 0;
    const Vec3 centre = transform().position();
    std::vector<Collider*> found = physics->CollidersInSphere(centre, radius, mask, TriggerPolicy::Hit);
    std::vector<Handle<KitHealth>> hurt;
    std::vector<RigidBody*> pushed;
    // Collect first: a blow may destroy or switch off what is still to be looked at.
    std::vector<std::pair<Handle<KitHealth>, Vec3>> blows;
    for (Collider* c : found) {
        // A body with several colliders in reach is pushed once, and kinematic bodies are left
        // out.
        if (RigidBody* b = c->attachedBody();
            b && !b->isKinematic() && std::find(pushed.begin(), pushed.end(), b) == pushed.end()) {
            pushed.push_back(b);
            Vec3 at = b->worldCenterOfMass();
            float d = Distance(at, centre);
            // With radius 5 and force 20, a body 2 away gets 20 x 0.6 = 12. The distance runs to
            // the centre of mass, which can lie outside the radius while a collider is inside; the
            // clamp then gives 0 instead of a pull inward.
            float falloff = Clamp01(1 - d / radius);
            Vec3 dir = Normalize(at - centre);
            // A body centred exactly on the blast has no direction away from it, so it is pushed
            // along world up.
            if (dir == Vec3(0)) dir = Vec3(0, 1, 0);
            b->ApplyForce(dir * (force * falloff), ForceKind::Impulse);
        }
        KitHealth* h = c->GetComponentInParent<KitHealth>(true);
        if (!h) continue;
        Handle<KitHealth> handle(h);
        if (std::find(hurt.begin(), hurt.end(), handle) != hurt.end()) continue;
        // The first collider found for a health sets the point of its blow; its later ones are
        // skipped.
        hurt.push_back(handle);
        blows.emplace_back(handle, c->ClosestPoint(centre));
    }
    int count = 0;
    // Handles are resolved again at each blow, so a health destroyed by an earlier one is neither
    // hurt nor counted.
    for (auto& [h, at] : blows)
        if (KitHealth* health = h.Get()) {
            health->KitHurt(damage, at);
            ++count;
        }
    return count;
}

void Explosion::OnFirstFrame() {
    if (explodeOnFirstFrame) Explode();
}

// ---- Up alignment ----

void AlignUpToPoint(const Vec3& centre, const std::vector<Collider*>& colliders, float stopDistance) {
    std::vector<KitCharacter*> seen;
    for (Collider* c : colliders) {
        if (!c) continue;
        KitCharacter* k = c->GetComponentInParent<KitCharacter>(true);
        if (!k || std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
        seen.push_back(k);
        Vec3 away = k->transform().position() - centre;
        // At the centre itself there is no direction to turn to; because the test includes
        // equality, a stopDistance of 0 still skips that case. SetUp receives the whole offset,
        // not a unit vector.
        if (Magnitude(away) <= stopDistance) continue;
        k->SetUp(away);
    }
}

BH_REGISTER_COMPONENT(CharacterAction, "CharacterAction") {}

BH_REGISTER_COMPONENT(FootstepSounds, "FootstepSounds") {
    r.Base<CharacterAction>();
    r.Field("source", &FootstepSounds::source);
    r.Field("clips", &FootstepSounds::clips);
    r.Field("stepInterval", &FootstepSounds::stepInterval);
    r.Field("minSpeed", &FootstepSounds::minSpeed);
    r.Field("volume", &FootstepSounds::volume);
    r.Op("PlayStep", &FootstepSounds::PlayStep);
}

BH_REGISTER_COMPONENT(ArmorItem, "ArmorItem") {
    r.Field("armorEnabled", &ArmorItem::armorEnabled);
    r.Field("value", &ArmorItem::value);
    r.Op("RemoveFromWearer", &ArmorItem::RemoveFromWearer);
}

BH_REGISTER_COMPONENT(Explosion, "Explosion") {
    r.Field("radius", &Explosion::radius);
    r.Field("force", &Explosion::force);
    r.Field("damage", &Explosion::damage);
    r.Field("mask", &Explosion::mask);
    r.Field("explodeOnFirstFrame", &Explosion::explodeOnFirstFrame);
}

}  // namespace bh
