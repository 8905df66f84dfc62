/*
 * Turns a bike's crank from its rear wheel's torque, and keeps an automatic driver supplied with
 * random destinations. The crank works purely frame by frame. The destination half draws once at
 * the start, then both on a repeating timer and on arrival, and all three go through the same
 * Refresh, which notes the frame of the draw so that arrival is not judged too early.
 */
#include "vehicles/pedals.h"

#include "platform/core/random.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"

#include <cmath>

namespace barnhold {

using bh::Vec3;

// ---- BikePedal ----

void BikePedal::OnFirstFrame() {
    if (!Bike) Bike = GetComponentInParent<Vehicle>();
    if (!FootUpOrientator && Bike) FootUpOrientator = &Bike->transform();
}

void BikePedal::OnFrame() {
    bh::WheelCollider* wheel = BackWheel.Get();
    bh::Transform* orientator = FootUpOrientator.Get();
    Vehicle* bike = Bike.Get();
    // The foot targets are not moved here, yet the crank stands still until both are set.
    if (!wheel || !orientator || !bike || !LeftFootTarget || !RightFootTarget || !bike->IsGrounded) return;
    const float dt = world().time().deltaTime;
    // For example 0.02 s, torque 100, PedalRotateSpeed 0.2 and speed 15 of 30 give 0.02 * 100 *
    // 0.1 = 0.2 degrees. Negative torque turns the crank backward.
    const float degrees = dt * wheel->motorTorque() *
                          (PedalRotateSpeed * std::abs(bike->LocalVelocity.z) / bike->UsableMaxForwardSpeed());
    if (degrees != 0 && std::isfinite(degrees)) transform().Rotate(Vec3(degrees, 0, 0), bh::Space::Self);
    const Vec3 up = orientator->up();
    for (bh::Transform* pedal : {RightPedal.Get(), LeftPedal.Get()}) {
        // Done after the crank has turned, to undo the tilt it gave its pedals.
        if (pedal) pedal->SetRotation(bh::FromToRotation(pedal->up(), up) * pedal->rotation());
    }
}

// ---- VehicleAIRandomDestination ----

void VehicleAIRandomDestination::OnFirstFrame() {
    // Inside this class Vehicle names the AutoDriver handle, not the vehicle type.
    if (!Vehicle) Vehicle = GetComponent<bh::AutoDriver>();
    if (!(std::isfinite(RefreshRate) && RefreshRate > 0)) {
        bh::Log::Warning("VehicleAIRandomDestination on \"{}\": RefreshRate {} is not a time above 0; {} s used",
                         name(), RefreshRate, kDefaultRefreshRate);
        RefreshRate = kDefaultRefreshRate;
    }
    Refresh();
    CallRepeating("Refresh", RefreshRate, RefreshRate);
}

void VehicleAIRandomDestination::OnFrame() {
    bh::AutoDriver* driver = Vehicle.Get();
    // A draw is judged from the frame after it (the first one is drawn before this step).
    if (!driver || world().time().frameCount <= drawFrame_) return;
    // A draw that lands closer than RefreshByDistance counts as reached and is replaced on the
    // next frame.
    if (bh::Distance(driver->position(), RandomDestination) < RefreshByDistance) Refresh();
}

void VehicleAIRandomDestination::Refresh() {
    bh::AutoDriver* driver = Vehicle.Get();
    if (!driver) return;
    Vec3 d(bh::Random::Range(-Range, Range), 0, bh::Random::Range(-Range, Range));
    // The relative draw takes the driver's height too; a world draw stays at height 0.
    if (RandomMode == Modes::RelativePosition) d += driver->position();
    RandomDestination = d;
    ++draws_;
    drawFrame_ = world().time().frameCount;
    // The destination has to be set before the path is planned, or the plan would lead to the
    // previous one.
    driver->SetDestination(d);
    driver->RecomputePath();
}

BH_REGISTER_COMPONENT(BikePedal, "BikePedal") {
    r.Field("Bike", &BikePedal::Bike);
    r.Field("BackWheel", &BikePedal::BackWheel);
    r.Field("PedalRotateSpeed", &BikePedal::PedalRotateSpeed);
    r.Field("RightPedal", &BikePedal::RightPedal);
    r.Field("LeftPedal", &BikePedal::LeftPedal);
    r.Field("FootUpOrientator", &BikePedal::FootUpOrientator);
    r.Field("RightFootTarget", &BikePedal::RightFootTarget);
    r.Field("LeftFootTarget", &BikePedal::LeftFootTarget);
}

BH_REGISTER_COMPONENT(VehicleAIRandomDestination, "VehicleAIRandomDestination") {
    r.Field("RandomMode", &VehicleAIRandomDestination::RandomMode);
    r.Field("RefreshRate", &VehicleAIRandomDestination::RefreshRate);
    r.Field("RefreshByDistance", &VehicleAIRandomDestination::RefreshByDistance);
    r.Field("Range", &VehicleAIRandomDestination::Range);
    r.Field("Vehicle", &VehicleAIRandomDestination::Vehicle);
    r.Op("Refresh", &VehicleAIRandomDestination::Refresh);
}

}  // namespace barnhold
