/*
 * Picks the one prompt the player gets in a frame and drives a single message object with it.
 * OnFrame makes sure there is a player, then tries cover, vehicle and pickup in that order; the
 * first two return as soon as they apply. A case that applies calls Show first, then records
 * itself in `shown_` and `shownTarget_`, then places the message and sets its text. Show(false) is
 * what clears that record, so hiding has to go through it.
 */
#include "feedback/interact_messages.h"

#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/kit/character.h"
#include "platform/kit/cover.h"
#include "platform/kit/inventory.h"
#include "platform/kit/vehicle_seat.h"
#include "platform/physics/colliders.h"
#include "platform/render/camera.h"
#include "platform/ui/graphics.h"
#include "platform/ui/placement.h"
#include "vehicles/drive_vehicles.h"
#include "vehicles/vehicle.h"

namespace barnhold {

using namespace bh;

namespace {
constexpr float kEdgeMargin = 20;
}

void UIInteractMessages::FindPlayer() {
    Entity* tagged = world().FindWithTag("Player");
    player_ = tagged ? tagged->GetComponent<KitCharacter>() : nullptr;
    // A cover controller that is already set is kept; the player's own is taken only when the
    // field is empty.
    if (KitCharacter* c = player_.Get(); c && !PlayerCover) PlayerCover = c->GetComponent<CoverController>();
}

void UIInteractMessages::OnFirstFrame() {
    // Must be read before the first Say, which overwrites the label.
    if (const UiText* label = WarningText.Get()) authoredText_ = label->GetText();
    FindPlayer();
}

void UIInteractMessages::Show(bool on) {
    // Only hiding resets the record. Show(true) leaves it to the caller, which alone knows the
    // case and the target.
    if (!on) {
        shown_ = Shown::None;
        shownTarget_ = nullptr;
    }
    // Show runs every frame, so SetActive is called only when the message's own state really
    // changes.
    if (Entity* message = PickUpMessageObject.Get(); message && message->activeSelf() != on) message->SetActive(on);
}

void UIInteractMessages::Place(const Vec3& point, const Vec3& offset) {
    Entity* message = PickUpMessageObject.Get();
    UiRect* rect = message ? message->GetComponent<UiRect>() : nullptr;
    if (!rect) return;
    PlacementOptions options;
    options.offset = offset;
    options.clampToScreen = false;
    options.edgeMargin = kEdgeMargin;
    PlaceAtWorldPoint(*rect, Camera::MainOf(world()), point, options);
}

void UIInteractMessages::Say(const std::string& text) {
    if (UiText* label = WarningText.Get()) label->SetText(text);
}

void UIInteractMessages::OnFrame() {
    if (!player_) FindPlayer();
    KitCharacter* player = player_.Get();
    if (!player) {
        Show(false);
        return;
    }

    if (const CoverController* cover = PlayerCover.Get()) {
        const Transform* trigger = cover->coverTrigger.Get();
        if (trigger && !cover->isCovering && !cover->autoMode) {
            const Vec3 at = player->transform().position();
            const Collider* wall = cover->coverWall.Get();
            // Without a wall collider the trigger's own position stands in for the nearest wall
            // point.
            const Vec3 onWall = wall ? wall->ClosestPoint(at) : trigger->position();
            Show(true);
            shown_ = Shown::Cover;
            shownTarget_ = nullptr;
            // The trigger's y scale counts as its height: a scale of 2 raises the prompt by 1
            // along the player's up direction.
            Place(onWall + player->up() * (trigger->localScale().y * 0.5f), VehicleOffset);
            Say(CoverLabelText);
            return;
        }
        // Clears what the last frame left. The vehicle and pickup cases below still run and switch
        // the message on again in this same frame if one applies.
        Show(false);
    }

    const KitInventory* inventory = player->inventory.Get();
    // Comes after the cover case, so a player without an inventory still gets the cover prompt and
    // the switch-off waits until that does not apply. The vehicle prompt is not reached without an
    // inventory.
    if (!inventory) {
        Show(false);
        entity().SetActive(false);
        return;
    }

    if (const auto* drive = player->GetComponent<DriveVehicles>()) {
        Vehicle* nearest = drive->NearestVehicle.Get();
        const VehicleSeat* seat = drive->NearestVehicleCharacterIK.Get();
        if (nearest && drive->CanEnterVehicle() && (!seat || seat->allowCharacters)) {
            Show(true);
            shown_ = Shown::Vehicle;
            shownTarget_ = &nearest->entity();
            Place(nearest->transform().position(), VehicleOffset);
            Say(VehicleEnterLabelText);
            return;
        }
    }

    Entity* item = inventory->offeredItem.Get();
    Show(item != nullptr);
    if (item) {
        shown_ = Shown::Pickup;
        shownTarget_ = item;
    }
    // Tested after Show, so a message switched on just now is placed in the same frame. One under
    // an inactive parent is not placed.
    const Entity* message = PickUpMessageObject.Get();
    if (item && message && message->activeInHierarchy() && SetMessagePositionToItemPosition)
        Place(item->transform().position(), Offset);
    // The authored text goes back even when no item is offered. With item names on, the label is
    // left alone without an item, as the message is hidden then; an item named "Rope" reads
    // "[HOLD] TO PICK UP Rope".
    if (!ShowItemNameOnText)
        Say(authoredText_);
    else if (item)
        Say(PickUpLabelText + item->name());
}

BH_REGISTER_COMPONENT(UIInteractMessages, "UIInteractMessages") {
    r.Field("PickUpMessageObject", &UIInteractMessages::PickUpMessageObject);
    r.Field("SetMessagePositionToItemPosition", &UIInteractMessages::SetMessagePositionToItemPosition);
    r.Field("Offset", &UIInteractMessages::Offset);
    r.Field("ShowItemNameOnText", &UIInteractMessages::ShowItemNameOnText);
    r.Field("WarningText", &UIInteractMessages::WarningText);
    r.Field("PickUpLabelText", &UIInteractMessages::PickUpLabelText);
    r.Field("VehicleEnterLabelText", &UIInteractMessages::VehicleEnterLabelText);
    r.Field("VehicleOffset", &UIInteractMessages::VehicleOffset);
    r.Field("CoverLabelText", &UIInteractMessages::CoverLabelText);
    r.Field("PlayerCover", &UIInteractMessages::PlayerCover);
}

}  // namespace barnhold
