// The shipped riding content: the bulls of each level (their vehicle, cooldown panel,
// horns, animator and camera follow, ahead of the barn facing the front road), the
// player's vehicle ability and driving pose with the animator states they need, the HUD's
// interaction prompt, and a full ride in the first level: put out after 30 s, entered again
// once the next 30 s of cooldown are over.
#include "combat/damage_zone.h"
#include "feedback/interact_messages.h"
#include "platform/animation/animator.h"
#include "platform/animation/animator_controller.h"
#include "platform/input/input.h"
#include "platform/kit/character.h"
#include "platform/kit/vehicle_seat.h"
#include "platform/physics/colliders.h"
#include "platform/physics/layer_table.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "platform/ui/placement.h"
#include "session/waves.h"
#include "shipped_content.h"
#include "vehicles/animal_vehicles.h"
#include "vehicles/driving_pose.h"
#include "vehicles/drive_vehicles.h"
#include "vehicles/vehicle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace barnhold::test {
namespace {

using namespace bh;

// Checks the shipped riding assets in two ways: the first two tests read wiring straight from each
// opened level, and the last two advance time and watch a bull behave. The fixture turns layer
// names into indexes and filters logged problems down to the riding types. A scene must be opened,
// or a template instantiated, before anything is looked up. Three of the tests end by requiring an
// empty problem list, so a warning fails them even when the fields look right.
class RidingContentTest : public ShippedContentTest {
protected:
    // Gives -1 when the project has no layer table, so a caller must rule out negatives before
    // trusting a comparison between layers.
    int Layer(const char* name) {
        auto table = PhysicsLayers::Find(assets());
        return table ? table->LayerOf(name) : -1;
    }
    // The names act as a filter: callers expect an empty string, and problems on other subjects
    // are left to other tests.
    std::string RidingProblems() const {
        return ProblemsAbout({"Bull", "Interactable", "DriveVehicles", "UIInteractMessages", "VehicleCamera",
                              "AnimalVehicle"});
    }
};

TEST_F(RidingContentTest, EachLevelHasItsBullsReadyToRideTowardTheFrontRoad) {
    // Counts are matched exactly, so adding or removing a bull in a level means changing this map
    // too.
    const std::map<std::string, size_t> bullsPerLevel = {{"Level1", 1}, {"Level2", 1}, {"Level3", 2}};
    const int vehicleLayer = Layer("Vehicle");
    const int damageLayer = Layer("VehicleDamage");
    // Stops here if a layer is missing; otherwise -1 could match -1 further down and hide the
    // fault.
    ASSERT_GE(vehicleLayer, 0);
    ASSERT_GE(damageLayer, 0);
    for (const auto& [scene, count] : bullsPerLevel) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene));
        std::vector<InteractableVehicle*> bulls = world().FindAll<InteractableVehicle>();
        ASSERT_EQ(bulls.size(), count);
        const Entity* front = world().FindByName("Level/Entrances/Front");
        const Entity* barn = world().FindByName("Level/Barn");
        ASSERT_NE(front, nullptr);
        ASSERT_NE(barn, nullptr);
        // Unit direction from barn to front entrance, used below both for facing and for side.
        // With the barn at (0,0,0) and the entrance at (0,0,40) it is (0,0,1). Any height
        // difference between the two stays in it.
        const Vec3 road = Normalize(front->transform().position() - barn->transform().position());
        for (InteractableVehicle* ride : bulls) {
            Entity& bull = ride->entity();
            SCOPED_TRACE(bull.name());
            EXPECT_EQ(bull.layer(), vehicleLayer);
            auto* car = bull.GetComponent<CarController>();
            ASSERT_NE(car, nullptr);
            EXPECT_EQ(ride->vehicle.Get(), car);
            EXPECT_TRUE(car->RigidBody);
            ASSERT_EQ(car->WheelAxles().size(), 2u);
            for (const auto& axle : car->WheelAxles()) {
                EXPECT_TRUE(axle.LeftWheelCollider);
                EXPECT_TRUE(axle.RightWheelCollider);
            }
            const Collider* body = bull.GetComponent<Collider>();
            ASSERT_NE(body, nullptr);
            EXPECT_FALSE(body->isTrigger()) << "the search's line cast must stop on it";
            // The two 30 s values are also built into the step lengths of the full-ride test and
            // the "00:30" panel text, so retuning them means updating those as well.
            EXPECT_EQ(ride->unlockTime, 30);
            EXPECT_EQ(ride->useTime, 30);

            Entity* horns = ride->damageTrigger.Get();
            ASSERT_NE(horns, nullptr);
            EXPECT_FALSE(horns->activeSelf()) << "off until ridden";
            EXPECT_EQ(horns->layer(), damageLayer);
            const auto* zone = horns->GetComponent<DamageZone>();
            ASSERT_NE(zone, nullptr);
            EXPECT_EQ(zone->Damage, 150);
            const Collider* trigger = horns->GetComponent<Collider>();
            ASSERT_NE(trigger, nullptr);
            // The body must be solid while the horns are a trigger: they detect overlap and don't
            // push what they hit.
            EXPECT_TRUE(trigger->isTrigger());

            EXPECT_TRUE(ride->progressFill);
            ASSERT_TRUE(ride->progressFillText);
            EXPECT_EQ(ride->progressFillText->text, "00:30") << "cooling down from the start";
            EXPECT_TRUE(ride->drivingFillText);
            EXPECT_TRUE(ride->groupOffTimer);
            EXPECT_TRUE(ride->groupOnTimer);
            // Found by walking up from the text, then compared with this very bull. In Level3,
            // with two bulls, a copied panel still following the other one fails here.
            const WorldLabel* panel = ride->progressFillText->GetComponentInParent<WorldLabel>();
            ASSERT_NE(panel, nullptr) << "the panel hovers over the bull";
            EXPECT_EQ(panel->target.Get(), &bull.transform());

            const Animator* anim = bull.GetComponent<Animator>();
            ASSERT_NE(anim, nullptr);
            EXPECT_TRUE(anim->HasParameter(AnimalVehicleAnimController::kForwardFlag));
            EXPECT_TRUE(anim->HasParameter(AnimalVehicleAnimController::kBackwardFlag));
            EXPECT_NE(bull.GetComponent<AnimalVehicleAnimController>(), nullptr);
            const auto* follow = bull.GetComponent<VehicleCameraController>();
            ASSERT_NE(follow, nullptr);
            EXPECT_TRUE(follow->mCameraController);
            const auto* seat = bull.GetComponent<VehicleSeat>();
            ASSERT_NE(seat, nullptr);
            EXPECT_TRUE(seat->characterTarget);
            EXPECT_TRUE(seat->allowCharacters);

            // Both vectors have length 1, so the dot product is the cosine of the angle between
            // them: 0.99 allows about 8 degrees off the road.
            EXPECT_GT(Dot(bull.transform().forward(), road), 0.99f) << "facing down the front road";
            const Vec3 ahead = bull.transform().position() - barn->transform().position();
            // Only the sign matters, so the offset isn't normalized; a bull behind the barn gives
            // a negative value.
            EXPECT_GT(Dot(ahead, road), 0) << "ahead of the barn, on the front's side";
        }
        EXPECT_EQ(RidingProblems(), "");
    }
}

