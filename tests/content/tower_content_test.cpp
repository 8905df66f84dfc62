/*
 * Checks the shipped towers at three depths: their templates and shop entries as data, single
 * towers firing at one spawned zombie, and whole levels defended by towers alone. The names in
 * kTowers tie the parts together, since each one finds both a template and its ShopItemConfig. The
 * firing tests share an order: open a level, instantiate the tower or get a preview from Building,
 * enable its Tower component, then step the world until a result or a step limit is reached.
 * Enabling is needed because the template ships with that component off.
 */
#include "building/building.h"
#include "building/towers.h"
#include "combat/tower_projectiles.h"
#include "combat/health.h"
#include "economy/shop.h"
#include "session/game.h"
#include "session/spawner.h"
#include "session/waves.h"
#include "platform/animation/animator.h"
#include "platform/assets/instantiate.h"
#include "platform/core/random.h"
#include "platform/physics/colliders.h"
#include "platform/physics/rigid_body.h"
#include "platform/pool/pool.h"

#include "content/shipped_content.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

namespace barnhold::test {
namespace {

// Each name must exist both as a template and as a ShopItemConfig asset, because the tests look it
// up in both. A name added here is picked up by all the loops over this list.
const char* const kTowers[] = {"GatlingTower", "FireTower", "TeslaTower", "BallistaTower"};

using TowerContentTest = ShippedContentTest;

// Instantiates each tower alone and checks the wiring that its behaviour depends on: a frozen
// body, the config that points back to its template, the parts and sounds of the gun, and one shot
// taken from its pool.
TEST_F(TowerContentTest, EveryTowerTemplateIsAPlaceableTowerWithItsOwnPools) {
    // Kept across all four towers, so a pool shared by two of them is caught as well as one used
    // twice in the same tower. Four towers with two pools each make eight entries.
    std::set<const bh::ObjectPool*> pools;
    for (const char* name : kTowers) {
        SCOPED_TRACE(name);
        // Cleared for each tower, so the problem check at the end of the round speaks of this one
        // only.
        log().Clear();
        bh::Entity* e = Instantiate(name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->layer(), GameLayers::Placed);
        bh::RigidBody* body = e->GetComponent<bh::RigidBody>();
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(body->freezePosition().all() && body->freezeRotation().all());
        PlacedObject* placed = e->GetComponent<PlacedObject>();
        ASSERT_NE(placed, nullptr);
        ASSERT_TRUE(placed->config);
        // The link has to close: the config found on the instance names the very template that the
        // instance was made from, compared by address.
        EXPECT_EQ(placed->config->placedObject.get(), assets().FindTemplate(name));
        EXPECT_GT(placed->range, 0);
        Tower* tower = e->GetComponent<Tower>();
        ASSERT_NE(tower, nullptr);
        EXPECT_FALSE(tower->enabled()) << "a preview never fires";
        EXPECT_EQ(tower->placedObject.Get(), placed);
        EXPECT_TRUE(tower->BaseRoot && tower->GunRoot && tower->FirePivot && tower->reloadingText);
        EXPECT_FALSE(tower->reloadingText->activeSelf());
        EXPECT_FALSE(tower->ShootSounds.empty());
        for (const auto& clip : tower->ShootSounds) EXPECT_TRUE(clip);
        EXPECT_TRUE(tower->m_audioSource);
        // The damage is held both on the tower and in its config. Changing one without the other
        // fails here.
        EXPECT_FLOAT_EQ(tower->baseTowerDamage, placed->config->baseDamage);
        bh::ObjectPool* shots = tower->_projectilePool.Get();
        bh::ObjectPool* muzzles = tower->_fireMuzzlePool.Get();
        ASSERT_TRUE(shots && muzzles);
        EXPECT_TRUE(shots->transform().IsChildOf(e->transform()) && muzzles->transform().IsChildOf(e->transform()));
        // insert reports false in second when the pointer is already in the set, which is how a
        // shared pool shows up.
        EXPECT_TRUE(pools.insert(shots).second && pools.insert(muzzles).second);
        Bullet* shot = shots->Take<Bullet>();
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->entity().layer(), GameLayers::TowerProjectile);
        bh::RigidBody* shotBody = shot->SelfRB.Get();
        ASSERT_NE(shotBody, nullptr);
        EXPECT_FALSE(shotBody->useGravity());
        EXPECT_FALSE(shotBody->isKinematic());
        // With discrete detection a fast shot could pass through a thin collider between two
        // physics steps.
        EXPECT_EQ(shotBody->collisionDetection(), bh::CollisionDetection::Continuous);
        EXPECT_TRUE(shot->_explosionVFXPool.Get()) << "hit effect pool";
        // The shot goes back to its pool once its checks are done; a failed ASSERT above leaves
        // the test before this.
        shots->Release(*shot);
        EXPECT_EQ(Problems(), "");
    }
}

// Finds each tower in the catalogue by its template, then sorts the tower items by price to check
// which ones are owned at the start.
TEST_F(TowerContentTest, TheCatalogueListsEveryTowerAndTheTwoCheapestAreOwnedFromTheStart) {
    auto catalogue = assets().Get<Config>("Config", "Towers");
    ASSERT_TRUE(catalogue);
    std::vector<std::shared_ptr<ShopItemConfig>> items;
    for (const char* name : kTowers) {
        SCOPED_TRACE(name);
        const bh::Template* tmpl = assets().FindTemplate(name);
        // Searched by template rather than by position, so the catalogue may be reordered or hold
        // other entries, null ones included.
        EXPECT_TRUE(std::any_of(catalogue->AllTowerConfig.begin(), catalogue->AllTowerConfig.end(),
                                [&](const auto& c) { return c && c->TowerTemplate.get() == tmpl; }));
        auto item = assets().Get<ShopItemConfig>("ShopItemConfig", name);
        ASSERT_TRUE(item);
        EXPECT_GT(item->baseDamage, 0);
        EXPECT_FALSE(item->title.empty());
        items.push_back(item);
    }
    // The ownership check below relies on this order. std::sort does not keep equal elements in
    // place, so the second and third cheapest prices must differ for the result to be definite.
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a->moneyCost < b->moneyCost; });
    // Indexes 0 and 1 must have the flag set and the later ones must have it clear, so an extra
    // free tower fails just as a missing one does.
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->isGemPurchased, i < 2) << items[i]->title;
    EXPECT_LE(items[0]->moneyCost + items[1]->moneyCost, 100) << "a fresh save builds both with its start gold";
}

