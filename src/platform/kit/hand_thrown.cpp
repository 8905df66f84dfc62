// The thrown item (declared with the inventory, which relays its release event).
#include "platform/animation/animator.h"
#include "platform/assets/instantiate.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/kit/character.h"
#include "platform/kit/inventory.h"
#include "platform/kit/kit_queries.h"
#include "platform/physics/colliders.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {

// A flat arc would need no time to fly; the apex never sinks below this.
constexpr float kMinApex = 0.05f;
// A thrown copy without a collider of its own gets a ball this big.
constexpr float kDefaultRadius = 0.1f;

}  // namespace

// Splits the flight into a climb to the apex and a drop from it; the climb gives the upward speed,
// and both times together give the speed across. With gravity 10, a start at height 1, an end at 0
// and an apex height of 2, the apex is 3, the climb 2 and the drop 3: 6.3 up, 0.63 s + 0.77 s of
// flight, and 10 units across need about 7.1 per second.
Vec3 BallisticVelocity(const Vec3& from, const Vec3& to, const Vec3& gravity, float apexHeight) {
    const float g = Magnitude(gravity);
    if (g <= 1e-5f) return to - from;  // no gravity: there in a second, straight
    const Vec3 up = -gravity / g;
    const float hFrom = Dot(from, up), hTo = Dot(to, up);
    // Measuring from the higher end keeps both rise and fall above zero, so the roots are valid
    // and the flight time is never zero.
    const float apex = std::max(hFrom, hTo) + std::max(apexHeight, kMinApex);
    const float rise = apex - hFrom, fall = apex - hTo;
    const float vUp = std::sqrt(2 * g * rise);
    const float flight = vUp / g + std::sqrt(2 * fall / g);
    // The height difference is taken out here because the upward speed and the flight time already
    // account for it.
    const Vec3 across = (to - from) - up * (hTo - hFrom);
    return across / flight + up * vUp;
}

void HandThrown::Use(bool, bool shotPressed, bool, bool, bool, bool) {
    if (shotPressed) StartThrow();
}

bool HandThrown::StartThrow() {
    if (isThrown || throwing_ || !isActiveAndEnabled()) return false;
    // Set before either branch, because ReleaseThrow does nothing unless a throw is running.
    throwing_ = true;
    throwStartedAt_ = world().time().time;
    KitCharacter* holder = owner();
    Animator* a = holder ? holder->animator.Get() : nullptr;
    if (a && kit::HasState(*a, kThrowLayer, kThrowState)) {
        // From here the throw waits for the animation's release event, or for the timeout in
        // OnFrame.
        a->Play(kThrowState, kThrowLayer, 0.0f);
    } else {
        if (!toldNoThrowState_)
            Log::Warning("HandThrown on \"{}\": the holder has no animator with \"{}\" on layer {}; thrown at once",
                         name(), kThrowState, kThrowLayer);
        toldNoThrowState_ = true;
        ReleaseThrow();
    }
    return true;
}

// Picks the landing point. Distances count from the holder's feet, or from the hand when nobody
// holds the item.
Vec3 HandThrown::ThrowTarget(const Vec3& from) const {
    KitCharacter* holder = owner();
    const Entity* thrower = holder ? &holder->entity() : &entity();
    const Vec3 feet = holder ? holder->transform().position() : from;
    const Vec3 g = world().Service<PhysicsWorld>().gravity();
    // Without gravity there is no down to measure from, so the world's up is used.
    const Vec3 up = Magnitude(g) > 1e-5f ? -Normalize(g) : Vec3Up();
    Vec3 forward = holder ? holder->transform().forward() : transform().forward();
    if (Camera* cam = Camera::MainOf(world())) {
        PhysicsWorld& physics = world().Service<PhysicsWorld>();
        const Vec3 camDir = Normalize(cam->forward());
        // The ray itself has no limit; the distance is checked from the feet afterwards, because
        // the camera may stand well away from the thrower.
        if (auto hit = kit::CastPast(physics, thrower, cam->position(), 0, camDir, kUnlimited, kit::MaskWithoutBullets(physics));
            hit && Distance(hit->point, feet) <= maxThrowDistance)
            return hit->point;
        forward = camDir;
    }
    // Only the heading is kept, so looking 30 degrees down at something out of range still throws
    // the full maxThrowDistance.
    Vec3 level = Normalize(forward - up * Dot(forward, up));
    // Looking straight up or down leaves no heading, so the world's forward, flattened the same
    // way, stands in.
    if (level == Vec3Zero()) level = Normalize(Vec3Forward() - up * Dot(Vec3Forward(), up));
    return feet + level * maxThrowDistance;
}

