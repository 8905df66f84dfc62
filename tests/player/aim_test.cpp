#include "player/aim.h"

#include "platform/input/input.h"
#include "platform/input/onscreen.h"
#include "platform/kit/character.h"
#include "platform/kit/inventory.h"
#include "platform/kit/orbit_camera.h"
#include "platform/math/vector.h"
#include "platform/physics/colliders.h"
#include "platform/render/camera.h"
#include "platform/render/screen.h"
#include "session/game.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace barnhold {
namespace {

using namespace bh;

constexpr float kFrame = 1.0f / 60;  // the assistant's turning rate is given at 60 frames a second
constexpr int kTargetLayer = 22;

// A camera rig at the origin looking along +Z (the camera sits on the rig's pivot, which
// follows "Anchor"), the session holding the aiming joystick
// (the kit's right stick, "Look"), a character with an aiming pivot 1.5 up, and room for
// targets and walls. The rig turns only through what the tests write (sensitivity 0).
constexpr const char* kScene = R"({"entities": [
  {"name": "HUD", "children": [{"name": "Aim", "components": [{"type": "OnScreenJoystick", "controlName": "Look"}]}]},
  {"name": "Session", "components": [{"type": "Game", "RightJoystick": "#/HUD/Aim"}]},
  {"name": "Anchor"},
  {"name": "Rig", "components": [
    {"type": "OrbitCamera", "camera": "#/Rig/Camera Pivot/Camera", "sensitivity": 0, "yaw": 0, "yawTarget": 0,
     "pitch": 0, "pitchTarget": 0, "target": "#/Anchor", "targetOffset": [0, 0, 0], "distance": 0,
     "minDistance": 0, "crosshairMask": 4194304},
    {"type": "CameraAimAssistent", "TargetLayer": 4194304}],
   "children": [{"name": "Camera Pivot", "children": [
     {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]}]}]},
  {"name": "Hero", "position": [0, 0, 8], "components": [{"type": "KitCharacter", "cameraRig": "#/Rig",
     "aimPivot": "#/Hero/Pivot", "spineBone": "#/Hero/Spine"}],
   "children": [{"name": "Pivot", "position": [0, 1.5, 0]}, {"name": "Spine", "position": [0, 1.2, 0]}]}]})";

class AimTest : public test::SceneFixture, public ::testing::Test {
protected:
    AimTest() : SceneFixture(kFrame) {
        AimOnMousePosition::AimPosition = Vec3(0);
        AimOnRightJoystickDirection::AimPosition = Vec3(0);
        if (!LoadSceneJson(kScene)) ADD_FAILURE() << "the aim scene did not load";
        rig = world().FindByName("Rig")->GetComponent<OrbitCamera>();
        assistant = world().FindByName("Rig")->GetComponent<CameraAimAssistent>();
        hero = world().FindByName("Hero")->GetComponent<KitCharacter>();
        camera = &world().FindByName("Rig/Camera Pivot/Camera")->transform();
    }
    Input& input() { return world().Service<Input>(); }
    // Where the camera stands: the rig and what it follows move there together.
    void PlaceCamera(const Vec3& at) {
        world().FindByName("Anchor")->transform().SetPosition(at);
        rig->transform().SetPosition(at);
    }
    // The camera's angles now, as the rig would turn its pivot for them.
    void Angles(float pitch, float yaw) {
        rig->SetAngles(pitch, yaw, false);
        if (Transform* pivot = rig->pivot()) pivot->SetLocalRotation(Euler(pitch, yaw, 0));
    }
    // A box on the target layer; `tag` "Enemy" makes it a zombie.
    Entity& Box(const std::string& tag, const Vec3& at, const Vec3& size) {
        Entity& e = Create(tag == "Enemy" ? "Zombie" : "Wall");
        e.SetTag(tag);
        e.SetLayer(kTargetLayer);
        e.transform().SetPosition(at);
        BoxCollider& box = e.AddComponent<BoxCollider>();
        box.SetSize(size);
        return e;
    }
    // The yaw and pitch the assistant wants for a point seen from the camera as it is now.
    Vec3 Wanted(const Vec3& point) { return ToEuler(LookRotation(Normalize(point - camera->position()))); }
    // What the kit's centre query sees, for tests that need the box under the centre.
    bool QueryWorks() { return rig->ScreenCentreQuery(50, assistant->TargetLayer).has_value(); }