TEST_F(RidingContentTest, ThePlayerCanRideAndTheHudPromptsIt) {
    const int vehicleLayer = Layer("Vehicle");
    for (const char* scene : kLevelScenes) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene));
        Entity* player = world().FindWithTag("Player");
        ASSERT_NE(player, nullptr);
        const auto* drive = player->GetComponent<DriveVehicles>();
        ASSERT_NE(drive, nullptr);
        // The mask holds one bit per layer, so a non-zero AND means that layer is included. Other
        // layers may be set too.
        EXPECT_NE(drive->CheckNearVehicles.Layer & LayerBit(vehicleLayer), 0u);
        EXPECT_NE(drive->CheckNearVehicles.Layer & LayerBit(Layer("Props")), 0u);
        const Entity* ground = world().FindByName("Level/Ground");
        ASSERT_NE(ground, nullptr);
        // Takes the layer from the ground object in the scene rather than by name, so moving the
        // ground to another layer without updating the mask fails.
        EXPECT_NE(drive->GroundLayer & LayerBit(ground->layer()), 0u);
        EXPECT_NE(player->GetComponent<ProceduralDrivingAnimation>(), nullptr);

        const Animator* anim = player->GetComponent<Animator>();
        ASSERT_NE(anim, nullptr);
        ASSERT_TRUE(anim->controller);
        // The names come from the constants the driving code uses, so renaming one without
        // changing the controller fails here.
        for (const char* p : {DriveVehicles::kDrivingParam, DriveVehicles::kCrouchParam, DriveVehicles::kItemEquipedParam,
                              DriveVehicles::kFiringModeParam, DriveVehicles::kIdleTurnParam})
            EXPECT_TRUE(anim->HasParameter(p)) << p;
        const AnimatorLayerDef& base = anim->controller->layers.front();
        EXPECT_GE(base.FindState("Driving"), 0) << "a seated state";
        EXPECT_TRUE(base.ikPass) << "the driving pose needs an IK pass";

        const UIInteractMessages* prompt = world().FindFirst<UIInteractMessages>(true);
        ASSERT_NE(prompt, nullptr);
        ASSERT_TRUE(prompt->PickUpMessageObject);
        EXPECT_FALSE(prompt->PickUpMessageObject->activeSelf()) << "nothing to interact with at the spawn";
        EXPECT_NE(prompt->PickUpMessageObject->GetComponent<UiRect>(), nullptr);
        EXPECT_TRUE(prompt->WarningText);
        EXPECT_GT(prompt->VehicleOffset.y, 2) << "above the bull's panel-free space";
    }
}

