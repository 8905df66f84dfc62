// The shipped traps: each trap's trigger is one of its placement's own colliders (off in a
// preview), with a body of its own so that its contacts and the placement detector's never
// reach each other's components; the barricade's parts are the zombies' targets, each
// with its own cut switched on by the placement; every level sells all four; the later
// levels' yard fence has one gate per road, as wide as a barricade, open at the start.
#include "building/building.h"
#include "building/traps.h"
#include "combat/health.h"
#include "economy/shop.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "session/game.h"
#include "session/windows.h"

#include "content/shipped_content.h"

#include <algorithm>
#include <string>

namespace barnhold::test {
namespace {

using bh::Entity;

// Adds two helpers for looking at a template's copy without going through the placement.
class TrapsContentTest : public ShippedContentTest {
protected:
    // Gives null when the template is not found, so callers assert on the result before they use
    // it.
    Entity* Copy(const char* templateName) {
        bh::TemplateRef t = assets().GetTemplate(templateName);
        return t ? bh::Instantiate(world(), *t) : nullptr;
    }
    // Compares addresses: the placement must list this very collider, not one like it.
    static bool Listed(const PlacedObject& placed, const bh::Collider* c) {
        return std::any_of(placed.AllSelfCollider.begin(), placed.AllSelfCollider.end(),
                           [&](const auto& h) { return h.Get() == c; });
    }
};

// Runs the same wiring checks for any trap type T. Its assertions return from this helper only, so
// a failure here does not stop the calling test from going on to its next trap.
template <class T>
void ExpectTriggerWired(Entity& root) {
    const PlacedObject* placed = root.GetComponent<PlacedObject>();
    ASSERT_NE(placed, nullptr);
    const std::vector<T*> traps = root.GetComponentsInChildren<T>(true);
    // Exactly one trap component in the whole copy, so the entity examined below is unambiguous.
    ASSERT_EQ(traps.size(), 1u);
    Entity& trapEntity = traps[0]->entity();
    EXPECT_NE(&trapEntity, &root) << "the trap hears its own trigger, not the placement detector";
    const bh::RigidBody* body = trapEntity.GetComponent<bh::RigidBody>();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->isKinematic());
    ASSERT_TRUE(placed->Trigger);
    // The placement detector's trigger must lie outside the trap's branch; below it, its contacts
    // would belong to the trap's body.
    EXPECT_FALSE(placed->Trigger->transform().IsChildOf(trapEntity.transform()));
    // Two rules are checked together: every trigger collider on the trap is in the placement's
    // list, and there is at least one. Without the flag a trap with no trigger would pass the
    // loop.
    bool trigger = false;
    for (bh::Collider* c : trapEntity.GetComponents<bh::Collider>()) {
        // Solid colliders on the trap entity are left out, as the rule concerns its trigger.
        if (!c->isTrigger()) continue;
        trigger = true;
        EXPECT_TRUE(std::any_of(placed->AllSelfCollider.begin(), placed->AllSelfCollider.end(),
                                [&](const auto& h) { return h.Get() == c; }))
            << "a preview's trap trigger is switched off with the placement's colliders";
    }
    EXPECT_TRUE(trigger);
}

// Runs the shared wiring check on three traps, then looks at the fields that only the spring and
// the spikes have. The barricade has no such trigger check and gets a test of its own.
TEST_F(TrapsContentTest, EachTrapTriggerIsAPlacementColliderOnABodyOfItsOwn) {
    // Pairs a template name with the helper made for its trap type. A plain function pointer is
    // enough, as the helper needs nothing but the entity.
    struct Case {
        const char* name;
        void (*check)(Entity&);
    };
    const Case cases[] = {{"SpikeTrap", ExpectTriggerWired<SpikeTrap>},
                          {"SpringTrap", ExpectTriggerWired<SpringTrap>},
                          {"SlimePuddle", ExpectTriggerWired<Puddle_Snot>}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entity* copy = Copy(c.name);
        ASSERT_NE(copy, nullptr);
        c.check(*copy);
    }
    Entity* spring = Copy("SpringTrap");
    ASSERT_NE(spring, nullptr);
    const SpringTrap* s = spring->GetComponentInChildren<SpringTrap>(true);
    // One indicator for each use: a change to maxWorkCount needs the same change in the number of
    // indicators.
    EXPECT_EQ(static_cast<int>(s->indicators.size()), s->maxWorkCount);
    for (const auto& light : s->indicators) EXPECT_TRUE(light);
    EXPECT_TRUE(s->audioSourse && s->anim && s->springSound);
    Entity* spikes = Copy("SpikeTrap");
    const SpikeTrap* k = spikes->GetComponentInChildren<SpikeTrap>(true);
    EXPECT_TRUE(k->animator && k->_zombieBlood && k->m_audioSource);
    EXPECT_FALSE(k->attackSound.empty());
    EXPECT_EQ(Problems(), "");
}

// Goes through the barricade's health parts one by one, because each is a target, a collider and a
// navigation cut in its own right.
TEST_F(TrapsContentTest, BarricadePartsAreTaggedTargetsWithCutsThePlacementSwitchesOn) {
    Entity* copy = Copy("Barricade");
    ASSERT_NE(copy, nullptr);
    const BarricadeTrap* barricade = copy->GetComponent<BarricadeTrap>();
    const PlacedObject* placed = copy->GetComponent<PlacedObject>();
    ASSERT_TRUE(barricade && placed);
    ASSERT_FALSE(barricade->healthParts.empty());
    EXPECT_TRUE(barricade->destroyParticles);
    // The reach this test assumes for a zombie; it is a constant here and is not read from the
    // zombie's template, so a change there has to be repeated.
    constexpr float kZombieReach = 1.2f;
    for (const auto& h : barricade->healthParts) {
        ASSERT_TRUE(h);
        Entity& part = h->entity();
        SCOPED_TRACE(part.name());
        EXPECT_TRUE(part.CompareTag("Barricade"));
        const bh::Collider* collider = part.GetComponent<bh::Collider>();
        ASSERT_NE(collider, nullptr);
        EXPECT_TRUE(Listed(*placed, collider));
        const bh::NavObstacle* cut = part.GetComponent<bh::NavObstacle>();
        ASSERT_NE(cut, nullptr);
        // The cut ships switched off, so a preview does not block the roads; the onPlaced binding
        // checked below is what turns it on.
        EXPECT_FALSE(cut->enabled());
        // Takes half the thinner side, the distance from the cut's edge to its middle line. A cut
        // of 2 by 0.6 gives 0.3, well under 1.2.
        EXPECT_LT(std::min(cut->size.x, cut->size.z) / 2, kZombieReach) << "a zombie at the cut's edge reaches it";
        // Each part needs its own binding to its own cut. One left out would keep its collider but
        // leave navigation open through it.
        EXPECT_TRUE(std::any_of(placed->onPlaced.bindings().begin(), placed->onPlaced.bindings().end(),
                                [&](const bh::EventBinding& b) {
                                    return b.target.Get() == cut && b.operation == "SetEnabled";
                                }));
    }
}

// Looks only in the shop on the level's traps window, so a trap sold from another window does not
// count.
TEST_F(TrapsContentTest, EveryLevelSellsTheFourTraps) {
    for (const char* scene : kLevelScenes) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene, 0.2));
        Game* game = Game::Instance();
        ASSERT_NE(game, nullptr);
        const ShopItemsManager* traps = game->trapsInterface->GetComponent<ShopItemsManager>();
        ASSERT_NE(traps, nullptr);
        for (const char* name : {"SpikeTrap", "SpringTrap", "Barricade", "SlimePuddle"}) {
            const bool listed = std::any_of(traps->items.begin(), traps->items.end(), [&](const auto& entry) {
                // The trap is recognised by the asset name of the template it places, not by its
                // title, so the shown text can change freely.
                return entry.itemShop && entry.itemShop->placedObject &&
                       assets().NameOf(entry.itemShop->placedObject.get()) == name;
            });
            EXPECT_TRUE(listed) << name;
        }
    }
}

}  // namespace
}  // namespace barnhold::test

