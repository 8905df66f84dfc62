// Shared set-up of the character kit's tests: a world with input and a floor, a kit
// character built as the templates build one (dynamic body, capsule, a health, the kit's
// controller), and a health of the tests' own, so the kit is shown to need no game code.
#pragma once

#include "platform/input/input.h"
#include "platform/kit/actions.h"
#include "platform/kit/character.h"
#include "platform/kit/inventory.h"
#include "platform/kit/kit_health.h"
#include "platform/kit/orbit_camera.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace bh::test {

class TestHealth : public KitHealth {
public:
    bool dead = false;
    int revivals = 0;
    std::vector<float> blows;

    bool KitIsDead() const override { return dead; }
    void KitRevive() override {
        dead = false;
        ++revivals;
    }
    void KitHurt(float damage, const Vec3&) override { blows.push_back(damage); }
};

// Counts the inputs it is handed.
class CountingItem : public HeldItem {
public:
    int uses = 0, shotsHeld = 0, shotsPressed = 0, reloads = 0, aims = 0;
    void Use(bool shotHeld, bool shotPressed, bool reload, bool aimHeld, bool, bool) override {
        ++uses;
        shotsHeld += shotHeld;
        shotsPressed += shotPressed;
        reloads += reload;
        aims += aimHeld;
    }
};

class KitFixture : public SceneFixture {
public:
    KitFixture() { world().Service<Input>(); }

    Input& input() { return world().Service<Input>(); }
    PhysicsWorld& physics() { return world().Service<PhysicsWorld>(); }

    // A static floor whose top is at y = 0.
    BoxCollider& Floor(float size = 200) {
        Entity& e = Create("Floor");
        e.transform().SetPosition(Vec3(0, -0.5f, 0));
        BoxCollider& b = e.AddComponent<BoxCollider>();
        b.SetSize(Vec3(size, 1, size));
        return b;
    }

    KitCharacter& Character(const Vec3& feet = Vec3(0), const std::string& name = "Hero") {
        Entity& e = Create(name);
        e.SetTag("Player");
        e.SetLayer(9);
        e.transform().SetPosition(feet);
        e.AddComponent<RigidBody>();
        CapsuleCollider& c = e.AddComponent<CapsuleCollider>();
        c.SetRadius(0.4f);
        c.SetHeight(1.8f);
        c.SetCenter(Vec3(0, 0.9f, 0));
        e.AddComponent<TestHealth>();
        return e.AddComponent<KitCharacter>();
    }

    // An orbit rig with its "Camera Pivot" and a camera tagged "MainCamera".
    OrbitCamera& Rig() {
        Entity& rig = Create("Camera Rig");
        Entity& pivot = Create(OrbitCamera::kPivotName, &rig.transform());
        Entity& cam = Create("Main Camera", &pivot.transform());
        cam.SetTag("MainCamera");
        cam.AddComponent<Camera>();
        return rig.AddComponent<OrbitCamera>();
    }

    // Frames of 1/64 s until n more fixed steps have run.
    void StepFixed(int n = 1) {
        for (int i = 0; i < n; ++i) {
            double target = world().time().fixedTime + world().time().fixedDeltaTime - 1e-9;
            while (world().time().fixedTime < target) Step();
        }
    }
    // Lets a new character land and settle on the floor.
    void Settle() { StepSeconds(0.5); }
};

inline Vec3 Horizontal(const Vec3& v) { return Vec3(v.x, 0, v.z); }

}  // namespace bh::test