TEST_F(RidingContentTest, AFullRidePutsThePlayerOutAndTheBullIsEnteredAgainOnceCooled) {
    ASSERT_TRUE(Open("Level1"));
    // No waves: zombies reaching the player would knock it about while it waits.
    WaveManager* director = world().FindFirst<WaveManager>();
    ASSERT_NE(director, nullptr);
    director->SetEnabled(false);
    // Disabling is paired with dropping pending calls and routines, so work already scheduled
    // can't start a wave during the minute of waiting.
    director->CancelAllCalls();
    director->StopAllRoutines();
    Entity* player = world().FindWithTag("Player");
    ASSERT_NE(player, nullptr);
    auto* drive = player->GetComponent<DriveVehicles>();
    Entity* bull = world().FindByName("Level/Bull");
    ASSERT_NE(bull, nullptr);
    auto* ride = bull->GetComponent<InteractableVehicle>();
    auto* car = bull->GetComponent<CarController>();
    // Serves twice: as the place the player waits within reach, and as the spot where it should be
    // put out. That holds only because the bull is never driven.
    const Vec3 beside = bull->GetComponent<VehicleSeat>()->ExitPoint(drive->GroundLayer);
    player->transform().SetPosition(beside);
    Input& input = world().Service<Input>();

    // Just past the 30 s unlock time. The tag is what shows the bull as ready, and it is checked
    // before pressing.
    StepSeconds(30.2);
    ASSERT_EQ(bull->tag(), "VehicleArea");
    input.TriggerAction("Interact");
    StepSeconds(0.3);
    ASSERT_TRUE(drive->IsDriving);
    EXPECT_TRUE(car->IsOn);
    EXPECT_TRUE(ride->damageTrigger->activeSelf());

    // Entry happened somewhere in the 0.3 s after the press, so the ride is now 29.6 to 29.9 s
    // old, still under 30. The next 0.5 s brings it to between 30.1 and 30.4, past the limit.
    StepSeconds(29.6);
    EXPECT_TRUE(drive->IsDriving);
    StepSeconds(0.5);
    EXPECT_FALSE(drive->IsDriving) << "put out when the use time ran out";
    EXPECT_LT(Distance(player->transform().position(), beside), 0.3f) << "beside the bull, which stood still";
    StepSeconds(0.3);
    EXPECT_FALSE(ride->damageTrigger->activeSelf());
    EXPECT_EQ(bull->tag(), "Untagged");
    // A press during cooldown must be ignored, not remembered for later.
    input.TriggerAction("Interact");
    StepSeconds(0.3);
    EXPECT_FALSE(drive->IsDriving) << "cooling down";

    // The two 0.3 s waits above already count toward the cooldown, so this makes 30.6 s since the
    // player was seen to be out.
    StepSeconds(30);
    ASSERT_EQ(bull->tag(), "VehicleArea");
    input.TriggerAction("Interact");
    StepSeconds(0.3);
    EXPECT_TRUE(drive->IsDriving) << "entered again";
    EXPECT_EQ(RidingProblems(), "");
}

TEST_F(RidingContentTest, TheBullTopsOutNear12AndStopsWithin2sOfRelease) {
    Entity& ground = Create("Ground");
    ground.transform().SetPosition(Vec3(0, -0.5f, 0));
    // The box is 1 thick and centred at -0.5, so its top lies at height 0. It reaches 500 each
    // way, while ten seconds at 12.5 covers only 125.
    ground.AddComponent<BoxCollider>().SetSize(Vec3(1000, 1, 1000));
    Entity* bull = Instantiate("Bull");
    ASSERT_NE(bull, nullptr);
    auto* car = bull->GetComponent<CarController>();
    ASSERT_NE(car, nullptr);
    Input& input = world().Service<Input>();
    StepSeconds(1);  // settles on its legs
    // Switched on directly, without a rider, so no use time or cooldown interferes with the
    // measurement.
    car->IsOn = true;
    input.SetActionValue("MoveY", 1);
    float top = 0;
    // 640 single steps, ten seconds at 64 a second. Sampling after each one keeps the peak, so a
    // brief overshoot also counts against the upper bound.
    for (int i = 0; i < 10 * 64; ++i) {
        Step();
        top = std::max(top, car->ForwardSpeed());
    }
    EXPECT_GT(top, 11) << "tops out near 12";
    EXPECT_LT(top, 12.5f);
    // A cosine of 0.95 allows a lean of about 18 degrees.
    EXPECT_GT(Dot(bull->transform().up(), Vec3(0, 1, 0)), 0.95f) << "upright at speed";
    input.SetActionValue("MoveY", 0);
    StepSeconds(2);
    // Uses the whole velocity rather than forward speed, so sliding sideways or bouncing also
    // counts as not stopped.
    EXPECT_LT(Magnitude(car->Velocity), 0.2f) << "stopped within 2 s of release";
    EXPECT_GT(Dot(bull->transform().up(), Vec3(0, 1, 0)), 0.95f) << "upright";
    EXPECT_EQ(RidingProblems(), "");
}

}  // namespace
}  // namespace barnhold::test
