// The test level (tests/data/level) turned into a small tutorial: the fixed camera becomes
// the player's orbit rig, the player gets a capsule on a body without gravity and an
// animator with "Speed" and a second layer with "Idle", the wave director starts
// disabled, the preparation panel and countdown start hidden, and a "Tutorial" trigger
// with the intro, its cutscene ("TestIntro": AudioPlay(1) at 0.5, AudioPlay(2) at 3.5,
// DirectorJump at 6 to 8, DirectorEnd at 9.5, a "Camera" track), the timeline camera,
// the third camera rig, the gate point, a guide arrow and two shop lists with buy buttons.
// Each test may edit the scene's JSON before it loads.
#pragma once

#include "platform/animation/animator.h"
#include "platform/animation/timeline.h"
#include "platform/audio/audio_service.h"
#include "platform/audio/audio_source.h"
#include "platform/core/random.h"
#include "platform/input/input.h"
#include "platform/kit/character.h"
#include "platform/kit/orbit_camera.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"
#include "platform/storage/files.h"
#include "platform/ui/controls.h"
#include "audio/music.h"
#include "session/game.h"
#include "session/waves.h"
#include "support/scene_fixture.h"
#include "tutorial/on_trigger_tutorial.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace barnhold::test {

// What the weapon card's events call.
class IntroTestProbe : public bh::Component {
public:
    // The arguments in call order. The first list of WeaponChangeEvents sends 1 and the second
    // sends 2, so the values show which list ran, how often and in what order.
    std::vector<int> hits;
    void Hit(int v) { hits.push_back(v); }
};

// The clips are numbered like their places in the intro's AudioClips list, so Voice1 is entry 1.
// The Upper layer starts in Wave, which lets a test tell a change to Idle from the starting state.
// The jump at 6 s goes to the intro's TimeToJump of 8, so DirectorEnd at 9.5 comes 6 + 1.5 = 7.5 s
// after the start, not 9.5 s. A test that edits TimeToJump changes that sum.
inline const char* kIntroAssets = R"({"assets": [
  {"type": "AudioClip", "name": "Voice0", "length": 2},
  {"type": "AudioClip", "name": "Voice1", "length": 2},
  {"type": "AudioClip", "name": "Voice2", "length": 2},
  {"type": "AudioClip", "name": "Voice3", "length": 2},
  {"type": "AudioClip", "name": "Voice4", "length": 2},
  {"type": "AnimatorController", "name": "IntroPlayer",
   "parameters": [{"name": "Speed", "type": "float"}],
   "layers": [{"name": "Base", "defaultState": "Move", "states": [{"name": "Move", "clip": "Move", "length": 1, "loop": true}]},
              {"name": "Upper", "defaultState": "Wave", "states": [
                {"name": "Wave", "clip": "Wave", "length": 1, "loop": true},
                {"name": "Idle", "clip": "Idle", "length": 1, "loop": true}]}]},
  {"type": "Timeline", "name": "TestIntro", "duration": 10, "signals": [
    {"time": 0.5, "op": "AudioPlay", "arg": 1}, {"time": 3.5, "op": "AudioPlay", "arg": 2},
    {"time": 6, "op": "DirectorJump"}, {"time": 9.5, "op": "DirectorEnd"}],
   "tracks": [{"name": "Camera", "keys": [
     {"time": 0, "position": [0, 10, -20], "rotation": [30, 0, 0], "fov": 40},
     {"time": 10, "position": [0, 5, 20], "rotation": [10, 0, 0], "fov": 30}]}]}]})";