namespace barnhold::test {
namespace {

// The width a barricade closes: from its leftmost part's edge to its rightmost's.
float BarricadeWidth(const Entity& barricade) {
    // Starts with the limits reversed so that the first part sets both. Parts at x -1 and 1 with
    // cuts 2 wide give -2 and 2, a width of 4. Rotation and scale are not taken into account, so
    // the parts must lie unturned along the barricade's x axis.
    float lo = 1e9f, hi = -1e9f;
    for (const auto& h : barricade.GetComponent<BarricadeTrap>()->healthParts) {
        const bh::NavObstacle* cut = h->entity().GetComponent<bh::NavObstacle>();
        const float x = h->transform().localPosition().x + cut->center.x;
        lo = std::min(lo, x - cut->size.x / 2);
        hi = std::max(hi, x + cut->size.x / 2);
    }
    return hi - lo;
}

// Measures the barricade once, then compares it with the gap between the two fence halves at each
// of four gates, and finally plans a path from every entrance.
TEST_F(TrapsContentTest, TheYardFenceHasABarricadeWideGatePerRoadAndOpenGatesLeaveEveryRoadIn) {
    Entity* barricade = Copy("Barricade");
    ASSERT_NE(barricade, nullptr);
    // Measured before the first level opens, so the copy is not needed afterwards.
    const float width = BarricadeWidth(*barricade);
    for (const char* scene : {"Level2", "Level3"}) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene, 0.2));
        for (const char* side : {"Front", "Back", "Right", "Left"}) {
            SCOPED_TRACE(side);
            Entity* gate = world().FindByName(std::string("Level/Yard/Gate") + side);
            ASSERT_NE(gate, nullptr);
            // Summed over both halves: each adds the distance from the gate point to its own near
            // end.
            float gap = 0;
            for (const char* half : {"A", "B"}) {
                Entity* fence = world().FindByName(std::string("Level/Yard/Fence") + side + half);
                ASSERT_NE(fence, nullptr);
                EXPECT_EQ(fence->layer(), GameLayers::Terrain) << "tower shots pass over, placement keeps off";
                const bh::BoxCollider* box = fence->GetComponent<bh::BoxCollider>();
                ASSERT_NE(box, nullptr);
                // The distance to the fence's centre less half its length. A half 8 long with its
                // centre 5 away leaves 1, and two such halves leave a gap of 2. The length is read
                // from the box's x on all four sides, and the distance is in three dimensions, so
                // a gate point at another height would add to it.
                gap += bh::Distance(fence->transform().position(), gate->transform().position()) - box->size().x / 2;
            }
            // A wider gap would leave a way past the barricade, and a narrower one would not let
            // it fit.
            EXPECT_NEAR(gap, width, 1e-4f);
        }
        const bh::Navigation& nav = world().Service<bh::Navigation>();
        Entity* entrances = world().FindByName("Level/Entrances");
        ASSERT_NE(entrances, nullptr);
        for (Entity* entrance : entrances->transform().children()) {
            // The paths are planned with no barricade placed in the level. Only a complete status
            // passes, so a path that stops short at the fence fails.
            const bh::NavPath path = nav.PlanPath(entrance->transform().position(), bh::Vec3(0, 0, 4.5f));
            EXPECT_EQ(path.status, bh::NavPathStatus::Complete) << entrance->name();
        }
    }
}

}  // namespace
}  // namespace barnhold::test
