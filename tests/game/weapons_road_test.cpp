// The first level played with the gun, through the runner, steered by a scripted-input
// file (tests/data/input/first_level_guns.jsonl) as a person would: turn round, step out
// to the barn's front corner, Ready, then Shot tapped four times a second (the pistol
// fires once per press). The hook turns the orbit camera toward the nearest live zombie
// (its head while it has one), smoothed, as a look stick would.
//
// Wave 1's six zombies die by bullets alone (nothing else in the level hurts them before
// the grenade of wave 2): the registry counts six average kills, six coins drop and pay
// 60. A head shot off is whole on the zombie's reuse. Between the waves the script buys
// the dance bomb with that gold in the guns window; thrown into the second wave as it
// reaches the player, it makes the zombies inside its zone dance. No bullet outlives 7 s
// of game time and the effect pools stay bounded.
#include "options.h"
#include "runner.h"

#include "combat/body_parts.h"
#include "combat/gun_bullet.h"
#include "combat/health.h"
#include "economy/collectables.h"
#include "economy/currency.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"
#include "platform/kit/orbit_camera.h"
#include "platform/pool/pool.h"
#include "player/grenade_effects.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "session/waves.h"
#include "zombies/enemy.h"
#include "zombies/enemy_config.h"

#include "support/headless_options.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

