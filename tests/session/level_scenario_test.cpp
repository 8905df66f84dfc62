// The test level played through its three waves: Ready is pressed 5 s into the first
// preparation, a driver kills every zombie half a second after it spawns, and one of them
// within 0.1 s of its spawn (it must never be listed, and its wave must still end).
#include "test_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace barnhold::test {
namespace {

constexpr double kFrame = 1.0 / 64.0;
constexpr size_t kEarlyKill = 2;  // the first zombie of the second wave

class LevelScenario : public ::testing::Test {
protected:
    struct PendingKill {
        double at;
        bh::Handle<bh::Entity> unit;
        bool done = false;
    };

    // After every frame: press Ready once, kill what is due, and write down what happened.
    bool AfterFrame() {
        if (!pressedReady && l.director->timer <= 115) {
            pressedReady = l.world().FindByName("HUD/ReadyButton")->GetComponent<bh::UiButton>()->Press();
            readyPressedAt = l.Now();
        }
        for (; scheduled < l.spawns.size(); ++scheduled) {
            const TestLevel::Spawn& s = l.spawns[scheduled];
            kills.push_back({s.time + (scheduled == kEarlyKill ? 2 * kFrame : 0.5), s.unit});
        }
        for (PendingKill& k : kills) {
            if (k.done || k.at > l.Now() + 1e-9) continue;
            l.Kill(k.unit.Get());
            k.done = true;
            lastKillAt = l.Now();
        }
        // Listed from its first frame until its death; the spawn call that follows must
        // not list the dead zombie again (until its pool hands it out again).
        if (scheduled > kEarlyKill) {
            const double since = l.Now() - l.spawns[kEarlyKill].time;
            if (since > 2 * kFrame + 0.05 && since < 1 && l.Listed(l.spawns[kEarlyKill].unit.Get()))
                earlyOneRelisted = true;
        }
        Record();
        return l.Won();
    }

    void Record() {
        std::string gates;
        for (Entrance side : kSides) {
            const int plays = l.GateSign(side)->playCount();
            if (plays != gatePlays[side]) gates += std::string(gates.empty() ? "" : " ") + SideName(side) + ":" +
                                                  std::to_string(plays - gatePlays[side]);
            gatePlays[side] = plays;
        }
        if (!gates.empty()) events.push_back("gates " + gates);
        for (; preps < l.prepStarts.size(); ++preps) {
            events.push_back("prepare " + std::to_string(preps + 1) + (l.readyOffered[preps] ? ", Ready" : ", no Ready"));
            lastKillBeforePrep.push_back(lastKillAt);
            EXPECT_EQ(l.director->currentWave, static_cast<int>(preps) + 1);
        }
        for (; ended < l.waveEndedTimes.size(); ++ended) events.push_back("wave ended");
        for (; announced < l.counters.size(); ++announced) events.push_back("announce " + l.counters[announced]);
        for (; spawned < l.spawns.size(); ++spawned) events.push_back(std::string("spawn ") + SideName(l.spawns[spawned].entrance));
        if (l.Won() && !wonRecorded) {
            events.push_back("win");
            wonRecorded = true;
            problemsUpToTheWin = l.log().Count(bh::LogLevel::Warning) + l.log().Count(bh::LogLevel::Error);
        }
    }

    TestLevel l;
    bool pressedReady = false;
    double readyPressedAt = -1;
    size_t scheduled = 0;
    std::vector<PendingKill> kills;
    double lastKillAt = -1;
    bool earlyOneRelisted = false;

