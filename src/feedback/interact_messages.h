// The interaction prompt: one HUD message that hovers over what the player can interact
// with right now and says what it is. Every frame the first case that applies wins:
//  1. cover: the player stands in a cover trigger, is not covering and its cover is not
//     automatic: "TO COVER" at the wall point nearest the player, raised by half the
//     trigger's height, with `VehicleOffset`;
//  2. vehicle: the player's DriveVehicles offers a NearestVehicle it may enter now
//     (CanEnterVehicle, and a seat, when there is one, that lets characters in): "TO
//     DRIVE" over the vehicle's position with `VehicleOffset`;
//  3. pickup: shown exactly while the inventory offers an item, over it with `Offset`,
//     the text "[HOLD] TO PICK UP " + the item's name when `ShowItemNameOnText` is on.
// Placements use the main camera, not clamped to the screen, edge margin 20.
//
// Assumes: the player character is the entity tagged "Player" with the kit's character;
// `PickUpMessageObject` carries the UiRect that is placed.
// Guarantees:
//  - No player (yet): the message is hidden, and the player is looked for again.
//  - A player without an inventory: hidden, and the prompt switches its own entity off for
//    good.
//  - With `ShowItemNameOnText` off the pickup case puts the label's authored text back, so
//    a pickup never reads "TO DRIVE" or "TO COVER" left over from an earlier frame.
//  - A missing label skips the text; a missing message object shows nothing.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/math/vector.h"

#include <string>

namespace bh {
class CoverController;
class KitCharacter;
class UiText;
}  // namespace bh

namespace barnhold {

class UIInteractMessages : public bh::Component {
public:
    enum class Shown { None, Cover, Vehicle, Pickup };

    bh::Handle<bh::Entity> PickUpMessageObject;
    bool SetMessagePositionToItemPosition = true;
    bh::Vec3 Offset{0, 0, 0};
    bool ShowItemNameOnText = false;
    bh::Handle<bh::UiText> WarningText;
    std::string PickUpLabelText = "[HOLD] TO PICK UP ";
    std::string VehicleEnterLabelText = "TO DRIVE";
    bh::Vec3 VehicleOffset{0, 0, 0};
    std::string CoverLabelText = "TO COVER";
    bh::Handle<bh::CoverController> PlayerCover;

    // What the message shows this frame, and over which entity (the vehicle or the item;
    // null for cover and none).
    Shown shown() const { return shown_; }
    bh::Entity* shownTarget() const { return shownTarget_.Get(); }

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    void FindPlayer();
    void Show(bool on);
    void Place(const bh::Vec3& point, const bh::Vec3& offset);
    void Say(const std::string& text);

    bh::Handle<bh::KitCharacter> player_;
    std::string authoredText_;
    Shown shown_ = Shown::None;
    bh::Handle<bh::Entity> shownTarget_;
};

}  // namespace barnhold
