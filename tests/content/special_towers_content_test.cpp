// The catapult, rocket launcher, hammer and saw as the shipped content makes them: each
// template on the placed layer with a frozen body, its PlacedObject wired to its shop record,
// sold by a tap, its tower off until confirmed (the saw has no tower and no obstacle), its
// damage zones among the colliders a preview switches off, its pools, animators with the
// states and events the code plays, its catalogue record and its card in every level's
// traps list; then the catapult, hammer and saw working from their templates.
#include "building/building.h"
#include "building/special_towers.h"
#include "combat/damage_zone.h"
#include "combat/health.h"
#include "combat/rocket.h"
#include "combat/tower_projectiles.h"
#include "economy/shop.h"
#include "economy/upgrades.h"
#include "platform/animation/animator.h"
#include "platform/assets/instantiate.h"
#include "platform/core/random.h"
#include "platform/input/world_tap.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/colliders.h"
#include "platform/physics/layer_table.h"
#include "platform/physics/rigid_body.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "session/windows.h"
#include "shipped_content.h"
#include "support/test_zombies.h"
#include "zombies/enemy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <string>
#include <vector>

namespace barnhold::test {
namespace {

using namespace bh;

// The order is part of the test: every level's traps list must end with these four in this
// sequence. Each name is also the key of both a ShopItemConfig and a TowerConfig record, so it has
// to match the assets exactly.
const char* const kSpecialItems[] = {"Saw", "Hammer", "Catapult", "RocketLauncher"};

// Two kinds of test share these helpers. The template and balance tests look at copies in a bare
// world or an opened level; the two behaviour tests call Session first to build a small world in
// code. In both, a copy starts as a preview and does its work only after Confirm.
class SpecialTowersContentTest : public ShippedContentTest {
protected:
    std::shared_ptr<ShopItemConfig> Record(const std::string& name) {
        return assets().Get<ShopItemConfig>("ShopItemConfig", name);
    }
    // Gives null when the record or its placed object is missing, so callers assert on the result
    // before using it. The copy is left as a preview, with colliders and tower still off.
    Entity* Make(const std::string& item) {
        auto record = Record(item);
        if (!record || !record->placedObject) return nullptr;
        return bh::Instantiate(world(), *record->placedObject);
    }
    // Without an argument given, a binding matches on target and operation alone, as for
    // SellRequest. With one it must match too: asking for SetEnabled with 1 does not accept a
    // binding that passes 0.
    static bool Binds(const WiredEvent& event, const Component* target, const std::string& op, std::optional<int> arg = {}) {
        return std::any_of(event.bindings().begin(), event.bindings().end(), [&](const EventBinding& b) {
            return b.target.Get() == target && b.operation == op && (!arg || b.argument == arg);
        });
    }
    // Compares by identity, so a different collider on the same entity does not count. A null
    // collider would match an empty handle; the template test asserts that no handle is empty
    // before it calls this, so a zone without a collider fails there.
    static bool Lists(const PlacedObject& placed, const Collider* c) {
        return std::any_of(placed.AllSelfCollider.begin(), placed.AllSelfCollider.end(),
                           [&](const Handle<Collider>& h) { return h.Get() == c; });
    }
    // Searches the first layer only. A missing controller, layer or state gives null, which
    // HasEvent turns into false, so a renamed state shows up as a failed expectation and not as a
    // crash. The pointer refers into the controller's own data and must not outlive it.
    static const AnimatorStateDef* State(const Animator& animator, const std::string& name) {
        if (!animator.controller || animator.controller->layers.empty()) return nullptr;
        const AnimatorLayerDef& layer = animator.controller->layers.front();
        const int i = layer.FindState(name);
        return i < 0 ? nullptr : &layer.states[static_cast<size_t>(i)];
    }
    static bool HasEvent(const AnimatorStateDef* state, const std::string& op) {
        return state && std::any_of(state->events.begin(), state->events.end(),
                                    [&](const AnimationEventDef& e) { return e.op == op; });
    }
    // Takes one shot from the pool, checks it and puts it back. A failed ASSERT in here leaves
    // only this helper, so the calling test carries on with its remaining checks.
    static void CheckProjectilePool(const PoolRef& ref, bool bomb) {
        ObjectPool* pool = ref.Get();
        ASSERT_NE(pool, nullptr);
        Entity* shot = pool->Take();
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->layer(), GameLayers::TowerProjectile);
        if (bomb) EXPECT_NE(shot->GetComponent<Bomb>(), nullptr);
        else EXPECT_NE(shot->GetComponent<Rocket>(), nullptr);
        const RigidBody* body = shot->GetComponent<RigidBody>();
        ASSERT_NE(body, nullptr);
        // The shot must be a body that physics moves, yet without the engine's gravity; the
        // catapult carries a gravity value of its own, checked in the template test. Discrete
        // detection is ruled out because a fast body can pass through a thin collider between two
        // steps.
        EXPECT_FALSE(body->isKinematic());
        EXPECT_FALSE(body->useGravity());
        EXPECT_NE(body->collisionDetection(), CollisionDetection::Discrete);
        EXPECT_EQ(shot->GetComponent<Bullet>()->SelfRB.Get(), body);
        pool->Release(*shot);
    }

