// The test level (tests/data/level) loaded into a scene fixture, with what the wave tests
// watch: every spawn (time, entrance, entity), the starts and ends of the preparations,
// the wave-ended notifications, the win, and helpers that kill the listed zombies and
// swap in a wave configuration made in code before the director's first frame.
#pragma once

#include "combat/health.h"
#include "platform/animation/animation_player.h"
#include "platform/assets/instantiate.h"
#include "platform/core/random.h"
#include "platform/input/input.h"
#include "platform/sdk/sdk.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "session/game.h"
#include "session/level_config.h"
#include "session/level_controller.h"
#include "session/spawner.h"
#include "session/waves.h"
#include "support/scene_fixture.h"
#include "zombies/enemy.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace barnhold::test {

// The win is Game::EndSession: its report of the completed level, or the line of its
// stand-in while the outcomes are not built.
inline constexpr const char* kWinStubLine = "Not built yet: Game.EndSession";
inline constexpr const char* kWinEvent = "level_complete";
inline constexpr std::array<Entrance, 4> kSides{Entrance::Front, Entrance::Right, Entrance::Left, Entrance::Back};

inline const char* SideName(Entrance e) {
    switch (e) {
        case Entrance::Front: return "Front";
        case Entrance::Right: return "Right";
        case Entrance::Left: return "Left";
        case Entrance::Back: return "Back";
    }
    return "?";
}

class TestLevel : public bh::test::SceneFixture {
public:
    struct Spawn {
        double time;
        Entrance entrance;
        bh::Handle<bh::Entity> unit;  // its pool may hand it out again later
        bh::Vec3 position;
    };

    TestLevel() {
        bh::Random::Seed(20240611);
        world().Service<bh::Input>();  // as the game has: the player's character reads it
        bh::LoadResult loaded = assets().LoadFolder(BARNHOLD_TEST_DATA_DIR "/level");
        EXPECT_TRUE(loaded.ok);
        EXPECT_TRUE(loaded.warnings.empty()) << loaded.warnings.front();
        EXPECT_TRUE(bh::LoadScene(world(), assets(), "TestLevel"));
        game = Game::Instance();
        director = world().FindFirst<WaveManager>();
        spawner = world().FindFirst<Spawner>();
        registry = world().FindFirst<LevelController>();
        if (!game || !director || !spawner || !registry) {
            ADD_FAILURE() << "the test level lacks a session part";
            return;
        }
        for (Entrance side : kSides)
            entrancePositions.push_back(world().FindByName(std::string("Level/Entrances/") + SideName(side))
                                            ->transform().position());
        spawner->onSpawn.Subscribe(
            [this](bh::Entity* e) {
                spawns.push_back({Now(), NearestEntrance(e->transform().position()), e, e->transform().position()});
            },
            this);
        Game::OnWaveEndedGlobal.Subscribe([this] { waveEndedTimes.push_back(Now()); }, this);
    }
    ~TestLevel() { Game::OnWaveEndedGlobal.UnsubscribeKey(this); }

    // ---- Configuration made in code (call before the first frame) ----
    static std::shared_ptr<GroupSO> MakeGroup(Entrance entrance, std::vector<std::string> pools, float interval) {
        auto g = std::make_shared<GroupSO>();
        g->entrance = entrance;
        for (std::string& p : pools) g->Enemy.push_back(bh::PoolRef::Named(std::move(p)));
        g->timerToSpawnZombie = interval;
        return g;
    }
    static std::shared_ptr<WaveSO> MakeWave(std::vector<WaveSO::WaveGroup> groups = {}) {
        auto w = std::make_shared<WaveSO>();
        w->Groups = std::move(groups);
        return w;
    }
    void UseWaves(std::vector<std::shared_ptr<WaveSO>> waves) {
        auto config = std::make_shared<ConfigSO>();
        config->LevelID = 1;
        config->levelWaves = std::make_shared<LevelWavesConfig>();
        config->levelWaves->WavesConfig = std::move(waves);
        game->Config = config;
    }

