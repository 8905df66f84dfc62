// The character kit's inventory: the items a character can hold, by id, and the one in
// its right hand.
//
// Items are HeldItem components on entities under the character (their own child
// entities, so holding one is switching its entity on). An inventory with no items set
// takes every HeldItem under its character's entity, inactive ones included, at its
// creation, and looks again when asked for an id it does not know (an item added at
// run time); an authored list is kept as authored. Holding an id switches that item's entity on and every other item's off;
// id -1 is empty hands. An id no item carries is refused with a warning and the hand
// keeps what it held. On its first frame the inventory holds `rightHandItemId`, so the
// hand starts as the id says whatever the template left switched on.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"

#include <vector>

namespace bh {

class KitCharacter;

class HeldItem : public Component {
public:
    int itemId = -1;               // the id the inventory holds it by (-1: none)
    bool blocksAimStance = false;  // holding it keeps the character out of aim stance
    bool carried = false;          // given to the character (EnableItem); informative

    // The frame's item inputs while this item is in the hand; the plain item does nothing.
    virtual void Use(bool shotHeld, bool shotPressed, bool reload, bool aimHeld, bool aimPressed, bool melee);
    // The character holding it (on this entity or a parent), or null.
    KitCharacter* owner() const;
};

// An item that is thrown (grenades): raises OnGrenadeThrown at each throw.
class HandThrown : public HeldItem {
public:
    Event<> OnGrenadeThrown;

    // A shot press throws.
    void Use(bool shotHeld, bool shotPressed, bool reload, bool aimHeld, bool aimPressed, bool melee) override;
    // One throw: the notification once. What leaves the hand is the derived item's.
    virtual void Throw();
};

class KitInventory : public Component {
public:
    std::vector<Handle<HeldItem>> items;  // found under the character when empty
    int rightHandItemId = -1;             // what the right hand holds (-1: empty)
    int lastHeldItemId = -1;              // kept by RememberHeldItem

    // Switches the right hand to the item of that id (-1: empty hands); false when
    // no item has it.
    bool HoldItem(int id);
    // Keeps the held id for HoldLastItem (a vehicle takes the weapon away for a while).
    void RememberHeldItem();
    // Holds the remembered id again.
    bool HoldLastItem();
    // Gives the character the item of that id and puts it in the hand.
    bool EnableItem(int id);
    HeldItem* RightHandItem() const;
    HeldItem* ItemById(int id) const;

    void OnCreate() override;
    void OnFirstFrame() override;

private:
    void FindItems();
    HeldItem* Lookup(int id);

    bool foundItems_ = false;
};

}  // namespace bh
