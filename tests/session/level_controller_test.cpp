/*
 * Checks how zombies are registered, counted as kills and finally shown to the player. A zombie
 * enters the LevelController's list with AddEnemy, and RemoveEnemy turns it into a kill in the
 * statistics, which the LevelStatsManager later shows as tiles counting up, with sound, a dance
 * and a particle burst. RegistryTest works on a bare world with a single registry, while
 * StatsDisplayTest loads a scene with hero, audio, grid and session. In both, a zombie that is
 * destroyed without RemoveEnemy must not count as a kill.
 */
#include "audio/audio_manager.h"
#include "combat/health.h"
#include "platform/audio/audio_service.h"
#include "platform/audio/audio_source.h"
#include "platform/animation/animator.h"
#include "platform/input/input.h"
#include "platform/ui/graphics.h"
#include "platform/ui/ui_particles.h"
#include "player/player.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "support/scene_fixture.h"
#include "zombies/enemy.h"
#include "zombies/enemy_config.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace bh;

namespace barnhold::test {
namespace {

class RegistryTest : public ::testing::Test {
protected:
    // The type decides which statistics entry a kill goes to, and the icon is what that entry
    // shows.
    Enemy& MakeZombie(const std::string& name, ZombieType type, const std::string& icon) {
        Enemy& e = t.Create(name).AddComponent<Enemy>();
        e.config = std::make_shared<EnemyConfig>();
        e.config->type = type;
        e.config->zombieIcon = icon;
        return e;
    }

    // Lists A and B, then destroys A outright (not a death); returns B.
    Enemy& ListTwoThenDestroyTheFirst() {
        Enemy& a = MakeZombie("A", ZombieType::average, "avg");
        Enemy& b = MakeZombie("B", ZombieType::average, "avg");
        registry.AddEnemy(&a);
        registry.AddEnemy(&b);
        t.world().Destroy(a.entity());
        // The destruction takes effect with this frame; afterwards references to A read as null.
        t.Step();
        return b;
    }

