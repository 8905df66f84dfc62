/*
 * Runs timed changes as a tree of nodes: values, calls, and sequences that hold further nodes as
 * steps. Update advances the top-level nodes in the order they were made; GotoTime turns a node's
 * clock into a loop and a position, and Render applies the eased value or, for a sequence, lets
 * DriveSteps call GotoTime on the steps. Tween and Sequence are weak handles, so their setters do
 * nothing once the node is gone. Delays and steps have to be set before the node's clock moves.
 * Ending a node only marks it; Compact drops it after the update's loop.
 */
#include "platform/tween/tween.h"

#include "platform/core/log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bh {
namespace tween_detail {

// A Value drives its track, a Sequence drives its steps, and a Call has no length and runs its
// function when it completes.
enum class Kind { Value, Sequence, Call };

// The shared pointer keeps the node alive after Compact has dropped it from active_. `at` counts
// seconds from the start of the sequence, and the node's own delay begins there.
struct Step {
    std::shared_ptr<Node> node;
    double at = 0;
};

// `loop` and `local` record what was last shown, so the next move knows what lies between and
// whether it goes backwards. A node with a `parent` is driven by that sequence alone; Update
// passes it over.
struct Node {
    Kind kind = Kind::Value;
    std::unique_ptr<Track> track;
    std::function<void()> call;
    std::vector<Step> steps;  // sequences, sorted by start time
    double lastAt = 0;        // start of the step added last (for With)

    double duration = 0;  // one loop; a sequence's timeline length
    double delay = 0;
    long long loops = 1;  // < 0: endless
    LoopMode loopType = LoopMode::Repeat;
    Ease ease = kDefaultEase;
    // When set, this takes the place of `ease`; WithEase clears it again.
    std::optional<Curve> curve;
    bool unscaled = false;
    bool paused = false;

    double time = 0;     // own clock, delay included
    long long loop = 0;  // loop last shown
    double local = 0;    // sequences: timeline position last shown

    bool started = false;
    // Set once the start value has been read. Unstart leaves it set, so a replayed step sets out
    // from the same value as its first run.
    bool captured = false;
    bool shownEarly = false;  // a zero-duration tween that showed its end when made
    bool completed = false;
    bool finished = false;  // a top-level tween that completed
    bool killed = false;    // killed, or dead with its link
    Node* parent = nullptr;
    uint64_t createdFrame = 0;

    // Addresses that are only compared, never followed. One match is enough, so a key added twice
    // does no harm.
    std::vector<const void*> keys;
    AnchorPtr link;

    std::function<void()> onStart, onUpdate, onLoop, onComplete, onKill;
};

}  // namespace tween_detail

using tween_detail::Kind;
using tween_detail::Node;
using tween_detail::Track;