    std::vector<std::string> events;
    std::map<Entrance, int> gatePlays;
    size_t preps = 0, ended = 0, announced = 0, spawned = 0;
    bool wonRecorded = false;
    int problemsUpToTheWin = -1;
    std::vector<double> lastKillBeforePrep;
};

TEST_F(LevelScenario, ThreeWavesFromTheFirstPreparationToTheWin) {
    ASSERT_TRUE(l.RunUntil([&] { return AfterFrame(); }, 120));
    l.Run(5);  // nothing more happens after the win
    Record();

    const std::vector<std::string> expected = {
        "gates Front:1", "prepare 1, Ready", "announce 1:3",
        "spawn Front", "spawn Front",
        "gates Right:1 Left:1", "prepare 2, no Ready", "wave ended", "announce 2:3",
        "spawn Right", "spawn Right", "spawn Right", "spawn Left", "spawn Left",
        "gates Front:1 Back:2", "prepare 3, no Ready", "wave ended", "announce 3:3",
        "spawn Back", "spawn Front", "spawn Back", "spawn Back", "spawn Back", "spawn Back",
        "win"};
    EXPECT_EQ(events, expected);
    // Preparations: Ready ends the first at the next end of frame; the others last 10 s.
    ASSERT_EQ(l.prepStarts.size(), 3u);
    ASSERT_EQ(l.announcements.size(), 3u);
    EXPECT_NEAR(l.prepStarts[0], kFrame, 1e-9);
    EXPECT_NEAR(readyPressedAt, 5, 1e-9);
    EXPECT_NEAR(l.announcements[0], 5 + kFrame, 1e-9);
    // When the previous wave's last group ends (one interval after its last spawn).
    const double groupsEnd[] = {2.0, 4.5};
    for (size_t k = 1; k < 3; ++k) {
        EXPECT_NEAR(l.announcements[k] - l.prepStarts[k], 10, 1e-6) << k;
        // The next preparation begins once the last group has ended and the last zombie died.
        const double clear = std::max(lastKillBeforePrep[k], l.announcements[k - 1] + groupsEnd[k - 1]);
        EXPECT_GE(l.prepStarts[k], clear - 1e-9) << k;
        EXPECT_LE(l.prepStarts[k], clear + 3 * kFrame) << k;
        EXPECT_NEAR(l.waveEndedTimes[k - 1] - l.prepStarts[k], 0.3, kFrame);
    }

    // Spawns, by wave, after the announcement: group delays add up, intervals follow.
    const std::vector<std::vector<double>> offsets = {
        {1.0, 1.5}, {0.5, 1.0, 1.5, 2.5, 3.5}, {1.0, 1.5, 1.75, 3.0, 3.25, 3.5}};
    size_t s = 0;
    for (size_t w = 0; w < offsets.size(); ++w)
        for (double expectedOffset : offsets[w]) {
            ASSERT_LT(s, l.spawns.size());
            EXPECT_NEAR(l.spawns[s].time - l.announcements[w], expectedOffset, 1e-6) << "wave " << w + 1 << ", spawn " << s;
            ++s;
        }
    EXPECT_EQ(s, l.spawns.size());

    // The zombie killed within 0.1 s of its spawn counted its kill and stayed unlisted.
    EXPECT_FALSE(earlyOneRelisted);
    const auto& stats = l.registry->zombieStatsTracker.zombieStats;
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[0].zombieType, ZombieType::average);
    EXPECT_EQ(stats[0].killCount, 10);
    EXPECT_EQ(stats[1].zombieType, ZombieType::boss);
    EXPECT_EQ(stats[1].killCount, 3);

    // The end of the level.
    EXPECT_EQ(l.Wins(), 1);
    EXPECT_EQ(l.log().Count("WaveFinish"), 2);
    EXPECT_TRUE(l.registry->enemiesInScene().empty());
    EXPECT_TRUE(l.game->wave);
    EXPECT_FALSE(l.Group("HUD/WaveCount")->blocksInput);
    EXPECT_FALSE(l.Group("HUD/ReadyButton")->interactable);
    // The level is wired completely: nothing was missing on the way.
    EXPECT_EQ(problemsUpToTheWin, 0);
}

}  // namespace
}  // namespace barnhold::test