    bh::test::TestWorld t;
    // Has to stay below t: members are initialised in the order they are declared, and this one is
    // created in that world.
    LevelController& registry = t.Create("Registry").AddComponent<LevelController>();
};

// Adding a listed zombie again changes neither the count nor its place. Removing counts a kill
// only if the zombie was listed, so a death reported twice counts once.
TEST_F(RegistryTest, AZombieIsListedOnceAndCountsOneKillPerRegistration) {
    Enemy& a = MakeZombie("A", ZombieType::average, "avg");
    Enemy& b = MakeZombie("B", ZombieType::average, "avg");
    registry.AddEnemy(&a);
    registry.AddEnemy(&b);
    registry.AddEnemy(&a);
    ASSERT_EQ(registry.GetEnemeisInSceneCount(), 2);
    EXPECT_EQ(registry.enemiesInScene()[0].Get(), &a);
    EXPECT_EQ(registry.enemiesInScene()[1].Get(), &b);

    // The first call takes A off the list and counts the kill; the second finds it no longer
    // listed and does nothing.
    registry.RemoveEnemy(&a);
    registry.RemoveEnemy(&a);
    ASSERT_EQ(registry.zombieStatsTracker.zombieStats.size(), 1u);
    EXPECT_EQ(registry.zombieStatsTracker.zombieStats[0].killCount, 1);
    EXPECT_EQ(registry.GetEnemeisInSceneCount(), 1);

    // A pooled zombie spawned again registers again and can count again.
    registry.AddEnemy(&a);
    registry.RemoveEnemy(&a);
    EXPECT_EQ(registry.zombieStatsTracker.zombieStats[0].killCount, 2);
    // Null is ignored by both calls, so the count stays at 1 for B.
    registry.RemoveEnemy(nullptr);
    registry.AddEnemy(nullptr);
    EXPECT_EQ(registry.GetEnemeisInSceneCount(), 1);
}

// There is one entry per type, placed where the type was first killed, and the entry keeps the
// icon of that first kill. The average zombies avg1, avg2 and avg3 become a single entry with icon
// avg1 and count 3, ahead of the boss and the mini.
TEST_F(RegistryTest, KillsAreGroupedByTypeInOrderOfTheFirstKill) {
    struct Kill {
        ZombieType type;
        const char* icon;
    };
    const Kill kills[] = {{ZombieType::average, "avg1"}, {ZombieType::average, "avg2"},
                          {ZombieType::boss, "boss"},    {ZombieType::mini, "mini"},
                          {ZombieType::boss, "boss2"},   {ZombieType::average, "avg3"}};
    int n = 0;
    for (const Kill& k : kills) {
        Enemy& z = MakeZombie("Z" + std::to_string(n++), k.type, k.icon);
        registry.AddEnemy(&z);
        registry.RemoveEnemy(&z);
    }
    struct Entry {
        ZombieType type;
        std::string icon;
        int count;
    };
    const Entry expected[] = {{ZombieType::average, "avg1", 3}, {ZombieType::boss, "boss", 2}, {ZombieType::mini, "mini", 1}};
    const auto& stats = registry.zombieStatsTracker.GetZombieKillStats();
    // Has to be an assertion that stops the test, because the loop below uses the same index for
    // both lists.
    ASSERT_EQ(stats.size(), std::size(expected));
    for (size_t i = 0; i < stats.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(stats[i].zombieType, expected[i].type);
        EXPECT_EQ(stats[i].icon, expected[i].icon);
        EXPECT_EQ(stats[i].killCount, expected[i].count);
    }
    EXPECT_EQ(registry.GetEnemeisInSceneCount(), 0);
}

// Being destroyed is not the same as being killed: the entry disappears but the statistics stay
// empty.
TEST_F(RegistryTest, ADestroyedZombieLeavesTheListWithoutAKill) {
    // The session's registry hears the destruction itself.
    Game& session = t.Create("Session").AddComponent<Game>();
    // This link is what lets the destruction reach the registry. Without it the dead entry would
    // stay listed until the registry next changes.
    session.LevelController = &registry;
    Enemy& b = ListTwoThenDestroyTheFirst();
    ASSERT_EQ(registry.GetEnemeisInSceneCount(), 1);
    EXPECT_EQ(registry.enemiesInScene()[0].Get(), &b);
    EXPECT_TRUE(registry.zombieStatsTracker.zombieStats.empty());
}

TEST_F(RegistryTest, ReadingTheListInsideAWalkOfItChangesNothing) {
    // No session: nobody forgets the destroyed zombie, so its dead entry is still there.
    Enemy& b = ListTwoThenDestroyTheFirst();

    // A reference to the registry's own list, not a copy, so a read that pruned entries would
    // disturb the walk below.
    const auto& list = registry.enemiesInScene();
    std::vector<const Enemy*> walked;
    for (auto it = list.begin(); it != list.end(); ++it) {
        // The count still includes the dead entry. Dropping it here would invalidate the iterators
        // of the loop around it, which is why reading must not prune.
        EXPECT_EQ(registry.GetEnemeisInSceneCount(), 2);  // a nested read, as a tower's target search does
        walked.push_back(it->Get());
    }
    // A destroyed zombie shows up as null during a walk, so code that goes through the list has to
    // check each entry.
    EXPECT_EQ(walked, (std::vector<const Enemy*>{nullptr, &b}));

    // The next registry change prunes it, still without a kill.
    t.log().Clear();
    // B is listed already, so the call adds nothing itself and the drop from 2 to 1 comes from the
    // pruning alone.
    registry.AddEnemy(&b);
    EXPECT_EQ(t.log().Count(LogLevel::Warning, "LevelController on \"Registry\": 1 listed zombie(s) were destroyed"), 1);
    ASSERT_EQ(registry.GetEnemeisInSceneCount(), 1);
    EXPECT_EQ(registry.enemiesInScene()[0].Get(), &b);
    EXPECT_TRUE(registry.zombieStatsTracker.zombieStats.empty());
}

// Without a container the barn itself is the target, and a container without usable health falls
// back to it with a warning. Once there are live hit areas, only they are drawn and the barn is no
// longer returned.
TEST_F(RegistryTest, TheBarnTargetIsARandomLiveHitAreaOrTheBarnItself) {
    JUHealth& barn = t.Create("Barn").AddComponent<JUHealth>();
    registry.DestroyTarget = &barn;
    EXPECT_EQ(registry.GetDestination(), &barn);

    Entity& container = t.Create("HitAreas");
    registry.BarnDestroyAreasContainer = &container;
    t.log().Clear();
    EXPECT_EQ(registry.GetDestination(), &barn);
    EXPECT_TRUE(t.log().Contains(LogLevel::Warning, "no hit-area health"));

    JUHealth& left = t.Create("Left", &container.transform()).AddComponent<JUHealth>();
    JUHealth& right = t.Create("Right", &container.transform()).AddComponent<JUHealth>();
    Entity& hidden = t.Create("Hidden", &container.transform());
    hidden.AddComponent<JUHealth>();
    // Switched off, so it has to stay out of the draw although it has health.
    hidden.SetActive(false);
    std::set<JUHealth*> seen;
    // The choice is random, so it is sampled often. If both areas are equally likely, the chance
    // of missing one in 64 draws is 2 in 2^64, which makes a false failure practically impossible.
    for (int i = 0; i < 64; ++i) seen.insert(registry.GetDestination());
    EXPECT_EQ(seen, (std::set<JUHealth*>{&left, &right}));
}

// The entity is called "Hero", so only the tag can lead to it. It is created after the registry,
// which shows that the search waits for the first frame.
TEST_F(RegistryTest, ThePlayerIsFoundByItsTagOnTheFirstFrame) {
    Entity& player = t.Create("Hero");
    player.SetTag("Player");
    Player& p = player.AddComponent<Player>();
    t.Step();
    EXPECT_EQ(registry.Player.Get(), &p);
}

// ---- Kill statistics display ----

class StatsDisplayTest : public bh::test::SceneFixture, public ::testing::Test {
protected:
    // Assets go in before the scene that refers to them. The checks use EXPECT because googletest
    // does not allow ASSERT in a constructor, so each test asserts first that the session exists.
    StatsDisplayTest() {
        LoadResult r = AddAssets("hero.json", R"({"type": "AnimatorController", "name": "Hero",
          "parameters": [{"name": "Dancing", "type": "bool"}],
          "layers": [{"name": "Base", "defaultState": "Idle", "states": [{"name": "Idle", "loop": true}]}]})");
        EXPECT_TRUE(r.ok && r.warnings.empty());
        r = AddAssets("sounds.json", R"({"assets": [{"type": "AudioClip", "name": "SND_Kills_Count_1", "length": 1},
          {"type": "AudioConfig", "name": "Table", "Sounds": [{"clip": "@AudioClip/SND_Kills_Count_1"}]}]})");
        EXPECT_TRUE(r.ok && r.warnings.empty());
        r = AddAssets("tile.json", R"({"template": "KillTile", "root": {"components": [{"type": "UiText"}],
          "children": [{"name": "Icon", "components": [{"type": "UiImage"}]}]}})");
        EXPECT_TRUE(r.ok && r.warnings.empty());
        EXPECT_NE(LoadSceneJson(R"({"entities": [
          {"name": "Audio", "components": [{"type": "AudioManager", "audioConfig": "@AudioConfig/Table"}]},
          {"name": "Hero", "tag": "Player", "components": [{"type": "Player"},
            {"type": "Animator", "controller": "@AnimatorController/Hero"}, {"type": "AudioSource", "playOnAwake": false}]},
          {"name": "Grid"},
          {"name": "Burst", "components": [{"type": "UiParticles"}]},
          {"name": "Session", "components": [
            {"type": "Game", "LevelController": "#/Session/LevelController", "LevelStatsManager": "#/Session/LevelStatsManager"},
            {"type": "LevelController"},
            {"type": "LevelStatsManager", "killStatsItem": "@Template/KillTile", "levelStatsGrid": "#/Grid",
             "levelCompletePrticles": "#/Burst"}]}
        ]})"), nullptr);
        game = Game::Instance();
        // The hero's source does not play by itself, so if it is playing later, the cards' sound
        // started it.
        if (AudioManager* audio = AudioManager::Instance())
            audio->SetPlayerAudioSourse(world().FindByName("Hero")->GetComponent<AudioSource>());
        Step();
    }
    // These events are static and would keep handlers of this scene alive into the next test.
    ~StatsDisplayTest() override {
        AudioManager::OnApplySoundSettings.Clear();
        AudioManager::OnApplyMusicSettings.Clear();
    }
    // Counts every start since the scene was loaded, so a test needs a known count before the
    // action it checks.
    int CardSounds() {
        return world().Service<AudioService>().recorder().Count(AudioEventKind::Start, "SND_Kills_Count_1");
    }

    // Each zombie is registered before it is removed, because removing an unlisted one would not
    // count. All kills land in the statistics at once, without a frame in between.
    void Kill(ZombieType type, const std::string& icon, int count) {
        for (int i = 0; i < count; ++i) {
            Enemy& z = Create("Z").AddComponent<Enemy>();
            z.config = std::make_shared<EnemyConfig>();
            z.config->type = type;
            z.config->zombieIcon = icon;
            game->LevelController->AddEnemy(&z);
            game->LevelController->RemoveEnemy(&z);
        }
    }
    // The tiles come in the order of the grid's children, which matches the order of the first
    // kills.
    std::vector<UiText*> Tiles() {
        std::vector<UiText*> out;
        for (Entity* child : world().FindByName("Grid")->transform().children()) out.push_back(child->GetComponent<UiText>());
        return out;
    }
    bool Dancing() { return world().FindByName("Hero")->GetComponent<Animator>()->GetBool("Dancing"); }
    bool BurstPlaying() { return world().FindByName("Burst")->GetComponent<UiParticles>()->isPlaying(); }

    Game* game = nullptr;
};