namespace {

constexpr long long kMaxLoopsPerUpdate = 1000;
constexpr size_t kMaxNewPerPhase = 100000;

// A node without a link never counts as dead here; one with a link is dead once the anchor's
// `object` is null.
bool LinkDead(const Node& n) { return n.link && !n.link->object; }

// Killed, finished or dead with its link, itself or through a sequence holding it.
bool Halted(const Node& n) {
    // A callback may kill this node or a sequence above it, so GotoTime and DriveSteps ask again
    // after running one. The walk upwards catches an outer sequence killed from inside one of its
    // steps.
    for (const Node* p = &n; p; p = p->parent)
        if (p->killed || p->finished || LinkDead(*p)) return true;
    return false;
}

// The delay counts once, the duration once per loop: delay 1, duration 2 and 3 loops give 7
// seconds. An endless tween gives infinity, so `t < total` stays true in GotoTime and it does not
// complete by itself.
double Total(const Node& n) {
    if (n.loops < 0) return std::numeric_limits<double>::infinity();
    return n.delay + n.duration * static_cast<double>(n.loops);
}

// The input is clamped but the result is not, so an ease or curve may go past the end value or
// finish somewhere other than 1.
float Progress(const Node& n, double u) {
    float f = static_cast<float>(std::clamp(u, 0.0, 1.0));
    return n.curve ? n.curve->Evaluate(f) : EaseValue(n.ease, f);
}

// Declared ahead because GotoTime and DriveSteps call each other through Render.
void GotoTime(Node& n, double t, bool callbacks);

// Puts a step back before its start: its start value shown, its state as new (the
// start value it read stays).
void Unstart(Node& n) {
    if (!n.started) return;
    if (n.kind == Kind::Value && n.captured && !LinkDead(n)) n.track->Apply(Progress(n, 0));
    // Last step first: when several steps drive the same value, the earliest one writes its start
    // value last, and that is the value left showing.
    if (n.kind == Kind::Sequence)
        for (auto it = n.steps.rbegin(); it != n.steps.rend(); ++it) Unstart(*it->node);
    n.started = false;
    n.completed = false;
    n.time = 0;
    n.loop = 0;
    n.local = 0;
}

// Moves a sequence to `local` seconds and each step to `local - at` on its own clock: with steps
// at 0 and 2, local 3 sends them to 3 and 1. Going forwards the order matters, since an earlier
// step must reach its end before a later one reads its start value. Steps already over are visited
// too and show their end again, and later steps then write over it.
void DriveSteps(Node& seq, double local, bool callbacks) {
    const double previous = seq.local;
    seq.local = local;
    if (local >= previous) {
        for (size_t i = 0; i < seq.steps.size(); ++i) {
            tween_detail::Step& s = seq.steps[i];
            // A step that starts exactly at `local` does run, which lets a call placed at the very
            // end of the timeline fire.
            if (s.node->killed || local < s.at) continue;
            GotoTime(*s.node, local - s.at, callbacks);
            if (Halted(seq)) return;
        }
        return;
    }
    // Backwards, the latest steps are undone first and no callbacks run. Moving from 3 to 1 with
    // steps at 0 and 2, the second is put back to its start and then the first goes to 1.
    for (auto it = seq.steps.rbegin(); it != seq.steps.rend(); ++it) {
        if (it->node->killed) continue;
        if (local < it->at) Unstart(*it->node);
        else GotoTime(*it->node, local - it->at, false);
    }
}

// Shows loop `loop` at `pos` seconds into it.
void Render(Node& n, long long loop, double pos, bool callbacks) {
    // Without a duration there is no fraction to compute, so the loop counts as being at its end.
    double u = n.duration > 0 ? pos / n.duration : 1.0;
    // Mirrored before easing, so the way back retraces the same eased path: on an odd loop 0.25
    // becomes 0.75.
    if (n.loopType == LoopMode::PingPong && loop % 2 == 1) u = 1 - u;
    switch (n.kind) {
        case Kind::Value:
            n.track->Apply(Progress(n, u));
            break;
        case Kind::Sequence: {
            // An ease on a sequence bends its timeline rather than a value. One that overshoots is
            // held within the timeline by the clamp below.
            double local = (n.curve || n.ease != Ease::Linear) ? Progress(n, u) * n.duration : u * n.duration;
            DriveSteps(n, std::clamp(local, 0.0, n.duration), callbacks);
            break;
        }
        case Kind::Call:
            break;
    }
}

// Splits the time after the delay into a loop and the seconds into it. With duration 2 and 3
// loops, t = 5 is loop 2 at 1 second; t = 6 would be loop 3, so it is pulled back to loop 2 at its
// full 2 seconds, which shows the end instead of a new start.
void Position(const Node& n, double t, long long& loop, double& pos) {
    if (n.duration <= 0) {
        loop = n.loops < 0 ? 0 : std::max(0LL, n.loops - 1);
        pos = 0;
        return;
    }
    double l = std::floor(t / n.duration);
    // Bounded before the cast, because converting a double too large for long long is undefined
    // behaviour.
    loop = l > 9e15 ? static_cast<long long>(9e15) : static_cast<long long>(l);
    pos = t - static_cast<double>(loop) * n.duration;
    if (n.loops >= 0 && loop >= n.loops) {
        loop = n.loops - 1;
        pos = n.duration;
    }
}

// Moves a tween to time t of its own clock (delay included), running what lies between.
void GotoTime(Node& n, double t, bool callbacks) {
    if (n.killed) return;
    if (LinkDead(n)) {
        n.killed = true;  // quietly: nothing may reach the dead object
        return;
    }
    const double total = Total(n);
    // Time past the end is cut off, so the clock of a completed tween reads its total and not the
    // overshoot of the last frame.
    t = std::clamp(t, 0.0, total);
    n.time = t;
    if (t < n.delay) {
        if (n.started) Unstart(n);  // moved back before its start by its sequence
        return;
    }
    if (!n.started) {
        n.started = true;
        // Unless the tween showed its end early, the start value is read here and not when it was
        // made, so a delayed tween or a later step sets out from wherever the object is by then. A
        // replay skips this and keeps the first value.
        if (!n.captured && n.kind == Kind::Value) n.track->Capture();
        n.captured = true;
        if (callbacks && n.onStart) {
            n.onStart();
            if (Halted(n)) return;
        }
    }
    long long loop;
    double pos;
    Position(n, t - n.delay, loop, pos);
    // Each loop left behind is shown at its end before the next one begins, so a long frame that
    // crosses several loops still reaches the late steps of a sequence and runs onLoop in between.
    if (loop > n.loop) {
        // Keeps a long frame with a tiny duration affordable. With 5000 loops due from loop 0,
        // n.loop jumps to 4000 and the last 1000 are played; the skipped ones get no onLoop.
        if (loop - n.loop > kMaxLoopsPerUpdate) n.loop = loop - kMaxLoopsPerUpdate;
        while (n.loop < loop) {
            Render(n, n.loop, n.duration, callbacks);
            if (Halted(n)) return;
            // Runs between loops only: with 3 loops it is called twice, and the last loop ends in
            // onComplete instead.
            if (callbacks && n.onLoop) {
                n.onLoop();
                if (Halted(n)) return;
            }
            ++n.loop;
            // A loop that plays forwards begins with every step new again, so each
            // forward pass runs the steps' callbacks.
            if (n.kind == Kind::Sequence && (n.loopType == LoopMode::Repeat || n.loop % 2 == 0)) {
                // A ping-pong loop about to play backwards does not come here: its steps stay at
                // their ends, and DriveSteps walks them back from n.local.
                for (auto it = n.steps.rbegin(); it != n.steps.rend(); ++it) Unstart(*it->node);
                n.local = 0;
            }
        }
    } else if (loop < n.loop) {
        // Only a sequence moving backwards does this; its steps replay silently.
        n.loop = loop;
        // With the steps put back and the timeline at 0, DriveSteps takes its forward branch and
        // builds up the state at `pos` from the beginning.
        if (n.kind == Kind::Sequence)
            for (auto it = n.steps.rbegin(); it != n.steps.rend(); ++it) Unstart(*it->node);
        n.local = 0;
        callbacks = false;
    }
    Render(n, loop, pos, callbacks);
    if (Halted(n)) return;
    if (callbacks && n.onUpdate) {
        n.onUpdate();
        if (Halted(n)) return;
    }
    if (t < total) {
        // Lets a step that was moved back from its end complete again when it next gets there.
        n.completed = false;
        return;
    }
    // A step that is over is driven to its end again on each later forward update of its sequence.
    // This return keeps its call and onComplete from running each time.
    if (n.completed) return;
    n.completed = true;
    if (!callbacks) return;
    // Ended from here on, so a kill from its own callbacks (a pool release of its entity,
    // say) finds nothing left to kill.
    if (!n.parent) n.finished = true;
    if (n.kind == Kind::Call && n.call) {
        n.call();
        // Halted is asked of the parent and not of this node, because a top-level call is already
        // marked finished here and would skip its own onComplete.
        if (n.killed || (n.parent && Halted(*n.parent))) return;
    }
    if (n.onComplete) n.onComplete();
}

// Goes to the end through GotoTime, so the loops and steps in between run with their callbacks, as
// they would in one very long frame.
void CompleteNode(Node& n) {
    if (Halted(n)) {
        if (LinkDead(n)) n.killed = true;
        return;
    }
    // An endless tween has no end to go to, so it is cut off after the loop it is in: during loop
    // 4, counted from 0, `loops` becomes 5.
    if (n.loops < 0) n.loops = std::max(1LL, n.loop + 1);
    GotoTime(n, Total(n), true);
    if (!n.parent && n.completed && !n.killed) n.finished = true;
}

// A plain kill leaves the value where it is and runs onKill. `killed` is set before that call, so
// another kill from inside onKill returns at once. A node that has already ended is left alone.
void KillNode(Node& n, bool complete) {
    if (Halted(n)) return;
    if (complete) {
        CompleteNode(n);
        return;
    }
    n.killed = true;
    if (n.onKill) n.onKill();
}

// A zero-duration tween that showed its end when made, then got a delay or a place in a
// sequence: its start value comes back until its time comes.
void TakeBackEarlyShow(Node& n) {
    if (!n.shownEarly) return;
    n.shownEarly = false;
    if (!n.started && !LinkDead(n)) n.track->Apply(Progress(n, 0));
    // Unlike Unstart, this forgets the start value: it was read when the tween was made, and the
    // real start has to read it afresh.
    n.captured = false;
}

// A sequence matches if any step within it does, however deep, so killing the target of one step
// ends the whole sequence.
bool Carries(const Node& n, const std::vector<const void*>& keys) {
    for (const void* k : n.keys)
        if (std::find(keys.begin(), keys.end(), k) != keys.end()) return true;
    for (const auto& s : n.steps)
        if (Carries(*s.node, keys)) return true;
    return false;
}

// True for the node itself as well. Add uses it to keep a sequence out of itself and out of its
// own steps; otherwise the parent chain would close into a ring and the walks up it would never
// end.
bool IsWithin(const Node* inner, const Node* outer) {
    for (const Node* p = inner; p; p = p->parent)
        if (p == outer) return true;
    return false;
}

// Unclamped, so back and elastic eases overshoot.
template <class T>
T Mix(const T& a, const T& b, float p) {
    return LerpUnclamped(a, b, p);
}

// The end of a relative tween is fixed in Capture: a value read as 3 with amount 2 heads for 5,
// and writes made by others later on do not shift it.
template <class T>
class ValueTrack final : public Track {
public:
    ValueTrack(std::function<T()> get, std::function<void(const T&)> set, T amount, bool relative)
        : get_(std::move(get)), set_(std::move(set)), amount_(amount), relative_(relative) {}
    void Capture() override {
        from_ = get_();
        to_ = relative_ ? from_ + amount_ : amount_;
    }
    void Apply(float p) override { set_(Mix(from_, to_, p)); }

private:
    std::function<T()> get_;
    std::function<void(const T&)> set_;
    T amount_;
    bool relative_;
    T from_{};
    T to_{};
};

// Holds its Transform by reference, as do the tracks below that move one, so the tween's link has
// to go dead no later than the transform does.
class RotationTrack final : public Track {
public:
    RotationTrack(Transform& t, Space space, const Quat& to) : t_(t), space_(space), to_(to) {}
    void Capture() override { from_ = space_ == Space::World ? t_.rotation() : t_.localRotation(); }
    void Apply(float p) override {
        // Brought back to unit length because interpolation, above all outside 0..1, can drift
        // from it through rounding.
        Quat q = glm::normalize(SlerpUnclamped(from_, to_, p));
        if (space_ == Space::World) t_.SetRotation(q);
        else t_.SetLocalRotation(q);
    }

private:
    Transform& t_;
    Space space_;
    Quat to_;
    Quat from_{1, 0, 0, 0};
};

// A turn by Euler angles, interpolated in angle so turns of more than half a circle keep
// their size.
class TurnTrack final : public Track {
public:
    TurnTrack(Transform& t, Space space, const Vec3& euler) : t_(t), space_(space), euler_(euler) {}
    void Capture() override { from_ = space_ == Space::World ? t_.rotation() : t_.localRotation(); }
    void Apply(float p) override {
        // The angles are scaled before a rotation is built from them: two full turns at p = 0.5
        // make one full turn, which a slerp between the two end orientations would lose.
        Vec3 e = euler_ * p;
        // Built from the captured rotation each time, so errors do not add up. Multiplying on the
        // right turns about the axes of that start rotation.
        Quat q = glm::normalize(from_ * Euler(e.x, e.y, e.z));
        if (space_ == Space::World) t_.SetRotation(q);
        else t_.SetLocalRotation(q);
    }

private:
    Transform& t_;
    Space space_;
    Vec3 euler_;
    Quat from_{1, 0, 0, 0};
};

// Moves along a straight line and adds one parabola per jump to y.
class JumpTrack final : public Track {
public:
    JumpTrack(Transform& t, const Vec3& end, float height, int jumps)
        : t_(t), end_(end), height_(height), jumps_(jumps) {}
    void Capture() override { from_ = t_.position(); }
    void Apply(float p) override {
        Vec3 pos = LerpUnclamped(from_, end_, p);
        // With 2 jumps, p = 0.25 gives q = 0.5 and f = 0.5, so 4 * f * (1 - f) is 1 and the full
        // height is added; p = 0.5 gives f = 0, a landing. The clamp keeps an overshooting ease
        // from beginning an extra hop.
        float q = std::clamp(p, 0.0f, 1.0f) * static_cast<float>(jumps_);
        float f = q - std::floor(q);
        if (q >= static_cast<float>(jumps_)) f = 0;
        pos.y += height_ * 4 * f * (1 - f);
        t_.SetPosition(pos);
    }

private:
    Transform& t_;
    Vec3 end_;
    float height_;
    int jumps_;
    Vec3 from_{0, 0, 0};
};

class PathTrack final : public Track {
public:
    PathTrack(Transform& t, CatmullRomPath path) : t_(t), path_(std::move(path)) {}
    // The motion begins at the path's first point, not at the transform's position, so there is
    // nothing to read.
    void Capture() override {}
    void Apply(float p) override { t_.SetPosition(path_.PointAt(p)); }

private:
    Transform& t_;
    CatmullRomPath path_;
};

// Used by nodes with no value to show, so that `track` can be called without a null test.
class NoTrack final : public Track {
public:
    void Capture() override {}
    void Apply(float) override {}
};

std::function<Vec3()> PositionGetter(Transform& t, Space space) {
    if (space == Space::World) return [&t] { return t.position(); };
    return [&t] { return t.localPosition(); };
}
std::function<void(const Vec3&)> PositionSetter(Transform& t, Space space) {
    if (space == Space::World) return [&t](const Vec3& v) { t.SetPosition(v); };
    return [&t](const Vec3& v) { t.SetLocalPosition(v); };
}

// Rejects NaN and infinity as well as negative times. The 0 given instead makes the tween instant.
float Duration(float d, const char* what) {
    if (std::isfinite(d) && d >= 0) return d;
    Log::Warning("{} tween: duration {} is not a finite time >= 0; using 0", what, d);
    return 0;
}

}  // namespace

