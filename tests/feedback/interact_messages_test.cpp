// The interaction prompt: which case wins a frame (cover, vehicle, pickup), where the
// message sits, what its label says, and a player without an inventory.
#include "feedback/interact_messages.h"
#include "platform/kit/cover.h"
#include "platform/ui/graphics.h"
#include "platform/ui/placement.h"
#include "platform/ui/rect.h"
#include "vehicles/riding_fixture.h"

#include <gtest/gtest.h>

namespace barnhold::test {
namespace {

// The message panel with its label, and the prompt that moves and hides them. No character is made
// here: a test asks for Hero() or Character() when it needs one, so the case without a player
// starts from this same setup.
class Prompt : public ::testing::Test, public RidingFixture {
protected:
    Prompt() {
        Entity& cam = Create("MainCamera");
        cam.SetTag("MainCamera");
        cam.transform().SetPosition(Vec3(0, 3, -6));
        camera = &cam.AddComponent<Camera>();
        Entity& message = Create("Message");
        rect = &message.AddComponent<UiRect>();
        label = &Create("Label", &message.transform()).AddComponent<UiText>();
        // Set before the prompt is added: this is the authored text that has to return for an item
        // after another case has overwritten it.
        label->SetText("PICK UP");
        prompt = &Create("Prompt").AddComponent<UIInteractMessages>();
        prompt->PickUpMessageObject = &message;
        prompt->WarningText = label;
        prompt->VehicleOffset = Vec3(0, 2, 0);
    }

    bool Shown() const { return rect->entity().activeSelf(); }
    // The expected spot comes from the shared placement routine, so a test checks which point and
    // offset the prompt chose, not the projection itself.
    Vec2 Over(const Vec3& point, const Vec3& offset) {
        PlacementOptions o;
        o.offset = offset;
        return ComputePlacement(camera, point, o).screen;
    }
    // Needs a hero already made, since the item is offered through the hero's inventory; a later
    // item replaces the one offered before.
    Entity& Item(const char* name, const Vec3& at) {
        Entity& e = Create(name);
        e.transform().SetPosition(at);
        hero->inventory->offeredItem = &e;
        return e;
    }

    Camera* camera = nullptr;
    UiRect* rect = nullptr;
    UiText* label = nullptr;
    UIInteractMessages* prompt = nullptr;
};

TEST_F(Prompt, AnEnterableVehicleReadsToDriveOverItWithTheVehicleOffset) {
    DriveVehicles& drive = Hero();
    CarController& cart = Cart(Vec3(0, 0.05f, 1.6f));
    // A frame alone finds no vehicle; the prompt reads what FindNearVehicles left behind, so the
    // search has to come before the step.
    Step();
    EXPECT_FALSE(Shown()) << "nothing to interact with";
    drive.FindNearVehicles();
    Step();
    ASSERT_TRUE(Shown());
    EXPECT_EQ(label->text, "TO DRIVE");
    EXPECT_EQ(prompt->shown(), UIInteractMessages::Shown::Vehicle);
    EXPECT_EQ(prompt->shownTarget(), &cart.entity());
    EXPECT_LT(Distance(rect->ScreenPosition(), Over(cart.transform().position(), Vec3(0, 2, 0))), 0.01f);

    Enter();
    Step();
    EXPECT_FALSE(Shown()) << "not while driving";
}

TEST_F(Prompt, ASeatThatForbidsGettingInLeavesItToThePickupCase) {
    DriveVehicles& drive = Hero();
    CarController& cart = Cart(Vec3(0, 0.05f, 1.6f));
    cart.GetComponent<VehicleSeat>()->allowCharacters = false;
    Step();
    drive.FindNearVehicles();
    Step();
    // The cart is near, but its seat refuses characters, so the vehicle case gives way; with no
    // item offered either, nothing shows.
    EXPECT_FALSE(Shown());
    Entity& apple = Item("Apple", Vec3(1, 0, 0));
    Step();
    ASSERT_TRUE(Shown());
    EXPECT_EQ(prompt->shown(), UIInteractMessages::Shown::Pickup);
    EXPECT_EQ(label->text, "PICK UP") << "names off: the authored label";
    EXPECT_LT(Distance(rect->ScreenPosition(), Over(apple.transform().position(), Vec3(0))), 0.01f);
}

TEST_F(Prompt, WithNamesOnAnItemReadsHoldToPickUpAndItsName) {
    Hero();
    prompt->ShowItemNameOnText = true;
    Item("Apple", Vec3(1, 0, 0));
    Step();
    EXPECT_EQ(label->text, "[HOLD] TO PICK UP Apple");
    hero->inventory->offeredItem = nullptr;
    Step();
    EXPECT_FALSE(Shown());
}

TEST_F(Prompt, AnItemAfterToDriveGetsTheAuthoredLabelBack) {
    DriveVehicles& drive = Hero();
    CarController& cart = Cart(Vec3(0, 0.05f, 1.6f));
    Step();
    drive.FindNearVehicles();
    Step();
    ASSERT_EQ(label->text, "TO DRIVE");
    // Without its tag the cart drops out of the next search, which leaves the item as the one case
    // while the label still reads TO DRIVE.
    cart.entity().SetTag("Untagged");
    drive.FindNearVehicles();
    Item("Apple", Vec3(1, 0, 0));
    Step();
    EXPECT_TRUE(Shown());
    EXPECT_EQ(label->text, "PICK UP");
}

TEST_F(Prompt, CoverWinsUntilTheCharacterCovers) {
    DriveVehicles& drive = Hero();
    Cart(Vec3(0, 0.05f, 1.6f));
    Entity& wall = Create("Wall");
    wall.transform().SetPosition(Vec3(-2, 1, 0));
    BoxCollider& wallBox = wall.AddComponent<BoxCollider>();
    wallBox.SetSize(Vec3(0.2f, 2, 4));
    Entity& trigger = Create("CoverTrigger");
    trigger.transform().SetLocalScale(Vec3(1, 3, 1));
    CoverController& cover = hero->entity().AddComponent<CoverController>();
    cover.coverTrigger = &trigger.transform();
    cover.coverWall = &wallBox;
    Step();
    drive.FindNearVehicles();
    Step();
    ASSERT_TRUE(Shown());
    EXPECT_EQ(label->text, "TO COVER");
    EXPECT_EQ(prompt->shown(), UIInteractMessages::Shown::Cover);
    // The message hangs 1.5 above the wall's nearest point, and the 2-unit offset comes on top.
    // For a character at the origin that point is (-1.9, 0, 0), as the wall is 0.2 thick around x
    // = -2, so the anchor is (-1.9, 1.5, 0).
    const Vec3 onWall = wallBox.ClosestPoint(hero->transform().position()) + Vec3(0, 1.5f, 0);
    EXPECT_LT(Distance(rect->ScreenPosition(), Over(onWall, Vec3(0, 2, 0))), 0.01f);
    // The cart was found all along and shows as soon as covering takes the first case away.
    cover.isCovering = true;
    Step();
    EXPECT_EQ(label->text, "TO DRIVE");
}

TEST_F(Prompt, APlayerWithoutAnInventorySwitchesThePromptOffForGood) {
    Character();
    Step();
    EXPECT_FALSE(Shown());
    // The prompt deactivates its own entity here, while with no player at all it stays active.
    EXPECT_FALSE(prompt->entity().activeSelf());
}

TEST_F(Prompt, NoPlayerKeepsTheMessageHidden) {
    Step(3);
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(prompt->entity().activeSelf());
}

}  // namespace
}  // namespace barnhold::test