    // A session with its registry and upgrades, a ground on layer 11 and zombies made in
    // code (kinematic capsules, too healthy to die), as the levels list them.
    void Session() {
        ASSERT_TRUE(PhysicsLayers::ApplyFrom(assets(), world()));
        Game& game = CreateWith<Game>("Game");
        game.LevelController = &CreateWith<LevelController>("Level");
        game.UpgradeManager = &CreateWith<UpgradeManager>("Upgrades");
        Entity& ground = Create("Ground");
        ground.SetLayer(GameLayers::Ground);
        // The box is 1 high and centred at -0.5, so its top face lies at y = 0, the height at
        // which the zombies are set down.
        ground.transform().SetPosition(Vec3(0, -0.5f, 0));
        ground.AddComponent<BoxCollider>().SetSize(Vec3(200, 1, 200));
    }
    // The starting health must stay equal to the constant in Lost. Just below a million a float
    // moves in steps of 0.0625, so whole-number damage comes back exactly, while a loss of 12.3
    // would read as 12.3125 and fail an exact comparison.
    Entity& Zombie(const std::string& name, const Vec3& at) { return MakeZombie(*this, name, at, {.maxHealth = 1e6f}); }
    static float Lost(Entity& e) { return 1e6f - e.GetComponent<JUHealth>()->Health; }
    // What a confirmed placement switches on: the colliders and the tower.
    static void Confirm(Entity& placed) {
        // Switches the parts directly and does not raise onPlaced itself, so what hangs on that
        // event, such as the navigation obstacle, is not turned on here. The saw has no Tower, so
        // for it the colliders are the whole switch.
        for (const Handle<Collider>& c : placed.GetComponent<PlacedObject>()->AllSelfCollider) c->SetEnabled(true);
        if (Tower* tower = placed.GetComponent<Tower>()) tower->SetEnabled(true);
    }
};

// Makes each item in turn as an untouched preview and checks the wiring that the shop, the
// placement and the animations rely on. Checks common to all come first, then the split between
// the saw and the towers, then those of the single kinds.
TEST_F(SpecialTowersContentTest, EachTemplateIsAWiredPlaceableOnThePlacedLayer) {
    for (const char* item : kSpecialItems) {
        SCOPED_TRACE(item);
        // Cleared for each item, so a warning found after the step belongs to this template and
        // not to the one before.
        log().Clear();
        Entity* copy = Make(item);
        ASSERT_NE(copy, nullptr);
        Step();
        EXPECT_EQ(Problems(), "");
        copy->VisitSubtree(true, [](const Entity& e) {
            // The search starts at the parent, so the Pools entity itself must still be on the
            // placed layer; only what lies below it is let off.
            for (const Entity* up = e.parentEntity(); up; up = up->parentEntity())
                if (up->name() == "Pools") return true;  // the projectiles have a layer of their own
            EXPECT_EQ(e.layer(), GameLayers::Placed) << e.name();
            return true;
        });
        const PlacedObject* placed = copy->GetComponent<PlacedObject>();
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->config, Record(item));
        EXPECT_GT(placed->range, 0);
        const RigidBody* body = copy->GetComponent<RigidBody>();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(placed->SelfRB.Get(), body);
        // All six axes are frozen, so contacts with zombies can neither push the piece away nor
        // tip it over.
        EXPECT_TRUE(body->freezePosition().x && body->freezePosition().y && body->freezePosition().z);
        EXPECT_TRUE(body->freezeRotation().x && body->freezeRotation().y && body->freezeRotation().z);
        ASSERT_NE(placed->Trigger.Get(), nullptr);
        EXPECT_TRUE(placed->Trigger->isTrigger());
        EXPECT_FALSE(placed->AllSelfCollider.empty());
        EXPECT_FALSE(placed->SelfMR.empty());
        for (const auto& c : placed->AllSelfCollider) {
            ASSERT_NE(c.Get(), nullptr);
            EXPECT_FALSE(c->enabled()) << c->entity().name() << ": a preview's colliders are off";
        }
        const WorldTap* tap = copy->GetComponent<WorldTap>();
        ASSERT_NE(tap, nullptr);
        EXPECT_TRUE(Binds(tap->onTap, placed, "SellRequest"));
        ASSERT_NE(copy->GetComponent<AudioSource>(), nullptr);

        const NavObstacle* obstacle = copy->GetComponent<NavObstacle>();
        const Tower* tower = copy->GetComponent<Tower>();
        // The comparison goes through std::string because item is a plain character pointer, and
        // comparing it with a literal would compare addresses.
        if (std::string(item) == "Saw") {
            EXPECT_EQ(obstacle, nullptr) << "zombies run into the blade";
            EXPECT_EQ(tower, nullptr);
            const SawTower* saw = copy->GetComponent<SawTower>();
            ASSERT_NE(saw, nullptr);
            EXPECT_TRUE(saw->enabled()) << "the blade spins from the preview on";
            EXPECT_EQ(saw->placedObject.Get(), placed);
            ASSERT_NE(saw->SawPivot.Get(), nullptr);
            ASSERT_NE(saw->damageZone.Get(), nullptr);
            // The saw's zone object is active even in the preview, so its collider is what keeps
            // it harmless. That collider therefore has to be in AllSelfCollider, or placing the
            // saw would not switch it on. The hammer's zone differs: its whole object is inactive
            // between strikes.
            EXPECT_TRUE(saw->damageZone->entity().activeSelf());
            EXPECT_TRUE(Lists(*placed, saw->damageZone->GetComponent<Collider>()));
            EXPECT_FALSE(saw->attackSound.empty());
        } else {
            ASSERT_NE(obstacle, nullptr);
            EXPECT_FALSE(obstacle->enabled());
            // The obstacle starts disabled and is enabled by the placement event with argument 1,
            // so a piece still being carried does not block the zombies' paths.
            EXPECT_TRUE(Binds(placed->onPlaced, obstacle, "SetEnabled", 1));
            ASSERT_NE(tower, nullptr);
            EXPECT_FALSE(tower->enabled()) << "a preview never fires";
            EXPECT_EQ(tower->placedObject.Get(), placed);
            EXPECT_NE(tower->BaseRoot.Get(), nullptr);
            ASSERT_NE(tower->reloadingText.Get(), nullptr);
            EXPECT_FALSE(tower->reloadingText->activeSelf());
            // The tower is still disabled at this point, so its magazine has to be filled without
            // waiting for it to be enabled.
            EXPECT_EQ(tower->currentBullets, tower->BulletsPerMagazine) << "set up with the preview";
        }
        if (auto* catapult = copy->GetComponent<CatapultTower>()) {
            ASSERT_NE(catapult->SelfAnimator.Get(), nullptr);
            EXPECT_EQ(&catapult->SelfAnimator->entity(), copy) << "its events call the catapult";
            const AnimatorStateDef* attack = State(*catapult->SelfAnimator, catapult->animNameShoot);
            // Both events must sit in the state named by animNameShoot.
            EXPECT_TRUE(HasEvent(attack, "EndAnimationShoot"));
            EXPECT_TRUE(HasEvent(attack, "StartAnimationIdle"));
            EXPECT_TRUE(catapult->ProjectileObject->activeSelf());
            EXPECT_NE(catapult->FirePivot.Get(), nullptr);
            EXPECT_FLOAT_EQ(catapult->gravity, -18);
            CheckProjectilePool(catapult->_projectilePool, true);
        }
        if (auto* launcher = copy->GetComponent<RocketLauncherTower>()) {
            ASSERT_EQ(launcher->RocketVisual.size(), 4u);
            for (const auto& v : launcher->RocketVisual) {
                ASSERT_NE(v.Get(), nullptr);
                EXPECT_TRUE(v->activeSelf());
            }
            CheckProjectilePool(launcher->_projectilePool, false);
        }
        if (auto* hammer = copy->GetComponent<HammerTower>()) {
            ASSERT_NE(hammer->SelfAnimator.Get(), nullptr);
            EXPECT_EQ(&hammer->SelfAnimator->entity(), copy) << "its events call the hammer";
            // HammerDown comes from the animation.
            EXPECT_TRUE(HasEvent(State(*hammer->SelfAnimator, hammer->animNameShoot), "HammerDown"));
            ASSERT_NE(hammer->damageZone.Get(), nullptr);
            EXPECT_FALSE(hammer->damageZone->entity().activeSelf()) << "on only for a strike";
            EXPECT_TRUE(Lists(*placed, hammer->damageZone->GetComponent<Collider>()));
            EXPECT_FALSE(hammer->ShootSounds.empty());
        }
        // The copy is removed and a step run before the next item is made, so the templates are
        // examined one at a time.
        world().Destroy(*copy);
        Step();
    }
}