// ---- Tween ----

bool Tween::IsAlive() const {
    auto n = node_.lock();
    return n && !Halted(*n);
}

bool Tween::IsRunning() const {
    auto n = node_.lock();
    if (!n || Halted(*n)) return false;
    // Update looks at the pause flag of top-level nodes only, so for a step the flag that counts
    // is that of its outermost sequence.
    const Node* root = n.get();
    while (root->parent) root = root->parent;
    return !root->paused;
}

bool Tween::IsPaused() const {
    auto n = node_.lock();
    return n && !Halted(*n) && n->paused;
}

// Includes the delay. It also reads 0 once the node is gone, which looks the same as a tween that
// has not begun.
double Tween::Clock() const {
    auto n = node_.lock();
    return n ? n->time : 0;
}

double Tween::LoopLength() const {
    auto n = node_.lock();
    return n ? n->duration : 0;
}

Tween& Tween::WithEase(Ease ease) {
    if (auto n = node_.lock()) {
        n->ease = ease;
        // A curve would win over the ease in Progress, so it has to go.
        n->curve.reset();
    }
    return *this;
}

Tween& Tween::WithCurve(Curve curve) {
    auto n = node_.lock();
    if (!n) return *this;
    n->curve = std::move(curve);
    // The end is already on show, and the new curve's value at 1 may differ from what was drawn.
    if (n->shownEarly && !n->started && !LinkDead(*n)) n->track->Apply(Progress(*n, 1));
    return *this;
}