// The parts of the level the intro adds or changes.
inline const char* kIntroParts = R"({
  "rig": {"name": "CameraRig", "position": [0, 1.6, 0],
    "components": [{"type": "OrbitCamera", "yaw": 0, "yawTarget": 0, "pitch": 0, "pitchTarget": 0, "distance": 5}],
    "children": [{"name": "Camera Pivot", "children": [
      {"name": "MainCamera", "tag": "MainCamera", "position": [0, 0, -5], "components": [{"type": "Camera", "fieldOfView": 60}]}]}]},
  "tutorial": {"name": "Tutorial", "position": [0, 0, 10],
    "components": [
      {"type": "BoxCollider", "isTrigger": true, "size": [10, 4, 2], "center": [0, 1, 0]},
      {"type": "OnTriggerTutorial", "Director": "#/Tutorial/TimelinePlayer", "TimelineCamera": "#/Tutorial/TimelineCamera",
       "ThirdCameraParent": "#/Tutorial/ThirdCameraRig", "Timer": "#/HUD/Timer", "Preparation": "#/HUD/Preparation",
       "WaveManagerComponent": "#/Level/WaveDirector/WaveManager", "Arrow": "#/GuideArrow",
       "PointToCamera": "#/Tutorial/GatePoint", "TimeToJump": 8, "ThirdPersonCameraController": "#/CameraRig/OrbitCamera",
       "contentTraps": "#/Lists/Traps", "content": "#/Lists/Weapons",
       "AudioClips": ["@AudioClip/Voice0", "@AudioClip/Voice1", "@AudioClip/Voice2", "@AudioClip/Voice3", "@AudioClip/Voice4"],
       "WeaponChangeEvents": [[{"target": "#/Probe/IntroTestProbe", "op": "Hit", "arg": 1}],
                              [{"target": "#/Probe/IntroTestProbe", "op": "Hit", "arg": 2}]]},
      {"type": "TimelinePlayer", "timeline": "@Timeline/TestIntro", "endMode": "hold",
       "bindings": {"Camera": "#/Tutorial/TimelineCamera"}}],
    "children": [
      {"name": "TimelineCamera", "tag": "MainCamera", "active": false, "components": [{"type": "Camera", "fieldOfView": 40}]},
      {"name": "ThirdCameraRig", "children": [{"name": "Pivot", "children": [
        {"name": "Camera", "tag": "MainCamera", "position": [0, 0, -5], "components": [{"type": "Camera", "fieldOfView": 60}]}]}]},
      {"name": "GatePoint", "position": [10, 1.6, 0]}]},
  "arrow": {"name": "GuideArrow", "active": false},
  "lists": {"name": "Lists", "children": [
    {"name": "Traps", "children": [
      {"name": "Spike", "children": [{"name": "Button_Buy", "components": [{"type": "UiButton"}]}]},
      {"name": "Bear", "children": [{"name": "Button_Buy", "components": [{"type": "UiButton"}]}]}]},
    {"name": "Weapons", "children": [
      {"name": "Pistol", "children": [{"name": "Button_Buy", "components": [{"type": "UiButton"}]}]},
      {"name": "Rifle", "children": [{"name": "Frame", "children": [
        {"name": "Button_Buy", "components": [{"type": "UiButton"}]}]}]}]}]},
  "probe": {"name": "Probe", "components": [{"type": "IntroTestProbe"}]}
})";

// The constructor loads the assets, Scene() builds the JSON, a test may edit it through the static
// helpers, and Load() creates the entities and fills the pointers below. Tests then drive the
// intro with Enter and StepUntil. Nothing below `Json` that reads a pointer member may run before
// Load.
class IntroLevel : public bh::test::SceneFixture, public ::testing::Test {
public:
    using Json = nlohmann::json;

    // The seed comes first so that random choices repeat from run to run. The assets must be in
    // place before Load, because the scene names them, for example
    // "@AnimatorController/IntroPlayer". The checks are EXPECT because googletest's ASSERT macros
    // return from the function, which a constructor does not allow.
    IntroLevel() {
        bh::Random::Seed(20261228);
        world().Service<bh::Input>();
        bh::LoadResult loaded = assets().LoadFolder(BARNHOLD_TEST_DATA_DIR "/level");
        EXPECT_TRUE(loaded.ok);
        EXPECT_TRUE(AddAssets("intro.json", kIntroAssets).ok);
    }

