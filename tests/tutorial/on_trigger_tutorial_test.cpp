/*
 * Plays a level's intro frame by frame and checks the state OnTriggerTutorial reaches. Walking
 * into the trigger moves it from Idle to Cutscene, which freezes the player and starts the
 * timeline; DirectorEnd leads to Camera, where a third camera turns to the gates and rests; then
 * Done gives control back. A case needs Load, a first Step and the entry in that order, and then
 * either lets the timeline fire DirectorEnd or calls it directly to save the wait. Scene variants
 * are made by editing the JSON before Load, and durations are counted in frames of 1/64 s.
 */
#include "intro_level.h"

#include "platform/physics/colliders.h"
#include "session/windows.h"

#include <cmath>
#include <string>
#include <vector>

namespace barnhold {

// Scene data can then create the probe under this name and use Hit as the op of an event. The
// calls end up in hits, which is how the weapon card's events are observed.
BH_REGISTER_COMPONENT(test::IntroTestProbe, "IntroTestProbe") { r.Op("Hit", &test::IntroTestProbe::Hit); }

namespace {

using bh::Camera;
using bh::LogLevel;
using bh::Vec3;
using Stage = OnTriggerTutorial::Stage;

// Frames in one second at the usual frame time of 1/64 s, so a limit of 10 * kPerSecond is 640
// frames. It no longer measures seconds once a test changes the time with SetFrameTime.
constexpr int kPerSecond = 64;

class IntroTest : public test::IntroLevel {
protected:
    // Loaded, its first frame run, and the player in the trigger.
    void StartCutscene(const Json& scene) {
        Load(scene);
        Step();
        Enter();
        // A failed ASSERT leaves only this helper and the calling test runs on, so later checks
        // may fail as a consequence of this one.
        ASSERT_EQ(intro->stage(), Stage::Cutscene);
    }
    void StartCutscene() { StartCutscene(Scene()); }
    // The gate point where the third camera has to turn `yaw` degrees from the player's view.
    void GateAtYaw(float yaw) {
        // Taken from the player's rig, because the third camera starts its turn from that pivot.
        // The point lies 10 units away at the same height, so the turn is a pure yaw: 0 is along
        // +z, and 90 swings the offset onto the x axis. Needs a loaded scene.
        const Vec3 from = rig->pivot()->position();
        Under("Tutorial", "GatePoint")->transform().SetPosition(from + bh::Euler(0, yaw, 0) * Vec3(0, 0, 10));
    }
    bool WindowsClosed() const {
        // Null entries in the list are passed over; a single window whose state is on is enough to
        // fail.
        for (const auto& w : game->WindowsManager->windows)
            if (w && w->state()) return false;
        return true;
    }
    int Warnings(const std::string& text) const { return log().Count(LogLevel::Warning, text); }
    // Clears the world for the next case of a table.
    void Unload() {
        // The world object outlives its entities, so a time scale or frame time changed by one
        // case would carry into the next and shift its frame counts. The fixture's pointers into
        // the scene, such as intro and player, must not be used again until the next Load.
        world().DestroyAllNow();
        world().SetTimeScale(1);
        SetFrameTime(1.0f / 64);
    }
};

TEST_F(IntroTest, TheWalkInFreezesThePlayerAndTheCutscenePlaysItsLinesAndCamera) {
    Load();
    Step();
    EXPECT_EQ(intro->stage(), Stage::Idle);
    EXPECT_FALSE(Under("Tutorial", "ThirdCameraRig")->activeSelf());
    EXPECT_EQ(intro->thirdCamera.Get(), thirdCamera);
    EXPECT_EQ(intro->CameraParent.Get(), &rig->transform());
    EXPECT_EQ(Camera::Main(), rigCamera);
    EXPECT_EQ(game->MainCamera.Get(), rigCamera);
    game->OpenTraps();
    Step();

    auto* body = player->GetComponent<bh::RigidBody>();
    // Gives the freeze something to stop: a body already at rest would pass the zero velocity
    // check without the intro doing anything.
    body->SetVelocity(Vec3(0, 0, 4));
    Enter();  // frame E: the timeline's first advance
    EXPECT_EQ(intro->stage(), Stage::Cutscene);
    EXPECT_EQ(intro->player.Get(), player);
    EXPECT_EQ(body->velocity(), Vec3(0, 0, 0));
    EXPECT_FALSE(player->GetComponent<bh::KitCharacter>()->enabled());
    EXPECT_FALSE(rig->enabled());
    EXPECT_FALSE(rig->entity().activeSelf());
    EXPECT_TRUE(timelineCamera->entity().activeSelf());
    EXPECT_TRUE(timeline->isPlaying());
    EXPECT_EQ(Camera::Main(), timelineCamera);
    // Camera::Main follows the camera that is active now, while the session keeps its own
    // reference. The cutscene must leave that reference on the player's camera, because the level
    // returns to it at the end.
    EXPECT_EQ(game->MainCamera.Get(), rigCamera);
    Step();
    EXPECT_TRUE(WindowsClosed());
    auto* animator = player->GetComponent<bh::Animator>();
    EXPECT_EQ(animator->GetFloat("Speed"), 0);
    EXPECT_EQ(std::string(animator->CurrentState(1).name), "Idle");
    // Kept to compare at the end of the cutscene: a frozen player may not drift during the 7.5 s.
    const Vec3 standing = player->transform().position();

    // The voice lines at 0.5 and 3.5 s of the cutscene, on the preparation music.
    Step(29);  // 31 frames of the timeline
    EXPECT_EQ(VoiceCount("Voice1"), 0);
    Step();
    EXPECT_EQ(VoiceCount("Voice1"), 1);
    Step(96);  // 2 s
    // The camera track: from (0, 10, -20) at 0 to (0, 5, 20) at 10, fov 40 to 30.
    EXPECT_NEAR(bh::Distance(timelineCamera->transform().position(), Vec3(0, 9, -12)), 0, 1e-3f);
    // At 2 s a fifth of the 10 s track has passed: y = 10 - 5 / 5 = 9 and z = -20 + 40 / 5 = -12
    // for the position above, and fov = 40 - 10 / 5 = 38 here.
    EXPECT_NEAR(timelineCamera->fieldOfView, 38, 1e-3f);
    Step(96);
    EXPECT_EQ(VoiceCount("Voice2"), 1);

    // The jump at 6 s skips to 8 s, so the end at 9.5 s comes 7.5 s after the entry.
    const int frames = StepUntil(Stage::Camera, 10);
    // The frames already run are 1 for the entry, 1, then 29 + 1 = 30 up to the first voice line,
    // and twice 96, together 224. StepUntil therefore has to add 256, since 7.5 s * 64 = 480.
    EXPECT_EQ(frames + 1 + 1 + 30 + 96 + 96, 480);
    EXPECT_FALSE(timelineCamera->entity().activeSelf());
    EXPECT_FALSE(player->activeSelf());
    EXPECT_FALSE(timeline->isPlaying());
    EXPECT_FALSE(intro->GetComponent<bh::BoxCollider>()->enabled());
    EXPECT_EQ(Camera::Main(), thirdCamera);
    EXPECT_TRUE(Find("HUD")->transform().Find("Preparation")->entity().activeSelf());
    EXPECT_TRUE(Find("HUD")->transform().Find("Timer")->entity().activeSelf());
    EXPECT_TRUE(director->enabled());
    EXPECT_EQ(player->transform().position(), standing);
    EXPECT_EQ(Warnings("OnTriggerTutorial"), 0);
    EXPECT_EQ(Warnings("Timeline"), 0);
    EXPECT_EQ(log().Count(LogLevel::Error, ""), 0);
}

TEST_F(IntroTest, TheThirdCameraTurnsToTheGatesThenControlComesBack) {
    StartCutscene();
    GateAtYaw(90);
    // Read while the cutscene runs, before the third camera takes over, as the values the handover
    // has to copy: its rig is placed at this position and its original rotation is this view.
    const Vec3 pivotAt = rig->pivot()->position();
    const bh::Quat view = rig->pivot()->rotation();
    ASSERT_LT(StepUntil(Stage::Camera, 10), 10 * kPerSecond);
    const bh::Quat target = bh::Euler(0, 90, 0);
    EXPECT_NEAR(bh::Angle(intro->targetRotation, target), 0, 0.01f);
    EXPECT_NEAR(bh::Angle(intro->originalRotation, view), 0, 0.01f);
    EXPECT_EQ(Under("Tutorial", "ThirdCameraRig")->transform().position(), pivotAt);
    // The first step is taken in the frame of the end: 3/64 of the gap a frame.
    EXPECT_NEAR(bh::Angle(Pivot()->rotation(), target), 90 * 61.0f / 64, 0.05f);
    // Starts at 1 because the frame that ended the cutscene has already turned once. The limit of
    // 1000 only stops a turn that never gets close enough from looping for ever.
    int steps = 1;
    while (bh::Angle(Pivot()->rotation(), target) > OnTriggerTutorial::kStopAngle && steps < 1000) {
        Step();
        ++steps;
    }
    // The gap shrinks by the factor 61/64 in a frame: 90 * (61/64)^122 is about 0.257 degrees and
    // one more step leaves about 0.245, the first value within kStopAngle.
    EXPECT_EQ(steps, 123);
    // The field of view closes in on 20 from 60 by the same factor, so 40 * (61/64)^123, about
    // 0.11, is still left when the turn stops. It is not snapped to the exact end value.
    EXPECT_NEAR(thirdCamera->fieldOfView, 20.11f, 0.005f);
    const bh::Quat rest = Pivot()->rotation();

    // 2 s on the gates from the frame after the last turn.
    Step(128);
    EXPECT_EQ(intro->stage(), Stage::Camera);
    EXPECT_EQ(Camera::Main(), thirdCamera);
    EXPECT_EQ(Pivot()->rotation(), rest);
    Step();
    EXPECT_EQ(intro->stage(), Stage::Done);
    EXPECT_TRUE(player->activeSelf());
    EXPECT_TRUE(player->GetComponent<bh::KitCharacter>()->enabled());
    EXPECT_TRUE(rig->isActiveAndEnabled());
    EXPECT_FALSE(Under("Tutorial", "ThirdCameraRig")->activeSelf());
    EXPECT_EQ(Camera::Main(), rigCamera);
    EXPECT_EQ(game->MainCamera.Get(), rigCamera);
    EXPECT_TRUE(game->gameInterface->state());
    EXPECT_EQ(world().timeScale(), 1);
    // Not turned back while hidden.
    Step(64);
    EXPECT_EQ(Pivot()->rotation(), rest);
}

TEST_F(IntroTest, ALongFirstFrameOfTheTurnGoesStraightToTheGates) {
    StartCutscene();
    GateAtYaw(90);
    // Puts the timeline beyond the jump at 6 s and just short of the end at 9.5 s. The next frame
    // adds at most 1/3 s and reaches about 9.73, so the end and the first turn step fall into one
    // long frame.
    timeline->SetTime(9.4);
    SetFrameTime(0.5f);
    Step();
    ASSERT_EQ(intro->stage(), Stage::Camera);
    // The engine caps a frame at 1/3 s, so the factor is 1 within a float's last bit.
    EXPECT_NEAR(thirdCamera->fieldOfView, 20, 1e-4f);
    EXPECT_LT(bh::Angle(Pivot()->rotation(), bh::Euler(0, 90, 0)), 0.01f);
}

TEST_F(IntroTest, AtTimeScaleZeroTheTurnAndRestHoldButTheVoiceLineComesOnRealTime) {
    StartCutscene();
    GateAtYaw(90);
    world().SetTimeScale(0);
    Step();
    // Called directly, so the Camera stage begins while the game is paused; what follows shows
    // which of its waits use game time and which real time.
    intro->DirectorEnd();
    const bh::Quat start = Pivot()->rotation();
    int voicedAt = -1;
    // Twelve real seconds outlast the latest moment the voice line may come, so a second playing
    // would show in the count after the loop.
    for (int frame = 1; frame <= 12 * kPerSecond; ++frame) {
        Step();
        if (voicedAt < 0 && VoiceCount("Voice0") == 1) voicedAt = frame;
    }
    EXPECT_EQ(intro->stage(), Stage::Camera);
    EXPECT_EQ(Pivot()->rotation(), start);
    EXPECT_EQ(thirdCamera->fieldOfView, 60);
    // The delay is accepted anywhere from 5 to 10 s, that is from frame 320 to 641, with one frame
    // of slack at the upper end.
    EXPECT_GE(voicedAt, 5 * kPerSecond);
    EXPECT_LE(voicedAt, 10 * kPerSecond + 1);
    EXPECT_EQ(VoiceCount("Voice0"), 1);

    world().SetTimeScale(1);
    // With the clock running again, the 90 degree turn takes 123 steps and the rest about 2 s,
    // near 4 s in all, so 6 s is ample. The voice line has been used up and must not come again.
    EXPECT_LT(StepUntil(Stage::Done, 6), 6 * kPerSecond);
    EXPECT_EQ(VoiceCount("Voice0"), 1);
}

TEST_F(IntroTest, VoiceLinesByIndexAndTheWarningForOthers) {
    Load();
    Step();
    struct Case {
        int id;
        const char* clip;  // null: nothing plays
    };
    // The indices 0 to 4 have clips; 5 is the first one past the end, and -1 checks that a
    // negative index is rejected too.
    const Case cases[] = {{2, "Voice2"}, {0, "Voice0"}, {4, "Voice4"}, {5, nullptr}, {-1, nullptr}, {99, nullptr}};
    int warnings = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The recorder keeps the events of earlier rows, so the sizes before and after the call
        // are compared: a valid index adds exactly one event, a bad one adds none. The warning
        // count is running as well, and reaches 3 after the last row.
        const size_t before = world().Service<bh::AudioService>().recorder().events().size();
        intro->AudioPlay(c.id);
        const size_t after = world().Service<bh::AudioService>().recorder().events().size();
        if (c.clip) {
            EXPECT_EQ(after, before + 1);
            EXPECT_EQ(VoiceCount(c.clip), 1);
        } else {
            EXPECT_EQ(after, before);
            ++warnings;
        }
        EXPECT_EQ(Warnings(OnTriggerTutorial::kBadClipWarning), warnings);
    }
}

TEST_F(IntroTest, TheDelayedLineWithoutClipsOnlyWarns) {
    Json scene = Scene();
    IntroSpec(scene)["AudioClips"] = Json::array();
    StartCutscene(scene);
    intro->DirectorEnd();
    // Two frames more than the longest delay, so the line has surely come due. The missing clip
    // costs one warning and the intro goes on.
    Step(10 * kPerSecond + 2);
    EXPECT_EQ(Warnings(OnTriggerTutorial::kBadClipWarning), 1);
    EXPECT_EQ(VoiceCount("Voice0"), 0);
}

TEST_F(IntroTest, TheFirstTrapCardShowsTheArrowAndTheSecondWeaponCardRaisesItsEvents) {
    Load();
    Step();
    auto* probe = world().FindFirst<test::IntroTestProbe>();
    bh::Entity* guide = intro->Arrow.Get();
    ASSERT_TRUE(probe && guide);
    // Counts the clicks through the button's own listener, which must keep working beside the hook
    // that the intro adds later and after the arrow is gone. It ends at 4: one click before the
    // hook and three after it.
    int own = 0;
    Buy("Traps/Spike")->onClick.AddListener([&] { ++own; });
    // Not hooked before the turn to the gates.
    Buy("Traps/Spike")->Click();
    Buy("Weapons/Rifle")->Click();
    EXPECT_FALSE(guide->activeSelf());
    EXPECT_TRUE(probe->hits.empty());

    Enter();
    intro->DirectorEnd();
    // The other trap card and the other weapon card are clicked first, to show that only one card
    // in each list is hooked.
    Buy("Traps/Bear")->Click();
    Buy("Weapons/Pistol")->Click();
    EXPECT_FALSE(guide->activeSelf());
    EXPECT_TRUE(probe->hits.empty());
    Buy("Traps/Spike")->Click();
    EXPECT_TRUE(guide->activeSelf());
    EXPECT_EQ(own, 2);
    Buy("Traps/Spike")->Click();
    EXPECT_TRUE(guide->activeSelf());
    Buy("Weapons/Rifle")->Click();
    EXPECT_EQ(probe->hits, (std::vector<int>{1, 2}));
    // The hook stays after its first use: a second click raises both events again, in the same
    // order.
    Buy("Weapons/Rifle")->Click();
    EXPECT_EQ(probe->hits, (std::vector<int>{1, 2, 1, 2}));

    // The arrow removed itself: a later buy does nothing.
    world().Destroy(*guide);
    Step();
    Buy("Traps/Spike")->Click();
    EXPECT_EQ(own, 4);
    EXPECT_EQ(Warnings("OnTriggerTutorial"), 0);
}

TEST_F(IntroTest, AMissingBuyButtonLeavesItsHookOut) {
    struct Case {
        const char* label;
        std::function<void(Json&)> edit;
    };
    // Both helpers return a reference into the scene, so the edits below change the JSON that is
    // loaded. A trap's button is the first child of its card, while a weapon's button lies one
    // level deeper.
    auto traps = [](Json& scene) -> Json& { return EntityNamed(scene, "Lists")["children"][0]["children"]; };
    auto weapons = [](Json& scene) -> Json& { return EntityNamed(scene, "Lists")["children"][1]["children"]; };
    const Case cases[] = {
        {"renamed buttons", [&](Json& s) {
             traps(s)[0]["children"][0]["name"] = "Button";
             weapons(s)[1]["children"][0]["children"][0]["name"] = "Button";
         }},
        {"buttons without a button", [&](Json& s) {
             traps(s)[0]["children"][0]["components"] = Json::array();
             weapons(s)[1]["children"][0]["children"][0]["components"] = Json::array();
         }},
        {"one weapon card and no trap card", [&](Json& s) {
             traps(s) = Json::array();
             weapons(s).erase(1);
         }},
        {"no lists", [&](Json& s) {
             IntroSpec(s).erase("contentTraps");
             IntroSpec(s).erase("content");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Json scene = Scene();
        c.edit(scene);
        StartCutscene(scene);
        intro->DirectorEnd();
        Step();
        // Passing true takes in buttons on inactive objects as well, so no card can hide a hook
        // that was attached to the wrong button.
        for (bh::UiButton* b : world().FindAll<bh::UiButton>(true)) b->Click();
        EXPECT_FALSE(intro->Arrow->activeSelf());
        EXPECT_TRUE(world().FindFirst<test::IntroTestProbe>()->hits.empty());
        EXPECT_EQ(intro->stage(), Stage::Camera);
        Unload();
    }
}

TEST_F(IntroTest, AStoppedDirectorRunsItsWholeFirstPreparationARunningOneEndsIt) {
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        Json scene = Scene();
        Json& level = EntityNamed(scene, "Level");
        // The director is found by name among the level's children, and its first component is the
        // one edited. The 20 s preparation is long enough to tell a fresh timer from one that has
        // already run for a while.
        for (Json& c : level["children"])
            if (c["name"] == "WaveDirector") {
                c["components"][0]["enabled"] = running;
                c["components"][0]["readyTime"] = 20;
            }
        StartCutscene(scene);
        Step(kPerSecond);
        intro->DirectorEnd();
        Step();
        if (running) {
            EXPECT_FALSE(director->isTimerActive);
            EXPECT_TRUE(director->wavesBegan);
        } else {
            EXPECT_TRUE(director->isTimerActive);
            EXPECT_FALSE(director->isReady);
            // The second of cutscene before this must not have been taken off: a disabled director
            // starts its full 20 s only when the cutscene ends. The tolerance of 0.05 s leaves
            // room for about three frames.
            EXPECT_NEAR(director->timer, 20, 0.05);
            Step(19 * kPerSecond);
            EXPECT_TRUE(director->isTimerActive);
            EXPECT_FALSE(director->wavesBegan);
            // Together with the frame after DirectorEnd this makes 1 + 1216 + 65 = 1282 frames,
            // just past the 1280 of a 20 s timer.
            Step(kPerSecond + 1);
            EXPECT_TRUE(director->wavesBegan);
        }
        Unload();
    }
}

TEST_F(IntroTest, TheIntroRunsOnce) {
    Json scene = Scene();
    // A second object with the player's tag, a body and a character, kept inactive until the
    // cutscene runs. If the intro took it for a new player, it would freeze it and replace the
    // first.
    Json impostor = Json::parse(R"({"name": "Impostor", "tag": "Player", "active": false, "position": [3, 0, 10],
        "components": [{"type": "RigidBody", "useGravity": false}, {"type": "CapsuleCollider", "radius": 0.4, "height": 1.8},
                       {"type": "KitCharacter"}]})");
    scene["entities"].push_back(impostor);
    StartCutscene(scene);
    bh::Entity* other = nullptr;
    // The search has to include inactive objects, because the impostor is not switched on until it
    // has been found.
    for (bh::KitCharacter* k : world().FindAll<bh::KitCharacter>(true))
        if (k->entity().name() == "Impostor") other = &k->entity();
    ASSERT_TRUE(other);
    other->SetActive(true);
    Step(2);
    EXPECT_EQ(intro->player.Get(), player);
    EXPECT_TRUE(other->GetComponent<bh::KitCharacter>()->enabled());
    EXPECT_EQ(intro->stage(), Stage::Cutscene);
    other->SetActive(false);

    intro->DirectorEnd();
    // Only the first call may count. A repeat during the turn must not restart it, and the one
    // after Done must not bring the third camera back or start another delayed voice line.
    intro->DirectorEnd();
    EXPECT_EQ(intro->stage(), Stage::Camera);
    ASSERT_LT(StepUntil(Stage::Done, 12), 12 * kPerSecond);
    intro->DirectorEnd();
    // Longer than the greatest voice delay of 10 s, so a second line asked for by a repeated call
    // would have been heard by now.
    Step(11 * kPerSecond);
    EXPECT_EQ(intro->stage(), Stage::Done);
    EXPECT_EQ(VoiceCount("Voice0"), 1);
    EXPECT_FALSE(Under("Tutorial", "ThirdCameraRig")->activeSelf());
    EXPECT_EQ(Camera::Main(), rigCamera);
    // The trigger is off: walking through again starts nothing.
    player->transform().SetPosition(Vec3(0, 0, 0));
    Step();
    Enter();
    EXPECT_EQ(intro->stage(), Stage::Done);
    EXPECT_TRUE(player->GetComponent<bh::KitCharacter>()->enabled());
}

TEST_F(IntroTest, APlayerWithoutABodyOrAnimatorIsWarnedAboutAndStillFrozen) {
    Json scene = Scene();
    Json& p = EntityNamed(scene, "Player");
    Json kept = Json::array();
    for (Json& c : p["components"])
        if (c["type"] != "RigidBody" && c["type"] != "Animator") kept.push_back(c);
    // The collider stays in the list, since it is what gets handed to OnTriggerEnter below.
    p["components"] = kept;
    Load(scene);
    Step();
    // Without a body the pair reports nothing: the entry is handed over as physics would.
    intro->OnTriggerEnter(*player->GetComponent<bh::Collider>());
    EXPECT_EQ(intro->stage(), Stage::Cutscene);
    EXPECT_FALSE(player->GetComponent<bh::KitCharacter>()->enabled());
    EXPECT_EQ(Warnings("OnTriggerTutorial: the player \"Player\" has no rigid body"), 1);
    EXPECT_EQ(Warnings("OnTriggerTutorial: the player \"Player\" has no animator"), 1);
    EXPECT_LT(StepUntil(Stage::Done, 12), 12 * kPerSecond);
}

// One timeline to be checked: signals is a raw JSON array pasted into the asset, timeToJump is
// where DirectorJump lands, in seconds, and error tells whether DirectorEnd can never be reached.
struct EndCase {
    const char* label;
    const char* signals;
    float timeToJump;
    bool error;
};

TEST_F(IntroTest, ACutsceneThatNeverReachesItsEndIsAnErrorAtTheFirstFrame) {
    // What counts is whether play passes the end signal. A jump from 6 to 8 skips an end at 7, and
    // one exactly at 8 is missed too, so the landing time itself is excluded. A jump back to 2
    // repeats 2 to 6 for ever and never gets to 9.5, but an end at 5 fires before that jump. The
    // "no end" row also lists its signals out of time order.
    const EndCase cases[] = {
        {"plain", R"([{"time": 6, "op": "DirectorJump"}, {"time": 9.5, "op": "DirectorEnd"}])", 8, false},
        {"no end", R"([{"time": 6, "op": "DirectorJump"}, {"time": 1, "op": "AudioPlay", "arg": 1}])", 8, true},
        {"end skipped", R"([{"time": 6, "op": "DirectorJump"}, {"time": 7, "op": "DirectorEnd"}])", 8, true},
        {"end at the jump's landing", R"([{"time": 6, "op": "DirectorJump"}, {"time": 8, "op": "DirectorEnd"}])", 8, true},
        {"jump back", R"([{"time": 6, "op": "DirectorJump"}, {"time": 9.5, "op": "DirectorEnd"}])", 2, true},
        {"end before the jump", R"([{"time": 5, "op": "DirectorEnd"}, {"time": 6, "op": "DirectorJump"}])", 2, false},
    };
    int n = 0;
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A new name for each row keeps its asset and its error line apart from those of the rows
        // before, as the error is looked up by the quoted name.
        const std::string name = "Cut" + std::to_string(n++);
        ASSERT_TRUE(AddAssets(name + ".json", R"({"type": "Timeline", "name": ")" + name +
                                                  R"(", "duration": 10, "signals": )" + c.signals + "}")
                        .ok);
        Json scene = Scene();
        IntroSpec(scene)["TimeToJump"] = c.timeToJump;
        ComponentOf(EntityNamed(scene, "Tutorial"), "TimelinePlayer")["timeline"] = "@Timeline/" + name;
        Load(scene);
        Step();
        EXPECT_EQ(log().Count(LogLevel::Error, "\"" + name + "\" never reaches DirectorEnd"), c.error ? 1 : 0);
        Unload();
    }
}

TEST(IntroStageNames, TheStatusLineWords) {
    const std::pair<Stage, std::string> names[] = {
        {Stage::Idle, "idle"}, {Stage::Cutscene, "cutscene"}, {Stage::Camera, "camera"}, {Stage::Done, "done"}};
    for (const auto& [stage, word] : names) EXPECT_EQ(OnTriggerTutorial::StageName(stage), word);
}

}  // namespace
}  // namespace barnhold