Tween& Tween::WithDelay(float seconds) {
    auto n = node_.lock();
    if (!n) return *this;
    // `time` is tested as well because a tween still waiting out its delay has a moving clock but
    // has not started.
    if (n->started || n->time > 0) {
        Log::Warning("Tween delay set after the tween began; ignored");
        return *this;
    }
    if (!std::isfinite(seconds) || seconds < 0) {
        Log::Warning("Tween delay {} is not a finite time >= 0; using 0", seconds);
        seconds = 0;
    }
    n->delay = seconds;
    if (seconds > 0) TakeBackEarlyShow(*n);
    if (n->parent) {
        // The sequence's length includes its steps' delays.
        Node* s = n->parent;
        // The length only grows here. Steps added after this one keep the start times they were
        // given, even if it now runs on into them.
        for (const auto& st : s->steps) s->duration = std::max(s->duration, st.at + Total(*st.node));
    }
    return *this;
}

Tween& Tween::WithLoops(int loops, LoopMode type) {
    auto n = node_.lock();
    if (!n) return *this;
    if (loops == 0 || loops < -1) {
        Log::Warning("Tween loops {} is neither a count >= 1 nor -1 (endless); using 1", loops);
        loops = 1;
    }
    if (loops < 0 && n->parent) {
        Log::Warning("A step of a sequence cannot loop without end; it plays once");
        loops = 1;
    }
    n->loops = loops;
    n->loopType = type;
    // More loops make a step longer: at 1, with duration 2 and 3 loops, it needs a sequence of at
    // least 7 seconds.
    if (Node* s = n->parent)
        for (const auto& st : s->steps) s->duration = std::max(s->duration, st.at + Total(*st.node));
    return *this;
}

