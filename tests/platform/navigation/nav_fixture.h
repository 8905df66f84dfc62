// Small navigation scenes built in code: ground slabs whose top is at y = 0, walls and
// buildings as obstacle boxes, agents, and stepping at a fixed frame time (1/30 s, to keep
// the crowd tests quick under the sanitizers).
#pragma once

#include "support/test_world.h"

#include "platform/navigation/navigation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace bh::test {

class NavTest : public ::testing::Test {
protected:
    NavTest() : tw_(1.0f / 30.0f) {}

    World& world() { return tw_.world(); }
    TestWorld& tw() { return tw_; }
    Navigation& nav() { return world().Service<Navigation>(); }

    NavGeometry& Box(NavGeometryKind kind, const Vec3& center, const Vec3& size, float yaw = 0, int area = 0) {
        Entity& e = tw_.Create(kind == NavGeometryKind::Walkable ? "Ground" : "Wall");
        e.transform().SetPositionAndRotation(center, Euler(0, yaw, 0));
        auto& g = e.AddComponent<NavGeometry>();
        g.kind = kind;
        g.size = size;
        g.area = area;
        return g;
    }
    // A slab of ground whose top is at `top`.
    NavGeometry& Ground(float x, float z, float width, float depth, float top = 0, int area = 0) {
        return Box(NavGeometryKind::Walkable, Vec3(x, top - 0.5f, z), Vec3(width, 1, depth), 0, area);
    }
    NavGeometry& Wall(const Vec3& center, const Vec3& size, float yaw = 0) {
        return Box(NavGeometryKind::Obstacle, center, size, yaw);
    }
    NavAgent& Agent(const Vec3& at, const std::string& name = "Agent") {
        Entity& e = tw_.Create(name);
        e.transform().SetPosition(at);
        return e.AddComponent<NavAgent>();
    }
    void Bake() { ASSERT_TRUE(nav().Rebuild()); }

    void Step(int frames = 1) { tw_.Step(frames); }
    // Frames stepped until `done` holds (checked after each frame), or -1.
    int StepUntil(const std::function<bool()>& done, int maxFrames) {
        for (int i = 1; i <= maxFrames; ++i) {
            tw_.Step();
            if (done()) return i;
        }
        return -1;
    }
    static float Flat(const Vec3& a, const Vec3& b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

private:
    TestWorld tw_;
};

}  // namespace bh::test
