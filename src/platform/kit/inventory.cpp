#include "platform/kit/inventory.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/kit/character.h"

namespace bh {

// ---- HeldItem ----

void HeldItem::Use(bool, bool, bool, bool, bool, bool) {}

KitCharacter* HeldItem::owner() const { return GetComponentInParent<KitCharacter>(true); }

// ---- KitInventory ----

void KitInventory::OnCreate() {
    if (items.empty()) {
        foundItems_ = true;
        FindItems();
    }
}

void KitInventory::OnFirstFrame() {
    // The hand starts as its id says, whatever the template left switched on.
    if (!HoldItem(rightHandItemId)) HoldItem(-1);
}

void KitInventory::FindItems() {
    // The character's entity, so an inventory on a child still sees every item.
    const Entity* root = &entity();
    if (KitCharacter* c = GetComponentInParent<KitCharacter>(true)) root = &c->entity();
    items.clear();
    for (HeldItem* item : root->GetComponentsInChildren<HeldItem>(true)) items.emplace_back(item);
}

HeldItem* KitInventory::Lookup(int id) {
    HeldItem* item = ItemById(id);
    // Items given at run time (a pickup's weapon) join a list that was found, not authored.
    if (!item && id >= 0 && foundItems_) {
        FindItems();
        item = ItemById(id);
    }
    return item;
}

HeldItem* KitInventory::ItemById(int id) const {
    if (id < 0) return nullptr;
    for (const Handle<HeldItem>& h : items)
        if (HeldItem* item = h.Get(); item && item->itemId == id) return item;
    return nullptr;
}

HeldItem* KitInventory::RightHandItem() const { return ItemById(rightHandItemId); }

void KitInventory::ReleaseThrow() {
    if (auto* thrown = dynamic_cast<HandThrown*>(RightHandItem())) thrown->ReleaseThrow();
}

bool KitInventory::HoldItem(int id) {
    HeldItem* wanted = Lookup(id);
    if (id >= 0 && !wanted) {
        Log::Warning("KitInventory of \"{}\": no item has id {}; the hand keeps item {}", name(), id,
                     rightHandItemId);
        return false;
    }
    // Switch the others off first: two items sharing an entity stay on when one is held.
    for (const Handle<HeldItem>& h : items)
        if (HeldItem* item = h.Get(); item && item != wanted && &item->entity() != &entity())
            item->entity().SetActive(false);
    if (wanted && &wanted->entity() != &entity()) wanted->entity().SetActive(true);
    rightHandItemId = id < 0 ? -1 : id;
    return true;
}

void KitInventory::RememberHeldItem() { lastHeldItemId = rightHandItemId; }

bool KitInventory::HoldLastItem() { return HoldItem(lastHeldItemId); }

bool KitInventory::EnableItem(int id) {
    HeldItem* item = Lookup(id);
    if (!item) {
        Log::Warning("KitInventory of \"{}\": no item has id {} to give", name(), id);
        return false;
    }
    item->carried = true;
    return HoldItem(id);
}

BH_REGISTER_COMPONENT(HeldItem, "HeldItem") {
    r.Field("itemId", &HeldItem::itemId);
    r.Field("blocksAimStance", &HeldItem::blocksAimStance);
    r.Field("carried", &HeldItem::carried);
}

BH_REGISTER_COMPONENT(KitInventory, "KitInventory") {
    r.Field("items", &KitInventory::items);
    r.Field("rightHandItemId", &KitInventory::rightHandItemId);
    r.Field("lastHeldItemId", &KitInventory::lastHeldItemId);
    r.Field("offeredItem", &KitInventory::offeredItem);
    r.Op("RememberHeldItem", &KitInventory::RememberHeldItem);
    r.Op("ReleaseThrow", &KitInventory::ReleaseThrow);
}

}  // namespace bh
