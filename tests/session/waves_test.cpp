/*
 * Drives the wave director of a loaded level frame by frame and checks when it counts down,
 * announces, spawns, ends a wave and wins. A typical test swaps in waves made in code, shortens
 * the preparation times and then runs until a condition holds. Those changes must come before the
 * first frame, because that frame already starts the first countdown. The fixture records spawns,
 * preparations and announcements as they happen, and the tests compare the differences between
 * those times with the configured delays. Tests that put real zombies in a wave and want it to end
 * must kill them, since a wave waits for its zombies.
 */
#include "session/waves.h"

#include "test_level.h"

#include "platform/audio/audio_service.h"
#include "platform/audio/audio_source.h"
#include "platform/ui/ui_particles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <tuple>

namespace barnhold::test {
namespace {

using bh::Vec3;
using WG = WaveSO::WaveGroup;

// One step of the fixture: the first frame takes the timer from 120 to 120 - 1/64. The value is a
// power of two, so sums of frames are exact in binary and the tests can use tolerances as small as
// 1e-6.
constexpr double kFrame = 1.0 / 64.0;

// Picks spawns by the entrance nearest to where the zombie really appeared, not by the side its
// group asked for, and keeps them in spawn order. With `from` set to an announcement, the results
// compare directly with the group delays.
std::vector<double> OffsetsAt(const TestLevel& l, Entrance side, double from) {
    std::vector<double> out;
    for (const auto& s : l.spawns)
        if (s.entrance == side) out.push_back(s.time - from);
    return out;
}

TEST(WaveTexts, CountdownAndCounter) {
    // Seconds are cut, not rounded (9.5 gives 00:09), yet a value only 0.0004 s short of the next
    // second counts as that second (59.9996 gives 01:00). Minutes wrap at the hour: 3725 s is 62
    // min 5 s and shows 02:05. Negative and NaN times show zero.
    const struct {
        float seconds;
        const char* text;
    } countdowns[] = {
        {120, "02:00"}, {9.5f, "00:09"}, {3725, "02:05"}, {59.9996f, "01:00"},
        {0, "00:00"},   {-3, "00:00"},   {std::numeric_limits<float>::quiet_NaN(), "00:00"},
    };
    for (const auto& c : countdowns) EXPECT_EQ(WaveManager::TimerText(c.seconds), c.text) << c.seconds;
    // The wave index counts from zero and the label from one.
    EXPECT_EQ(WaveManager::WaveCountText(0, 4), "1:4");
    EXPECT_EQ(WaveManager::WaveCountText(1, 5), "2:5");

    // The first frame both starts the countdown and runs it.
    TestLevel l;
    l.Frame();
    // 119.984 s are left after one frame, and the cut to whole seconds shows 01:59.
    EXPECT_EQ(l.Text("HUD/Timer/Text"), "01:59");
    EXPECT_FLOAT_EQ(l.director->timer, 120 - 1 / 64.0f);
}

TEST(WavePreparation, LengthAndReadyButtonFollowTheTime) {
    // The button is offered by the length of the preparation alone: 10.5 s and 12 s offer it,
    // exactly 10 s does not. The rule is the same for the first preparation and the later ones.
    const struct {
        float readyTime, betweenWaveTime;
        bool firstOffersReady, laterOffersReady;
    } cases[] = {
        {120, 10, true, false},
        {10.5f, 10.5f, true, true},
        {10, 12, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ready " << c.readyTime << ", between " << c.betweenWaveTime);
        TestLevel l;
        l.UseWaves({TestLevel::MakeWave(), TestLevel::MakeWave()});
        l.director->readyTime = c.readyTime;
        l.director->betweenWaveTime = c.betweenWaveTime;
        // Waves without groups end in the frame of their announcement, so the level lasts just the
        // two countdowns; the extra second is slack.
        ASSERT_TRUE(l.RunUntil([&] { return l.Won(); }, c.readyTime + c.betweenWaveTime + 1));
        ASSERT_EQ(l.prepStarts.size(), 2u);
        ASSERT_EQ(l.announcements.size(), 2u);
        // The first countdown already runs in the first frame, so it ends at readyTime.
        EXPECT_NEAR(l.announcements[0], c.readyTime, 1e-6);
        // A later preparation begins at the end of a frame and its countdown first runs in the
        // next one, so it takes its full length from the recorded start. The first is recorded a
        // frame into its own countdown, which is why it is measured from time zero above.
        EXPECT_NEAR(l.announcements[1] - l.prepStarts[1], c.betweenWaveTime, 1e-6);
        EXPECT_EQ(l.readyOffered, (std::vector<bool>{c.firstOffersReady, c.laterOffersReady}));
        EXPECT_EQ(l.counters, (std::vector<std::string>{"1:2", "2:2"}));
    }
}

TEST(WavePreparation, ReadyWith95SecondsLeftAnnouncesAtTheNextEndOfFrame) {
    TestLevel l;
    // The default 120 s reach 95 after 25 s, inside the limit of 30.
    ASSERT_TRUE(l.RunUntil([&] { return l.director->timer <= 95; }, 30));
    bh::UiGroup* ready = l.Group("HUD/ReadyButton");
    bh::UiGroup* prep = l.Group("HUD/Preparation");
    ASSERT_TRUE(ready->interactable);
    EXPECT_FALSE(l.game->wave);

    // A pause stops the countdown.
    const float left = l.director->timer;
    // At time scale zero the 64 steps pass without game time, so the timer must stay equal to the
    // last bit. Step leaves the fixture's records alone; the next Frame picks up the log from
    // where it stopped.
    l.world().SetTimeScale(0);
    l.Step(64);
    EXPECT_EQ(l.director->timer, left);
    l.world().SetTimeScale(1);

    // Pressing the button itself also covers its wiring to the director. The flags change within
    // the press, while the label and the closing of the timer wait for the next frame.
    ASSERT_TRUE(l.world().FindByName("HUD/ReadyButton")->GetComponent<bh::UiButton>()->Press());
    EXPECT_TRUE(l.director->isReady);
    EXPECT_TRUE(l.game->wave);
    EXPECT_FALSE(prep->blocksInput);
    EXPECT_TRUE(l.announcements.empty());

    l.Frame();
    ASSERT_EQ(l.counters, std::vector<std::string>{"1:3"});
    EXPECT_FALSE(l.director->isTimerActive);
    EXPECT_FALSE(l.Group("HUD/Timer")->interactable);
    EXPECT_FALSE(ready->interactable);
    // Ready stops the countdown where it stands; it does not run the timer down to zero.
    EXPECT_NEAR(l.director->timer, 95, 0.05);
    // Long enough for the timer and counter to finish fading and for the warning, which opens 0.2
    // s after the announcement.
    l.Run(0.3);
    EXPECT_LT(l.Group("HUD/Timer")->alpha(), 0.01f);
    EXPECT_GT(l.Group("HUD/WaveCount")->alpha(), 0.99f);
    EXPECT_TRUE(l.Group("HUD/ZombiesComing")->blocksInput);  // the warning, 0.2 s in
}

// The first frame's countdown resets both flags that the early click set, so the click shortens
// nothing and the wave is announced after the full 120 s.
TEST(WavePreparation, ReadyBeforeTheFirstFrameIsUndoneByTheFirstCountdown) {
    TestLevel l;
    l.director->ClickReady();
    EXPECT_TRUE(l.director->isReady);
    EXPECT_TRUE(l.game->wave);
    l.Frame();
    EXPECT_FALSE(l.director->isReady);
    EXPECT_FALSE(l.game->wave);
    EXPECT_TRUE(l.Group("HUD/ReadyButton")->interactable);
    ASSERT_TRUE(l.RunUntil([&] { return !l.announcements.empty(); }, 121));
    EXPECT_NEAR(l.announcements[0], 120, 1e-6);
}

TEST(WaveGroups, EachGroupStartsItsDelayAfterThePreviousOne) {
    // Delays add up along the list: the first group starts at 2 s and the second at 2 + 3 = 5 s
    // after the announcement. The first needs until 2 + 7 * 0.5 = 5.5 s for its eight zombies, so
    // the two overlap.
    TestLevel l;
    l.UseWaves({TestLevel::MakeWave({
        WG{TestLevel::MakeGroup(Entrance::Front, std::vector<std::string>(8, "Walkers"), 0.5f), 2},
        WG{TestLevel::MakeGroup(Entrance::Right, {"Brutes"}, 0.5f), 3},
    })});
    l.director->readyTime = 1;
    ASSERT_TRUE(l.RunUntil([&] { return l.spawns.size() == 9; }, 12));
    const double a = l.announcements.at(0);
    const std::vector<double> front = OffsetsAt(l, Entrance::Front, a);
    const std::vector<double> right = OffsetsAt(l, Entrance::Right, a);
    ASSERT_EQ(front.size(), 8u);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_NEAR(front[0], 2, 1e-6);
    EXPECT_NEAR(right[0], 5, 1e-6);
    for (size_t k = 0; k < front.size(); ++k) EXPECT_NEAR(front[k], 2 + 0.5 * k, 1e-6) << k;
    EXPECT_GT(front.back(), right[0]);  // the first group was still spawning
}

// Three pools at 0.5 s spawn at 0, 0.5 and 1 s after the group starts; the group runs to
// 1.5 s, and until then a scene emptied of zombies does not end the wave.
TEST(WaveGroups, TheWaveWaitsForItsGroupsAndThenForItsZombies) {
    TestLevel l;
    l.UseWaves({TestLevel::MakeWave({WG{TestLevel::MakeGroup(Entrance::Front, {"Walkers", "Walkers", "Walkers"}, 0.5f), 1}})});
    l.director->readyTime = 1;
    // Set once the list is seen empty while a group is still running. Without such a moment the
    // test would not show that the running group is what holds the wave open.
    bool emptyWhileRunning = false;
    double groupEnd = -1;
    ASSERT_TRUE(l.RunUntil(
        [&] {
            // Killing after each frame, before the checks below, leaves the groups as the only
            // thing the wave can still wait for.
            l.KillListed();
            if (!l.spawns.empty() && l.director->activeWaveProcessCount > 0 && l.registry->enemiesInScene().empty())
                emptyWhileRunning = true;
            // The process count is also zero before the wave starts, so a spawn must have been
            // seen first. Only the first such frame is kept.
            if (groupEnd < 0 && !l.spawns.empty() && l.director->activeWaveProcessCount == 0) groupEnd = l.Now();
            return l.Won();
        },
        10));
    const double a = l.announcements.at(0);
    const std::vector<double> front = OffsetsAt(l, Entrance::Front, a);
    ASSERT_EQ(front.size(), 3u);
    EXPECT_NEAR(front[0], 1.0, 1e-6);
    EXPECT_NEAR(front[1], 1.5, 1e-6);
    EXPECT_NEAR(front[2], 2.0, 1e-6);
    // The delay of 1 s plus three intervals of 0.5 s: the group also waits one interval after its
    // last zombie.
    EXPECT_NEAR(groupEnd - a, 2.5, 1e-6);
    EXPECT_TRUE(emptyWhileRunning);
    EXPECT_NEAR(l.Now(), groupEnd, 1e-9);  // every zombie was already dead
    EXPECT_EQ(l.Wins(), 1);
}

// Whatever the interval, a group runs until the spawn call of its last zombie has run, so
// that zombie is listed by the time the wave may end.
TEST(WaveGroups, AGroupEndsOnlyOnceItsLastZombieIsListed) {
    // Waits end on whole frames, rounded up: 0.1 s is 6.4 frames and takes 7, 0.05 s is 3.2 and
    // takes 4, and zero still takes one. The wait after the last spawn does not shrink with the
    // interval in the same way: at 0.05 s and at zero it stays at 7 frames.
    const struct {
        float interval;
        int lastGapFrames, endFrames;
    } cases[] = {{0.5f, 32, 32}, {0.1f, 7, 7}, {0.05f, 4, 7}, {0, 1, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "interval " << c.interval);
        TestLevel l;
        l.UseWaves({TestLevel::MakeWave({WG{TestLevel::MakeGroup(Entrance::Left, {"Walkers", "Walkers"}, c.interval), 0.5f}})});
        l.director->readyTime = 1;
        // Nothing is killed here, so both zombies must still be listed at the end. Asking for two
        // spawns keeps the zero count before the wave from passing as the group's end.
        ASSERT_TRUE(l.RunUntil([&] { return l.spawns.size() == 2 && l.director->activeWaveProcessCount == 0; }, 5));
        const double end = l.Now();
        EXPECT_NEAR(l.spawns[1].time - l.spawns[0].time, c.lastGapFrames * kFrame, 1e-6);
        EXPECT_NEAR(end - l.spawns[1].time, c.endFrames * kFrame, 1e-6);
        EXPECT_TRUE(l.Listed(l.spawns[1].unit.Get()));
        EXPECT_TRUE(l.Listed(l.spawns[0].unit.Get()));
    }
}

TEST(WaveGroups, ABadGroupIsSkippedAndTheLevelStillEnds) {
    // The spawn counts include the one zombie of the good group that follows. A missing pool costs
    // only its own zombie, so Brutes still comes and the total is 2; the other cases lose the
    // whole bad group.
    const struct {
        const char* name;
        std::function<void(TestLevel&)> breakIt;
        WG bad;
        const char* warning;
        size_t spawns;
    } cases[] = {
        {"no element at the entrance's position", [](TestLevel& l) { l.director->levelEntrances.resize(2); },
         WG{TestLevel::MakeGroup(Entrance::Back, {"Walkers"}, 0.5f), 0}, "the group is skipped", 1},
        {"an element without a spawn point", [](TestLevel& l) { l.director->levelEntrances[1].PointTransform.Reset(); },
         WG{TestLevel::MakeGroup(Entrance::Right, {"Walkers"}, 0.5f), 0}, "the group is skipped", 1},
        {"a pool that is missing", [](TestLevel&) {},
         WG{TestLevel::MakeGroup(Entrance::Left, {"NoSuchPool", "Brutes"}, 0.5f), 0}, "zombie 1 of group", 2},
        {"no group record", [](TestLevel&) {}, WG{nullptr, 0.5f}, "has no group record", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestLevel l;
        c.breakIt(l);
        // The bad group stands first, so the good one runs only if the director carries on past
        // it.
        l.UseWaves({TestLevel::MakeWave({c.bad, WG{TestLevel::MakeGroup(Entrance::Front, {"Walkers"}, 0.5f), 0.5f}})});
        l.director->readyTime = 1;
        ASSERT_TRUE(l.RunUntil(
            [&] {
                l.KillListed();
                return l.Won();
            },
            10));
        // A skipped group must not leave its process counted, or the wave would wait for it for
        // good.
        EXPECT_EQ(l.director->activeWaveProcessCount, 0);
        EXPECT_TRUE(l.log().Contains(bh::LogLevel::Warning, c.warning));
        EXPECT_EQ(l.spawns.size(), c.spawns);
    }

    // A wave whose record is missing has no groups.
    TestLevel l;
    l.UseWaves({nullptr, TestLevel::MakeWave()});
    l.director->readyTime = 1;
    l.director->betweenWaveTime = 1;
    EXPECT_TRUE(l.RunUntil([&] { return l.Won(); }, 5));
    EXPECT_TRUE(l.log().Contains(bh::LogLevel::Warning, "wave 1 has no record"));
}

TEST(WaveLevel, TheWaveEndedNotificationComesBeforeEveryLaterPreparation) {
    for (int waves = 1; waves <= 3; ++waves) {
        SCOPED_TRACE(testing::Message() << waves << " waves");
        TestLevel l;
        // The list holds the same wave record several times, so a wave must not leave marks in its
        // record that would change the next one.
        l.UseWaves(std::vector<std::shared_ptr<WaveSO>>(static_cast<size_t>(waves), TestLevel::MakeWave()));
        l.director->readyTime = 0.5f;
        l.director->betweenWaveTime = 0.5f;
        ASSERT_TRUE(l.RunUntil([&] { return l.Won(); }, 5));
        // Runs on after the win to catch a late notification, another preparation or a second win.
        l.Run(3);
        // The last wave leads to the win and sends no notification, so three waves give two. Each
        // comes about 0.3 s into the preparation that follows its wave.
        ASSERT_EQ(l.waveEndedTimes.size(), static_cast<size_t>(waves - 1));
        ASSERT_EQ(l.prepStarts.size(), static_cast<size_t>(waves));
        for (size_t k = 0; k < l.waveEndedTimes.size(); ++k)
            EXPECT_NEAR(l.waveEndedTimes[k] - l.prepStarts[k + 1], 0.3, kFrame) << k;
        EXPECT_EQ(l.log().Count("WaveFinish"), waves - 1);
        EXPECT_EQ(l.Wins(), 1);
    }
}

TEST(WaveLevel, ALevelWithoutWavesIsWonOnTheFirstFrame) {
    // An empty list is a valid level and names no warning to look for; a missing list or
    // configuration is won just the same but must be logged.
    const struct {
        const char* name;
        std::function<void(TestLevel&)> configure;
        const char* warning;
    } cases[] = {
        {"an empty wave list", [](TestLevel& l) { l.UseWaves({}); }, nullptr},
        {"no wave list", [](TestLevel& l) { l.game->Config = std::make_shared<ConfigSO>(); }, "has no waves"},
        {"no configuration", [](TestLevel& l) { l.game->Config.reset(); }, "has no waves"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestLevel l;
        c.configure(l);
        l.Frame();
        EXPECT_EQ(l.Wins(), 1);
        EXPECT_FALSE(l.Group("HUD/WaveCount")->blocksInput);
        if (c.warning) {
            EXPECT_TRUE(l.log().Contains(bh::LogLevel::Warning, c.warning));
        }
        // The win must not be reported again in later frames.
        l.Run(1);
        EXPECT_EQ(l.Wins(), 1);
        EXPECT_TRUE(l.spawns.empty());
    }
}

TEST(WaveLevel, EventsRunAsTheirWavesPreparationBegins) {
    TestLevel l;
    l.UseWaves({TestLevel::MakeWave(), TestLevel::MakeWave(), TestLevel::MakeWave()});
    l.director->readyTime = 0.5f;
    l.director->betweenWaveTime = 0.5f;
    l.director->EventsBetweenWaves.resize(2);  // the second is empty, the third missing
    // Frame records a preparation only after its step, so a listener that runs inside the first
    // step still sees zero. Reaching the win also shows that an empty event and a missing one do
    // not stop the level.
    std::vector<size_t> ranAtPrep;
    l.director->EventsBetweenWaves[0].AddListener([&] { ranAtPrep.push_back(l.prepStarts.size()); });
    ASSERT_TRUE(l.RunUntil([&] { return l.Won(); }, 5));
    EXPECT_EQ(ranAtPrep, std::vector<size_t>{0});  // during the first frame
}

// The label's pop is wired to this event: it comes once per announcement, after the text.
TEST(WaveLevel, EachAnnouncementRaisesTheWaveCountChangeAfterTheLabelIsSet) {
    TestLevel l;
    l.UseWaves({TestLevel::MakeWave(), TestLevel::MakeWave()});
    l.director->readyTime = 0.5f;
    l.director->betweenWaveTime = 0.5f;
    std::vector<std::string> shown;
    // Reads the label from inside the event: were it raised before the text was set, the previous
    // text would be recorded.
    l.director->waveCountChanged.AddListener([&] { shown.push_back(l.Text("HUD/WaveCount/Text")); });
    ASSERT_TRUE(l.RunUntil([&] { return l.Won(); }, 5));
    EXPECT_EQ(shown, (std::vector<std::string>{"1:2", "2:2"}));
}

TEST(WaveLevel, EachWaveBringsThePreparationMusicThenABattleThemeAndTheWarning) {
    TestLevel l;
    // Waves longer than the music's 2 s crossfade (an empty group started 2.5 s in), so the
    // preparation music has stopped when the next preparation asks for it again.
    auto longWave = [] { return TestLevel::MakeWave({WG{TestLevel::MakeGroup(Entrance::Front, {}, 0.5f), 2.5f}}); };
    l.UseWaves({longWave(), longWave()});
    l.director->readyTime = 3;
    l.director->betweenWaveTime = 3;
    bh::RecordingAudioBackend& audio = l.world().Service<bh::AudioService>().recorder();
    bh::AudioSource* prep = l.world().FindByName("Session/Music/Prep")->GetComponent<bh::AudioSource>();
    bh::UiParticles* warning = l.world().FindByName("HUD/ZombiesComing/Particles")->GetComponent<bh::UiParticles>();
    // Either theme may be picked for a wave, so their starts are added together.
    auto battleStarts = [&] {
        return audio.Count(bh::AudioEventKind::Start, "Music_Battle_1") +
               audio.Count(bh::AudioEventKind::Start, "Music_Battle_2");
    };
    std::vector<double> prepMusic, battle, warnings;
    int seenPrep = 0, seenBattle = 0;
    l.Frame();
    EXPECT_TRUE(prep->isPlaying());  // the first preparation's music plays from the start
    // The music of the first preparation is taken as the baseline, so the loop below records only
    // later starts.
    seenPrep = audio.Count(bh::AudioEventKind::Start, "Music_Prep");
    ASSERT_TRUE(l.RunUntil(
        [&] {
            if (int n = audio.Count(bh::AudioEventKind::Start, "Music_Prep"); n > seenPrep) {
                prepMusic.push_back(l.Now());
                seenPrep = n;
            }
            if (int n = battleStarts(); n > seenBattle) {
                battle.push_back(l.Now());
                seenBattle = n;
            }
            if (warning->isPlaying()) {
                warnings.push_back(l.Now());
                // Stopping the particles makes the next time they play a new warning; otherwise
                // one warning would be recorded in each frame it lasts.
                warning->Stop(true);
            }
            return l.Won();
        },
        20));
    ASSERT_EQ(l.announcements.size(), 2u);
    ASSERT_EQ(l.prepStarts.size(), 2u);
    // Exact equality holds because both times are read after the same frame.
    EXPECT_EQ(prepMusic, (std::vector<double>{l.prepStarts[1]}));
    EXPECT_EQ(battle, l.announcements);
    ASSERT_EQ(warnings.size(), 2u);
    for (size_t i = 0; i < warnings.size(); ++i) EXPECT_NEAR(warnings[i] - l.announcements[i], 0.2, kFrame) << i;
}

// What the wave events of the loader test are wired to.
class WaveEventProbe : public bh::Component {
public:
    std::vector<int> heard;
    void Hear(int wave) { heard.push_back(wave); }
};
// These names are what the scene JSON uses for the component's type and for the operation of a
// binding.
BH_REGISTER_COMPONENT(WaveEventProbe, "WaveEventProbe") { r.Op("Hear", &WaveEventProbe::Hear); }

TEST(WaveLevel, ABadEventElementKeepsItsPlaceSoLaterWavesKeepTheirEvents) {
    bh::test::SceneFixture f;
    // Element 1 is a bare binding instead of an array of bindings. It has to load as an empty
    // event rather than be dropped, or wave 5's event would move up to wave 4.
    ASSERT_NE(f.LoadSceneJson(R"({"entities": [
      {"name": "Probe", "components": [{"type": "WaveEventProbe"}]},
      {"name": "Director", "components": [{"type": "WaveManager", "EventsBetweenWaves": [
        [{"target": "#/Probe/WaveEventProbe", "op": "Hear", "arg": 1}],
        {"target": "#/Probe/WaveEventProbe", "op": "Hear", "arg": 2},
        null,
        [],
        [{"target": "#/Probe/WaveEventProbe", "op": "Hear", "arg": 5}]]}]}]})"),
              nullptr);
    WaveManager* director = f.world().FindFirst<WaveManager>();
    WaveEventProbe* probe = f.world().FindFirst<WaveEventProbe>();
    ASSERT_TRUE(director && probe);
    ASSERT_EQ(director->EventsBetweenWaves.size(), 5u);
    // Invoking the three empty elements does nothing, so only the arguments 1 and 5 are heard.
    for (const bh::WiredEvent& e : director->EventsBetweenWaves) e.Invoke();
    EXPECT_EQ(probe->heard, (std::vector<int>{1, 5}));
    // One warning, naming the object and the element; null and [] are plain empty events.
    EXPECT_EQ(f.log().Count(bh::LogLevel::Warning, "EventsBetweenWaves"), 1);
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Warning, "Director"));
    // Elements are counted from zero here, while the director's warnings count waves and zombies
    // from one.
    EXPECT_TRUE(f.log().Contains(bh::LogLevel::Warning, "element 1 is not an array of bindings"));
}

TEST(WaveEntrances, GateSignsPlayBySideBeforeTheirWavesPreparation) {
    {
        TestLevel l;
        l.UseWaves({TestLevel::MakeWave({WG{TestLevel::MakeGroup(Entrance::Front, {"Walkers"}, 0.5f), 0},
                                     WG{TestLevel::MakeGroup(Entrance::Front, {}, 0.5f), 0},
                                     WG{TestLevel::MakeGroup(Entrance::Back, {}, 0.5f), 0}}),
                    TestLevel::MakeWave({WG{TestLevel::MakeGroup(Entrance::Right, {}, 0.5f), 0}})});
        l.director->readyTime = 1;
        l.Frame();
        // The sign plays once for each group of the coming wave on its side, even a group without
        // zombies: two at the front, one at the back. Right belongs to the second wave and stays
        // still until that wave's preparation.
        EXPECT_EQ(l.GateSign(Entrance::Front)->playCount(), 2);
        EXPECT_EQ(l.GateSign(Entrance::Back)->playCount(), 1);
        EXPECT_EQ(l.GateSign(Entrance::Right)->playCount(), 0);
        EXPECT_EQ(l.GateSign(Entrance::Left)->playCount(), 0);
        ASSERT_TRUE(l.RunUntil(
            [&] {
                l.KillListed();
                return l.prepStarts.size() == 2;
            },
            5));
        EXPECT_EQ(l.GateSign(Entrance::Right)->playCount(), 1);
        EXPECT_EQ(l.GateSign(Entrance::Front)->playCount(), 2);
    }
    // Spawning goes by position in the list, the gate sign by side.
    TestLevel l;
    // Only the side labels are swapped. A group for Right still takes the element at position 1,
    // whose points lie at the right entrance, but the sign is looked up by label and that now
    // leads to the element at position 2, the left one.
    std::swap(l.director->levelEntrances[1].side, l.director->levelEntrances[2].side);
    l.UseWaves({TestLevel::MakeWave({WG{TestLevel::MakeGroup(Entrance::Right, {"Walkers"}, 0.5f), 0}})});
    l.director->readyTime = 1;
    ASSERT_TRUE(l.RunUntil([&] { return !l.spawns.empty(); }, 3));
    EXPECT_EQ(l.spawns[0].entrance, Entrance::Right);
    EXPECT_EQ(l.GateSign(Entrance::Left)->playCount(), 1);
    EXPECT_EQ(l.GateSign(Entrance::Right)->playCount(), 0);
}

TEST(WaveEntrances, SpawnPointsAreTheActiveDescendantsOfThePoint) {
    TestLevel l;
    l.Frame();
    std::vector<WaveManager::LevelEntrance>& entrances = l.director->levelEntrances;
    const size_t expected[] = {3, 2, 2, 3};  // Left's boarded point is inactive; Back's row counts
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(entrances[i].spawnPoints.size(), expected[i]) << SideName(kSides[i]);

    std::set<std::tuple<float, float, float>> drawn, points;
    for (const auto& p : entrances[3].spawnPoints) points.insert({p->position().x, p->position().y, p->position().z});
    // With three points, the chance that 200 draws miss a given one is (2/3)^200, practically nil,
    // and the fixture's fixed seed makes the draws repeatable.
    for (int k = 0; k < 200; ++k) {
        Vec3 v = entrances[3].GetRandomSpawnPoint();
        drawn.insert({v.x, v.y, v.z});
    }
    // Equal sets mean that no active point is left out and that no draw falls anywhere else.
    EXPECT_EQ(drawn, points);

    // Without an active descendant the entrance spawns at its point itself.
    WaveManager::LevelEntrance& right = entrances[1];
    for (bh::Entity* child : right.PointTransform->children()) child->SetActive(false);
    // The list of points is gathered by Initialize, so it must run again after the children are
    // switched off.
    right.Initialize();
    EXPECT_TRUE(right.spawnPoints.empty());
    EXPECT_EQ(right.GetRandomSpawnPoint(), right.PointTransform->position());
}

TEST(WaveEntrances, AZombieArrivesAboveItsPointAndSquashes) {
    TestLevel l;
    l.UseWaves({TestLevel::MakeWave({WG{TestLevel::MakeGroup(Entrance::Front, {"Brutes"}, 0.5f), 0.5f}})});
    l.director->readyTime = 1;
    ASSERT_TRUE(l.RunUntil([&] { return !l.spawns.empty(); }, 3));
    bh::Entity* brute = l.spawns[0].unit.Get();
    // The position noted during the spawn event, before the zombie could walk away from its point.
    const Vec3 at = l.spawns[0].position;
    bool onAPoint = false;
    for (const auto& p : l.director->levelEntrances[0].spawnPoints)
        onAPoint |= bh::Distance(at, p->position() + Vec3(0, 0.2f, 0)) < 1e-5f;
    EXPECT_TRUE(onAPoint);

    // The brute's own scale is 1.5, so the squash must multiply that scale rather than replace it.
    const Vec3 s = brute->transform().localScale();
    ASSERT_NEAR(s.x, 1.5f, 1e-6f);
    float widest = 0, lowest = 10;
    for (int k = 0; k < 26; ++k) {  // 0.406 s
        l.Frame();
        widest = std::max(widest, brute->transform().localScale().x);
        lowest = std::min(lowest, brute->transform().localScale().y);
    }
    // The squash peaks at 1.1 times the width (1.65) and 0.9 times the height (1.35). Frames only
    // sample the motion and may miss the exact peak, hence the wide tolerance.
    EXPECT_NEAR(widest, 1.1f * 1.5f, 0.01f);
    EXPECT_NEAR(lowest, 0.9f * 1.5f, 0.01f);
    const Vec3 after = brute->transform().localScale();
    // The scale must return to what it was within the 26 frames; any remainder would stay on the
    // unit, which its pool may hand out again.
    EXPECT_NEAR(after.x, s.x, 1e-5f);
    EXPECT_NEAR(after.y, s.y, 1e-5f);
    EXPECT_NEAR(after.z, s.z, 1e-5f);
}

}  // namespace
}  // namespace barnhold::test
