// The wave director: the main loop of a level. On its first frame it takes the level's
// waves from the session's configuration and runs one routine that plays them all: per
// wave the gate signs of the entrances the wave uses, the level's optional event, a
// preparation countdown (ended early by Ready), an announcement, the wave's groups
// started one after another with their delays and spawning side by side, and a wait
// until no group runs and no zombie is listed. Between waves it starts the session's
// wave-finished hand-off; after the last wave it wins the level (Game::EndSession).
//
// Assumes: one WaveManager per level scene, with the session (Game::Instance) created
// before its first frame; `levelEntrances[n]` is the entrance whose side is Entrance n
// for every entrance the level's groups use (groups spawn by position, gate signs play
// by side). Every wait is on scaled time, so a pause stops the countdown and the waves.
// Guarantees:
//  - A group whose entrance has no usable element (no element at that position, or one
//    without a PointTransform), a missing group record and a pool that hands out nothing
//    are warnings; the rest of the wave goes on and the group's running count always goes
//    back down, so a bad wave never hangs the level.
//  - A group counts as running until the spawn call of its last zombie has run (0.1 s
//    after that spawn) or one spawn interval after it, whichever is later, so a short
//    interval cannot end a wave while a zombie is still unregistered.
//  - Waits of 0 s (a group delay, a spawn interval) last until the next frame.
//  - An element of levelEntrances that is not an object keeps its place, empty: groups
//    at that position are skipped.
//  - Without a level registry the clearing test counts the scene as empty (warning);
//    without a session or wave configuration the level has no waves and is won at once.
//  - An element of EventsBetweenWaves is [] or null when empty; one that is neither keeps
//    its place as an empty event (with a warning), so later waves keep their events.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/registry.h"
#include "platform/core/routine.h"
#include "platform/math/vector.h"
#include "session/level_config.h"

#include <memory>
#include <string>
#include <vector>

namespace bh {
class UiGroup;
class UiText;
class UiParticles;
}  // namespace bh

namespace barnhold {

class WaveManager : public bh::Component {
public:
    struct LevelEntrance {
        Entrance side = Entrance::Front;
        // Carries the AnimationPlayer whose clip plays when a coming wave uses this side.
        bh::Handle<bh::Entity> GateSign;
        bh::Handle<bh::Transform> PointTransform;
        // Run time: the active descendants of PointTransform (itself excluded).
        std::vector<bh::Handle<bh::Transform>> spawnPoints;

        void Initialize();
        // A random live spawn point; PointTransform's position when there is none (and
        // the origin, with a warning, without a PointTransform).
        bh::Vec3 GetRandomSpawnPoint() const;
        // True plays the gate sign's clip from its start; false does nothing.
        void Indicator(bool value) const;
    };

    // ---- Scene fields ----
    std::vector<LevelEntrance> levelEntrances;
    bh::Handle<bh::UiGroup> timerGroup;
    bh::Handle<bh::UiText> timerText;
    bh::Handle<bh::UiGroup> readyButton;
    float readyTime = 120;
    float betweenWaveTime = 10;
    bh::Handle<bh::UiGroup> zombiesComingWarning;
    bh::Handle<bh::UiParticles> zombiesComingWarningParticle;
    bh::Handle<bh::UiGroup> waveCountGroup;
    bh::Handle<bh::UiText> waveCountText;
    // Element i runs as wave i's preparation begins.
    std::vector<bh::WiredEvent> EventsBetweenWaves;
    // Raised each time waveCountText is given a new wave count (the label's pop).
    bh::WiredEvent waveCountChanged;

    // ---- Run-time state ----
    std::shared_ptr<LevelWavesConfig> config;
    float timer = 0;
    bool isTimerActive = false;
    bool isReady = false;
    bool wavesBegan = false;
    int activeWaveProcessCount = 0;
    // The wave being prepared or fought, from 1; 0 before the first preparation.
    int currentWave = 0;

    // The Ready button (also pressed by the tutorial).
    void ClickReady();
    // Ends (true) or begins (false) a preparation's ready state; the Ready button shows
    // only for `button` and not `value`.
    void IsReady(bool value, bool button);
    // Shows (true) or hides the countdown and runs it or stops it.
    void Timer(bool value);
    // Started only by the director's own first frame.
    bh::Routine LevelWaveRoutine(std::shared_ptr<LevelWavesConfig> wavesConfig);

    // "mm:ss" of a countdown: whole minutes within the hour and whole seconds, of the
    // time rounded to the millisecond (3725 s reads "02:05").
    static std::string TimerText(float seconds);
    // "wave:count", one-based ("1:4").
    static std::string WaveCountText(int waveIndex, int waveCount);

    void OnFirstFrame() override;
    void OnFrame() override;

private:
    bh::Routine WarningRoutine();
    bh::Routine GroupRoutine(std::shared_ptr<GroupSO> group);
    bh::Entity* SpawnZombie(const bh::PoolRef& pool, const LevelEntrance& entrance);
    const LevelEntrance* EntranceAt(Entrance side) const;
};

}  // namespace barnhold

namespace bh {

// Written by hand rather than as a plain record: a bad element keeps its place (positions
// name the entrances), the run-time spawnPoints follow a copy, and a "spawnPoints" key is
// refused with its own warning.
template <>
struct FieldCodec<barnhold::WaveManager::LevelEntrance> {
    static bool Read(const Json& j, barnhold::WaveManager::LevelEntrance& out, FieldLoadContext& ctx);
    static Json Write(const barnhold::WaveManager::LevelEntrance& v);
    static void Copy(const barnhold::WaveManager::LevelEntrance& s, barnhold::WaveManager::LevelEntrance& d,
                     const CloneMap& m);
};

}  // namespace bh
