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
// Assumes: the duration comes from the asset, else from the player's own `duration`.
// While disabled the player is frozen where it is and goes on when enabled again.
// Guarantees: bad times (negative, NaN, past the end) are clamped with a warning; a
// signal op that nobody has is warned about once per player.
#pragma once

#include "platform/animation/animation_service.h"
#include "platform/animation/animator.h"
#include "platform/core/event.h"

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

struct TimelineAsset {
    std::string name;
    double duration = 0;
    std::vector<TimelineSignalDef> signals;  // sorted by time

    static std::shared_ptr<TimelineAsset> FromJson(const Json& data, const std::function<void(std::string_view)>& warn);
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

enum class TimelineState { Stopped, Playing, Paused };

class TimelinePlayer : public AnimationStepper {
public:
    std::shared_ptr<TimelineAsset> timeline;
    std::vector<TimelineSignal> signals;
    Handle<Entity> receiver;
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
    void StopNow();

    TimelineState state_ = TimelineState::Stopped;
    double time_ = 0;
    bool fromStart_ = false;
    uint64_t generation_ = 0;  // bumped by every Play, Pause, Stop and SetTime
    std::vector<Mark> marks_;
    const TimelineAsset* marksFor_ = nullptr;
    size_t marksOwn_ = static_cast<size_t>(-1);
    std::unordered_set<std::string> warned_;
};

}  // namespace bh
