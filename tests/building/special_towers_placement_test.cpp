// The shipped catapult, rocket launcher, hammer and saw through the real placement: as a
// preview each hurts nothing and fires nothing, whatever stands under or before it; once
// confirmed the tower fights and the saw's blade bites.
#include "building/special_towers.h"
#include "building/towers.h"
#include "combat/damage_zone.h"
#include "platform/physics/colliders.h"
#include "platform/physics/layer_table.h"

#include "building/placement_scene.h"
#include "support/test_zombies.h"

#include <gtest/gtest.h>

#include <string>

namespace barnhold::test {
namespace {

using bh::Entity;
using bh::Vec3;

class SpecialPlacementTest : public PlacementScene {
protected:
    SpecialPlacementTest() {
        const bh::LoadResult shipped = assets().LoadFolder(BARNHOLD_ASSETS_DIR);
        EXPECT_TRUE(shipped.ok);
        EXPECT_TRUE(bh::PhysicsLayers::ApplyFrom(assets(), world()));
    }
    Entity& Zombie(const std::string& name, const Vec3& at) { return MakeZombie(*this, name, at, {.maxHealth = 1e6f}); }
    static float Lost(Entity& e) { return 1e6f - e.GetComponent<JUHealth>()->Health; }
};

TEST_F(SpecialPlacementTest, APreviewHurtsNothingAndTheConfirmedPieceFights) {
    struct Case {
        const char* item;
        Vec3 zombieOffset;  // from the placement point
    };
    const Case cases[] = {{"Saw", Vec3(0.3f, 0, 0)}, {"Hammer", Vec3(0, 0, 2)}, {"Catapult", Vec3(0, 0, 9)},
                          {"RocketLauncher", Vec3(0, 0, 7)}};
    float x = -15;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const Vec3 spot(x, 0, 0);
        x += 10;
        Entity& zombie = Zombie(std::string("Under") + c.item, spot + c.zombieOffset);
        Start(c.item);
        PlacedObject* preview = Preview();
        ASSERT_NE(preview, nullptr);
        AimAt(spot);
        StepSeconds(6);  // carried over the zombie: the hammer's zone would strike, the catapult throw
        EXPECT_EQ(Lost(zombie), 0) << "a preview hurts nothing";
        if (Tower* tower = preview->GetComponent<Tower>()) {
            EXPECT_FALSE(tower->enabled());
            EXPECT_EQ(tower->CurrentTarget(), nullptr);
        }

        PressE();
        ASSERT_FALSE(building->BuildingMode) << "confirmed";
        EXPECT_TRUE(preview->isPlaced);
        StepSeconds(6);
        EXPECT_GT(Lost(zombie), 0) << "placed, it fights";
        world().Destroy(zombie);
        world().Destroy(preview->entity());  // out of the next one's way
    }
}

}  // namespace
}  // namespace barnhold::test
