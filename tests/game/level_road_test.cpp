// The shipped game on its main road, headless, through the runner: boot, loading screen,
// a level with its real zombies, barn and waves, at a fixed frame time with no input.
#include "options.h"
#include "runner.h"

#include "combat/health.h"
#include "platform/core/world.h"
#include "platform/pool/pool.h"
#include "session/barn.h"
#include "session/game.h"
#include "session/level_config.h"
#include "session/level_controller.h"
#include "session/spawner.h"
#include "session/waves.h"
#include "zombies/enemy.h"
#include "zombies/enemy_attacker.h"

#include "support/headless_options.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace barnhold {
namespace {

namespace fs = std::filesystem;
using bh::Entity;
using bh::Vec3;

class LevelRoad : public ::testing::Test {
protected:
    // The level is given explicitly, and the data folder is the test's own, so no saved progress
    // from elsewhere can choose the scene.
    Options Base(float frameTime) {
        Options o = bh::test::HeadlessOptions(dir);
        o.frameTime = frameTime;
        o.level = bh::test::ShippedBuildIndex("Level1");  // a fresh data folder starts in the tutorial
        return o;
    }
    // Each non-empty line is a JSON document of its own. A file that was never written gives an
    // empty list, not an error.
    std::vector<nlohmann::json> Outbox(const std::string& file) {
        std::vector<nlohmann::json> lines;
        std::ifstream in(dir / "sdk" / file);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    // Hooks that keep the run's lines off the test output and keep its outcome line.
    static RunHooks Quiet(std::string& outcome) {
        // The outcome is stored through a reference, so the caller's string must outlive the run.
        RunHooks hooks;
        hooks.loadingText = [](const std::string&) {};
        hooks.statusLine = [](const std::string&) {};
        hooks.outcomeLine = [&outcome](const std::string& line) { outcome = line; };
        return hooks;
    }
    // Without a settings file this returns an empty object, so callers can ask for a key either
    // way.
    nlohmann::json Settings() {
        std::ifstream in(dir / "settings.json");
        return in.good() ? nlohmann::json::parse(in)["values"] : nlohmann::json::object();
    }
    bh::test::TempFolder folder;
    // Initialised from `folder`, which therefore has to be declared before it.
    const fs::path dir = folder.Path();
};

// The spawn points of the entrances that a wave's groups use.
std::vector<Vec3> SpawnPointsOfWave(const WaveManager& director, const WaveSO& wave) {
    // The entrance serves as an index into the director's list; empty groups and entrances beyond
    // its end are skipped. Two groups at one entrance add its points twice, which does not matter
    // for a nearest-point test.
    std::vector<Vec3> points;
    for (const WaveSO::WaveGroup& g : wave.Groups) {
        if (!g.group) continue;
        const size_t side = static_cast<size_t>(g.group->entrance);
        if (side >= director.levelEntrances.size()) continue;
        for (const auto& p : director.levelEntrances[side].spawnPoints)
            if (p) points.push_back(p->position());
    }
    return points;
}

TEST_F(LevelRoad, WithNoInputTheZombiesTakeTheBarnDownAndTheFirstLevelIsLost) {
    Options o = Base(1.0f / 30);
    o.untilOutcome = true;
    o.seconds = 900;  // a stop for a level that would never be lost

    // What one zombie did, copied out frame by frame. The checks run after the game has ended,
    // when the unit itself can no longer be asked.
    struct Walker {
        bh::Handle<Enemy> unit;
        Vec3 spawnedAt;
        float closest = 1e9f;  // to its barn area
        float reach = 0;       // its attack distance
        bool attacked = false;
        bool offMesh = false;
        std::string area = {};
        Vec3 last{0.0f};
    };
    std::vector<Walker> walkers;
    std::vector<Vec3> allowed;
    bool subscribed = false;
    std::vector<std::string> wallsFallen;
    std::vector<std::string> wallOrder;
    float barnStart = -1, barnLowest = -1;
    std::string outcome;

    RunHooks hooks = Quiet(outcome);
    hooks.afterFrame = [&](bh::World& w) {
        Game* game = Game::Instance();
        if (!game || w.scenes().activeIndex() != w.scenes().IndexOf("Level1")) return true;
        // The hook runs every frame, but the subscription must happen once; otherwise each zombie
        // would be listed many times.
        if (!subscribed && game->Spawner) {
            subscribed = true;
            game->Spawner->onSpawn.Subscribe([&](Entity* e) {
                // The position is taken during the spawn event, before the zombie has walked away
                // from its spawn point.
                if (Enemy* z = e->GetComponent<Enemy>()) walkers.push_back({z, e->transform().position()});
            });
        }
        // Filled once, from the first wave only. Every zombie of the run is later held against
        // these points, so the level has to be lost before a wave from another entrance arrives.
        if (allowed.empty())
            if (WaveManager* director = w.FindFirst<WaveManager>())
                if (director->config && !director->config->WavesConfig.empty() && director->config->WavesConfig[0])
                    allowed = SpawnPointsOfWave(*director, *director->config->WavesConfig[0]);
        if (Barn* barn = w.FindFirst<Barn>()) {
            // The order is noted on first sight of the barn, for comparison with the order of
            // falling.
            if (wallOrder.empty())
                for (const auto& wall : barn->barnWalls)
                    if (wall) wallOrder.push_back(wall->name());
            // A fallen wall is an inactive one. The search keeps it from being added again each
            // frame. Walls that fell within the same frame would be noted in list order, so the
            // reversed order expected below also requires them to fall in different frames.
            for (const auto& wall : barn->barnWalls)
                if (wall && !wall->activeSelf() &&
                    std::find(wallsFallen.begin(), wallsFallen.end(), wall->name()) == wallsFallen.end())
                    wallsFallen.push_back(wall->name());
            if (JUHealth* h = barn->health.Get()) {
                if (barnStart < 0) barnStart = h->Health;
                // Holds the latest reading and not a running minimum, so the check for 0 is about
                // the barn's health when it was last seen.
                barnLowest = h->Health;
            }
        }
        for (Walker& z : walkers) {
            Enemy* unit = z.unit.Get();
            // A zombie that is dead or gone keeps its last recorded values.
            if (!unit || unit->health->IsDead) continue;
            EnemyAttacker* attacker = unit->GetComponent<EnemyAttacker>();
            z.last = unit->transform().position();
            // The target is one area of the barn, and the distance goes to that area's position,
            // not to the barn's centre.
            if (JUHealth* area = attacker->barn.Get()) {
                z.closest = std::min(z.closest, glm::distance(area->transform().position(), z.last));
                z.area = area->name();
            }
            z.reach = attacker->attackDistance;
            z.attacked = z.attacked || attacker->isAttacking;
            // At 1/30 s a frame this looks once a second. Units whose agent is off are left out,
            // and a single miss marks the zombie for good.
            if (unit->agent && unit->agent->enabled() && w.time().frameCount % 30 == 0)
                z.offMesh = z.offMesh || !unit->agent->isOnMesh();
        }
        return true;
    };
    // A lost level is still a regular end of the run, so the result is 0 here too.
    ASSERT_EQ(barnhold::Run(o, hooks), 0);

    const int first = bh::test::ShippedBuildIndex("Level1");
    EXPECT_EQ(outcome, "Outcome: defeat (level " + std::to_string(first) + ")");
    ASSERT_FALSE(walkers.empty());
    ASSERT_FALSE(allowed.empty());
    for (const Walker& z : walkers) {
        // Being within 0.6 of any one allowed point is enough, which leaves room for a small
        // offset at the spawn.
        const bool atAnEntrance = std::any_of(allowed.begin(), allowed.end(),
                                              [&](const Vec3& p) { return glm::distance(p, z.spawnedAt) < 0.6f; });
        EXPECT_TRUE(atAnEntrance) << z.spawnedAt.x << ", " << z.spawnedAt.z;
        EXPECT_FALSE(z.offMesh);
        // Every zombie walks into reach of its barn area and attacks it.
        EXPECT_LT(z.closest, z.reach) << z.area << " from " << z.last.x << ", " << z.last.z;
        EXPECT_TRUE(z.attacked) << z.area << " from " << z.last.x << ", " << z.last.z;
    }
    EXPECT_GT(barnStart, 0);
    EXPECT_EQ(barnLowest, 0);
    // Every wall fell, the last of the barn's list first.
    EXPECT_FALSE(wallOrder.empty());
    EXPECT_EQ(wallsFallen, std::vector<std::string>(wallOrder.rbegin(), wallOrder.rend()));

    bool failReported = false;
    for (const nlohmann::json& e : Outbox("event-analytics.jsonl"))
        if (e.value("name", "") == "level_fail") {
            // The parameters are stored as text inside the JSON line, so they are compared as a
            // string and not as an object.
            EXPECT_EQ(e.value("parameters", ""), "{\"level\":" + std::to_string(first) + "}");
            failReported = true;
        }
    EXPECT_TRUE(failReported);
    EXPECT_FALSE(Settings().contains("SavedLevel"));  // a defeat saves no level
}

// Level 5 for all its waves, three times in one process, with a hook that kills every
// zombie soon after its spawn (every third within 0.1 s).
TEST_F(LevelRoad, TheLastLevelPlaysThroughThreeTimesWithZombiesKilledAsTheyCome) {
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        // Each run starts without the previous one's files, so a SavedLevel found at the end comes
        // from this run. Only the state of the process itself carries over, which is what the
        // repetition exercises.
        fs::remove_all(dir);
        Options o = Base(1.0f / 32);
        const int last = bh::test::ShippedBuildIndex("Level3");
        o.level = last;
        o.untilOutcome = true;
        o.seconds = 1500;

        // A kill that is due at a given game time.
        struct Pending {
            bh::Handle<Enemy> unit;
            double at;
        };
        std::vector<Pending> pending;
        bool subscribed = false;
        bool readyPressed = false;
        int spawned = 0;
        size_t largestWave = 0;
        std::map<std::string, int> poolSizes;  // largest total seen, by pool
        std::string outcome;

        RunHooks hooks = Quiet(outcome);
        hooks.afterFrame = [&](bh::World& w) {
            Game* game = Game::Instance();
            if (!game || w.scenes().activeIndex() != w.scenes().IndexOf("Level3")) return true;
            const double now = w.time().time;
            WaveManager* director = w.FindFirst<WaveManager>();
            if (!subscribed && game->Spawner && director && director->config) {
                subscribed = true;
                game->Spawner->onSpawn.Subscribe([&](Entity* e) {
                    if (Enemy* z = e->GetComponent<Enemy>()) {
                        // `spawned` is read before it is raised, so zombies 0, 3, 6 and so on get
                        // the short delay. At 1/32 s a frame, 0.06 s is over after two frames and
                        // 0.5 s after sixteen.
                        const double delay = spawned % 3 == 0 ? 0.06 : 0.5;
                        pending.push_back({z, w.time().time + delay});
                        ++spawned;
                    }
                });
                for (const auto& wave : director->config->WavesConfig) {
                    // Adds up the zombies of all groups in the wave. The largest such sum later
                    // bounds the size of each zombie pool.
                    size_t count = 0;
                    if (wave)
                        for (const auto& g : wave->Groups)
                            if (g.group) count += g.group->Enemy.size();
                    largestWave = std::max(largestWave, count);
                }
            }
            // Pressed in the first frame in which the timer is active, and not again for the rest
            // of the run.
            if (director && !readyPressed && director->isTimerActive) {
                director->ClickReady();
                readyPressed = true;
            }
            for (Pending& p : pending)
                if (p.unit && p.at <= now) {
                    if (Enemy* z = p.unit.Get(); z && !z->health->IsDead) z->health->DoDamage(1e6f, Vec3(0));
                    // Dropping the handle marks the entry as done. The pool may hand the same
                    // object out as a new zombie, and a handle kept here would kill that one at
                    // once.
                    p.unit = nullptr;
                }
            for (bh::ObjectPool* pool : w.FindAll<bh::ObjectPool>(true))
                if (pool->source && pool->entity().activeInHierarchy()) {
                    int& size = poolSizes[pool->PoolName()];
                    // The total includes objects waiting in the pool, so it tells how many were
                    // ever needed. Pools with the same name share one entry, which keeps the
                    // larger figure.
                    size = std::max(size, pool->TotalCount());
                }
            return true;
        };
        ASSERT_EQ(barnhold::Run(o, hooks), 0);

        EXPECT_EQ(outcome, "Outcome: victory (level " + std::to_string(last) + ")");
        EXPECT_TRUE(readyPressed);
        EXPECT_GT(spawned, 0);
        int zombiePools = 0;
        // Only names that begin with "Zombie" count; rfind with position 0 is a prefix test.
        for (const auto& [name, size] : poolSizes)
            if (name.rfind("Zombie", 0) == 0) {
                ++zombiePools;
                // If killed zombies did not return to their pool, it would have to grow with every
                // wave and pass the size of the largest one.
                EXPECT_LE(size, static_cast<int>(largestWave)) << name;
            }
        EXPECT_GT(zombiePools, 0);
        // A win saves the next level, even on a run started with --level.
        EXPECT_EQ(Settings().value("SavedLevel", 0), last + 1);
    }
}

}  // namespace
}  // namespace barnhold
