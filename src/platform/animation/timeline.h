// Timelines: scripted sequences (the tutorial's cutscene) that fire signals at set times.
//
// A timeline asset, kind "Timeline":
//   {"type": "Timeline", "name": "TutorialIntro", "duration": 24,
//    "signals": [{"time": 2.5, "op": "AudioPlay", "arg": 0}, {"time": 24, "op": "DirectorEnd"}]}
// Its signals call the operation on every component of the player's `receiver` entity
// that has it (the player's own entity when unset). A player may also hold signals of
// its own bound like any wired event:
//   {"type": "TimelinePlayer", "timeline": "@Timeline/TutorialIntro", "receiver": "#/Tutorial",
//    "endMode": "hold" | "loop" | "none", "timeMode": "scaled" | "unscaled",
//    "signals": [{"time": 3, "event": [{"target": "#/Tutorial/OnTriggerTutorial", "op": "DirectorJump"}]}]}
//
// Playback, once a frame in the animation phase: time advances by the frame time; every
// signal whose time playback passes fires, in time order (one at exactly 0 fires on the
// first advance after Play from the start; the one at the end before the end mode
// applies). SetTime never fires anything, and a signal that sets the time, pauses or
// stops the timeline ends the firing for that frame. At the end: "hold" stays at the
// duration, still playing; "loop" goes on from 0 (signals fire again each pass); "none"
// stops (time back to 0) and raises onStopped.
//
// Transform tracks move scene entities along keys (a cutscene camera's flight):
//   "tracks": [{"name": "Camera", "keys": [
//       {"time": 0, "position": [0, 4, -10], "rotation": [20, 0, 0], "fov": 50},
//       {"time": 6, "position": [0, 3, 20], "rotation": [10, 180, 0]}]}]
// `rotation` takes the scene forms (Euler degrees, or a raw [x, y, z, w]); `fov` is
// optional. The player's `bindings` name the entity each track moves:
//   {"type": "TimelinePlayer", ..., "bindings": {"Camera": "#/Tutorial/TimelineCamera"}}
// (copies of a template follow their own entities, as every reference does). Every
// Advance and SetTime poses each bound entity at the playhead, in world space: position
// linear between the keys around it, rotation spherical, held at the first or last key
// outside them. The keys that carry a fov make a channel of their own, interpolated and
// held the same way, written to the bound entity's Camera. Tracks pose in the timeline's
// order, so a track that moves a child of another bound entity comes after that one's.
// Stop leaves them where they are (the playhead goes back to 0, the entities do not);
// the end with mode "none" poses at the duration before it stops. A track without a live
// bound entity is warned about once per player and skipped; a binding that names no
// track, once. Posing never fires a signal and signals fire exactly as before.
//
// Assumes: the duration comes from the asset, else from the player's own `duration`.
// While disabled the player is frozen where it is and goes on when enabled again.
// Guarantees: bad times (negative, NaN, past the end) are clamped with a warning; a
// signal op that nobody has is warned about once per player. Bad track data (a key
// without a time, position or rotation, a non-finite number, a fov outside (0, 180), a
// track without a name or keys, a repeated name) is left out with a warning that names
// the timeline, the track and the key; keys out of time order are sorted with a warning.
#pragma once

#include "platform/animation/animation_service.h"
#include "platform/animation/animator.h"
#include "platform/core/event.h"
#include "platform/core/registry.h"
#include "platform/math/vector.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace bh {

struct TimelineSignalDef {
    double time = 0;
    std::string op;
    std::optional<int> arg;
};

struct TimelineTransformKey {
    double time = 0;
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    std::optional<float> fov;
};

struct TimelineTrack {
    std::string name;
    std::vector<TimelineTransformKey> keys;  // sorted by time, at least one

    // The pose at time t (held outside the keys); no fov when no key carries one.
    struct Pose {
        Vec3 position;
        Quat rotation;
        std::optional<float> fov;
    };
    Pose Sample(double t) const;
};