// The dance starts within the call, while the burst waits about 0.2 s: not yet at 0.18 s, playing
// by 0.22 s. Having no kills must not stop the sequence before its end.
TEST_F(StatsDisplayTest, WithoutKillsNoTileAppearsAndTheBurstPlaysAfterTwoTenths) {
    ASSERT_NE(game, nullptr);
    game->LevelStatsManager->ShowZombieKillStats();
    EXPECT_TRUE(Dancing());
    EXPECT_TRUE(log().Contains("TryShowZombieStats"));
    EXPECT_TRUE(Tiles().empty());
    StepSeconds(0.18);
    EXPECT_FALSE(BurstPlaying());
    StepSeconds(0.04);
    EXPECT_TRUE(BurstPlaying());
}

// Tiles are all created at once but count one after another. With 3 average kills and 1 boss kill,
// the first tile shows 1, 2, 3 at about 0.2, 0.3 and 0.4 s, and the second starts at about 0.8 s.
TEST_F(StatsDisplayTest, TilesCountUpAtTenthsOneAfterAnother) {
    ASSERT_NE(game, nullptr);
    Kill(ZombieType::average, "avg", 3);
    Kill(ZombieType::boss, "boss", 1);
    ASSERT_EQ(CardSounds(), 0);
    game->LevelStatsManager->ShowZombieKillStats();
    // The cards' sound comes with the tiles, on the player's source.
    EXPECT_EQ(CardSounds(), 1);
    EXPECT_TRUE(world().FindByName("Hero")->GetComponent<AudioSource>()->isPlaying());
    const double start = Now();

    std::vector<UiText*> tiles = Tiles();
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(world().FindByName("Grid")->transform().GetChild(0)->entity().GetComponentInChildren<UiImage>()->sprite,
              "avg");
    // Labels stay hidden until their own count begins, so a waiting tile shows its icon without a
    // number.
    for (UiText* label : tiles) EXPECT_FALSE(label->enabled());

    // A kill while the first tile counts raises the boss count the second tile reads later.
    struct Change {
        double at;
        size_t tile;
        std::string text;
    };
    std::vector<Change> changes;
    std::vector<std::string> last(tiles.size());
    for (int frame = 0; frame < 96; ++frame) {
        Step();
        // The second tile ends at 2 although its count was 1 when the tiles were made, so the
        // count is read when the tile's turn comes and not when it is created.
        if (frame == 20) Kill(ZombieType::boss, "boss", 1);
        for (size_t i = 0; i < tiles.size(); ++i) {
            // A hidden label counts as empty text, so its first number is recorded as a change and
            // nothing is recorded while it waits.
            std::string shown = tiles[i]->enabled() ? tiles[i]->text : "";
            if (shown != last[i]) changes.push_back({Now() - start, i, shown});
            last[i] = shown;
        }
    }
    const double frame = frameTime();
    // The exact number matters: the loop below uses the same index for the expected order, and an
    // extra or missing step would shift it.
    ASSERT_EQ(changes.size(), 5u);
    const std::pair<size_t, const char*> order[] = {{0, "1"}, {0, "2"}, {0, "3"}, {1, "1"}, {1, "2"}};
    for (size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].tile, order[i].first) << i;
        EXPECT_EQ(changes[i].text, order[i].second) << i;
    }
    // Waits can end only on a frame, so each time is allowed to be off by one frame.
    EXPECT_NEAR(changes[0].at, 0.2, frame);
    EXPECT_NEAR(changes[1].at - changes[0].at, 0.1, frame);
    EXPECT_NEAR(changes[2].at - changes[1].at, 0.1, frame);
    // Two waits lie between these changes, 0.1 s and 0.3 s, and each can be late by a frame, hence
    // the doubled tolerance.
    EXPECT_NEAR(changes[3].at - changes[2].at, 0.4, 2 * frame);  // the last step, then the gap
    EXPECT_NEAR(changes[4].at - changes[3].at, 0.1, frame);
    EXPECT_TRUE(BurstPlaying());
}