    OrbitCamera* rig = nullptr;
    CameraAimAssistent* assistant = nullptr;
    KitCharacter* hero = nullptr;
    Transform* camera = nullptr;
};

float ShortWay(float from, float to) {
    float d = std::fmod(to - from + 720.0f, 360.0f);
    return d > 180 ? d - 360 : d;
}

// ---- CameraAimAssistent ----

TEST_F(AimTest, TargetOffsetsAreLookedUpByTagFirstMatchWins) {
    using Entry = CameraAimAssistent::TargetTagOffset;
    const std::vector<Entry> list{Entry("Enemy", 1), Entry("Boss", 2.5f), Entry("Enemy", 7)};
    Entity& zombie = Create("Z");
    zombie.SetTag("Enemy");
    Entity& boss = Create("B");
    boss.SetTag("Boss");
    Entity& barrel = Create("Barrel");
    struct Case {
        const std::vector<Entry>* list;
        const Entity* object;
        float offset;
    };
    for (const Case& c : {Case{&list, &zombie, 1}, Case{&list, &boss, 2.5f}, Case{&list, &barrel, 0},
                          Case{nullptr, &zombie, 0}, Case{&list, nullptr, 0}})
        EXPECT_FLOAT_EQ(Entry::GetUpOffset(c.list, c.object), c.offset);
    EXPECT_EQ(Entry().Tag, "Enemy");

    // The defaults, and the tag list built on the first frame.
    ASSERT_EQ(assistant->TargetsTagsAndOffsets.size(), 1u);
    EXPECT_EQ(assistant->TargetsTagsAndOffsets[0].Tag, "Enemy");
    EXPECT_FLOAT_EQ(assistant->TargetsTagsAndOffsets[0].UpOffset, 1);
    EXPECT_FLOAT_EQ(assistant->DistanceToDetect, 50);
    EXPECT_FLOAT_EQ(assistant->AssistentForce, 3);
    Step();
    EXPECT_EQ(assistant->AllTags, std::vector<std::string>{"Enemy"});
    EXPECT_EQ(assistant->targetCamera.Get(), rig);
    EXPECT_EQ(assistant->joystick.Get(), world().FindByName("HUD/Aim")->GetComponent<OnScreenJoystick>());

    // Authored entries, an unknown key warned about and skipped.
    Entity* other = LoadSceneJson(R"({"entities": [{"name": "Other", "components": [{"type": "CameraAimAssistent",
      "TargetsTagsAndOffsets": [{"Tag": "Boss", "UpOffset": 2.5}, {"Tag": "Enemy", "Height": 3}]}]}]})");
    ASSERT_NE(other, nullptr);
    CameraAimAssistent* authored = other->GetComponent<CameraAimAssistent>();
    ASSERT_EQ(authored->TargetsTagsAndOffsets.size(), 2u);
    EXPECT_FLOAT_EQ(authored->TargetsTagsAndOffsets[0].UpOffset, 2.5f);
    EXPECT_FLOAT_EQ(authored->TargetsTagsAndOffsets[1].UpOffset, 0);
    EXPECT_EQ(log().Count(LogLevel::Warning, "unknown key \"Height\""), 1);
    Step();
    EXPECT_EQ(authored->AllTags, (std::vector<std::string>{"Boss", "Enemy"}));
}

TEST_F(AimTest, HoldingTheJoystickOverAZombieTurnsTheTargetsAFifthOfTheWayAtATime) {
    Entity& zombie = Box("Enemy", Vec3(2, 0, 20), Vec3(6, 8, 1));
    PlaceCamera(Vec3(0, 3, 0));
    Step();
    ASSERT_TRUE(QueryWorks());
    EXPECT_FALSE(assistant->isAutoAiming);  // not held yet
    input().SetJoystick("Look", Vec2(0, 0));
    for (int i = 0; i < 10; ++i) {
        const Vec3 wanted = Wanted(zombie.transform().position() + Vec3(0, 1, 0));
        const float yaw = rig->yawTarget, pitch = rig->pitchTarget;
        Step();
        if (i == 0) continue;  // the stick is seen from the frame after it was set
        ASSERT_TRUE(assistant->isAutoAiming) << i;
        EXPECT_EQ(assistant->ObjectInCameraCenter.Get(), &zombie);
        EXPECT_NEAR(rig->yawTarget, yaw + 0.05f * ShortWay(yaw, wanted.y), 1e-4) << i;
        EXPECT_NEAR(rig->pitchTarget, pitch + 0.05f * ShortWay(pitch, wanted.x), 1e-4) << i;
    }
    EXPECT_GT(rig->yawTarget, 0);    // toward the zombie, on the right
    EXPECT_GT(rig->pitchTarget, 0);  // and down from 3 up to 1 above its origin
}

