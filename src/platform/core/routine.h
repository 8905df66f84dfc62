// Routines: C++20 coroutines owned by a component, resumed by the world's frame loop.
//
//   Routine Blink() { while (true) { Flash(); co_await WaitSeconds{0.5f}; } }
//   StartRoutine(Blink());
//
// Starting a routine runs it at once up to its first wait. Waits:
//   co_await NextFrame{}          resumes in the routine phase of the next frame
//   co_await EndOfFrame{}         resumes at the end of this frame (after destruction)
//   co_await WaitSeconds{n}       scaled time: the first frame at which the scaled time
//                                 elapsed since the wait began is >= n (1e-6 tolerance),
//                                 never the frame the wait began in, no carry-over
//   co_await WaitRealSeconds{n}   the same on real (unscaled) time
//   co_await WaitUntil{pred}      checked once a frame, from the next frame on
//   co_await WaitWhile{pred}      the reverse
//   co_await OtherRoutine()       starts it on the same owner and waits for its end
//   co_await handle               waits for a running routine to end
// In the routine phase seconds waits resume first, then the others, each in start order.
// A routine ends when it returns, when it is stopped by its handle, by its owner's
// StopAllRoutines, or when its owner's entity is deactivated or destroyed; disabling the
// component does not stop it. A stop asked for while the routine itself runs takes
// effect when it next suspends: a coroutine frame is only ever freed while suspended.
// Write routines as member functions or free functions, never as capturing lambdas
// (g++ 12 miscompiles those).
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace bh {

class Component;
class World;
struct RoutineState;

class Routine {
public:
    struct promise_type;
    using Frame = std::coroutine_handle<promise_type>;

    Routine(Routine&& o) noexcept : frame_(o.frame_) { o.frame_ = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    // Hands the frame to the scheduler.
    Frame Release() {
        Frame f = frame_;
        frame_ = {};
        return f;
    }

private:
    explicit Routine(Frame f) : frame_(f) {}
    Frame frame_;
};

struct NextFrame {};
struct EndOfFrame {};
struct WaitSeconds {
    float seconds;
};
struct WaitRealSeconds {
    float seconds;
};
struct WaitUntil {
    std::function<bool()> condition;
};
struct WaitWhile {
    std::function<bool()> condition;
};

class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::shared_ptr<RoutineState> s) : state_(std::move(s)) {}
    bool IsRunning() const;
    explicit operator bool() const { return IsRunning(); }
    void Stop() const;
    void Reset() { state_.reset(); }
    const std::shared_ptr<RoutineState>& state() const { return state_; }
    bool operator==(const RoutineHandle& o) const { return state_ == o.state_; }

private:
    std::shared_ptr<RoutineState> state_;
};

enum class WaitKind { None, NextFrame, EndOfFrame, Seconds, RealSeconds, Until, While, Routine };

struct RoutineState {
    uint64_t id = 0;
    Routine::Frame frame;
    Component* owner = nullptr;
    World* world = nullptr;
    WaitKind wait = WaitKind::None;
    double waitStart = 0;
    double seconds = 0;
    uint64_t waitFrame = 0;
    std::function<bool()> condition;
    std::shared_ptr<RoutineState> child;
    uint64_t lastResumeFrame = UINT64_MAX;
    bool running = false;
    bool finished = false;
    bool stopRequested = false;
};

namespace detail {
struct WaitAwaiter {
    RoutineState* state;
    WaitKind kind;
    double seconds = 0;
    std::function<bool()> condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<>) noexcept;
    void await_resume() const noexcept {}
};
struct ChildAwaiter {
    RoutineState* state;
    std::shared_ptr<RoutineState> child;
    bool await_ready() const noexcept;
    bool await_suspend(std::coroutine_handle<>) noexcept;
    void await_resume() const noexcept {}
};
}  // namespace detail

struct Routine::promise_type {
    RoutineState* state = nullptr;

    Routine get_return_object() { return Routine(Frame::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;

    detail::WaitAwaiter await_transform(NextFrame) { return {state, WaitKind::NextFrame, 0, {}}; }
    detail::WaitAwaiter await_transform(EndOfFrame) { return {state, WaitKind::EndOfFrame, 0, {}}; }
    detail::WaitAwaiter await_transform(WaitSeconds w) { return {state, WaitKind::Seconds, w.seconds, {}}; }
    detail::WaitAwaiter await_transform(WaitRealSeconds w) { return {state, WaitKind::RealSeconds, w.seconds, {}}; }
    detail::WaitAwaiter await_transform(WaitUntil w) { return {state, WaitKind::Until, 0, std::move(w.condition)}; }
    detail::WaitAwaiter await_transform(WaitWhile w) { return {state, WaitKind::While, 0, std::move(w.condition)}; }
    detail::ChildAwaiter await_transform(Routine child);
    detail::ChildAwaiter await_transform(const RoutineHandle& h) { return {state, h.state()}; }
};

// The world's routine list. Not used directly by game code.
class RoutineScheduler {
public:
    explicit RoutineScheduler(World& world) : world_(world) {}
    ~RoutineScheduler();

    RoutineHandle Start(Component& owner, Routine routine);
    void Stop(RoutineState& state);
    void StopAll(const Component& owner);
    // Phases of the frame.
    void RunTimedWaits();
    void RunFrameWaits();
    void RunEndOfFrameWaits();
    void Compact();
    size_t Count() const { return states_.size(); }
    void StopEverything();

private:
    void Resume(RoutineState& s);
    World& world_;
    std::vector<std::shared_ptr<RoutineState>> states_;
    uint64_t nextId_ = 1;
};

}  // namespace bh