// Update reads this flag on top-level nodes; steps follow the clock of their sequence.
Tween& Tween::UseRealTime(bool real) {
    if (auto n = node_.lock()) n->unscaled = real;
    return *this;
}

Tween& Tween::WithTarget(const void* key) {
    // Keys add up, so a transform tween given another key is found under both.
    if (auto n = node_.lock(); n && key) n->keys.push_back(key);
    return *this;
}

// Replaces any earlier link, including the one a transform tween starts with, so the new owner
// must not outlive the object that the tween writes to.
Tween& Tween::BindTo(const Entity& entity) {
    if (auto n = node_.lock()) n->link = entity.anchor();
    return *this;
}

Tween& Tween::BindTo(const Component& component) {
    if (auto n = node_.lock()) n->link = component.anchor();
    return *this;
}

// One function is kept per event; setting another replaces it.
Tween& Tween::WhenStarted(std::function<void()> fn) {
    if (auto n = node_.lock()) n->onStart = std::move(fn);
    return *this;
}
Tween& Tween::WhenUpdated(std::function<void()> fn) {
    if (auto n = node_.lock()) n->onUpdate = std::move(fn);
    return *this;
}
Tween& Tween::WhenLooped(std::function<void()> fn) {
    if (auto n = node_.lock()) n->onLoop = std::move(fn);
    return *this;
}
Tween& Tween::WhenDone(std::function<void()> fn) {
    if (auto n = node_.lock()) n->onComplete = std::move(fn);
    return *this;
}
Tween& Tween::WhenKilled(std::function<void()> fn) {
    if (auto n = node_.lock()) n->onKill = std::move(fn);
    return *this;
}

void Tween::Pause() {
    if (auto n = node_.lock()) n->paused = true;
}

void Tween::Resume() {
    if (auto n = node_.lock()) n->paused = false;
}

void Tween::Kill(bool complete) {
    if (auto n = node_.lock()) KillNode(*n, complete);
}

void Tween::Finish() {
    if (auto n = node_.lock()) CompleteNode(*n);
}

// ---- Sequence ----

bool Sequence::Add(const Tween& step, double at, const char* what) {
    auto seq = node_.lock();
    auto child = step.node_.lock();
    if (!seq || !child) {
        Log::Warning("Sequence {}: {} is empty or ended; ignored", what, seq ? "the step" : "the sequence");
        return false;
    }
    if (seq->started || seq->time > 0 || Halted(*seq)) {
        Log::Warning("Sequence {}: the sequence has already begun; step ignored", what);
        return false;
    }
    // The step must not have moved yet, since its clock is about to follow the sequence. A refusal
    // changes neither node, so a refused step carries on as a tween of its own.
    if (child->parent || child->started || child->time > 0 || Halted(*child) || IsWithin(seq.get(), child.get())) {
        Log::Warning("Sequence {}: the step has begun or belongs to a sequence already; ignored", what);
        return false;
    }
    if (!std::isfinite(at) || at < 0) {
        Log::Warning("Sequence {}: time {} is not a finite time >= 0; using 0", what, at);
        at = 0;
    }
    if (child->loops < 0) {
        Log::Warning("Sequence {}: a step cannot loop without end; it plays once", what);
        child->loops = 1;
    }
    TakeBackEarlyShow(*child);
    // From here on Update skips the step and Compact drops it from active_, leaving the sequence
    // as its owner.
    child->parent = seq.get();
    // upper_bound places the step behind those with the same time, so steps that start together
    // run in the order they were added.
    auto pos = std::upper_bound(seq->steps.begin(), seq->steps.end(), at,
                                [](double a, const tween_detail::Step& s) { return a < s.at; });
    seq->steps.insert(pos, tween_detail::Step{child, at});
    // With reads this, so it joins the step added last even when At placed that one before others.
    seq->lastAt = at;
    // A step placed early may end inside the timeline: with length 3, a step at 1 lasting 1 leaves
    // it at 3, and that is where Then puts the next one.
    seq->duration = std::max(seq->duration, at + Total(*child));
    return true;
}

