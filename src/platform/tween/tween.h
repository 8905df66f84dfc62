// Tweens: values that move from where they are to a target over time, and sequences of
// them. One TweenService per world runs every tween once a frame, in the Tweens phase
// (after routines and scheduled calls, before animation and OnLateFrame).
//
//   auto& tweens = world().Service<TweenService>();
//   tweens.ScaleTo(transform(), 1.2f, 0.1f).WithEase(Ease::OutBack).WhenDone([this] { ... }).BindTo(*this);
//   Sequence s = tweens.NewSequence();
//   s.Then(tweens.ScaleTo(t, big, 0.1f)).Then(tweens.ScaleTo(t, normal, 0.1f).WithEase(Ease::InQuad));
//
// Assumes: one thread. Values are read and written through the target's own setters, so
// whatever those setters guarantee (a transform's version, a material copy) holds.
// Guarantees:
//  - Clock. A tween counts its own time from the frame it was made in: it is first
//    advanced in the Tweens phase of the next frame, by that frame's time (scaled time,
//    or real frame time once UseRealTime is set), so "0.8 s after it was made" is
//    frame time measured from the frame of its making. Its delay comes first; the time
//    left over in the frame where the delay ends goes into the tween itself, and loops and
//    sequence steps carry their overshoot over exactly. A tween started from another
//    one's completion callback begins afresh (no carry-over), as routines do.
//  - Start values are read when the tween starts (after its delay), not when it is made;
//    relative ("By") tweens add their amount to that value.
//  - Zero duration: a tween of zero duration sets its end value inside the call that
//    makes it; its callbacks run in the next Tweens phase, which is the current frame's
//    when it was made before that phase. Giving it a delay afterwards, or putting it into
//    a sequence, puts the start value back, and the end value shows when its time comes.
//  - Eases: the default is out-quad (kDefaultEase); a keyed curve, when set, replaces the
//    ease and is read at the fraction of time passed (0..1). Sequences default to linear.
//  - Loops: WithLoops(n) plays n times (n = -1: without end). Repeat jumps back to the
//    start value for each loop; PingPong plays every second loop backwards (the same
//    ease, reversed in time), so two ping-pong loops go there and back.
//  - Callbacks: WhenStarted once, when the delay has run out; WhenUpdated after every
//    application; WhenLooped at every loop end before the last; WhenDone once at the end
//    (never for endless loops unless Finish() is called); WhenKilled when the tween is
//    killed (by Kill, by its target's kill or KillEverything). Completion and kill
//    exclude each other; a tween counts as ended while its own WhenDone runs, so a kill
//    from there (a pool release of its entity) finds nothing. A killed tween applies
//    nothing more, and a tween killed during its delay has never touched its value.
//  - Targets. Every tween may carry target keys (any address: the transform for transform
//    tweens, the component for component tweens, or one given with WithTarget);
//    KillTarget and KillTweensOf find tweens by them. A sequence carries its own keys and
//    those of every step in it, and killing any of them kills the whole sequence.
//  - Links. Transform tweens are linked to their entity; BindTo links any tween to an
//    entity or component. When a linked object is destroyed the tween dies quietly with
//    it at its next update: nothing is applied and no callback runs. Link a tween to
//    whatever its callbacks touch.
//  - Sequences. Steps are placed on the sequence's timeline: Then at its end, With
//    alongside the step added last (at its start), At at a given time; ThenWait adds
//    empty time; ThenCall and CallAt place calls. Steps at the same time run in the
//    order they were added. A step belongs to its sequence from then on: its own
//    delay and loops (finite; an endless step plays once, with a warning) count inside
//    the sequence, while its pause and time-scale settings are ignored. Steps run their
//    callbacks when the sequence plays forwards (also in every loop of a looping
//    sequence); a ping-pong loop plays them backwards without callbacks. A step cannot be
//    added to a sequence once it or the sequence has started, or when it is already in
//    one (warning, ignored).
//  - Finish() jumps to the end (for endless loops: the end of the current loop) and
//    runs what lies on the way, then WhenDone. Kill(true) does the same.
//  - Paths: see path.h. The path is in world space and passes through every given point;
//    the tween moves its transform to the first point when it starts.
//  - Jumps: the position moves from the start to the end point along the eased
//    progress p; the height adds jumpHeight * 4f(1 - f) with f the fraction of the current
//    jump (each of the `jumps` equal parts of p), a parabola that peaks halfway through.
//  - Rotations interpolate spherically the shortest way; Euler targets are turned into a
//    quaternion first (degrees, order Z, X, Y).
#pragma once

