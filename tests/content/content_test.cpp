// The shipped content in assets/: it loads without a problem, and every level's layout works
// for its waves: the mesh covers each spawn point and barn hit area, each spawn point has a
// complete path to each hit area, the player idles where no zombie can reach or see it, and
// the pools start no larger than the waves need. Left alone, the first level falls to its
// first wave in about two minutes; the last level, played through with every zombie killed
// as it reaches the barn, shows that each kind walks in and attacks its part of the barn.
#include "combat/health.h"
#include "platform/assets/instantiate.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/navigation/navigation.h"
#include "platform/physics/rigid_body.h"
#include "platform/pool/pool.h"
#include "platform/storage/settings_store.h"
#include "player/player.h"
#include "session/barn.h"
#include "session/game.h"
#include "session/level_config.h"
#include "session/level_controller.h"
#include "session/waves.h"
#include "zombies/enemy.h"
#include "zombies/enemy_attacker.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace barnhold::test {
namespace {

using namespace bh;

struct LevelCase {
    const char* scene;  // found through the build list
    int levelId;
    size_t waves;
};
const LevelCase kLevels[] = {{"Level1", 3, 3}, {"Level2", 4, 5}, {"Level3", 5, 7}};

// How near the mesh must come to a point a zombie is sent to or spawned at.
constexpr float kOnMesh = 0.3f;

class ContentTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    void SetUp() override {
        SettingsStore::SetCurrent(&store);
        loaded = assets().LoadFolder(BARNHOLD_ASSETS_DIR);
        InstallSceneSource(world(), assets());
        world().Service<Navigation>();
    }
    void TearDown() override { SettingsStore::SetCurrent(nullptr); }

    std::string Problems() const {
        std::string out;
        for (const LogEntry& e : log().Entries())
            if (e.level >= LogLevel::Warning) out += e.text + "\n";
        return out;
    }

    SettingsStore store;
    LoadResult loaded;
};

TEST_F(ContentTest, EverythingLoadsAndEveryLevelStartsWithoutAProblem) {
    ASSERT_TRUE(loaded.ok) << loaded.errors.front();
    EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();
    EXPECT_EQ(world().scenes().buildList(),
              (std::vector<std::string>{"Boot", "LoadingScene", "Menu", "Tutorial", "Level1", "Level2", "Level3"}));
    for (const LevelCase& level : kLevels) {
        log().Clear();
        ASSERT_TRUE(world().scenes().LoadNow(world().scenes().IndexOf(level.scene))) << level.scene;
        StepSeconds(1);
        EXPECT_EQ(Problems(), "") << level.scene;
        ASSERT_NE(Game::Instance(), nullptr) << level.scene;
        ASSERT_NE(Game::Instance()->Config, nullptr) << level.scene;
        EXPECT_EQ(Game::Instance()->Config->LevelID, level.levelId) << level.scene;
    }
}

TEST_F(ContentTest, ZombiesReachEveryHitAreaAndThePlayersSpawnFromEverySpawnPoint) {
    ASSERT_TRUE(loaded.ok);
    for (const LevelCase& level : kLevels) {
        SCOPED_TRACE(level.scene);
        ASSERT_TRUE(world().scenes().LoadNow(world().scenes().IndexOf(level.scene)));
        Step();  // the director collects its spawn points on its first frame
        ASSERT_TRUE(world().Service<Navigation>().HasMesh());

        std::vector<Vec3> spawns;
        for (const WaveManager::LevelEntrance& e : world().FindFirst<WaveManager>()->levelEntrances)
            for (const auto& point : e.spawnPoints) spawns.push_back(point->position());
        std::vector<Vec3> areas;
        for (BarnHitArea* area : world().FindAll<BarnHitArea>()) areas.push_back(area->transform().position());
        ASSERT_EQ(spawns.size(), 12u);
        ASSERT_EQ(areas.size(), 8u);
        for (const std::vector<Vec3>* points : {&spawns, &areas})
            for (const Vec3& p : *points)
                EXPECT_TRUE(NavQuery::NearestPoint(p, kOnMesh)) << p.x << " " << p.z;

        // The player starts by the barn, on ground the zombies walk: they can come for it.
        Entity* player = world().FindWithTag("Player");
        ASSERT_NE(player, nullptr);
        const Vec3 spot = player->transform().position();
        EXPECT_TRUE(NavQuery::NearestPoint(spot, kOnMesh)) << spot.x << " " << spot.z;
        for (const Vec3& from : spawns) {
            for (const Vec3& to : areas) {
                NavPath path = NavQuery::PlanPath(from, to);
                EXPECT_EQ(path.status, NavPathStatus::Complete) << from.x << " " << from.z << " to " << to.x << " " << to.z;
            }
            EXPECT_EQ(NavQuery::PlanPath(from, spot).status, NavPathStatus::Complete) << from.x << " " << from.z;
        }
    }
}

