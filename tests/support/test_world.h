// A world for tests: a fixed frame time (1/64 s, exact in binary), a log capture and
// helpers to build entities in code and to step frames or seconds.
#pragma once

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"

#include <string>

namespace bh::test {

class TestWorld {
public:
    explicit TestWorld(float frameTime = 1.0f / 64.0f) : frameTime_(frameTime) { world_.MakeCurrent(); }

    World& world() { return world_; }
    const LogCapture& log() const { return log_; }
    LogCapture& log() { return log_; }
    float frameTime() const { return frameTime_; }
    void SetFrameTime(float t) { frameTime_ = t; }

    Entity& Create(std::string name, Transform* parent = nullptr, bool active = true) {
        return world_.CreateEntity(std::move(name), parent, active);
    }
    template <class T>
    T& CreateWith(std::string name, bool active = true) {
        return Create(std::move(name), nullptr, active).AddComponent<T>();
    }

    void Step(int frames = 1) { world_.StepFrames(frames, frameTime_); }
    void StepSeconds(double seconds) { world_.StepSeconds(seconds, frameTime_); }
    double Now() const { return world_.time().frameTime; }

private:
    LogCapture log_;
    World world_;
    float frameTime_;
};

}  // namespace bh::test
