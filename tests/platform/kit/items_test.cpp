// The inventory and held items, the thrown item's notification, the explosion, armour,
// footsteps, character actions and the up alignment.
#include "kit_fixture.h"

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"

namespace bh::test {
namespace {

// The ids 0, 2 and 5 leave gaps on purpose, so an id cannot pass for a place in the list. The
// inventory is declared last because it collects the items already under the character when it is
// added.
class ItemsTest : public ::testing::Test, public KitFixture {
protected:
    // A character with a gun (id 0), a grenade (id 2) and a spare item (id 5) under it.
    KitCharacter& hero = Character();
    CountingItem& gun = Item<CountingItem>("Gun", 0);
    HandThrown& grenade = Item<HandThrown>("Grenade", 2);
    CountingItem& spare = Item<CountingItem>("Spare", 5);
    KitInventory& inv = hero.entity().AddComponent<KitInventory>();

    template <class T>
    T& Item(const char* name, int id) {
        // Each item gets a holder of its own, so the inventory has to search deeper than the
        // character's direct children.
        Entity& hand = Create(std::string(name) + " Holder", &hero.transform());
        T& item = Create(name, &hand.transform()).AddComponent<T>();
        item.itemId = id;
        return item;
    }
};

TEST_F(ItemsTest, HoldingAnIdSwitchesItsItemOnAndTheOthersOff) {
    EXPECT_EQ(inv.items.size(), 3u) << "found under the character";
    Step();  // the first frame holds rightHandItemId, -1: empty hands
    EXPECT_FALSE(gun.entity().activeInHierarchy());
    EXPECT_EQ(inv.RightHandItem(), nullptr);

    struct Hold {
        int id;
        bool ok;
        int heldAfter;
    };
    // The holds run in sequence and build on each other. The unknown id 7 is refused and leaves
    // item 2 in the hand. No item has id -1, so holding it succeeds and switches all three off.
    for (Hold h : {Hold{2, true, 2}, Hold{7, false, 2}, Hold{0, true, 0}, Hold{-1, true, -1}}) {
        SCOPED_TRACE(h.id);
        EXPECT_EQ(inv.HoldItem(h.id), h.ok);
        EXPECT_EQ(inv.rightHandItemId, h.heldAfter);
        for (HeldItem* item : {static_cast<HeldItem*>(&gun), static_cast<HeldItem*>(&grenade),
                               static_cast<HeldItem*>(&spare)})
            EXPECT_EQ(item->entity().activeSelf(), item->itemId == h.heldAfter) << item->name();
    }
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "no item has id 7"));
    EXPECT_EQ(inv.ItemById(5), &spare);
    EXPECT_EQ(gun.owner(), &hero);
}

// EnableItem marks an item as carried and also puts it in the hand. RememberHeldItem has to be
// called before the hand is emptied, since HoldLastItem goes back to what was noted then, here
// item 5.
TEST_F(ItemsTest, RemembersTheHeldItemAndEnablesItemsById) {
    Step();
    EXPECT_TRUE(inv.EnableItem(5));
    EXPECT_TRUE(spare.carried);
    EXPECT_EQ(inv.rightHandItemId, 5);
    inv.RememberHeldItem();
    inv.HoldItem(-1);  // a vehicle takes the weapon away
    EXPECT_TRUE(inv.HoldLastItem());
    EXPECT_EQ(inv.RightHandItem(), &spare);
    EXPECT_FALSE(inv.EnableItem(9));
    // Added after the inventory was filled. The same id that was refused a moment ago is now
    // accepted, so an item given later is still found.
    CountingItem& picked = Item<CountingItem>("Picked Up", 9);  // given at run time
    EXPECT_TRUE(inv.EnableItem(9));
    EXPECT_EQ(inv.RightHandItem(), &picked);
}

TEST_F(ItemsTest, AThrowRaisesTheNotificationOnceAndOnlyTheHeldItemIsUsed) {
    int thrown = 0;
    grenade.OnGrenadeThrown.Subscribe([&] { ++thrown; });
    Step();
    inv.HoldItem(2);
    hero.UseHeldItems(true, true, false, false, false, false);
    // No animator was set up, so the first call has already thrown at once. The second, in the
    // same frame, must not raise the notification again.
    hero.UseHeldItems(true, false, false, false, false, false);  // still held: no second throw
    EXPECT_EQ(thrown, 1);
    EXPECT_EQ(gun.uses, 0);
}

