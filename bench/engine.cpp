// The engine's own cost per frame: an empty world, and 1,000 entities with three
// components each (one runs a routine, one a repeating scheduled call, one a frame step).
#include "platform/core/world.h"

#include <benchmark/benchmark.h>

namespace {

class Stepper : public bh::Component {
public:
    void OnFrame() override { transform().SetLocalPosition(transform().localPosition() + bh::Vec3(0, 0, 0.001f)); }
};

class Looper : public bh::Component {
public:
    void OnFirstFrame() override { StartRoutine(Loop()); }
    bh::Routine Loop() {
        for (;;) {
            ++count;
            co_await bh::WaitSeconds{0.05f};
        }
    }
    int count = 0;
};

class Ticker : public bh::Component {
public:
    void OnFirstFrame() override {
        CallRepeating("tick", 0.1f, 0.1f, [this] { ++count; });
    }
    int count = 0;
};

void EmptyFrame(benchmark::State& state) {
    bh::World world;
    for (auto _ : state) world.Step(1.0f / 60.0f);
}
BENCHMARK(EmptyFrame);

void ThousandEntities(benchmark::State& state) {
    bh::World world;
    for (int i = 0; i < state.range(0); ++i) {
        bh::Entity& e = world.CreateEntity("e");
        e.AddComponent<Stepper>();
        e.AddComponent<Looper>();
        e.AddComponent<Ticker>();
    }
    world.Step(1.0f / 60.0f);
    for (auto _ : state) world.Step(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(ThousandEntities)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