Sequence& Sequence::Then(const Tween& step) {
    auto seq = node_.lock();
    Add(step, seq ? seq->duration : 0, "step (Then)");
    return *this;
}

Sequence& Sequence::With(const Tween& step) {
    auto seq = node_.lock();
    Add(step, seq ? seq->lastAt : 0, "step (With)");
    return *this;
}

Sequence& Sequence::At(float at, const Tween& step) {
    Add(step, at, "step (At)");
    return *this;
}

Sequence& Sequence::ThenWait(float seconds) {
    auto seq = node_.lock();
    if (!seq) return *this;
    if (seq->started || seq->time > 0) {
        Log::Warning("Sequence interval: the sequence has already begun; ignored");
        return *this;
    }
    if (!std::isfinite(seconds) || seconds < 0) {
        Log::Warning("Sequence interval {} is not a finite time >= 0; ignored", seconds);
        return *this;
    }
    // A wait is extra length without a step. It pushes back what Then adds next or, at the end of
    // the sequence, its onComplete.
    seq->duration += seconds;
    return *this;
}

namespace {
std::shared_ptr<Node> MakeCall(std::function<void()> fn) {
    auto n = std::make_shared<Node>();
    n->kind = Kind::Call;
    n->call = std::move(fn);
    n->track = std::make_unique<NoTrack>();
    return n;
}
}  // namespace

Sequence& Sequence::ThenCall(std::function<void()> fn) {
    auto seq = node_.lock();
    // The handle is weak, so the new node has no lasting owner until Add stores it in a step.
    // Keeping just the Tween in a variable first would lose the node.
    Add(Tween(MakeCall(std::move(fn))), seq ? seq->duration : 0, "call");
    return *this;
}

Sequence& Sequence::CallAt(float at, std::function<void()> fn) {
    Add(Tween(MakeCall(std::move(fn))), at, "call");
    return *this;
}

// ---- TweenService ----

TweenService::TweenService() = default;
TweenService::~TweenService() = default;

void TweenService::OnPhase(ServicePhase phase) {
    if (phase == ServicePhase::Tweens) Update();
}

Tween TweenService::Add(NodePtr node) {
    // Update compares this with the current frame, so a tween with any length does not advance in
    // the frame it was made.
    node->createdFrame = world_ ? world_->time().frameCount : 0;
    Node& n = *node;
    // A zero-duration tween shows its end at once; its callbacks wait for the update.
    if (n.kind == Kind::Value && n.duration <= 0 && n.delay <= 0 && !LinkDead(n)) {
        // The start value is read before the end is shown, so TakeBackEarlyShow can restore it if
        // a delay or a sequence follows.
        n.track->Capture();
        n.captured = true;
        n.shownEarly = true;
        n.track->Apply(Progress(n, 1));
    }
    active_.push_back(node);
    return Tween(node);
}

// Key and link are set before Add, because Add may apply the track at once and checks the link
// first.
Tween TweenService::AddTransformTween(Transform& t, std::unique_ptr<Track> track, float duration) {
    auto n = std::make_shared<Node>();
    n->track = std::move(track);
    n->duration = duration;
    n->keys.push_back(&t);
    n->link = t.anchor();
    return Add(std::move(n));
}

Tween TweenService::MoveTo(Transform& t, const Vec3& to, float duration, Space space) {
    return AddTransformTween(
        t, std::make_unique<ValueTrack<Vec3>>(PositionGetter(t, space), PositionSetter(t, space), to, false),
        Duration(duration, "Move"));
}

Tween TweenService::MoveBy(Transform& t, const Vec3& by, float duration, Space space) {
    return AddTransformTween(
        t, std::make_unique<ValueTrack<Vec3>>(PositionGetter(t, space), PositionSetter(t, space), by, true),
        Duration(duration, "Move"));
}

Tween TweenService::MoveAxisTo(Transform& t, Axis axis, float to, float duration, Space space) {
    const int i = static_cast<int>(axis);
    auto get = PositionGetter(t, space);
    auto set = PositionSetter(t, space);
    auto track = std::make_unique<ValueTrack<float>>(
        [get, i] { return get()[i]; },
        [get, set, i](const float& v) {
            // The whole position is read again on each step and one component replaced, so tweens
            // on other axes can run side by side.
            Vec3 p = get();
            p[i] = v;
            set(p);
        },
        to, false);
    return AddTransformTween(t, std::move(track), Duration(duration, "Move"));
}

Tween TweenService::RotateTo(Transform& t, const Quat& to, float duration, Space space) {
    return AddTransformTween(t, std::make_unique<RotationTrack>(t, space, glm::normalize(to)),
                             Duration(duration, "Rotate"));
}

Tween TweenService::RotateToEuler(Transform& t, const Vec3& e, float duration, Space space) {
    return RotateTo(t, Euler(e.x, e.y, e.z), duration, space);
}

Tween TweenService::RotateBy(Transform& t, const Vec3& e, float duration, Space space) {
    return AddTransformTween(t, std::make_unique<TurnTrack>(t, space, e), Duration(duration, "Rotate"));
}

Tween TweenService::ScaleTo(Transform& t, const Vec3& to, float duration) {
    return AddTransformTween(t,
                             std::make_unique<ValueTrack<Vec3>>([&t] { return t.localScale(); },
                                                                [&t](const Vec3& v) { t.SetLocalScale(v); }, to, false),
                             Duration(duration, "Scale"));
}