// Checks that the tower catalogue and the shop record point at the same template, then that each
// level's traps list ends with the four items.
TEST_F(SpecialTowersContentTest, TheCatalogueListsEachTemplateAndEveryLevelSellsThemLast) {
    for (const char* item : kSpecialItems) {
        SCOPED_TRACE(item);
        auto config = assets().Get<TowerConfig>("TowerConfig", item);
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->TowerTemplate, Record(item)->placedObject);
        EXPECT_GT(Record(item)->baseDamage, 0);
        EXPECT_TRUE(Record(item)->isAvailable);
    }
    for (const char* scene : kLevelScenes) {
        SCOPED_TRACE(scene);
        ASSERT_TRUE(Open(scene));
        const ShopItemsManager* traps = Game::Instance()->trapsInterface->GetComponent<ShopItemsManager>();
        ASSERT_NE(traps, nullptr);
        const auto& items = traps->items;
        // Guards the index below: the sizes are unsigned, so a list shorter than four would wrap
        // round to a huge position. With nine items the loop reads positions 5 to 8, Saw first and
        // RocketLauncher last.
        ASSERT_GE(items.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(items[items.size() - 4 + i].itemShop, Record(kSpecialItems[i]));
    }
}

TEST_F(SpecialTowersContentTest, TheShippedCatapultThrowsOnItsAnimationAndTheStoneLandsOnTheZombie) {
    Session();
    Entity* copy = Make("Catapult");
    ASSERT_NE(copy, nullptr);
    Entity& zombie = Zombie("Standing", Vec3(3, 0, 11));
    // A step as a preview before confirming, so the copy is set up in the same order as in play:
    // first carried, then placed.
    Step();
    Confirm(*copy);
    auto* catapult = copy->GetComponent<CatapultTower>();
    ObjectPool* stones = catapult->_projectilePool.Get();
    ASSERT_NE(stones, nullptr);
    // Steps until a stone is out of the pool, at most 64 * 3 = 192 times, and stops at once, so
    // the waits below are counted from the throw. The lambda lets the loop and its result sit in
    // one assertion; two stones in the air would fail it as well.
    ASSERT_TRUE([&] {
        for (int i = 0; i < 64 * 3 && stones->ActiveCount() == 0; ++i) Step();
        return stones->ActiveCount() == 1;
    }()) << "no stone thrown";
    EXPECT_FALSE(catapult->ProjectileObject->activeSelf());
    EXPECT_TRUE(catapult->reloadingText->activeSelf());
    StepSeconds(1.2);
    EXPECT_TRUE(catapult->ProjectileObject->activeSelf()) << "the arm back at rest";
    EXPECT_FALSE(catapult->reloadingText->activeSelf());
    // Now 5.2 s have passed since the throw, 1.4 s more than the 3.8 s the stone needs. The exact
    // comparison below also requires that no second blast has hit by then, so a much shorter
    // reload or flight would call for a new wait.
    StepSeconds(4);  // 3.3 s in the air, 0.5 s on the ground
    EXPECT_FLOAT_EQ(Lost(zombie), Record("Catapult")->baseDamage) << "the blast where it stands";
}