// Two kills of one type make one tile. A second press does not clear the grid first, so the new
// tile joins the old one and the number goes from 1 to 2.
TEST_F(StatsDisplayTest, TheCKeyShowsTheTilesAtOnceAndAgainAddsASecondSet) {
    ASSERT_NE(game, nullptr);
    Kill(ZombieType::mini, "mini", 2);
    EXPECT_FALSE(Dancing());
    world().Service<Input>().PressKey(Key::C);
    // The press is handled within this single frame, and the tile already exists after it, before
    // any counting.
    Step();
    EXPECT_EQ(Tiles().size(), 1u);
    EXPECT_TRUE(Dancing());
    Step(3);
    world().Service<Input>().PressKey(Key::C);
    Step();
    EXPECT_EQ(Tiles().size(), 2u);
}

// Without a template no tile can be made for the kill. The display has to warn and go on to its
// end, so the burst still plays within 0.25 s.
TEST_F(StatsDisplayTest, AMissingTemplateOrGridStillEndsWithTheBurst) {
    ASSERT_NE(game, nullptr);
    Kill(ZombieType::average, "avg", 1);
    game->LevelStatsManager->killStatsItem.reset();
    game->LevelStatsManager->ShowZombieKillStats();
    EXPECT_TRUE(log().Contains(LogLevel::Warning, "no tile template"));
    StepSeconds(0.25);
    EXPECT_TRUE(BurstPlaying());
}

}  // namespace
}  // namespace barnhold::test