Tween TweenService::ScaleTo(Transform& t, float uniform, float duration) {
    return ScaleTo(t, Vec3(uniform), duration);
}

// The amount is added, not multiplied: a scale of 1 by 2 ends at 3.
Tween TweenService::ScaleBy(Transform& t, const Vec3& by, float duration) {
    return AddTransformTween(t,
                             std::make_unique<ValueTrack<Vec3>>([&t] { return t.localScale(); },
                                                                [&t](const Vec3& v) { t.SetLocalScale(v); }, by, true),
                             Duration(duration, "Scale"));
}

Tween TweenService::JumpTo(Transform& t, const Vec3& end, float jumpHeight, int jumps, float duration) {
    if (jumps < 1) {
        Log::Warning("Jump tween of \"{}\": {} jumps; using 1", t.entity().name(), jumps);
        jumps = 1;
    }
    return AddTransformTween(t, std::make_unique<JumpTrack>(t, end, jumpHeight, jumps), Duration(duration, "Jump"));
}

Tween TweenService::PathTo(Transform& t, std::vector<Vec3> points, float duration, int resolution) {
    if (points.size() < 2) {
        Log::Warning("Path tween of \"{}\": {} points; a path needs at least 2, so it stays where it is",
                     t.entity().name(), points.size());
        // A path without points would sit at the origin, so the present position becomes its only
        // point.
        if (points.empty()) points.push_back(t.position());
    }
    return AddTransformTween(t, std::make_unique<PathTrack>(t, CatmullRomPath(std::move(points), resolution)),
                             Duration(duration, "Path"));
}

namespace {
// Adds no key and no link, as nothing here can tell which object the functions reach. Until
// WithTarget and BindTo are used, KillTarget does not find such a tween and it does not end with
// its object.
template <class T>
std::shared_ptr<Node> ValueNode(std::function<T()> get, std::function<void(const T&)> set, T amount, bool relative,
                                float duration) {
    auto n = std::make_shared<Node>();
    n->track = std::make_unique<ValueTrack<T>>(std::move(get), std::move(set), amount, relative);
    n->duration = Duration(duration, "Value");
    return n;
}
}  // namespace

Tween TweenService::FloatTo(std::function<float()> get, std::function<void(float)> set, float to, float duration) {
    // Calling an empty std::function throws, so a pair that does nothing is used instead. The
    // tween still takes its time and runs WhenDone.
    if (!get || !set) {
        Log::Warning("Float tween without a getter or setter; nothing will change");
        return Add(ValueNode<float>([] { return 0.0f; }, [](const float&) {}, to, false, duration));
    }
    return Add(ValueNode<float>(std::move(get), [s = std::move(set)](const float& v) { s(v); }, to, false, duration));
}

Tween TweenService::FloatBy(std::function<float()> get, std::function<void(float)> set, float by, float duration) {
    if (!get || !set) {
        Log::Warning("Float tween without a getter or setter; nothing will change");
        return Add(ValueNode<float>([] { return 0.0f; }, [](const float&) {}, by, true, duration));
    }
    return Add(ValueNode<float>(std::move(get), [s = std::move(set)](const float& v) { s(v); }, by, true, duration));
}

Tween TweenService::Vec2To(std::function<Vec2()> get, std::function<void(const Vec2&)> set, const Vec2& to,
                           float duration) {
    if (!get || !set) {
        Log::Warning("Vector tween without a getter or setter; nothing will change");
        return Add(ValueNode<Vec2>([] { return Vec2(0); }, [](const Vec2&) {}, to, false, duration));
    }
    return Add(ValueNode<Vec2>(std::move(get), std::move(set), to, false, duration));
}

Tween TweenService::Vec3To(std::function<Vec3()> get, std::function<void(const Vec3&)> set, const Vec3& to,
                           float duration) {
    if (!get || !set) {
        Log::Warning("Vector tween without a getter or setter; nothing will change");
        return Add(ValueNode<Vec3>([] { return Vec3(0); }, [](const Vec3&) {}, to, false, duration));
    }
    return Add(ValueNode<Vec3>(std::move(get), std::move(set), to, false, duration));
}

Tween TweenService::ColorTo(std::function<Color()> get, std::function<void(const Color&)> set, const Color& to,
                            float duration) {
    if (!get || !set) {
        Log::Warning("Colour tween without a getter or setter; nothing will change");
        return Add(ValueNode<Color>([] { return Color(0, 0, 0, 0); }, [](const Color&) {}, to, false, duration));
    }
    return Add(ValueNode<Color>(std::move(get), std::move(set), to, false, duration));
}

Tween TweenService::AlphaTo(std::function<Color()> get, std::function<void(const Color&)> set, float alpha,
                            float duration) {
    if (!get || !set) return ColorTo(nullptr, nullptr, Color(0, 0, 0, alpha), duration);
    return FloatTo([get] { return get().a; },
                   [get, set](float a) {
                       // Reading the colour afresh on each step keeps changes that others make to
                       // red, green and blue in the meantime.
                       Color c = get();
                       c.a = a;
                       set(c);
                   },
                   alpha, duration);
}