#include "platform/core/world.h"
#include "platform/math/curve.h"
#include "platform/math/vector.h"
#include "platform/tween/ease.h"
#include "platform/tween/path.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace bh {

enum class LoopMode { Repeat, PingPong };
enum class Axis { X, Y, Z };

class TweenService;
class Sequence;

namespace tween_detail {
struct Node;

// How one tween reads and writes its value.
class Track {
public:
    virtual ~Track() = default;
    // Reads the start value (once, when the tween first starts).
    virtual void Capture() = 0;
    // `p` is the eased progress; back and elastic eases take it past 0..1.
    virtual void Apply(float p) = 0;
};
}  // namespace tween_detail

// A handle to a tween or sequence. Cheap to copy; a default or ended one does nothing.
class Tween {
public:
    Tween() = default;

    // Not yet completed, killed or dead with its target (a step: its sequence's state).
    bool IsAlive() const;
    // Alive and not paused (also while its delay runs).
    bool IsRunning() const;
    bool IsPaused() const;
    // Seconds on its own clock, delay included.
    double Clock() const;
    // One loop, without the delay.
    double LoopLength() const;
    explicit operator bool() const { return IsAlive(); }
    bool operator==(const Tween& o) const { return node() == o.node(); }

    Tween& WithEase(Ease ease);
    Tween& WithCurve(Curve curve);
    Tween& WithDelay(float seconds);
    Tween& WithLoops(int loops, LoopMode mode = LoopMode::Repeat);
    Tween& UseRealTime(bool real = true);
    Tween& WithTarget(const void* key);
    Tween& BindTo(const Entity& entity);
    Tween& BindTo(const Component& component);

    Tween& WhenStarted(std::function<void()> fn);
    Tween& WhenUpdated(std::function<void()> fn);
    Tween& WhenLooped(std::function<void()> fn);
    Tween& WhenDone(std::function<void()> fn);
    Tween& WhenKilled(std::function<void()> fn);

    void Pause();
    void Resume();
    // Ends it where it stands (WhenKilled), or with `complete` as Finish() does.
    void Kill(bool complete = false);
    void Finish();

protected:
    friend class TweenService;
    friend class Sequence;
    explicit Tween(const std::shared_ptr<tween_detail::Node>& n) : node_(n) {}
    tween_detail::Node* node() const { return node_.lock().get(); }

    std::weak_ptr<tween_detail::Node> node_;
};

class Sequence : public Tween {
public:
    Sequence() = default;

    Sequence& Then(const Tween& step);
    Sequence& With(const Tween& step);
    Sequence& At(float at, const Tween& step);
    Sequence& ThenWait(float seconds);
    Sequence& ThenCall(std::function<void()> fn);
    Sequence& CallAt(float at, std::function<void()> fn);

    Sequence& WithEase(Ease e) { Tween::WithEase(e); return *this; }
    Sequence& WithDelay(float s) { Tween::WithDelay(s); return *this; }
    Sequence& WithLoops(int n, LoopMode t = LoopMode::Repeat) { Tween::WithLoops(n, t); return *this; }
    Sequence& UseRealTime(bool i = true) { Tween::UseRealTime(i); return *this; }
    Sequence& WithTarget(const void* key) { Tween::WithTarget(key); return *this; }
    Sequence& BindTo(const Entity& e) { Tween::BindTo(e); return *this; }
    Sequence& BindTo(const Component& c) { Tween::BindTo(c); return *this; }
    Sequence& WhenStarted(std::function<void()> fn) { Tween::WhenStarted(std::move(fn)); return *this; }
    Sequence& WhenUpdated(std::function<void()> fn) { Tween::WhenUpdated(std::move(fn)); return *this; }
    Sequence& WhenLooped(std::function<void()> fn) { Tween::WhenLooped(std::move(fn)); return *this; }
    Sequence& WhenDone(std::function<void()> fn) { Tween::WhenDone(std::move(fn)); return *this; }
    Sequence& WhenKilled(std::function<void()> fn) { Tween::WhenKilled(std::move(fn)); return *this; }

private:
    friend class TweenService;
    using Tween::Tween;
    bool Add(const Tween& step, double at, const char* what);
};