TEST_F(ContentTest, WavesGrowPerLevelAndPoolsStartNoLargerThanTheLargestWave) {
    ASSERT_TRUE(loaded.ok);
    for (const LevelCase& level : kLevels) {
        SCOPED_TRACE(level.scene);
        ASSERT_TRUE(world().scenes().LoadNow(world().scenes().IndexOf(level.scene)));
        const auto& waves = Game::Instance()->Config->levelWaves->WavesConfig;
        EXPECT_EQ(waves.size(), level.waves);

        // Per pool, the most zombies one wave takes from it; and the most of any wave.
        std::map<const ObjectPool*, int> mostPerWave;
        int largestWave = 0;
        int previous = 0;
        for (const auto& wave : waves) {
            std::map<const ObjectPool*, int> counts;
            int total = 0;
            for (const WaveSO::WaveGroup& g : wave->Groups)
                for (const PoolRef& ref : g.group->Enemy) {
                    const ObjectPool* pool = ref.Get(world());
                    EXPECT_NE(pool, nullptr);
                    ++counts[pool];
                    ++total;
                }
            for (const auto& [pool, n] : counts) mostPerWave[pool] = std::max(mostPerWave[pool], n);
            EXPECT_GE(total, previous);
            previous = total;
            largestWave = std::max(largestWave, total);
        }
        // Pools no wave names (coins, blasts) hand out at most one object per zombie.
        for (ObjectPool* pool : world().FindAll<ObjectPool>(true)) {
            const auto named = mostPerWave.find(pool);
            const int bound = named != mostPerWave.end() ? named->second : largestWave;
            EXPECT_LE(pool->initialSize, bound) << pool->PoolName();
        }
    }
}

TEST_F(ContentTest, LeftAloneTheFirstLevelFallsToItsFirstWaveInAboutTwoMinutes) {
    ASSERT_TRUE(loaded.ok);
    Random::Seed(7);
    ASSERT_TRUE(world().scenes().LoadNow(world().scenes().IndexOf(kLevels[0].scene)));
    Game* game = Game::Instance();
    LevelController* registry = game->LevelController.Get();
    double firstListed = -1;
    while (!game->gameOver && Now() < 600) {
        Step();
        if (firstListed < 0 && !registry->enemiesInScene().empty()) firstListed = Now();
    }
    ASSERT_TRUE(game->gameOver);
    ASSERT_GE(firstListed, 60);  // after the whole first preparation
    EXPECT_GE(Now() - firstListed, 90);
    EXPECT_LE(Now() - firstListed, 180);
    EXPECT_EQ(registry->Player->health->Health, registry->Player->health->MaxHealth);
}