    // The scene as JSON, to edit before Load.
    Json Scene() const {
        // Read from disk on each call, so edits to one scene never reach the next. EXPECT is used
        // here because ASSERT needs a function that returns void.
        std::string text;
        EXPECT_EQ(bh::ReadFile(BARNHOLD_TEST_DATA_DIR "/level/scenes/TestLevel.json", text), bh::ReadStatus::Ok);
        Json scene = Json::parse(text);
        const Json parts = Json::parse(kIntroParts);
        // Each call gives another name, IntroLevel1, then IntroLevel2, so two scenes from one
        // fixture do not share one.
        scene["scene"] = "IntroLevel" + std::to_string(++scenes_);
        Json& entities = scene["entities"];
        // The player's rig first: its camera is the session's.
        entities.erase(entities.begin());
        // The entity removed above is chosen by place, not by name: the test level must keep its
        // fixed camera as the first entity, or something else is lost here.
        entities.insert(entities.begin(), parts["rig"]);
        for (Json& e : entities) {
            if (e["name"] == "Player") {
                // At the origin the player is well short of the trigger, which spans z 9 to 11, so
                // the intro cannot start until Enter moves the player.
                e["position"] = Json::array({0, 0, 0});
                for (Json& c : e["components"]) {
                    // The whole body is replaced, so other settings from the file are dropped; the
                    // animator below keeps its settings and only gets another controller.
                    if (c["type"] == "RigidBody") c = Json{{"type", "RigidBody"}, {"useGravity", false}};
                    if (c["type"] == "Animator") c["controller"] = "@AnimatorController/IntroPlayer";
                }
                // Added after the loop over the components, since growing the array could
                // invalidate the references the loop holds. With a height of 1.8 and the centre at
                // 0.9, the capsule's foot is at the player's position.
                e["components"].push_back(Json{{"type", "CapsuleCollider"}, {"radius", 0.4}, {"height", 1.8},
                                               {"center", Json::array({0, 0.9, 0})}});
            }
            if (e["name"] == "HUD")
                for (Json& c : e["children"])
                    if (c["name"] == "Preparation" || c["name"] == "Timer") c["active"] = false;
            // The switch is set on the first component, so WaveManager must stay first on
            // WaveDirector. Only the component is disabled; the entity stays active and Load still
            // finds the manager.
            if (e["name"] == "Level")
                for (Json& c : e["children"])
                    if (c["name"] == "WaveDirector") c["components"][0]["enabled"] = false;
        }
        // Appended after the loop, so none of the edits above touch these parts.
        for (const char* part : {"tutorial", "arrow", "lists", "probe"}) entities.push_back(parts[part]);
        return scene;
    }
    // Looks at top-level entities only, and the first match wins. The result refers into `scene`,
    // so take it again after adding entities. When nothing matches, the test is marked as failed
    // and the scene itself is returned, just so that there is something to refer to.
    static Json& EntityNamed(Json& scene, const std::string& name) {
        for (Json& e : scene["entities"])
            if (e["name"] == name) return e;
        ADD_FAILURE() << "no entity " << name;
        return scene;
    }
    // Gives the first component of the type, with the same rules for a missing one and for how
    // long the reference holds.
    static Json& ComponentOf(Json& entity, const std::string& type) {
        for (Json& c : entity["components"])
            if (c["type"] == type) return c;
        ADD_FAILURE() << "no component " << type;
        return entity;
    }
    static Json& IntroSpec(Json& scene) { return ComponentOf(EntityNamed(scene, "Tutorial"), "OnTriggerTutorial"); }

    // Returns void so that ASSERT can be used. A failed ASSERT leaves only this function: the
    // calling test goes on, perhaps with some pointers still null, unless it checks
    // HasFatalFailure.
    void Load(const Json& scene) {
        ASSERT_NE(LoadSceneJson(scene.dump()), nullptr);
        game = Game::Instance();
        intro = world().FindFirst<OnTriggerTutorial>();
        director = world().FindFirst<WaveManager>();
        timeline = world().FindFirst<bh::TimelinePlayer>();
        rig = world().FindFirst<bh::OrbitCamera>();
        player = world().FindWithTag("Player");
        // Must come before the lines below, which read through `rig` and `game`.
        ASSERT_TRUE(game && intro && director && timeline && rig && player);
        rigCamera = rig->camera.Get();
        // The timeline camera starts inactive, so it is looked up below its active root.
        timelineCamera = Under("Tutorial", "TimelineCamera")->GetComponent<bh::Camera>();
        thirdCamera = Under("Tutorial", "ThirdCameraRig/Pivot/Camera")->GetComponent<bh::Camera>();
        prep = game->backgroundMusicManager->PrepStageMusic.Get();
        ASSERT_TRUE(rigCamera && timelineCamera && thirdCamera && prep);
    }
    void Load() { Load(Scene()); }