void HandThrown::ReleaseThrow() {
    if (!throwing_ || isThrown) return;
    // Cleared before the copy is made, so a failed copy still ends this throw and the next one can
    // start.
    throwing_ = false;
    World& w = world();
    const Vec3 from = transform().position();
    const Vec3 to = ThrowTarget(from);
    Entity* copy = w.Instantiate(entity(), from, transform().rotation());
    HandThrown* thrown = copy ? copy->GetComponent<HandThrown>() : nullptr;
    if (!thrown) {
        Log::Error("HandThrown on \"{}\": the thrown copy could not be made", name());
        return;
    }
    // Detached from the hand's parent, so the holder's movement does not carry the copy along.
    copy->transform().SetParent(nullptr, true);
    copy->SetActive(true);
    // This flag turns OnFrame from watching the release timeout to counting the fuse, and makes
    // the copy refuse throws of its own.
    thrown->isThrown = true;
    thrown->thrownTime_ = 0;
    RigidBody* body = copy->GetComponent<RigidBody>();
    if (!body) body = &copy->AddComponent<RigidBody>();
    // A held item's body may be kinematic, and such a body would follow neither the launch
    // velocity nor gravity.
    body->SetKinematic(false);
    body->SetUseGravity(true);
    body->SetCollisionDetection(CollisionDetection::ContinuousDynamic);
    if (copy->GetComponentsInChildren<Collider>(true).empty())
        copy->AddComponent<SphereCollider>().SetRadius(kDefaultRadius);
    // A trigger would pass through the ground instead of landing on it.
    for (Collider* c : copy->GetComponentsInChildren<Collider>(true)) c->SetTrigger(false);
    // Comes after the default ball is added, so that collider is already on the copy when the
    // holder's collisions are ignored.
    if (KitCharacter* holder = owner()) holder->IgnoreCollisionsWith(*copy, true);
    body->SetVelocity(BallisticVelocity(from, to, w.Service<PhysicsWorld>().gravity(), throwArcHeight));
    // Stored before the hook and the event, so both can already read LastThrown.
    lastThrown_ = thrown;
    OnThrown(*thrown);
    OnGrenadeThrown.Raise();
}

void HandThrown::OnFrame() {
    if (isThrown) {
        thrownTime_ += world().time().deltaTime;
        // Scaled time adds up frame by frame, so the blast comes on the first frame at or past the
        // fuse; a fuse of 0 goes off on the copy's first counted frame.
        if (thrownTime_ >= TimeToExplode) Explode();
        return;
    }
    // A "Throw" without its release event (or one the animator left early) would hold
    // every later throw back.
    if (throwing_ && world().time().time - throwStartedAt_ >= kThrowTimeout) {
        Log::Warning("HandThrown on \"{}\": no \"ReleaseThrow\" within {} s of the throw; let go now", name(),
                     kThrowTimeout);
        ReleaseThrow();
    }
}

// A release event arriving after the item was put away then finds no throw to let go.
void HandThrown::OnDisabled() { throwing_ = false; }

void HandThrown::OnThrown(HandThrown&) {}

void HandThrown::OnExplode() {}

void HandThrown::Explode() {
    // Once the copy is marked for destruction, another call makes no second blast.
    if (entity().IsPendingDestroy()) return;
    // The hook runs while the copy still exists and before the blast is placed, so it can still
    // read or move the copy's position.
    OnExplode();
    World& w = world();
    if (ExplosionTemplate) {
        if (Entity* blast = Instantiate(w, *ExplosionTemplate, transform().position(), QuatIdentity()))
            if (TimeToDestroyExplosionTemplate > 0) w.Destroy(*blast, TimeToDestroyExplosionTemplate);
    } else {
        Log::Warning("HandThrown \"{}\": no ExplosionTemplate; the grenade goes without a blast", name());
    }
    w.Destroy(entity());
}

// ReleaseThrow is registered as an operation besides being called by the inventory's relay; its
// throwing_ check makes a second call for the same throw do nothing.
BH_REGISTER_COMPONENT(HandThrown, "HandThrown") {
    r.Base<HeldItem>();
    r.Field("TimeToExplode", &HandThrown::TimeToExplode);
    r.Field("ExplosionTemplate", &HandThrown::ExplosionTemplate);
    r.Field("TimeToDestroyExplosionTemplate", &HandThrown::TimeToDestroyExplosionTemplate);
    r.Field("isThrown", &HandThrown::isThrown);
    r.Field("throwArcHeight", &HandThrown::throwArcHeight);
    r.Field("maxThrowDistance", &HandThrown::maxThrowDistance);
    r.Op("ReleaseThrow", &HandThrown::ReleaseThrow);
}

}  // namespace bh
