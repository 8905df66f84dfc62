#include "player/gravity_sphere.h"

#include "platform/core/registry.h"
#include "platform/kit/actions.h"
#include "platform/physics/physics.h"

namespace barnhold {

using namespace bh;

void GravitySphere::Change(Vec3 GravityCenterPosition, float Radious, float GravityForce, bool AlignRigidBodies,
                           float DistanceToStopAligning, float AlingForce) {
    std::vector<Collider*> found;
    Change(GravityCenterPosition, found, Radious, GravityForce, AlignRigidBodies, DistanceToStopAligning, AlingForce);
}

void GravitySphere::Change(Vec3, std::vector<Collider*>& rblist, float, float, bool, float, float) { rblist.clear(); }

void GravitySphere::OnFrame() {
    Change(transform().position(), found_, Radious, Force, AlignRigidbodies, DistanceToStopAligning, AlignForce);
    AlignUpToPoint(transform().position(), found_, DistanceToStopAligning);
}

BH_REGISTER_COMPONENT(GravitySphere, "GravitySphere") {
    r.Field("Radious", &GravitySphere::Radious);
    r.Field("Force", &GravitySphere::Force);
    r.Field("AlignRigidbodies", &GravitySphere::AlignRigidbodies);
    r.Field("AlignForce", &GravitySphere::AlignForce);
    r.Field("DistanceToStopAligning", &GravitySphere::DistanceToStopAligning);
}

}  // namespace barnhold
