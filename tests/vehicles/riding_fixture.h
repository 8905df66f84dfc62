// A world for the riding tests: the kit's world (input, floor at y = 0) with a player
// character that holds item 0 and carries DriveVehicles, and carts to ride: a CarController
// on a floating body (no gravity, so a speed given to it stays), a box tagged
// "VehicleArea", a seat with a character target 1 above its origin, and a camera follow.
#pragma once

#include "platform/animation/animator.h"
#include "platform/kit/ragdoll.h"
#include "platform/kit/vehicle_seat.h"
#include "platform/kit/kit_fixture.h"
#include "vehicles/animal_vehicles.h"
#include "vehicles/drive_vehicles.h"
#include "vehicles/vehicle.h"

namespace barnhold::test {

using namespace bh;

class RidingFixture : public bh::test::KitFixture {
public:
    RidingFixture() { Floor(); }

    DriveVehicles& Hero(const Vec3& feet = Vec3(0)) {
        KitCharacter& c = Character(feet);
        c.animator = &c.entity().AddComponent<Animator>();
        Entity& gun = Create("Gun", &c.transform());
        gun.AddComponent<HeldItem>().itemId = 0;
        c.inventory = &c.entity().AddComponent<KitInventory>();
        c.inventory->rightHandItemId = 0;
        hero = &c;
        return c.entity().AddComponent<DriveVehicles>();
    }

    CarController& Cart(const Vec3& at, bool withSeat = true, const std::string& name = "Cart") {
        Entity& e = Create(name);
        e.SetTag("VehicleArea");
        e.transform().SetPosition(at);
        e.AddComponent<RigidBody>().SetUseGravity(false);
        BoxCollider& box = e.AddComponent<BoxCollider>();
        box.SetSize(Vec3(1.2f, 1, 2));
        box.SetCenter(Vec3(0, 0.55f, 0));
        CarController& car = e.AddComponent<CarController>();
        if (withSeat) {
            Entity& seat = Create("Seat", &e.transform());
            seat.transform().SetLocalPosition(Vec3(0, 1, 0));
            e.AddComponent<VehicleSeat>().characterTarget = &seat.transform();
        }
        e.AddComponent<VehicleCameraController>();
        return car;
    }

    void Press() {
        input().TriggerAction("Interact");
        Step();
    }
    // Interact, then the 0.2 s of entering.
    void Enter() {
        Press();
        StepSeconds(0.2);
    }

    KitCharacter* hero = nullptr;
};

}  // namespace barnhold::test