TEST_F(SpecialTowersContentTest, TheShippedHammerAndSawHurtNothingAsPreviewsAndHitOncePlaced) {
    Session();
    Entity* hammer = Make("Hammer");
    Entity* saw = Make("Saw");
    ASSERT_TRUE(hammer && saw);
    // Twenty units aside, so that each zombie is in reach of one device only and its loss can be
    // put down to that one.
    saw->transform().SetPosition(Vec3(20, 0, 0));
    Entity& underHammer = Zombie("UnderHammer", Vec3(0, 0, 2));
    Entity& inBlade = Zombie("InBlade", Vec3(20, 0, 0));
    // Three seconds is long enough for a working hammer to have struck, since it lands its first
    // blow within 1.5 s of being confirmed below; zero loss therefore shows that the preview is
    // really off.
    StepSeconds(3);
    EXPECT_EQ(Lost(underHammer), 0);
    EXPECT_EQ(Lost(inBlade), 0) << "a carried saw hurts nothing";

    Confirm(*hammer);
    Confirm(*saw);
    // The wait has to fall between the first and the second strike, because exactly one blow is
    // expected.
    StepSeconds(1.5);
    const float hammerBlow = Record("Hammer")->baseDamage;
    EXPECT_FLOAT_EQ(Lost(underHammer), hammerBlow) << "one strike so far";
    EXPECT_FLOAT_EQ(Lost(inBlade), Record("Saw")->baseDamage) << "one blow as its zone came on";
    StepSeconds(3);
    // By 4.5 s at least three strikes must have landed. A lower bound is used so the test does not
    // fix the exact rhythm, while the saw's loss is still compared exactly, to catch repeated
    // hits.
    EXPECT_GE(Lost(underHammer), 3 * hammerBlow);
    EXPECT_FLOAT_EQ(Lost(inBlade), Record("Saw")->baseDamage) << "standing in the blade is one hit";
}

