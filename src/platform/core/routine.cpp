/*
 * Keeps coroutines as shared state records that are polled in passes over one list. A co_await
 * writes what it waits for into the record and suspends; a later pass tests the record and calls
 * Resume, which clears the wait and runs the frame up to its next one. The flags in the record
 * decide when the frame may be freed. The record itself outlives the frame, so handles and waiting
 * parents can still read that the routine has finished.
 */
#include "platform/core/routine.h"

#include "platform/core/entity.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

#include <algorithm>

namespace bh {
namespace {
// Summed frame times can land a hair short of a wait: 0.4999999 s elapsed still satisfies a wait
// of 0.5 s.
constexpr double kTimeEpsilon = 1e-6;
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        if (frame_) frame_.destroy();
        frame_ = o.frame_;
        o.frame_ = {};
    }
    return *this;
}

Routine::~Routine() {
    // A routine that was never started is still at its initial suspension point.
    if (frame_) frame_.destroy();
}

void Routine::promise_type::unhandled_exception() noexcept {
    try {
        // A bare throw raises the current exception again so that its type can be told apart.
        // Nothing leaves this function, so the coroutine reaches its final suspension and a
        // waiting parent sees an ordinary end.
        throw;
    } catch (const std::exception& e) {
        Log::Error("Routine ended by an exception: {}", e.what());
    } catch (...) {
        Log::Error("Routine ended by an unknown exception");
    }
}

detail::ChildAwaiter Routine::promise_type::await_transform(Routine child) {
    RoutineHandle h;
    // The child runs up to its first wait before the parent suspends. If it ends without waiting,
    // or there is no owner and the handle stays empty, await_ready returns true and the parent
    // carries on without a pause.
    if (state && state->owner) h = state->owner->StartRoutine(std::move(child));
    return {state, h.state()};
}

bool RoutineHandle::IsRunning() const { return state_ && !state_->finished; }

void RoutineHandle::Stop() const {
    if (state_ && !state_->finished && state_->world) state_->world->routines().Stop(*state_);
}

namespace detail {
void WaitAwaiter::await_suspend(std::coroutine_handle<>) noexcept {
    const TimeState& t = state->world->time();
    state->wait = kind;
    state->waitFrame = t.frameCount;
    // The clock picked here must be the one RunTimedWaits compares with. It is frameTime, not
    // time, because time shows the fixed-step clock during a fixed step.
    state->waitStart = kind == WaitKind::RealSeconds ? t.unscaledTime : t.frameTime;
    state->seconds = seconds;
    state->condition = std::move(condition);
}

bool ChildAwaiter::await_ready() const noexcept { return !child || child->finished; }

bool ChildAwaiter::await_suspend(std::coroutine_handle<>) noexcept {
    state->wait = WaitKind::Routine;
    state->waitFrame = state->world->time().frameCount;
    // Shared ownership keeps the child's record readable after Compact has dropped it from the
    // list.
    state->child = child;
    return true;
}
}  // namespace detail

RoutineScheduler::~RoutineScheduler() { StopEverything(); }

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
    Routine::Frame frame = routine.Release();
    if (!frame) return {};
    auto state = std::make_shared<RoutineState>();
    state->id = nextId_++;
    state->frame = frame;
    state->owner = &owner;
    state->world = &world_;
    // Must be set before the first resume, since await_transform hands this pointer to every
    // awaiter.
    frame.promise().state = state.get();
    states_.push_back(state);
    Resume(*state);
    return RoutineHandle(state);
}

void RoutineScheduler::Resume(RoutineState& s) {
    if (s.finished || s.running) return;
    s.running = true;
    s.wait = WaitKind::None;
    s.condition = nullptr;
    s.child.reset();
    s.lastResumeFrame = world_.time().frameCount;
    s.frame.resume();
    s.running = false;
    // A finished coroutine stays suspended at its end, so its frame still has to be freed here. A
    // stop requested during the run is carried out here too.
    if (s.frame.done() || s.stopRequested) {
        s.frame.destroy();
        s.frame = {};
        s.finished = true;
    }
}

void RoutineScheduler::Stop(RoutineState& s) {
    if (s.finished) return;
    s.stopRequested = true;
    if (s.running) return;  // freed when it next suspends
    if (s.frame) s.frame.destroy();
    s.frame = {};
    s.finished = true;
}

void RoutineScheduler::StopAll(const Component& owner) {
    // Indexing: destroying a frame may run destructors that start or stop routines.
    for (size_t i = 0; i < states_.size(); ++i) {
        // The copied pointer keeps the record alive if a callback makes the list reallocate.
        auto s = states_[i];
        if (s->owner == &owner && !s->finished) Stop(*s);
    }
}

void RoutineScheduler::StopEverything() {
    for (size_t i = 0; i < states_.size(); ++i) {
        auto s = states_[i];
        if (!s->finished) {
            s->running = false;
            Stop(*s);
        }
    }
    states_.clear();
}

void RoutineScheduler::RunTimedWaits() {
    const TimeState& t = world_.time();
    size_t n = states_.size();
    for (size_t i = 0; i < n; ++i) {
        auto s = states_[i];
        if (s->finished || s->running || s->lastResumeFrame == t.frameCount) continue;
        if (s->wait == WaitKind::Seconds) {
            // With frames of 0.2 s, a 0.5 s wait begun at 10.0 resumes at 10.6, and a following
            // wait counts from 10.6.
            if (t.frameTime - s->waitStart + kTimeEpsilon >= s->seconds) Resume(*s);
        } else if (s->wait == WaitKind::RealSeconds) {
            if (t.unscaledTime - s->waitStart + kTimeEpsilon >= s->seconds) Resume(*s);
        }
    }
}

void RoutineScheduler::RunFrameWaits() {
    const TimeState& t = world_.time();
    size_t n = states_.size();
    for (size_t i = 0; i < n; ++i) {
        auto s = states_[i];
        if (s->finished || s->running || s->waitFrame >= t.frameCount) continue;
        switch (s->wait) {
            case WaitKind::NextFrame: Resume(*s); break;
            case WaitKind::Until:
                if (!s->condition || s->condition()) Resume(*s);
                break;
            case WaitKind::While:
                if (!s->condition || !s->condition()) Resume(*s);
                break;
            case WaitKind::Routine:
                // A parent is listed before a child it started by awaiting it, so a child ending
                // in this pass is noticed one frame later.
                if (!s->child || s->child->finished) Resume(*s);
                break;
            default: break;
        }
    }
}

void RoutineScheduler::RunEndOfFrameWaits() {
    size_t n = states_.size();
    for (size_t i = 0; i < n; ++i) {
        auto s = states_[i];
        // There is no frame check, so a wait begun earlier in this frame ends in it.
        if (!s->finished && !s->running && s->wait == WaitKind::EndOfFrame) Resume(*s);
    }
}

void RoutineScheduler::Compact() {
    states_.erase(std::remove_if(states_.begin(), states_.end(), [](const auto& s) { return s->finished; }),
                  states_.end());
}

}  // namespace bh