// Looks up the effect pools by name in each level's registry, then gathers what all the shops of
// the level sell.
TEST_F(TowerContentTest, EveryLevelHasItsEffectPoolsAndSellsTheTowers) {
    for (const char* level : kLevelScenes) {
        SCOPED_TRACE(level);
        ASSERT_TRUE(Open(level));
        auto& registry = world().Service<bh::PoolRegistry>();
        for (const char* pool : {"NukeVerticalExplosionFire", "TowerHitSpark", "FireBurst", "TeslaSpark"})
            EXPECT_NE(registry.Find(pool), nullptr) << pool;
        // Titles from all the shops go into one set, so it does not matter which shop sells a
        // tower. Matching is by title, which means two items with the same title could not be told
        // apart here.
        std::set<std::string> sold;
        for (ShopItemsManager* shop : world().FindAll<ShopItemsManager>(true))
            for (const auto& entry : shop->items)
                if (entry.itemShop) sold.insert(entry.itemShop->title);
        for (const char* name : kTowers) {
            auto item = assets().Get<ShopItemConfig>("ShopItemConfig", name);
            ASSERT_TRUE(item);
            EXPECT_TRUE(sold.count(item->title)) << name;
        }
    }
}

// The shipped templates together: a confirmed tower beside a spawn point shoots a real
// zombie of the level dead (its projectiles reach the zombie's root collider).
TEST_F(TowerContentTest, ATowerStandingBySpawnPointKillsAZombieOfTheLevel) {
    // The level is opened afresh for each tower, so the pointers found below belong to that round
    // and must not be carried into the next.
    for (const char* name : kTowers) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Open("Level1"));
        WaveManager* director = world().FindFirst<WaveManager>();
        Spawner* spawner = world().FindFirst<Spawner>();
        ASSERT_TRUE(director && spawner && !director->levelEntrances.empty());
        const bh::Vec3 spawn = director->levelEntrances.front().spawnPoints.front()->position();
        // The tower stands 2.5 units along x from the point where the zombie appears, which tests
        // that its shots hit and hurt rather than how far it reaches.
        bh::Entity* tower = bh::Instantiate(world(), *assets().FindTemplate(name), spawn + bh::Vec3(2.5f, 0, 0),
                                            bh::Quat(1, 0, 0, 0));
        ASSERT_NE(tower, nullptr);
        tower->GetComponent<Tower>()->SetEnabled(true);
        bh::Entity* zombie = spawner->Spawn(bh::PoolRef::Named("ZombieAverage"), spawn);
        ASSERT_NE(zombie, nullptr);
        JUHealth* health = zombie->GetComponent<JUHealth>();
        ASSERT_NE(health, nullptr);
        // At most 1280 steps. The loop stops early once the zombie is dead, so a tower that misses
        // costs the full count and then fails on the health check.
        for (int i = 0; i < 64 * 20 && !health->IsDead; ++i) Step();
        EXPECT_TRUE(health->IsDead) << "health left " << health->Health;
    }
}

