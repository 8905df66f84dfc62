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

#include "platform/assets/asset_database.h"
#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/math/vector.h"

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
    // False for items the kit's per-frame Shot input must not use (thrown items, used
    // only by an explicit call).
    virtual bool usesShotInput() const { return true; }
    // The character holding it (on this entity or a parent), or null.
    KitCharacter* owner() const;
};

// An item that is thrown (grenades).
//
// Use with shot pressed starts a throw unless one runs: the holder's animator plays
// "Throw" on layer 0, whose "ReleaseThrow" event (KitInventory relays it from the
// character's entity) lets go. Shot from the kit's per-frame input never throws (see
// `usesShotInput`): only an explicit KitCharacter::UseHeldItems call does. With no
// animator on the holder, or no "Throw" in it, the throw is let go at once, with a
// warning (once per item). A release that never comes is forced after kThrowTimeout.
// The aim rays of guns and throws skip the layer named "Bullet".
//
// ReleaseThrow: a copy of this item's entity is made at the hand's pose, unparented,
// marked `isThrown`, on a dynamic body with gravity and continuous detection that
// ignores the thrower's colliders; it is launched on a ballistic arc under the world's
// gravity whose apex is `throwArcHeight` above the higher of its two ends, toward the
// point under the screen centre (a ray along the main camera's forward, skipping the
// thrower and triggers) when that lies within `maxThrowDistance` of the thrower's feet,
// else toward the point that far along the camera's level forward at the feet's height
// (the thrower's forward without a camera). Then OnGrenadeThrown is raised once. The
// apex never sinks below 0.05 above the higher end, so a flat arc still takes time.
// The thrown copy counts scaled time; at `TimeToExplode` it makes `ExplosionTemplate`
// at its position with no rotation, destroys that `TimeToDestroyExplosionTemplate`
// seconds later (0 or less: kept) and destroys itself. No template: a warning, the copy
// still goes.
class HandThrown : public HeldItem {
public:
    static constexpr const char* kThrowState = "Throw";
    static constexpr int kThrowLayer = 0;
    // A throw whose release event never comes is let go of after this long.
    static constexpr float kThrowTimeout = 3;

    float TimeToExplode = 3;                  // seconds from the throw
    TemplateRef ExplosionTemplate;
    float TimeToDestroyExplosionTemplate = 5;
    bool isThrown = false;                    // the copy in flight, not the held item
    float throwArcHeight = 2;                 // apex above the higher end
    float maxThrowDistance = 20;
    Event<> OnGrenadeThrown;

    void Use(bool shotHeld, bool shotPressed, bool reload, bool aimHeld, bool aimPressed, bool melee) override;
    bool usesShotInput() const override { return false; }

    // Starts a throw (false when one runs or this is a thrown copy).
    bool StartThrow();
    bool IsThrowing() const { return throwing_; }
    // Lets go: the thrown copy leaves the hand (nothing when no throw runs).
    void ReleaseThrow();
    // The copy this item threw last (null when none, or gone).
    HandThrown* LastThrown() const { return lastThrown_.Get(); }
    // Seconds since this copy was thrown.
    float thrownTime() const { return thrownTime_; }

    // A derived item that overrides these calls them too (the fuse, the dropped throw).
    void OnFrame() override;
    void OnDisabled() override;

protected:
    // The thrown copy just launched (before OnGrenadeThrown).
    virtual void OnThrown(HandThrown& copy);
    // The thrown copy's fuse ran out, before it makes its explosion.
    virtual void OnExplode();

private:
    Vec3 ThrowTarget(const Vec3& from) const;
    void Explode();

    bool throwing_ = false;
    bool toldNoThrowState_ = false;
    double throwStartedAt_ = 0;
    float thrownTime_ = 0;
    Handle<HandThrown> lastThrown_;
};

// The launch velocity from `from` to `to` under `gravity` whose path peaks `apexHeight`
// above the higher of the two points (along -gravity).
Vec3 BallisticVelocity(const Vec3& from, const Vec3& to, const Vec3& gravity, float apexHeight);

class KitInventory : public Component {
public:
    std::vector<Handle<HeldItem>> items;  // found under the character when empty
    int rightHandItemId = -1;             // what the right hand holds (-1: empty)
    int lastHeldItemId = -1;              // kept by RememberHeldItem
    // The item lying within reach that the character could pick up (its entity), set by
    // whatever offers pickups; none in this game's levels.
    Handle<Entity> offeredItem;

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
    // The "ReleaseThrow" animation event of the character's animator: lets the held
    // thrown item go.
    void ReleaseThrow();
    HeldItem* ItemById(int id) const;

    void OnCreate() override;
    void OnFirstFrame() override;

private:
    void FindItems();
    HeldItem* Lookup(int id);

    bool foundItems_ = false;
};

}  // namespace bh
