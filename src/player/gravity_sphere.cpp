/*
 * Applies a point-gravity step to bodies found by a sphere query, then passes the same colliders
 * to the kit's up-axis alignment. OnFrame depends on that order: Change fills found_,
 * AlignUpToPoint reads it, and the list is emptied before the frame ends. The static overloads can
 * also be called without a component, and the shorter one supplies a throwaway list.
 */
#include "player/gravity_sphere.h"

#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/kit/actions.h"
#include "platform/physics/physics.h"

#include <algorithm>

namespace barnhold {

using namespace bh;

void GravitySphere::Change(Vec3 GravityCenterPosition, float Radious, float GravityForce, bool AlignRigidBodies,
                           float DistanceToStopAligning, float AlingForce) {
    std::vector<Collider*> found;
    Change(GravityCenterPosition, found, Radious, GravityForce, AlignRigidBodies, DistanceToStopAligning, AlingForce);
}

void GravitySphere::Change(Vec3 GravityCenterPosition, std::vector<Collider*>& rblist, float Radious,
                           float GravityForce, bool AlignRigidBodies, float DistanceToStopAligning, float AlingForce) {
    // Cleared before any early return, so a caller never reads colliders left from an earlier
    // call.
    rblist.clear();
    World* world = World::Current();
    // Written as a negated comparison so that a NaN radius is refused along with zero and negative
    // ones.
    if (!world || !(Radious > 0)) return;
    world->Service<PhysicsWorld>().CollidersInSphere(GravityCenterPosition, Radious, rblist);
    const float dt = world->time().deltaTime;
    // Handles: a collider's own callbacks cannot run here, but the list is the caller's.
    for (Collider* c : rblist) {
        RigidBody* body = c->GetComponent<RigidBody>();
        if (!body) continue;
        Vec3 offset = body->position() - GravityCenterPosition;
        float dist = Magnitude(offset);
        // At the centre there is no direction to push along (and k would divide by 0).
        if (!(dist > 0)) continue;
        Vec3 dir = Normalize(offset);
        // Grows with mass and fades with distance: mass 2 at distance 4 in radius 10 gives 0.05,
        // and a force of 9.8 then pushes with 49 * dt.
        float k = body->mass() / (dist * Radious);
        body->ApplyForce(dir * (k * GravityForce * 100 * dt));
        // Bodies nearer than the stop distance are still pushed but keep their rotation.
        if (AlignRigidBodies && dist > DistanceToStopAligning && dir != Vec3(0)) {
            Quat current = body->rotation();
            Quat turn = FromToRotation(Up(current), dir);
            // The same k scales the turn: 0.05 with an aligning force of 35 over 0.02 s covers
            // 0.035 of the way. The clamp stops a heavy or very close body from turning past the
            // goal.
            float t = Clamp01(k * AlingForce * dt);
            // A component-wise blend of two rotations is no longer of unit length, hence the
            // normalizing.
            body->SetRotation(QuatNormalize(Lerp(current, turn * current, t)));
        }
    }
}

void GravitySphere::OnFrame() {
    const Vec3 centre = transform().position();
    Change(centre, found_, Radious, Force, AlignRigidbodies, DistanceToStopAligning, AlignForce);
    AlignUpToPoint(centre, found_, DistanceToStopAligning);
    found_.clear();  // raw pointers do not outlive the frame
}

BH_REGISTER_COMPONENT(GravitySphere, "GravitySphere") {
    r.Field("Radious", &GravitySphere::Radious);
    r.Field("Force", &GravitySphere::Force);
    r.Field("AlignRigidbodies", &GravitySphere::AlignRigidbodies);
    r.Field("AlignForce", &GravitySphere::AlignForce);
    r.Field("DistanceToStopAligning", &GravitySphere::DistanceToStopAligning);
}

}  // namespace barnhold