TEST_F(AimTest, AngleTargetsGoTheShortWayRoundThroughThreeSixty) {
    // Wanted yaw 10 from a target of 350: up by 20 x f, not down by 340.
    const float rad = glm::radians(10.0f);
    Box("Enemy", Vec3(20 * std::sin(rad), -1, 20 * std::cos(rad)), Vec3(16, 4, 1));
    input().SetJoystick("Look", Vec2(0, 0));
    Step();
    ASSERT_TRUE(QueryWorks());
    rig->yawTarget = 350;
    rig->pitchTarget = 0;
    Step();
    ASSERT_TRUE(assistant->isAutoAiming);
    EXPECT_NEAR(rig->yawTarget, 351, 1e-3);
}

TEST_F(AimTest, ReleaseOrAnUntaggedObjectUnderTheCentreEndsTheHelpAtOnce) {
    Entity& zombie = Box("Enemy", Vec3(0, 0, 20), Vec3(4, 4, 1));
    input().SetJoystick("Look", Vec2(0, 0));
    Step(3);
    ASSERT_TRUE(QueryWorks());
    ASSERT_TRUE(assistant->isAutoAiming);

    // A wall on the target layer comes between: no pull toward its origin.
    Entity& wall = Box("Untagged", Vec3(6, -3, 10), Vec3(30, 30, 1));
    rig->yawTarget = 40;
    rig->pitchTarget = 5;
    Step();
    EXPECT_FALSE(assistant->isAutoAiming);
    EXPECT_EQ(assistant->ObjectInCameraCenter.Get(), &wall);
    EXPECT_FLOAT_EQ(rig->yawTarget, 40);
    EXPECT_FLOAT_EQ(rig->pitchTarget, 5);
    Angles(0, 0);

    // The wall goes: the zombie is under the centre again and the help comes back.
    world().Destroy(wall);
    Step(2);
    EXPECT_TRUE(assistant->isAutoAiming);
    EXPECT_EQ(assistant->ObjectInCameraCenter.Get(), &zombie);

    // Releasing the joystick clears it in the first frame without the stick.
    input().ReleaseJoystick("Look");
    Step();
    EXPECT_FALSE(assistant->isAutoAiming);
    const float yaw = rig->yawTarget;
    Step(5);
    EXPECT_FLOAT_EQ(rig->yawTarget, yaw);

    // Nothing under the centre (the zombie gone) ends it too.
    input().SetJoystick("Look", Vec2(0, 0));
    Step(2);
    EXPECT_TRUE(assistant->isAutoAiming);
    world().Destroy(zombie);
    Step(2);
    EXPECT_FALSE(assistant->isAutoAiming);
    EXPECT_EQ(assistant->ObjectInCameraCenter.Get(), nullptr);
}

TEST_F(AimTest, NoJoystickOrNoCameraWarnsOnceAndHelpsWithNothing) {
    Step();
    struct Case {
        const char* missing;
        const char* warning;
    };
    for (const Case& c : {Case{"joystick", "no aiming joystick"}, Case{"camera", "no orbit camera"}}) {
        log().Clear();
        assistant->joystick = world().FindByName("HUD/Aim")->GetComponent<OnScreenJoystick>();
        assistant->targetCamera = rig;
        if (std::string(c.missing) == "joystick") assistant->joystick = nullptr;
        else assistant->targetCamera = nullptr;
        input().SetJoystick("Look", Vec2(0, 0));
        assistant->isAutoAiming = true;
        Step(4);
        EXPECT_EQ(log().Count(LogLevel::Warning, c.warning), 1) << c.missing;
        EXPECT_FALSE(assistant->isAutoAiming) << c.missing;
    }
}