struct TimelineAsset {
    std::string name;
    double duration = 0;
    std::vector<TimelineSignalDef> signals;  // sorted by time
    std::vector<TimelineTrack> tracks;
    const TimelineTrack* FindTrack(std::string_view trackName) const;

    static std::shared_ptr<TimelineAsset> FromJson(const Json& data, const std::function<void(std::string_view)>& warn);

private:
    static void ReadTrack(const Json& j, size_t index, TimelineAsset& into,
                          const std::function<void(const std::string&)>& say);
};

// A signal of the player itself, bound to operations like a wired event.
struct TimelineSignal {
    double time = 0;
    WiredEvent event;
};

template <>
struct FieldCodec<TimelineSignal> {
    static bool Read(const Json& j, TimelineSignal& out, FieldLoadContext& ctx);
    static Json Write(const TimelineSignal& v);
    static void Copy(const TimelineSignal& s, TimelineSignal& d, const CloneMap& m);
};

enum class TimelineEndMode { Hold = 0, Loop = 1, None = 2 };

template <>
struct FieldCodec<TimelineEndMode> {
    static bool Read(const Json& j, TimelineEndMode& out, FieldLoadContext& ctx);
    static Json Write(const TimelineEndMode& v);
    static void Copy(const TimelineEndMode& s, TimelineEndMode& d, const CloneMap&) { d = s; }
};

// Track names to the entities they move.
using TimelineBindings = std::map<std::string, Handle<Entity>, std::less<>>;

template <>
struct FieldCodec<TimelineBindings> {
    static bool Read(const Json& j, TimelineBindings& out, FieldLoadContext& ctx);
    static Json Write(const TimelineBindings& v);
    static void Copy(const TimelineBindings& s, TimelineBindings& d, const CloneMap& m);
};

enum class TimelineState { Stopped, Playing, Paused };

class TimelinePlayer : public AnimationStepper {
public:
    std::shared_ptr<TimelineAsset> timeline;
    std::vector<TimelineSignal> signals;
    Handle<Entity> receiver;
    TimelineBindings bindings;
    double duration = 0;  // used when there is no asset
    TimelineEndMode endMode = TimelineEndMode::None;
    AnimatorTimeMode timeMode = AnimatorTimeMode::Scaled;
    bool playOnEnable = false;

    // Raised when playback stops: by Stop, or at the end with end mode "none".
    Event<> onStopped;

    // From the current time when stopped (0 unless set) or paused; nothing while playing.
    void Play();
    // Back to time 0; raises onStopped when it was playing or paused.
    void Stop();
    void Pause();
    void Resume() { if (state_ == TimelineState::Paused) Play(); }
    // Moves the playhead (clamped to [0, duration]) without firing signals.
    void SetTime(double t);
    double time() const { return time_; }
    double Duration() const;
    bool isPlaying() const { return state_ == TimelineState::Playing; }
    TimelineState state() const { return state_; }

    void AnimationStep(float scaled, float unscaled) override;
    void OnEnabled() override;

    // Advances playback by `delta` seconds (what the service does each frame).
    void Advance(double delta);
    // Puts every bound entity where the tracks say at the current time (Advance and
    // SetTime do it themselves).
    void Pose();

private:
    struct Mark {
        double time;
        bool own;  // a signal of the player rather than of the asset
        size_t index;
    };
    const std::vector<Mark>& Marks();
    // Fires the signals in (from, to] (or [from, to] with `fromStart`); false when a signal
    // moved, paused or stopped the playhead.
    bool Fire(double from, double to, bool fromStart);
    void Step(double delta);
    void StopNow();

    TimelineState state_ = TimelineState::Stopped;
    double time_ = 0;
    bool fromStart_ = false;
    uint64_t generation_ = 0;  // bumped by every Play, Pause, Stop and SetTime
    std::vector<Mark> marks_;
    const TimelineAsset* marksFor_ = nullptr;
    size_t marksOwn_ = static_cast<size_t>(-1);
    std::unordered_set<std::string> warned_;
    std::unordered_set<std::string> warnedTracks_;
    bool bindingsChecked_ = false;
};

}  // namespace bh
