// A point-gravity field placed in a level: every frame it pushes the rigid bodies within
// its radius along the line through its centre (away for a positive force, toward it for
// a negative one), can turn them so their up axis points away from the centre, and has
// the character kit turn the up axis of its characters inside it.
//
// Guarantees: a body exactly at the centre gets no force and no turn (never a NaN);
// colliders without a body of their own entity are skipped; a body with several
// colliders in reach is pushed once per collider found, as the field has always done.
#pragma once

#include "platform/core/entity.h"
#include "platform/math/vector.h"

#include <vector>

namespace bh {
class Collider;
}

namespace barnhold {

class GravitySphere : public bh::Component {
public:
    float Radious = 10;
    float Force = 9.8f;
    bool AlignRigidbodies = false;
    float AlignForce = 35;
    float DistanceToStopAligning = 5;

    // One gravity step for every body around the point, on the current world.
    static void Change(bh::Vec3 GravityCenterPosition, float Radious, float GravityForce, bool AlignRigidBodies,
                       float DistanceToStopAligning, float AlingForce);
    // The same; `rblist` receives the colliders found.
    static void Change(bh::Vec3 GravityCenterPosition, std::vector<bh::Collider*>& rblist, float Radious,
                       float GravityForce, bool AlignRigidBodies, float DistanceToStopAligning, float AlingForce);

    void OnFrame() override;

private:
    std::vector<bh::Collider*> found_;
};

}  // namespace barnhold