Tween TweenService::Custom(std::unique_ptr<Track> track, float duration) {
    auto n = std::make_shared<Node>();
    n->track = track ? std::move(track) : std::make_unique<NoTrack>();
    n->duration = Duration(duration, "Custom");
    return Add(std::move(n));
}

Tween TweenService::CallAfter(float delay, std::function<void()> fn) {
    auto n = MakeCall(std::move(fn));
    if (!std::isfinite(delay) || delay < 0) {
        Log::Warning("Delayed call: delay {} is not a finite time >= 0; using 0", delay);
        delay = 0;
    }
    // The wait is the delay of a node without length. With 0 the total is 0, and the call may run
    // in the very frame it was made.
    n->delay = delay;
    return Add(std::move(n));
}

Sequence TweenService::NewSequence() {
    auto n = std::make_shared<Node>();
    n->kind = Kind::Sequence;
    // Steps keep their own pace only under Linear, so kDefaultEase must not be left in place.
    n->ease = Ease::Linear;
    n->track = std::make_unique<NoTrack>();
    // The sequence is active while still empty. It needs its steps before the next Update, which
    // would otherwise find a total of 0 and finish it.
    Add(n);
    return Sequence(n);
}

int TweenService::KillMatching(const std::vector<const void*>& keys, bool complete) {
    int count = 0;
    // Callbacks may add tweens; those are not the ones asked about.
    const size_t n = active_.size();
    for (size_t i = 0; i < n; ++i) {
        // A copy of the pointer, because a callback may add a tween and make active_ move its
        // elements while this node is still in use.
        NodePtr node = active_[i];
        // Steps are skipped here because Carries reaches them through their sequence, which ends
        // as a whole and counts once.
        if (node->parent || Halted(*node) || !Carries(*node, keys)) continue;
        KillNode(*node, complete);
        ++count;
    }
    return count;
}

int TweenService::KillTarget(const void* key, bool complete) {
    if (!key) return 0;
    return KillMatching({key}, complete);
}

int TweenService::KillTweensOf(const Transform& t, bool complete) { return KillMatching({&t}, complete); }

int TweenService::KillTweensOf(const Component& c, bool complete) { return KillMatching({&c}, complete); }

int TweenService::KillTweensOf(const Entity& e, bool subtree, bool complete) {
    // A tween may be keyed by the entity, its transform or one of its components, so all of these
    // addresses are gathered.
    std::vector<const void*> keys;
    auto collect = [&keys](const Entity& x) {
        keys.push_back(&x);
        keys.push_back(&x.transform());
        for (const auto& c : x.components()) keys.push_back(c.get());
        return true;
    };
    if (subtree) e.VisitSubtree(true, collect);
    else collect(e);
    return KillMatching(keys, complete);
}

int TweenService::KillEverything(bool complete) {
    int count = 0;
    const size_t n = active_.size();
    for (size_t i = 0; i < n; ++i) {
        NodePtr node = active_[i];
        if (node->parent || Halted(*node)) continue;
        KillNode(*node, complete);
        ++count;
    }
    return count;
}

bool TweenService::HasTweens(const void* key) const {
    if (!key) return false;
    std::vector<const void*> keys{key};
    for (const auto& n : active_)
        if (!n->parent && !Halted(*n) && Carries(*n, keys)) return true;
    return false;
}

// A sequence counts as one however many steps it has, and paused tweens are included.
int TweenService::ActiveCount() const {
    int count = 0;
    for (const auto& n : active_)
        if (!n->parent && !Halted(*n)) ++count;
    return count;
}

void TweenService::Update() {
    // An Update called from a callback returns here. A nested pass would advance clocks twice and
    // let Compact remove nodes under the outer loop.
    if (!world_ || updating_) return;
    const TimeState& ts = world_->time();
    const uint64_t frame = ts.frameCount;
    const double scaled = ts.deltaTime;
    const double real = ts.unscaledDeltaTime;
    updating_ = true;
    const size_t initial = active_.size();
    // The size is read again on each pass, so tweens made by callbacks are reached in this same
    // update; that is how an instant one can end in its own frame. Going by index stays valid when
    // active_ grows.
    for (size_t i = 0; i < active_.size(); ++i) {
        if (i >= initial + kMaxNewPerPhase) {
            Log::Error("Tweens: more than {} tweens made during one update (a completion making another "
                       "instant tween without end?); the rest wait for the next frame",
                       kMaxNewPerPhase);
            break;
        }
        // Nodes are only freed by Compact, after this loop.
        Node& n = *active_[i];
        if (n.parent || n.killed || n.finished) continue;
        if (LinkDead(n)) {
            n.killed = true;
            continue;
        }
        // A tween's clock starts in the frame it was made; an instant one ends in it.
        if (n.createdFrame == frame && Total(n) > 0) continue;
        if (n.paused) continue;
        GotoTime(n, n.time + (n.unscaled ? real : scaled), true);
        if (n.completed && !n.killed) n.finished = true;
    }
    updating_ = false;
    Compact();
}

// Steps leave the list as well, since their sequence holds them. A node dropped for a dead link
// gets no onKill.
void TweenService::Compact() {
    active_.erase(std::remove_if(active_.begin(), active_.end(),
                                 [](const NodePtr& n) { return n->parent || n->killed || n->finished || LinkDead(*n); }),
                  active_.end());
}

TweenService& Tweens(World& world) { return world.Service<TweenService>(); }

}  // namespace bh
