// A load brings the fixed-step clock into phase with the frame: a scene's physics steps fall
// at the same moments of its frames whether it is the first scene or comes after another
// that ran for any number of frames, so a level plays the same whatever came before it.
#include "platform/core/entity.h"
#include "platform/core/scene.h"
#include "platform/core/world.h"

#include "support/test_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace bh {
namespace {

struct FixedCounter : Component {
    int steps = 0;
    void OnFixedStep() override { ++steps; }
};

TEST(SceneClock, ALoadedScenesFixedStepsFallAtTheSameMomentsOfItsFramesWhateverRanBefore) {
    std::vector<int> reference;
    for (const int framesBefore : {-1, 0, 1, 3, 7, 13}) {  // -1: the scene is the first one
        test::TestWorld tw(1.0f / 32);
        World& w = tw.world();
        w.scenes().SetBuildList({"A", "B"});
        w.scenes().SetSource([](World& world, const std::string& name) {
            world.CreateEntity(name).AddComponent<FixedCounter>();
            return true;
        });
        double loadedAt = 0;
        if (framesBefore < 0) {
            w.scenes().Start(1);
        } else {
            w.scenes().Start(0);
            tw.Step(framesBefore);
            w.scenes().Load(1);
            tw.Step();  // the load is applied at the end of this frame
            loadedAt = w.time().frameTime;
        }
        ASSERT_NE(w.FindByName("B"), nullptr);
        EXPECT_DOUBLE_EQ(w.time().sceneStart, loadedAt) << framesBefore;
        EXPECT_LE(w.time().fixedTime, w.time().frameTime) << framesBefore;
        EXPECT_GT(w.time().fixedTime, w.time().frameTime - w.time().fixedDeltaTime) << "never back by a step";

        FixedCounter* counter = w.FindByName("B")->GetComponent<FixedCounter>();
        std::vector<int> perFrame;
        double lastFixed = w.time().fixedTime;
        for (int frame = 0; frame < 40; ++frame) {
            const int before = counter->steps;
            tw.Step();
            perFrame.push_back(counter->steps - before);
            EXPECT_GE(w.time().fixedTime, lastFixed);
            lastFixed = w.time().fixedTime;
        }
        if (reference.empty())
            reference = perFrame;
        else
            EXPECT_EQ(perFrame, reference) << "after " << framesBefore << " frames of another scene";
    }
    EXPECT_EQ(reference[0], 1) << "1/32 s holds one step of 0.02 s";
}

}  // namespace
}  // namespace bh