// Through the player's placement: a preview with a zombie in reach never fires; switched
// on as its confirmation does, the same tower does.
TEST_F(TowerContentTest, APreviewHoldsFireAndTheConfirmedTowerShoots) {
    ASSERT_TRUE(Open("Level1", 0.5));
    Building* building = world().FindFirst<Building>();
    ASSERT_NE(building, nullptr);
    building->StartBuilding(assets().GetTemplate("GatlingTower"), 40);
    StepSeconds(0.5);
    PlacedObject* preview = building->ActiveObjectForBuilding.Get();
    ASSERT_NE(preview, nullptr);
    Tower* tower = preview->GetComponent<Tower>();
    ASSERT_NE(tower, nullptr);
    // Headless, the screen centre may aim nowhere placeable (the preview then waits where it
    // was made, in the barn): put it on open ground, clear of the barn its shots would hit.
    preview->transform().SetPosition(bh::Vec3(12, 0, 12));
    // One step with the preview at its new position before the zombie is placed relative to it.
    Step();
    Spawner* spawner = world().FindFirst<Spawner>();
    ASSERT_NE(spawner, nullptr);
    bh::Entity* zombie = spawner->Spawn(bh::PoolRef::Named("ZombieAverage"),
                                        preview->transform().position() + bh::Vec3(4, 0, 0));
    ASSERT_NE(zombie, nullptr);
    JUHealth* health = zombie->GetComponent<JUHealth>();
    Step();  // its first frame applies its kind
    // Read only after the zombie's first step, since its health may still change until then; both
    // later comparisons use this value.
    const float full = health->Health;
    StepSeconds(2);
    // Ammunition and health are both checked: a shot that missed would leave the health full but
    // not the magazine.
    EXPECT_EQ(tower->currentBullets, tower->BulletsPerMagazine) << "a preview never fires";
    EXPECT_FLOAT_EQ(health->Health, full);

    // What the confirmation does to a tower (the placement's own tests confirm through
    // the panel and the key).
    tower->SetEnabled(true);
    StepSeconds(2);
    EXPECT_LT(health->Health, full);
}

