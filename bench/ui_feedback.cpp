// The frame cost of the interface feedback components with 100, 1000 and 5000 of a kind:
// ping-pong UITweenScales, ButtonAnimations pressed again as soon as each press is over,
// GlowBlinks on two materials each, and LookAtCameras facing a turning camera.
//
// Goal: under 0.5 microseconds per component per frame over the same world without them
// (GlowBlink: 1), and flat: the figure at 5000 within 1.3 times the one at 100.
//
// Each iteration runs 64 frames of 1/64 s in the world with the components and in a twin
// world with the same objects but without them; the difference per component and frame is
// `per_us` (goal `goal_us`), and `empty_us` is the twin's frame.
//
// Where it stands (a 15-core machine shared with other builds, load about 17), per_us:
//   components         100     1000    5000
//   UITweenScale       0.044   0.049   0.053
//   ButtonAnimation    0.33    0.35    0.35    (a press makes its tweens: most of it)
//   GlowBlink          0.045   0.059   0.054   (between 0.04 and 0.06 from run to run)
//   LookAtCamera       0.13    0.13    0.13
// all under their goals and flat within the machine's noise.
//
// Run: build/bench/bench_ui_feedback --benchmark_counters_tabular=true
#include "feedback/button_animation.h"
#include "feedback/ui_tween_components.h"
#include "feedback/visual_components.h"
#include "platform/core/log.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"
#include "platform/render/material.h"
#include "platform/render/renderers.h"
#include "platform/ui/controls.h"
#include "platform/ui/rect.h"
#include "session/game.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace barnhold;
using bh::Entity;

constexpr int kFrames = 64;
constexpr float kFrameTime = 1.0f / 64.0f;

enum class Kind { Scale, Button, Glow, Look };

class Scene {
public:
    Scene(Kind kind, int count, bool withComponents) : kind_(kind) {
        world.MakeCurrent();
        Entity& cam = world.CreateEntity("MainCamera");
        cam.SetTag(bh::Camera::kMainCameraTag);
        cam.AddComponent<bh::Camera>();
        camera_ = &cam.transform();
        world.CreateEntity("Session").AddComponent<Game>();
        auto shared = std::make_shared<bh::Material>("Wood");
        auto trim = std::make_shared<bh::Material>("Iron");
        for (int i = 0; i < count; ++i) {
            Entity& e = world.CreateEntity("Item", nullptr, false);
            switch (kind) {
                case Kind::Scale: {
                    e.AddComponent<bh::UiRect>();
                    if (!withComponents) break;
                    UITweenScale& s = e.AddComponent<UITweenScale>();
                    s.startScale = 1;
                    s.endScale = 1.2f;
                    s.duration = 0.5f;
                    s.pingPong = true;
                    s.autoPlay = true;
                    break;
                }
                case Kind::Button:
                    e.AddComponent<bh::UiRect>();
                    buttons_.push_back(&e.AddComponent<bh::UiButton>());
                    if (withComponents) e.AddComponent<ButtonAnimation>().type = ButtonAnimation::Type::ScaleTilt;
                    break;
                case Kind::Glow:
                    e.AddComponent<bh::MeshRenderer>().SetSharedMaterials({shared, trim});
                    if (withComponents) e.AddComponent<GlowBlink>().Interval = 0.5f;
                    break;
                case Kind::Look:
                    if (withComponents) e.AddComponent<LookAtCamera>();
                    break;
            }
            e.SetActive(true);
        }
        Frames(2);
    }

    // Microseconds for kFrames frames.
    double Frames(int frames = kFrames) {
        world.MakeCurrent();
        const auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            // A press lasts 0.2 s; every button is pressed again as its last one ends.
            if (kind_ == Kind::Button && frame_ % 14 == 0)
                for (bh::UiButton* b : buttons_) b->Click();
            if (kind_ == Kind::Look) camera_->Rotate(bh::Vec3(0, 1, 0));
            world.Step(kFrameTime);
            ++frame_;
        }
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }

    bh::World world;

private:
    Kind kind_;
    bh::Transform* camera_ = nullptr;
    std::vector<bh::UiButton*> buttons_;
    long frame_ = 0;
};

void Feedback(benchmark::State& state, Kind kind, double goal) {
    const bh::LogLevel console = bh::Log::ConsoleLevel();
    bh::Log::SetConsoleLevel(bh::LogLevel::Error);
    const int count = static_cast<int>(state.range(0));
    {
        auto with = std::make_unique<Scene>(kind, count, true);
        auto without = std::make_unique<Scene>(kind, count, false);
        double withUs = 0, withoutUs = 0;
        int64_t frames = 0;
        for (auto _ : state) {
            const double a = with->Frames();
            const double b = without->Frames();
            withUs += a;
            withoutUs += b;
            frames += kFrames;
            state.SetIterationTime(a / 1e6);
        }
        const double perFrame = (withUs - withoutUs) / static_cast<double>(frames);
        state.counters["per_us"] = perFrame / count;
        state.counters["empty_us"] = withoutUs / static_cast<double>(frames);
        state.counters["goal_us"] = goal;
    }
    bh::Log::SetConsoleLevel(console);
}

void PingPongScale(benchmark::State& s) { Feedback(s, Kind::Scale, 0.5); }
void PressedButton(benchmark::State& s) { Feedback(s, Kind::Button, 0.5); }
void GlowOnTwoMaterials(benchmark::State& s) { Feedback(s, Kind::Glow, 1.0); }
void Billboard(benchmark::State& s) { Feedback(s, Kind::Look, 0.5); }

#define FEEDBACK_SIZES ->Arg(100)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)
BENCHMARK(PingPongScale) FEEDBACK_SIZES;
BENCHMARK(PressedButton) FEEDBACK_SIZES;
BENCHMARK(GlowOnTwoMaterials) FEEDBACK_SIZES;
BENCHMARK(Billboard) FEEDBACK_SIZES;

}  // namespace