    // A missing path fails the test by name but does not stop it, so callers still have to expect
    // null.
    bh::Entity* Find(const std::string& path) {
        bh::Entity* e = world().FindByName(path);
        if (!e) ADD_FAILURE() << "no entity " << path;
        return e;
    }
    // Inactive ones too, below an active root.
    bh::Entity* Under(const std::string& root, const std::string& path) {
        bh::Entity* r = Find(root);
        // A missing root carries on as null, so it is reported twice: by Find and again with the
        // full path.
        bh::Transform* t = r ? r->transform().Find(path) : nullptr;
        if (!t) ADD_FAILURE() << "no entity " << root << "/" << path;
        return t ? &t->entity() : nullptr;
    }
    bh::Transform* Pivot() { return &Under("Tutorial", "ThirdCameraRig/Pivot")->transform(); }
    // Takes the path below Lists, such as "Traps/Spike". The button is tried directly under the
    // card and then under its Frame: "Weapons/Rifle" is found only by the second try. A missing
    // card fails the test, while a card without a button just gives null.
    bh::UiButton* Buy(const std::string& card) {
        bh::Entity* e = Find("Lists/" + card);
        if (!e) return nullptr;
        bh::Transform* b = e->transform().Find("Button_Buy");
        if (!b) b = e->transform().Find("Frame/Button_Buy");
        return b ? b->entity().GetComponent<bh::UiButton>() : nullptr;
    }

    // Moves the player into the trigger and steps to the frame whose fixed step sees the
    // entry (a frame of 1/64 s does not always hold one of 0.02 s).
    void Enter() {
        // This is the centre of the trigger, put there in one move with no walk. Two frames make
        // 0.03125 s, more than one fixed step of 0.02 s, so a limit of three is enough. Stopping
        // at the first frame in which fixedTime changes keeps later frame counts tied to the
        // entry.
        player->transform().SetPosition(bh::Vec3(0, 0, 10));
        for (int i = 0; i < 3; ++i) {
            const double fixedBefore = world().time().fixedTime;
            Step();
            if (world().time().fixedTime != fixedBefore) break;
        }
    }
    // Frames until the intro reaches `stage` (at most `seconds`); the frames taken.
    int StepUntil(OnTriggerTutorial::Stage stage, double seconds) {
        // The limit counts 64 frames to a second, so it is in seconds only at the default frame
        // time: 2 s allows 128 frames. The result is 0 if the stage is already reached. A result
        // at the limit does not tell success from failure, so check the stage as well.
        int frames = 0;
        while (intro->stage() != stage && frames < seconds * 64) {
            Step();
            ++frames;
        }
        return frames;
    }
    // One-shots of a clip on the preparation music source.
    int VoiceCount(const std::string& clip) {
        // Counts over the recorder's whole list, so the number grows through the test. The source
        // id leaves out the same clip played elsewhere, and `oneShot` leaves out the source's own
        // music.
        int n = 0;
        for (const bh::AudioEvent& e : world().Service<bh::AudioService>().recorder().events())
            n += e.kind == bh::AudioEventKind::Start && e.oneShot && e.clip == clip && e.sourceId == prep->sourceId();
        return n;
    }

    // Null until Load fills them. They are plain pointers, so one must not be used after its
    // entity is destroyed.
    Game* game = nullptr;
    OnTriggerTutorial* intro = nullptr;
    WaveManager* director = nullptr;
    bh::TimelinePlayer* timeline = nullptr;
    bh::OrbitCamera* rig = nullptr;
    bh::Entity* player = nullptr;
    bh::Camera* rigCamera = nullptr;
    bh::Camera* timelineCamera = nullptr;
    bh::Camera* thirdCamera = nullptr;
    bh::AudioSource* prep = nullptr;

private:
    // Mutable because Scene() is const but still has to count its calls.
    mutable int scenes_ = 0;
};

}  // namespace barnhold::test
