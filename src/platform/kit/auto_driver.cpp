/*
 * Drives a vehicle on the same entity along a planned path. RecomputePath fills corners_ from the
 * navigation mesh, and Drive, run each frame, advances next_ through them and sends throttle,
 * steering and brake. SetDestination only stores the point: existing corners are followed until
 * RecomputePath runs, though the first frame plans by itself if a destination is set and no
 * corners exist. A vehicle that stays too slow for stuckTime backs up for reverseTime, then
 * resumes the same path.
 */
#include "platform/kit/auto_driver.h"

#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/navigation/navigation.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {

enum Told : unsigned { kNoVehicle = 1, kNoPath = 2 };

// Measured in the ground plane, so a height difference between vehicle and corner does not keep
// the corner from being reached.
float PlanDistance(const Vec3& a, const Vec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

DrivenVehicle* AutoDriver::vehicle() const {
    // Both members refer to the same component; driven_ is handed out only while vehicle_ still
    // tests true.
    if (!vehicle_) return nullptr;
    return driven_;
}

Vec3 AutoDriver::position() const {
    DrivenVehicle* v = vehicle();
    return v ? v->DriverPosition() : transform().position();
}

void AutoDriver::SetDestination(const Vec3& destination) {
    destination_ = destination;
    hasDestination_ = true;
}

bool AutoDriver::RecomputePath() {
    next_ = 0;
    if (!hasDestination_) {
        corners_.clear();
        return false;
    }
    Navigation* nav = world().FindService<Navigation>();
    NavPathStatus status = NavPathStatus::Invalid;
    if (nav && nav->HasMesh()) status = nav->PlanPath(position(), destination_, corners_);
    // Any status but Invalid is followed as long as it brings corners. Clearing them otherwise is
    // what makes Drive brake.
    if (status == NavPathStatus::Invalid || corners_.empty()) {
        corners_.clear();
        if (told_.First(kNoPath))
            Log::Warning("AutoDriver on \"{}\": no path to its destination ({}, {}, {}); it brakes and waits", name(),
                         destination_.x, destination_.y, destination_.z);
        return false;
    }
    WidenTurns();
    // The first corner is where the vehicle stands.
    next_ = corners_.size() > 1 ? 1 : 0;
    return true;
}

// The planner's corners hug what they turn around at the walker's radius; a vehicle is
// wider and cuts the turn, so each inner corner moves out of its turn by cornerClearance.
void AutoDriver::WidenTurns() {
    // Fewer than three corners contain no turn; the first and last corners are never moved.
    if (corners_.size() < 3 || !(cornerClearance > 0)) return;
    Vec3 previous = corners_[0];
    for (size_t i = 1; i + 1 < corners_.size(); ++i) {
        const Vec3 corner = corners_[i];
        Vec3 in = corner - previous;
        Vec3 out = corners_[i + 1] - corner;
        in.y = out.y = 0;
        // Points into the turn. Going along +z and then +x, in is (0, 0, 1) and out is (1, 0, 0),
        // so this is about (0.71, 0, -0.71), and subtracting it moves the corner toward -x and +z,
        // the outer side.
        const Vec3 inside = Normalize(Normalize(out) - Normalize(in));
        // Remembers the unshifted corner, so the next turn is measured on the planned path and
        // shifts do not build up.
        previous = corner;
        corners_[i] = corner - inside * cornerClearance;
    }
}

void AutoDriver::OnFirstFrame() {
    corners_.reserve(kCornerCapacity);
    for (auto& c : entity().components()) {
        if (auto* d = dynamic_cast<DrivenVehicle*>(c.get())) {
            vehicle_ = c.get();
            driven_ = d;
            break;
        }
    }
    if (!vehicle_ && told_.First(kNoVehicle))
        Log::Warning("AutoDriver on \"{}\" finds no driven vehicle on its entity; it does nothing", name());
    if (hasDestination_ && corners_.empty()) RecomputePath();
}

void AutoDriver::OnFrame() {
    if (DrivenVehicle* v = vehicle()) Drive(*v, world().time().deltaTime);
}

void AutoDriver::Drive(DrivenVehicle& v, float dt) {
    // Backing up comes before all other checks, even arrival, until its time runs out. Steering is
    // negated because a wheeled vehicle swings its nose the opposite way in reverse, so the nose
    // still turns toward the corner.
    if (reverseFor_ > 0) {
        reverseFor_ -= dt;
        mode_ = Mode::Reversing;
        v.SetDriverControls(-throttle, -reverseSteer_, 0);
        return;
    }
    if (!hasDestination_ || corners_.empty()) {
        mode_ = hasDestination_ ? Mode::Braking : Mode::Idle;
        stuckFor_ = 0;
        v.SetDriverControls(0, 0, 1);
        return;
    }
    const Vec3 pos = v.DriverPosition();
    // Several close corners may be passed in one frame. The index stops at the last one, where
    // arriveDistance decides instead of cornerReach.
    const int last = static_cast<int>(corners_.size()) - 1;
    while (next_ < last && PlanDistance(pos, corners_[static_cast<size_t>(next_)]) < cornerReach) ++next_;
    if (PlanDistance(pos, corners_.back()) < arriveDistance) {
        mode_ = Mode::Braking;
        stuckFor_ = 0;
        v.SetDriverControls(0, 0, 1);
        return;
    }

    const Vec3 target = corners_[static_cast<size_t>(next_)];
    Vec3 forward = v.DriverRotation() * Vec3(0, 0, 1);
    forward.y = 0;
    const Vec3 toCorner(target.x - pos.x, 0, target.z - pos.z);
    const float angle = SignedAngle(forward, toCorner, Vec3(0, 1, 0));
    // Steering grows with the angle: if fullSteerAngle is 40, an angle of 20 gives 0.5 and -60 is
    // clamped to -1. A setting of 0 or less keeps the wheels straight.
    const float steer = fullSteerAngle > 0 ? std::clamp(angle / fullSteerAngle, -1.0f, 1.0f) : 0.0f;

    if (v.DriverObstacleAhead()) {
        mode_ = Mode::Braking;
        v.SetDriverControls(0, steer, 1);
    } else {
        // Full throttle applies at steer 0 and half of it at full lock, 1 or -1.
        mode_ = Mode::Driving;
        // Easing off in a tight turn keeps a light vehicle on its wheels.
        v.SetDriverControls(throttle * (1 - 0.5f * std::abs(steer)), steer, 0);
    }

    // Held in place while it wants to go on (a wall, a ditch, an obstacle that stays).
    if (std::abs(v.DriverForwardSpeed()) < stuckSpeed) {
        stuckFor_ += dt;
        if (stuckFor_ >= stuckTime) {
            // Starting from zero gives the vehicle a full stuckTime to get moving after it has
            // backed up.
            stuckFor_ = 0;
            reverseFor_ = reverseTime;
            // This frame's steering is kept for the whole reverse, since Drive returns before
            // computing a new one.
            reverseSteer_ = steer;
        }
    } else {
        // A single frame at stuckSpeed or faster restarts the count, so only unbroken slowness
        // leads to reversing.
        stuckFor_ = 0;
    }
}

BH_REGISTER_COMPONENT(AutoDriver, "AutoDriver") {
    r.Field("throttle", &AutoDriver::throttle);
    r.Field("fullSteerAngle", &AutoDriver::fullSteerAngle);
    r.Field("cornerReach", &AutoDriver::cornerReach);
    r.Field("arriveDistance", &AutoDriver::arriveDistance);
    r.Field("cornerClearance", &AutoDriver::cornerClearance);
    r.Field("stuckSpeed", &AutoDriver::stuckSpeed);
    r.Field("stuckTime", &AutoDriver::stuckTime);
    r.Field("reverseTime", &AutoDriver::reverseTime);
    r.Op("RecomputePath", &AutoDriver::RecomputePathOp);
}

}  // namespace bh
