// Shared by the animation tests: a scene fixture that loads controllers from JSON text,
// and a component whose operations animation events and timeline signals call.
#pragma once

#include "platform/animation/animator.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bh::test {

// Records the operations called on it, in order: "Attack", "Footstep", "Hit:3"...
class AnimProbe : public Component {
public:
    std::vector<std::string> calls;
    void Attack() { calls.push_back("Attack"); }
    void Footstep() { calls.push_back("Footstep"); }
    void Died() { calls.push_back("Died"); }
    void Hit(int v) { calls.push_back("Hit:" + std::to_string(v)); }
    int Count(const std::string& op) const {
        int n = 0;
        for (const std::string& c : calls) n += c == op;
        return n;
    }
};

class AnimationFixture : public ::testing::Test {
protected:
    SceneFixture fx;

    std::shared_ptr<AnimatorController> Controller(const std::string& json, const std::string& name) {
        LoadResult r = fx.AddAssets(name + ".json", json);
        EXPECT_TRUE(r.ok);
        return fx.assets().Get<AnimatorController>("AnimatorController", name);
    }
    Animator& MakeAnimator(const std::shared_ptr<AnimatorController>& c, const std::string& name = "Zombie") {
        Entity& e = fx.Create(name);
        auto& a = e.AddComponent<Animator>();
        a.SetController(c);
        return a;
    }
    // Current state name of a layer, for readable failures.
    static std::string State(const Animator& a, int layer = 0) { return std::string(a.CurrentState(layer).name); }
};

}  // namespace bh::test
