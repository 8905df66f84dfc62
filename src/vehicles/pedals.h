// Two add-ons a vehicle template may carry.
//  - BikePedal (on a crank): turns the crank about its own x axis with the rear wheel's
//    drive, frame time x motor torque x PedalRotateSpeed x |forward speed| / top speed
//    degrees a frame, and keeps both pedals parallel to FootUpOrientator's up. Nothing
//    moves in the air, standing still, or while a part is missing.
//  - VehicleAIRandomDestination (beside the kit's AutoDriver): draws a destination in a
//    square of half side Range (around the vehicle, or around the world origin) on its
//    first frame and then every RefreshRate seconds, and again in the frame after the
//    vehicle comes within RefreshByDistance of it; each draw goes to the driver, which
//    plans its path anew.
//
// Assumes: the crank sits under the vehicle; the random destination's entity carries the
// AutoDriver (and the vehicle it drives).
// Guarantees: RefreshRate 0 or less, or not finite: one warning naming the entity and the
// field, and 10 s in its place. Bike, FootUpOrientator and the destination's driver are
// taken on the first frame only where content left them empty. The draws come from the run's seeded generator, so a run
// repeats with its seed.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/log.h"
#include "platform/kit/auto_driver.h"
#include "platform/math/vector.h"
#include "platform/physics/wheel_collider.h"
#include "vehicles/vehicle.h"

#include <cstdint>

namespace barnhold {

class BikePedal : public bh::Component {
public:
    bh::Handle<Vehicle> Bike;
    bh::Handle<bh::WheelCollider> BackWheel;
    float PedalRotateSpeed = 0.2f;
    bh::Handle<bh::Transform> RightPedal;
    bh::Handle<bh::Transform> LeftPedal;
    bh::Handle<bh::Transform> FootUpOrientator;
    bh::Handle<bh::Transform> RightFootTarget;
    bh::Handle<bh::Transform> LeftFootTarget;

    void OnFirstFrame() override;
    void OnFrame() override;
};

class VehicleAIRandomDestination : public bh::Component {
public:
    enum class Modes { RelativePosition = 0, WorldPosition = 1 };
    static constexpr float kDefaultRefreshRate = 10;

    Modes RandomMode = Modes::RelativePosition;
    float RefreshRate = kDefaultRefreshRate;
    float RefreshByDistance = 10;
    float Range = 50;
    bh::Handle<bh::AutoDriver> Vehicle;
    bh::Vec3 RandomDestination{0, 0, 0};

    void Refresh();
    // Draws made so far.
    int draws() const { return draws_; }

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    int draws_ = 0;
    uint64_t drawFrame_ = 0;
};

}  // namespace barnhold