    // ---- Stepping and watching ----
    // One frame, then what it started. A wave without groups ends in the frame of its
    // announcement, where the next preparation also begins, so preparations are told by the
    // director's "WaveFinish" line (the first one by the first frame) and announcements by
    // a new wave counter text.
    void Frame() {
        Step();
        bool prepStarted = frames_++ == 0;
        const auto& lines = log().Entries();
        for (; seenLines_ < lines.size(); ++seenLines_)
            if (lines[seenLines_].text == "WaveFinish") prepStarted = true;
        if (prepStarted) {
            prepStarts.push_back(Now());
            bh::UiGroup* ready = Group("HUD/ReadyButton");
            readyOffered.push_back(ready && ready->interactable);
        }
        const std::string counter = Text("HUD/WaveCount/Text");
        if (counter != lastCounter_) {
            announcements.push_back(Now());
            counters.push_back(counter);
            lastCounter_ = counter;
        }
    }
    // Frames until `done` holds (checked after each) or `seconds` have passed.
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        const double end = Now() + seconds;
        while (Now() < end - 1e-9) {
            Frame();
            if (done()) return true;
        }
        return false;
    }
    void Run(double seconds) {
        RunUntil([] { return false; }, seconds);
    }

    int Wins() const {
        int events = 0;
        for (const bh::SdkCall& c : sdks.calls) events += c.name == kWinEvent ? 1 : 0;
        return log().Count(kWinStubLine) + events;
    }
    bool Won() const { return Wins() > 0; }

    void Kill(bh::Entity* unit) {
        if (JUHealth* h = unit ? unit->GetComponent<JUHealth>() : nullptr) h->DoDamage(1e6f, bh::Vec3(0));
    }
    void KillListed() {
        const std::vector<bh::Handle<Enemy>> listed = registry->enemiesInScene();
        for (const auto& e : listed)
            if (e) Kill(&e->entity());
    }
    bool Listed(bh::Entity* unit) const {
        for (const auto& e : registry->enemiesInScene())
            if (e && &e->entity() == unit) return true;
        return false;
    }

    bh::UiGroup* Group(const std::string& path) {
        bh::Entity* e = world().FindByName(path);
        return e ? e->GetComponent<bh::UiGroup>() : nullptr;
    }
    std::string Text(const std::string& path) {
        bh::Entity* e = world().FindByName(path);
        bh::UiText* t = e ? e->GetComponent<bh::UiText>() : nullptr;
        return t ? t->GetText() : "<no text>";
    }
    bh::AnimationPlayer* GateSign(Entrance side) {
        bh::Entity* e = world().FindByName(std::string("Level/Entrances/") + SideName(side) + "/GateSign");
        return e ? e->GetComponent<bh::AnimationPlayer>() : nullptr;
    }
    Entrance NearestEntrance(const bh::Vec3& p) const {
        size_t best = 0;
        for (size_t i = 1; i < entrancePositions.size(); ++i)
            if (bh::Distance(p, entrancePositions[i]) < bh::Distance(p, entrancePositions[best])) best = i;
        return kSides[best];
    }

    bh::RecordingSdks sdks;
    bh::ScopedSdks sdkScope{sdks};
    Game* game = nullptr;
    WaveManager* director = nullptr;
    Spawner* spawner = nullptr;
    LevelController* registry = nullptr;
    std::vector<bh::Vec3> entrancePositions;

    std::vector<Spawn> spawns;
    std::vector<double> prepStarts;
    std::vector<bool> readyOffered;
    std::vector<double> announcements;
    std::vector<std::string> counters;
    std::vector<double> waveEndedTimes;

private:
    int frames_ = 0;
    size_t seenLines_ = 0;
    std::string lastCounter_;
};

}  // namespace barnhold::test