// ---- AimOnRightJoystickDirection ----

class StickAimTest : public AimTest {
protected:
    StickAimTest() {
        stick = &world().FindByName("Hero")->AddComponent<AimOnRightJoystickDirection>();
        Step();
    }
    void Heading(float yaw) { Angles(0, yaw); }
    AimOnRightJoystickDirection* stick = nullptr;
};

TEST_F(StickAimTest, TheStickAimsAroundThePivotRelativeToTheCameraHeading) {
    EXPECT_EQ(stick->cameraController.Get(), rig);
    struct Case {
        Vec2 axes;
        float heading;
        Vec3 offset;  // from the pivot at (0, 1.5, 8)
    };
    const Case cases[] = {
        {{0.2f, 0}, 0, {5, 0, 0}},    // to the camera's right
        {{0.2f, 0}, 90, {0, 0, -5}},  // the camera faces +X: its right is -Z
        {{0, 1}, 90, {5, 0, 0}},      // forward of that camera
        {{-0.6f, -0.6f}, 0, {-5 / std::sqrt(2.0f), 0, -5 / std::sqrt(2.0f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        Heading(c.heading);
        input().SetJoystick("Look", c.axes);
        Step(2);
        const Vec3 expected = Vec3(0, 1.5f, 8) + c.offset;
        EXPECT_NEAR(Distance(AimOnRightJoystickDirection::AimPosition, expected), 0, 1e-4);
        EXPECT_NEAR(Distance(hero->lookTarget, expected), 0, 1e-4);
        EXPECT_FLOAT_EQ(stick->Xinput, c.axes.x);
        EXPECT_FLOAT_EQ(stick->Yinput, c.axes.y);
    }
    // The up offset lifts along the action object's up axis.
    stick->UpOffset = 0.5f;
    Step();
    EXPECT_NEAR(AimOnRightJoystickDirection::AimPosition.y, 2, 1e-4);
}

TEST_F(StickAimTest, TheDeadZoneIgnoresSmallDeflectionsAndTheStanceGoesOffOnceOnReturn) {
    input().SetJoystick("Look", Vec2(0.05f, 0.05f));
    Step(3);
    EXPECT_FALSE(stick->IsUsingJoystick);
    EXPECT_FALSE(hero->aimStance);
    EXPECT_FLOAT_EQ(stick->Xinput, 0);
    EXPECT_FLOAT_EQ(stick->Yinput, 0);

    input().SetJoystick("Look", Vec2(0.2f, 0));
    hero->aimStanceTimer = 3;
    Step(2);
    EXPECT_TRUE(stick->IsUsingJoystick);
    EXPECT_TRUE(hero->aimStance);
    EXPECT_TRUE(hero->aimStanceIK);
    EXPECT_FLOAT_EQ(hero->aimStanceTimer, 0);

    // Back in the dead zone: the stance goes off once and the last direction stays.
    input().SetJoystick("Look", Vec2(0.02f, 0));
    Step(2);
    EXPECT_FALSE(stick->IsUsingJoystick);
    EXPECT_FALSE(hero->aimStance);
    EXPECT_FALSE(hero->aimStanceIK);
    EXPECT_FLOAT_EQ(stick->Xinput, 0.2f);
    EXPECT_NEAR(Distance(AimOnRightJoystickDirection::AimPosition, Vec3(5, 1.5f, 8)), 0, 1e-4);
    hero->aimStance = true;  // the kit's own aiming is left alone afterwards
    Step(3);
    EXPECT_TRUE(hero->aimStance);
}

TEST_F(StickAimTest, ABlockingItemTheSidescrollerPlaneAndSwitchingOff) {
    // An item that blocks the stance: the stick still aims, the stance stays off.
    Entity& hand = Create("Hand", &world().FindByName("Hero")->transform(), false);
    HeldItem& item = hand.AddComponent<HeldItem>();
    item.itemId = 3;
    item.blocksAimStance = true;
    KitInventory& inventory = world().FindByName("Hero")->AddComponent<KitInventory>();
    inventory.items = {&item};
    inventory.rightHandItemId = 3;
    hero->inventory = &inventory;
    ASSERT_TRUE(inventory.HoldItem(3));
    input().SetJoystick("Look", Vec2(0, -0.5f));
    Step(2);
    EXPECT_TRUE(stick->IsUsingJoystick);
    EXPECT_FALSE(hero->aimStance);

    stick->SidescrollerAimMode = true;
    Step();
    EXPECT_NEAR(Distance(AimOnRightJoystickDirection::AimPosition, Vec3(0, -3.5f, 8)), 0, 1e-4);

    // Switched off, it does nothing at all.
    stick->Enabled = false;
    hero->lookTarget = Vec3(9, 9, 9);
    input().SetJoystick("Look", Vec2(1, 0));
    Step(2);
    EXPECT_FLOAT_EQ(stick->Xinput, 0);
    EXPECT_EQ(hero->lookTarget, Vec3(9, 9, 9));
}

// ---- AimOnMousePosition ----

class MouseAimTest : public AimTest {
protected:
    MouseAimTest() {
        mouse = &world().FindByName("Hero")->AddComponent<AimOnMousePosition>();
        PlaceCamera(Vec3(0, 1, -10));
        Box("Untagged", Vec3(0, 1, 10), Vec3(20, 4, 1));  // a wall, face at z = 9.5, top at 3
        Step();
    }
    Vec2 Centre() const { return Vec2(Screen::width() / 2.0f, Screen::height() / 2.0f); }
    Vec2 Sky() const { return Vec2(Screen::width() / 2.0f, static_cast<float>(Screen::height())); }
    AimOnMousePosition* mouse = nullptr;
};

TEST_F(MouseAimTest, ThePointerDrawsTheAimTowardTheSurfaceItsOverLiftedAlongTheNormal) {
    input().SetPointer(Centre());
    const Vec3 target(0, 1, 9.4f);
    // 10 x frame time of the way a frame, from the origin.
    const float f = 10 * kFrame;
    Step();
    EXPECT_NEAR(Distance(AimOnMousePosition::AimPosition, target * f), 0, 1e-3);
    Step();
    EXPECT_NEAR(Distance(AimOnMousePosition::AimPosition, target * (1 - (1 - f) * (1 - f))), 0, 1e-3);
    for (int i = 0; i < 120; ++i) Step();
    EXPECT_NEAR(Distance(AimOnMousePosition::AimPosition, target), 0, 1e-3);
    EXPECT_EQ(hero->lookTarget, AimOnMousePosition::AimPosition);
}

TEST_F(MouseAimTest, OverTheSkyTheAimDropsToTheOriginUnlessKeptAndOffMeansOrigin) {
    struct Case {
        bool keep;
        bool atOrigin;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.keep);
        mouse->PreventResetingAimPosition = c.keep;
        input().SetPointer(Centre());
        for (int i = 0; i < 60; ++i) Step();
        const Vec3 before = AimOnMousePosition::AimPosition;
        ASSERT_GT(Magnitude(before), 5);
        input().SetPointer(Sky());
        Step(2);
        if (c.atOrigin)
            EXPECT_EQ(AimOnMousePosition::AimPosition, Vec3(0));
        else
            EXPECT_EQ(AimOnMousePosition::AimPosition, before);
        EXPECT_EQ(hero->lookTarget, AimOnMousePosition::AimPosition);
    }
    mouse->Enabled = false;
    Step();
    EXPECT_EQ(AimOnMousePosition::AimPosition, Vec3(0));
    EXPECT_EQ(hero->lookTarget, Vec3(0));
}

TEST_F(MouseAimTest, SideOnTheAimComesTowardMinusZWhenThePointerIsAboveTheCharacter) {
    mouse->TwoDimensional = true;
    PlaceCamera(Vec3(0, 1, -2));
    struct Case {
        Vec2 pointer;
        float z;  // where the aim settles in depth
    };
    for (const Case& c : {Case{Centre(), 8 - 3}, Case{Vec2(static_cast<float>(Screen::width()), Screen::height() / 2.0f), 8}}) {
        SCOPED_TRACE(c.pointer.x);
        input().SetPointer(c.pointer);
        for (int i = 0; i < 240; ++i) Step();
        EXPECT_NEAR(AimOnMousePosition::AimPosition.z, c.z, 1e-2);
    }
}

}  // namespace
}  // namespace barnhold