// Damage counts healths, not colliders: the near body has two colliders in reach but takes one
// blow of 40. The far one is 9 away along z, beyond the radius of 5.
TEST_F(ItemsTest, AnExplosionHurtsEachHealthInReachOnceAndPushesByDistance) {
    Floor();
    Settle();
    // A health with two colliders of its own and a body; another out of reach.
    auto body = [&](const char* name, const Vec3& at) -> Entity& {
        Entity& e = Create(name);
        e.transform().SetPosition(at);
        // Without gravity the bodies stay still, so any velocity measured later comes from the
        // explosion.
        e.AddComponent<RigidBody>().SetUseGravity(false);
        e.AddComponent<TestHealth>();
        for (float y : {0.0f, 1.0f}) {
            Entity& part = Create("Part", &e.transform());
            part.transform().SetLocalPosition(Vec3(0, y, 0));
            part.AddComponent<SphereCollider>().SetRadius(0.3f);
        }
        return e;
    };
    Entity& near = body("Near", Vec3(2, 5, -20));
    Entity& far = body("Far", Vec3(0, 5, -11));
    Entity& blast = Create("Blast");
    blast.transform().SetPosition(Vec3(0, 5.5f, -20));
    Explosion& ex = blast.AddComponent<Explosion>();
    // The test calls Explode() itself; left on, the explosion would go off by itself on its first
    // frame.
    ex.explodeOnFirstFrame = false;
    ex.radius = 5;
    ex.force = 10;
    ex.damage = 40;
    StepFixed();
    RigidBody& pushed = *near.GetComponent<RigidBody>();
    Vec3 from = pushed.worldCenterOfMass() - blast.transform().position();  // 2 away
    EXPECT_EQ(ex.Explode(), 1);
    EXPECT_EQ(near.GetComponent<TestHealth>()->blows, std::vector<float>{40});
    EXPECT_TRUE(far.GetComponent<TestHealth>()->blows.empty());
    StepFixed();
    // The push fades linearly with the distance to the centre of mass: 10 * (1 - 2 / 5) = 6,
    // divided by the mass. The two spheres sit at heights 0 and 1, which puts that centre level
    // with the blast.
    float expected = 10 * (1 - Magnitude(from) / 5) / pushed.mass();
    EXPECT_NEAR(Magnitude(pushed.velocity()), expected, 0.05f);
    EXPECT_GT(Dot(Normalize(pushed.velocity()), Normalize(from)), 0.99f);
    EXPECT_EQ(far.GetComponent<RigidBody>()->velocity(), Vec3(0));
}

TEST_F(ItemsTest, ASpawnedExplosionGoesOffOnItsFirstFrame) {
    hero.entity().GetComponent<TestHealth>();
    Entity& blast = Create("Blast");
    blast.transform().SetPosition(Vec3(0, 1, 1));
    blast.AddComponent<Explosion>();
    StepFixed();
    Step();
    EXPECT_EQ(hero.entity().GetComponent<TestHealth>()->blows.size(), 1u);
}

// Only the vest's own entity is switched off, never the wearer's, and the armour keeps its
// remaining value.
TEST_F(ItemsTest, ArmourComesOffItsWearer) {
    Entity& vest = Create("Vest", &hero.transform());
    ArmorItem& armour = vest.AddComponent<ArmorItem>();
    armour.value = 30;
    armour.RemoveFromWearer();
    EXPECT_FALSE(armour.armorEnabled);
    EXPECT_FALSE(vest.activeSelf());
    EXPECT_TRUE(hero.entity().activeSelf());
    EXPECT_EQ(armour.value, 30);
}

// The character is looked up through the parents as soon as the component is added, without a
// frame in between. An action with no character above it gets null.
TEST_F(ItemsTest, ActionsFindTheirCharacterAndCamera) {
    OrbitCamera& rig = Rig();
    Entity& child = Create("Ability", &hero.transform());
    CharacterAction& action = child.AddComponent<CharacterAction>();
    EXPECT_EQ(action.character(), &hero);
    EXPECT_EQ(action.cameraController(), &rig);
    EXPECT_EQ(Create("Loose").AddComponent<CharacterAction>().character(), nullptr);
}

TEST_F(ItemsTest, FootstepsKeepTheWalkingRhythm) {
    Floor();
    auto clip = AudioClip::Make("Step", 0.3f);
    AudioSource& source = hero.entity().AddComponent<AudioSource>();
    FootstepSounds& steps = hero.entity().AddComponent<FootstepSounds>();
    steps.clips = {clip};
    Settle();
    EXPECT_EQ(steps.steps(), 0) << "standing still";
    input().SetActionValue("MoveY", 1);
    StepSeconds(0.1);
    int before = steps.steps();
    StepSeconds(2);
    // The two seconds can begin anywhere between two steps, so the count may be off by one; the
    // extra 0.01 is for rounding.
    EXPECT_NEAR(steps.steps() - before, 2 / steps.stepInterval, 1.01f);
    EXPECT_FALSE(source.oneShots().empty());
}

TEST_F(ItemsTest, AlignUpToPointTurnsCharactersOutsideTheStopDistance) {
    KitCharacter& other = Character(Vec3(0, 0, 3), "Near");
    hero.transform().SetPosition(Vec3(10, 0, 0));
    // The first character is listed twice, as happens when a query returns several hits, and must
    // still end with the same up. It is 10 from the point and the other 3, on either side of the
    // stop distance of 5.
    std::vector<Collider*> found = {hero.capsule.Get(), other.capsule.Get(), hero.capsule.Get()};
    AlignUpToPoint(Vec3(0, 0, 0), found, 5);
    // The new up points away from the given point, so (10, 0, 0) gives (1, 0, 0). It is set at
    // once, while the body turns to it over the following steps.
    EXPECT_LT(Distance(hero.up(), Vec3(1, 0, 0)), 1e-5f);
    EXPECT_EQ(other.up(), Vec3(0, 1, 0)) << "within the stop distance";
    hero.body->SetUseGravity(false);
    StepSeconds(1);
    EXPECT_GT(Dot(hero.transform().up(), Vec3(1, 0, 0)), 0.99f) << "the body turns to its new up";
}

}  // namespace
}  // namespace bh::test