// The balance: the catapult and the rocket launcher at opposite corners of the barn, the
// hammer before a front hit area and a saw on the front road win each level alone (the
// towers' content test holds the plain towers to the same). The rocket launcher's range keeps
// it from holding a target behind the barn, whose walls would take every rocket.
TEST_F(SpecialTowersContentTest, TheSpecialTowersAloneHoldEveryLevel) {
    const std::pair<const char*, Vec3> plan[] = {{"Catapult", Vec3(-8, 0, -8)}, {"RocketLauncher", Vec3(8, 0, 8)},
                                                 {"Hammer", Vec3(-2, 0, 7)}, {"Saw", Vec3(0, 0, 12)}};
    for (const char* level : kLevelScenes) {
        SCOPED_TRACE(level);
        // Seeded again for each level and before it opens, so random draws made while loading are
        // repeatable too.
        bh::Random::Seed(20240611);  // the same waves whatever ran before
        // Open also clears the log, without which the win message of the previous level would end
        // the loop below at once.
        ASSERT_TRUE(Open(level));
        for (const auto& [item, at] : plan) {
            // Made straight from the record at a given place, so neither gold nor the shop's
            // placement steps play a part in the result.
            Entity* piece = bh::Instantiate(world(), *Record(item)->placedObject, at, Quat(1, 0, 0, 0));
            ASSERT_NE(piece, nullptr);
            Confirm(*piece);
        }
        Game* game = Game::Instance();
        ASSERT_NE(game, nullptr);
        // Ends on a win, on a loss or after 64 * 600 = 38400 steps. The win is recognised by the
        // text of its log line, so rewording that message breaks this test. The two checks after
        // it tell the outcomes apart: a timeout fails only the first, a loss fails the second.
        for (int i = 0; i < 64 * 600 && !log().Contains("the level is won") && !game->gameOver; ++i) Step();
        EXPECT_TRUE(log().Contains("the level is won"));
        EXPECT_FALSE(game->gameOver);
    }
}

}  // namespace
}  // namespace barnhold::test