class TweenService : public WorldService {
public:
    TweenService();
    ~TweenService() override;
    void OnPhase(ServicePhase phase) override;

    // ---- Transforms (linked to the entity, keyed by the transform) ----
    Tween MoveTo(Transform& t, const Vec3& to, float duration, Space space = Space::World);
    Tween MoveBy(Transform& t, const Vec3& by, float duration, Space space = Space::World);
    Tween MoveAxisTo(Transform& t, Axis axis, float to, float duration, Space space = Space::World);
    Tween RotateTo(Transform& t, const Quat& to, float duration, Space space = Space::World);
    Tween RotateToEuler(Transform& t, const Vec3& eulerDegrees, float duration, Space space = Space::World);
    // Turns by Euler degrees on top of the start rotation (applied after it, in its space).
    Tween RotateBy(Transform& t, const Vec3& eulerDegrees, float duration, Space space = Space::World);
    // Local scale.
    Tween ScaleTo(Transform& t, const Vec3& to, float duration);
    Tween ScaleTo(Transform& t, float uniform, float duration);
    Tween ScaleBy(Transform& t, const Vec3& by, float duration);
    // World position: arcs in y over a straight move (see the header note).
    Tween JumpTo(Transform& t, const Vec3& end, float jumpHeight, int jumps, float duration);
    // World position along a Catmull-Rom curve through `points` at constant speed.
    Tween PathTo(Transform& t, std::vector<Vec3> points, float duration,
                 int resolution = CatmullRomPath::kDefaultResolution);

    // ---- Any value through a getter and a setter (no target or link until given) ----
    Tween FloatTo(std::function<float()> get, std::function<void(float)> set, float to, float duration);
    Tween FloatBy(std::function<float()> get, std::function<void(float)> set, float by, float duration);
    Tween Vec2To(std::function<Vec2()> get, std::function<void(const Vec2&)> set, const Vec2& to, float duration);
    Tween Vec3To(std::function<Vec3()> get, std::function<void(const Vec3&)> set, const Vec3& to, float duration);
    Tween ColorTo(std::function<Color()> get, std::function<void(const Color&)> set, const Color& to,
                  float duration);
    // Only the alpha of a colour.
    Tween AlphaTo(std::function<Color()> get, std::function<void(const Color&)> set, float alpha, float duration);
    // Any track of one's own (see tween_detail::Track).
    Tween Custom(std::unique_ptr<tween_detail::Track> track, float duration);

    // A call after a delay, killable like any tween (give it a target).
    Tween CallAfter(float delay, std::function<void()> fn);
    Sequence NewSequence();

    // ---- Killing and asking ----
    // Kills the tweens (and sequences) carrying `key`; with `complete` they complete
    // instead. Returns how many were ended.
    int KillTarget(const void* key, bool complete = false);
    int KillTweensOf(const Transform& t, bool complete = false);
    int KillTweensOf(const Component& c, bool complete = false);
    // The entity, its transform and its components (and with `subtree` all of that for
    // every entity below it).
    int KillTweensOf(const Entity& e, bool subtree = false, bool complete = false);
    int KillEverything(bool complete = false);
    bool HasTweens(const void* key) const;
    // Active tweens and sequences at the top (steps of sequences are not counted).
    int ActiveCount() const;

    // The frame's update; called by the world.
    void Update();

private:
    friend class Tween;
    friend class Sequence;
    using NodePtr = std::shared_ptr<tween_detail::Node>;

    Tween Add(NodePtr node);
    Tween AddTransformTween(Transform& t, std::unique_ptr<tween_detail::Track> track, float duration);
    int KillMatching(const std::vector<const void*>& keys, bool complete);
    void Compact();

    std::vector<NodePtr> active_;
    bool updating_ = false;
};

// The world's tween service (made on first use).
TweenService& Tweens(World& world);

}  // namespace bh