// The ballista's controller: a shot plays "Shoot" and hides the arrow; after the loaded
// state's length the arrow is back and "Reload" plays.
TEST_F(TowerContentTest, TheBallistaShootsHidesItsArrowAndReloadsIt) {
    ASSERT_TRUE(Open("Level1"));
    bh::Entity* e = bh::Instantiate(world(), *assets().FindTemplate("BallistaTower"), bh::Vec3(6, 0, 5),
                                    bh::Quat(1, 0, 0, 0));
    ASSERT_NE(e, nullptr);
    BallistaTower* ballista = e->GetComponent<BallistaTower>();
    ASSERT_NE(ballista, nullptr);
    ASSERT_TRUE(ballista->SelfAnimator && ballista->ballistaArrow);
    ballista->SetEnabled(true);
    Spawner* spawner = world().FindFirst<Spawner>();
    ASSERT_NE(spawner, nullptr);
    // The zombie appears 7 units from the ballista, straight along z (12 - 5).
    ASSERT_NE(spawner->Spawn(bh::PoolRef::Named("ZombieAverage"), bh::Vec3(6, 0, 12)), nullptr);
    while (ballista->currentBullets == ballista->BulletsPerMagazine && Now() < 10) Step();
    // The loop above also ends when its time runs out, so this tells a shot from a timeout before
    // the arrow is examined.
    ASSERT_LT(ballista->currentBullets, ballista->BulletsPerMagazine);
    EXPECT_FALSE(ballista->ballistaArrow->activeSelf());
    // The arrow is already hidden on the step of the shot, while the animator's state is read one
    // step later.
    Step();
    EXPECT_TRUE(ballista->SelfAnimator->CurrentState(0).HasName("Shoot"));
    // This wait has to outlast the delay before the arrow returns; a longer loaded state needs a
    // longer wait here.
    StepSeconds(1.05);
    EXPECT_TRUE(ballista->ballistaArrow->activeSelf());
    Step(2);
    EXPECT_TRUE(ballista->SelfAnimator->CurrentState(0).HasName("Reload"));
}

// The balance: the two towers a fresh save builds with its start gold, at two corners of
// the barn, win the first level alone; the four plain towers (250 gold, less than the first
// level's kills bring) win each later one.
TEST_F(TowerContentTest, TowersAloneHoldEveryLevel) {
    const std::vector<std::pair<const char*, bh::Vec3>> starter = {{"GatlingTower", bh::Vec3(6, 0, 5)},
                                                        {"BallistaTower", bh::Vec3(-6, 0, -5)}};
    const std::vector<std::pair<const char*, bh::Vec3>> full = {{"GatlingTower", bh::Vec3(6, 0, 5)},
                                                     {"BallistaTower", bh::Vec3(-6, 0, -5)},
                                                     {"FireTower", bh::Vec3(-6, 0, 5)},
                                                     {"TeslaTower", bh::Vec3(6, 0, -5)}};
    for (const char* level : kLevelScenes) {
        SCOPED_TRACE(level);
        // Seeded before the scene opens, so that random draws made during loading repeat as well.
        bh::Random::Seed(20240611);  // the same waves whatever ran before
        ASSERT_TRUE(Open(level));
        // Converted to std::string so that the text is compared; two char pointers would compare
        // addresses.
        const bool first = std::string(level) == kLevelScenes[0];
        for (const auto& [name, at] : first ? starter : full) {
            bh::Entity* tower = bh::Instantiate(world(), *assets().FindTemplate(name), at, bh::Quat(1, 0, 0, 0));
            ASSERT_NE(tower, nullptr);
            tower->GetComponent<Tower>()->SetEnabled(true);
        }
        Game* game = Game::Instance();
        ASSERT_NE(game, nullptr);
        // Ends on a win, on a defeat or after 38400 steps. The two checks below tell these apart:
        // running out of steps fails the first, and a defeat fails the second.
        for (int i = 0; i < 64 * 600 && !log().Contains("the level is won") && !game->gameOver; ++i) Step();
        EXPECT_TRUE(log().Contains("the level is won"));
        EXPECT_FALSE(game->gameOver);
    }
}

}  // namespace
}  // namespace barnhold::test
