// The kit's driver of computer-controlled vehicles.
//  - DrivenVehicle: what a vehicle offers a driver: its pose and forward speed, its three
//    controls, and a test for an obstacle ahead. A vehicle component implements it; the
//    driver finds it on its own entity.
//  - AutoDriver: plans a path on the navigation mesh to its destination and drives it:
//    full throttle toward the next corner, steering by the signed angle to it over
//    `fullSteerAngle` (clamped to -1..1); a corner within `cornerReach` is passed. The
//    planner's corners hug obstacles at a walker's radius, so every corner but the ends
//    is moved `cornerClearance` out of its turn, away from what it turns around; the
//    throttle eases to half at full steering, which keeps a light vehicle on its wheels. It
//    brakes (throttle 0, brake 1) at the end of the path, when the vehicle reports an
//    obstacle ahead, and while it has no path. Held below `stuckSpeed` for `stuckTime`
//    while it wants to move, it backs up for `reverseTime` with the steering turned over,
//    then drives on.
//
// Assumes: a navigation mesh baked for the scene; the destination is put on the mesh by
// the planner (within its destination extent).
// Guarantees: no path (no mesh, no destination, an end off the mesh): one warning per
// driver naming its entity, then it brakes and waits for the next destination. A
// partial path is driven to its reachable end. Planning happens only in SetDestination
// followed by RecomputePath (and once when the first frame finds a destination set);
// neither planning (once the corner list has its room) nor the frame step allocates.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/log.h"
#include "platform/math/vector.h"

#include <vector>

namespace bh {

class DrivenVehicle {
public:
    virtual ~DrivenVehicle() = default;
    virtual Vec3 DriverPosition() const = 0;
    virtual Quat DriverRotation() const = 0;
    // Along the vehicle's own forward axis; negative while backing up.
    virtual float DriverForwardSpeed() const = 0;
    // Each -1..1.
    virtual void SetDriverControls(float throttle, float steer, float brake) = 0;
    virtual bool DriverObstacleAhead() = 0;
};

class AutoDriver : public Component {
public:
    enum class Mode { Idle, Driving, Braking, Reversing };

    float throttle = 1;          // cruise throttle toward a corner
    float fullSteerAngle = 35;   // degrees to the next corner that give full steering
    float cornerReach = 3;       // a corner this near (in plan view) is passed
    float arriveDistance = 3;    // the end of the path this near: brake
    float cornerClearance = 1;   // inner corners move this far out of their turn
    float stuckSpeed = 0.5f;     // slower than this while driving counts as stuck
    float stuckTime = 2;         // seconds stuck before backing up
    float reverseTime = 1;       // seconds of backing up

    void SetDestination(const Vec3& destination);
    const Vec3& destination() const { return destination_; }
    bool hasDestination() const { return hasDestination_; }
    // Plans from the vehicle's position to the destination; false when no path was found.
    bool RecomputePath();
    void RecomputePathOp() { RecomputePath(); }
    bool hasPath() const { return !corners_.empty(); }
    const std::vector<Vec3>& corners() const { return corners_; }
    int nextCorner() const { return next_; }
    Mode mode() const { return mode_; }
    // The vehicle's position (this entity's when it has no driven vehicle).
    Vec3 position() const;
    DrivenVehicle* vehicle() const;

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    static constexpr size_t kCornerCapacity = 64;  // kept, so replanning allocates nothing

    void Drive(DrivenVehicle& v, float dt);
    void WidenTurns();

    Handle<Component> vehicle_;
    DrivenVehicle* driven_ = nullptr;  // valid while vehicle_ reads alive
    Vec3 destination_{0, 0, 0};
    bool hasDestination_ = false;
    std::vector<Vec3> corners_;
    int next_ = 0;
    Mode mode_ = Mode::Idle;
    float stuckFor_ = 0;
    float reverseFor_ = 0;
    float reverseSteer_ = 0;
    OnceFlags told_;
};

}  // namespace bh