TEST_F(ContentTest, InTheLastLevelEveryKindWalksToTheBarnAndTheWavesRunOut) {
    ASSERT_TRUE(loaded.ok);
    const LevelCase& level = kLevels[std::size(kLevels) - 1];
    ASSERT_TRUE(world().scenes().LoadNow(world().scenes().IndexOf(level.scene)));
    Step();
    log().Clear();
    // The player watches from the top of the hay tower, out of the zombies' reach, so each
    // of them goes for the barn.
    Entity* player = world().FindWithTag("Player");
    ASSERT_NE(player, nullptr);
    Entity* tower = world().FindByName("Tower");
    ASSERT_NE(tower, nullptr);
    player->GetComponent<RigidBody>()->SetPosition(tower->transform().position() + Vec3(0, 4.05f, 0));
    world().FindFirst<WaveManager>()->ClickReady();
    LevelController* registry = Game::Instance()->LevelController.Get();
    std::set<const JUHealth*> hitAreas;
    for (BarnHitArea* area : world().FindAll<BarnHitArea>()) hitAreas.insert(area->hitAreaHealth.Get());

    // A zombie is killed in the frame it starts its attack (before the blow lands); a mini
    // zombie blows itself up. Each must get there within a minute of being listed.
    struct Life {
        double listedAt;
        bool arrived;
    };
    std::map<const Enemy*, Life> lives;
    std::map<std::string, int> arrivals;
    int wrongTargets = 0;
    int late = 0;
    const auto won = [&] { return log().Contains("Game: the level is won"); };
    while (!won() && Now() < 900 && late == 0) {
        Step();
        std::map<const Enemy*, Life> listedNow;
        for (const Handle<Enemy>& h : registry->enemiesInScene()) {
            Enemy* e = h.Get();
            if (!e) continue;
            const auto known = lives.find(e);
            Life& life = listedNow[e] = known != lives.end() ? known->second : Life{Now(), false};
            EnemyAttacker* attacker = e->attacker.Get();
            ASSERT_NE(attacker, nullptr);
            // A pooled zombie can be listed again in the frame its last life was unlisted:
            // an arrived one that is alive and neither attacking nor blown up is a new life.
            if (life.arrived && !attacker->isAttacking && !attacker->hasExploded && !e->health->IsDead)
                life = Life{Now(), false};
            if (life.arrived) continue;
            if (!attacker->isAttacking && !attacker->hasExploded) {
                late += Now() - life.listedAt > 60 ? 1 : 0;
                continue;
            }
            life.arrived = true;
            ++arrivals[assets().NameOf(e->config.get())];
            wrongTargets += hitAreas.count(attacker->_target.Get()) ? 0 : 1;
            if (!attacker->hasExploded) e->health->DoDamage(1e6f, Vec3(0));
        }
        // A mini zombie can blow itself up and leave the list within one frame.
        for (auto& [e, life] : lives) {
            if (listedNow.count(e) || life.arrived || !e->attacker->hasExploded) continue;
            ++arrivals[assets().NameOf(e->config.get())];
            wrongTargets += hitAreas.count(e->attacker->_target.Get()) ? 0 : 1;
        }
        lives = std::move(listedNow);
    }
    EXPECT_TRUE(won());
    EXPECT_EQ(late, 0);
    EXPECT_EQ(wrongTargets, 0);
    // Both bosses arrive, and the ability zombies of the last waves. The minis are the waves'
    // eleven and the fat boss's minions, three a cycle on its way: how many cycles it gets
    // through depends on its walk, but it gets through at least one and never half of one.
    const int minis = std::exchange(arrivals["Mini"], 0);
    arrivals.erase("Mini");
    EXPECT_EQ(arrivals, (std::map<std::string, int>{{"Average", 47}, {"Boss", 2}, {"Fart", 4}, {"Healer", 3},
                                                    {"Hunter", 20}, {"Vomit", 4}}));
    EXPECT_GE(minis, 11 + 3);
    EXPECT_EQ((minis - 11) % 3, 0) << minis;
    EXPECT_EQ(Problems(), "");
}

}  // namespace
}  // namespace barnhold::test
