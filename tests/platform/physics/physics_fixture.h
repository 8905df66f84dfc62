// Shared helpers of the physics tests: a test world stepped by whole fixed steps, entity
// builders, and a component that records every contact callback it receives.
#pragma once

#include "platform/physics/physics.h"
#include "support/test_world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bh::test {

// Appends "TE:Other", "TS:Other", "TX:Other" (triggers) and "CE/CS/CX:Other" (collisions),
// naming the other collider's entity.
class ContactLog : public Component {
public:
    void OnTriggerEnter(Collider& o) override { Add("TE", o); }
    void OnTriggerStay(Collider& o) override { Add("TS", o); }
    void OnTriggerExit(Collider& o) override { Add("TX", o); }
    void OnCollisionEnter(const Collision& c) override { AddCollision("CE", c); }
    void OnCollisionStay(const Collision& c) override { AddCollision("CS", c); }
    void OnCollisionExit(const Collision& c) override { AddCollision("CX", c); }

    std::string Take() {
        std::string s;
        for (auto& e : lines) s += (s.empty() ? "" : " ") + e;
        lines.clear();
        return s;
    }

    std::vector<std::string> lines;
    std::vector<Collision> collisions;
    std::string* shared = nullptr;  // also appended here, "self>TE:other", for ordering tests

private:
    void Add(const char* kind, Collider& o) {
        lines.push_back(std::string(kind) + ":" + o.entity().name());
        if (shared) *shared += (shared->empty() ? "" : " ") + name() + ">" + lines.back();
    }
    void AddCollision(const char* kind, const Collision& c) {
        Add(kind, *c.collider);
        collisions.push_back(c);
    }
};

// A world with builders; PhysicsTest is the gtest fixture around it.
class PhysicsScene {
public:
    TestWorld tw;
    World& world() { return tw.world(); }
    PhysicsWorld& physics() { return world().Service<PhysicsWorld>(); }

    // Frames of 1/64 s until n more fixed steps have run.
    void StepFixed(int n = 1) {
        for (int i = 0; i < n; ++i) {
            double target = world().time().fixedTime + world().time().fixedDeltaTime - 1e-9;
            while (world().time().fixedTime < target) tw.Step();
        }
    }

    Entity& Make(const std::string& name, const Vec3& position, Transform* parent = nullptr) {
        Entity& e = tw.Create(name, parent);
        e.transform().SetPosition(position);
        return e;
    }
    BoxCollider& Box(const std::string& name, const Vec3& position, const Vec3& size, bool trigger = false,
                     Transform* parent = nullptr) {
        BoxCollider& b = Make(name, position, parent).AddComponent<BoxCollider>();
        b.SetSize(size);
        b.SetTrigger(trigger);
        return b;
    }
    SphereCollider& Sphere(const std::string& name, const Vec3& position, float radius, bool trigger = false,
                           Transform* parent = nullptr) {
        SphereCollider& s = Make(name, position, parent).AddComponent<SphereCollider>();
        s.SetRadius(radius);
        s.SetTrigger(trigger);
        return s;
    }
    RigidBody& Body(Entity& e, bool kinematic) {
        RigidBody& b = e.AddComponent<RigidBody>();
        b.SetKinematic(kinematic);
        return b;
    }
    // A static floor whose top is at y = 0.
    BoxCollider& Ground(float size = 40) { return Box("Ground", Vec3(0, -0.5f, 0), Vec3(size, 1, size)); }
};

class PhysicsTest : public ::testing::Test, public PhysicsScene {};

inline void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace bh::test