namespace barnhold {
namespace {

DamageableBodyPart* HeadOf(Enemy& e) {
    bh::Transform* head = e.entity().transform().Find("Head");
    return head ? head->entity().GetComponent<DamageableBodyPart>() : nullptr;
}

// The point to aim at on a zombie: its head while it has one, else its chest.
bh::Vec3 AimPointOf(Enemy& e) {
    if (DamageableBodyPart* head = HeadOf(e); head && !head->IsRemoved() && head->entity().activeInHierarchy())
        return head->entity().transform().position();
    return e.entity().transform().position() + bh::Vec3(0, 1.0f, 0);
}

// Turns the rig toward the nearest live zombie, as a look stick would (smoothed). The
// camera sits on the pivot's backward axis, so aiming the pivot at a point puts that
// point under the crosshair.
void LookAtNearestZombie(bh::World& w, LevelController& registry) {
    auto* rig = w.FindFirst<bh::OrbitCamera>();
    if (!rig || !rig->pivot()) return;
    const bh::Vec3 from = rig->pivot()->position();
    Enemy* nearest = nullptr;
    float best = 1e9f;
    for (const bh::Handle<Enemy>& h : registry.enemiesInScene()) {
        Enemy* e = h.Get();
        if (!e || !e->health || e->health->IsDead) continue;
        const float d = glm::length(e->entity().transform().position() - from);
        if (d < best) best = d, nearest = e;
    }
    if (!nearest) return;
    const bh::Vec3 to = AimPointOf(*nearest) - from;
    const float yaw = glm::degrees(std::atan2(to.x, to.z));
    const float pitch = -glm::degrees(std::atan2(to.y, std::sqrt(to.x * to.x + to.z * to.z)));
    rig->SetAngles(pitch, yaw, true);
}

TEST(WeaponsRoad, ThePistolShootsDownTheFirstWaveItsGoldBuysADanceBombForTheSecond) {
    bh::test::TempFolder folder;
    Options o = bh::test::HeadlessOptions(folder.Path());
    o.frameTime = 1.0f / 32;
    o.seconds = 70;
    o.inputScript = std::string(BARNHOLD_TEST_DATA_DIR) + "/input/first_level_guns.jsonl";
    const int level = bh::test::ShippedBuildIndex("Level1");
    o.level = level;  // a fresh data folder starts in the tutorial

    long goldBeforeWave = -1, goldAtSecondWave = -1, goldPeak = -1;
    int killsAtSecondWave = -1, averageKillsAtSecondWave = -1;
    int coinsDropped = 0;
    std::set<const bh::Entity*> coinsOut;
    std::set<const Enemy*> headless;          // zombies whose head was shot off
    int headsWholeOnReuse = 0, headsBrokenOnReuse = 0;
    std::map<const Enemy*, bool> wasDead;
    std::map<const bh::Entity*, double> bulletBorn;
    double oldestBullet = 0;
    int largestEffectPool = 0;
    int zonesSeen = 0, mostDancing = 0, dancersOutside = 0;
    std::string largestPoolName;

    RunHooks hooks;
    hooks.loadingText = [](const std::string&) {};
    hooks.outcomeLine = [](const std::string&) {};
    hooks.statusLine = [](const std::string&) {};
    hooks.afterFrame = [&](bh::World& w) {
        Game* game = Game::Instance();
        if (!game || w.scenes().activeIndex() != level) return true;
        LevelController* registry = game->LevelController.Get();
        const WaveManager* director = w.FindFirst<WaveManager>();
        if (!registry || !director) return true;
        const double now = w.time().time;
        const long gold = static_cast<long>(game->StatusBar->Money()->CurrentMoney());
        if (goldBeforeWave < 0) goldBeforeWave = gold;
        if (goldAtSecondWave < 0) goldPeak = std::max(goldPeak, gold);
        LookAtNearestZombie(w, *registry);
        // The dance bomb: who dances, and whether each dancer is inside a zone.
        if (goldAtSecondWave >= 0) {
            const std::vector<BoomboxExplosion*> zones = w.FindAll<BoomboxExplosion>();
            zonesSeen = std::max(zonesSeen, static_cast<int>(zones.size()));
            int dancing = 0;
            for (const bh::Handle<Enemy>& h : registry->enemiesInScene()) {
                const Enemy* e = h.Get();
                if (!e || !e->isDancing || e->health->IsDead) continue;
                ++dancing;
                bool inside = false;
                for (const BoomboxExplosion* zone : zones)
                    inside |= glm::length(e->entity().transform().position() - zone->entity().transform().position()) <= 5.5f;
                // (a dance may outlast its zone by a frame)
                dancersOutside += inside || zones.empty() ? 0 : 1;
            }
            mostDancing = std::max(mostDancing, dancing);
        }

        // Coins: every one that appears while the first wave is fought or paid out.
        if (goldAtSecondWave < 0) {
            std::set<const bh::Entity*> now;
            for (const CoinValue* coin : w.FindAll<CoinValue>()) now.insert(&coin->entity());
            for (const bh::Entity* c : now) coinsDropped += coinsOut.count(c) ? 0 : 1;
            coinsOut = std::move(now);
        }
        // The second wave starts: wave 1 is over and paid (its coins fly home within it).
        if (goldAtSecondWave < 0 && director->currentWave >= 2 && !director->isTimerActive) {
            goldAtSecondWave = gold;
            int kills = 0, average = 0;
            for (const ZombieKillStats& s : registry->zombieStatsTracker.GetZombieKillStats()) {
                kills += s.killCount;
                if (s.zombieType == ZombieType::average) average += s.killCount;
            }
            killsAtSecondWave = kills;
            averageKillsAtSecondWave = average;
        }

        // Heads: shot off once, whole when that zombie comes back from the pool.
        for (Enemy* e : w.FindAll<Enemy>()) {
            DamageableBodyPart* head = HeadOf(*e);
            const bool dead = !e->health || e->health->IsDead;
            if (head && head->IsRemoved()) headless.insert(e);
            if (wasDead[e] && !dead && headless.count(e)) {
                const bool whole = head && !head->IsRemoved() && head->entity().activeInHierarchy() &&
                                   head->ShootsToRemoveHead == head->shootsAtStart;
                ++(whole ? headsWholeOnReuse : headsBrokenOnReuse);
                headless.erase(e);
            }
            wasDead[e] = dead;
        }

        // Bullets: each one's age from the frame it was first seen.
        std::set<const bh::Entity*> flying;
        for (const WeaponSystem::Bullet* b : w.FindAll<WeaponSystem::Bullet>(true)) {
            const bh::Entity* e = &b->entity();
            flying.insert(e);
            auto [at, fresh] = bulletBorn.emplace(e, now);
            oldestBullet = std::max(oldestBullet, now - at->second);
        }
        for (auto it = bulletBorn.begin(); it != bulletBorn.end();)
            it = flying.count(it->first) ? std::next(it) : bulletBorn.erase(it);

        for (const bh::ObjectPool* pool : w.Service<bh::PoolRegistry>().All())
            if (pool->TotalCount() > largestEffectPool && pool->entity().name().find("Zombie") == std::string::npos)
                largestEffectPool = pool->TotalCount(), largestPoolName = pool->entity().name();
        return true;
    };
    ASSERT_EQ(barnhold::Run(o, hooks), 0);

    ASSERT_GE(goldAtSecondWave, 0) << "the second wave never started";
    EXPECT_EQ(killsAtSecondWave, 6);
    EXPECT_EQ(averageKillsAtSecondWave, 6);
    EXPECT_EQ(coinsDropped, 6);
    EXPECT_EQ(goldPeak - goldBeforeWave, 60);
    EXPECT_GE(headsWholeOnReuse, 1);
    EXPECT_EQ(headsBrokenOnReuse, 0);
    // The dance bomb bought with wave 1's gold (50 of its 60) and thrown into wave 2.
    EXPECT_EQ(goldPeak - goldAtSecondWave, 50);
    EXPECT_EQ(zonesSeen, 1);
    EXPECT_GE(mostDancing, 2);
    EXPECT_EQ(dancersOutside, 0);
    EXPECT_LE(oldestBullet, 7.0 + 1.0 / 32);
    EXPECT_LE(largestEffectPool, 64) << largestPoolName;
}

}  // namespace
}  // namespace barnhold
