/*
 * Drives the Input service of a test world the way a player or a script would, then steps frames
 * and compares what the readers report with what was fed in. Feeding calls only queue a change; it
 * shows from the next frame on, so the tests feed first, step, and read last. Keys, named buttons,
 * joysticks, pointers and touches are read directly, while actions combine several of these
 * through their bindings. Script tests parse text into timed events and a list of errors, then let
 * the service play the events against the world's clock.
 */
#include "platform/input/input.h"
#include "platform/input/onscreen.h"
#include "support/test_world.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace bh {
namespace {

using test::TestWorld;

// Records, in its frame step, what it saw of one key: one letter per frame.
class KeyWatcher : public Component {
public:
    // The key to watch, which may be changed before the first step.
    Key key = Key::E;
    // Grows by one letter each frame and is cleared by the test between scenarios, so a string
    // reads as a timeline from the last clear.
    std::string seen;
    void OnFrame() override {
        const Input& in = world().Service<Input>();
        // The edges are asked before the held state, so a frame in which a key is both newly down
        // and held is written as D, and h means held with no edge.
        seen += in.KeyDown(key) ? 'D' : in.KeyUp(key) ? 'U' : in.KeyHeld(key) ? 'h' : '.';
    }
};

// Each test gets a new world and so a new Input service; nothing pressed in one test is still down
// in the next.
class InputTest : public ::testing::Test {
protected:
    Input& input() { return tw.world().Service<Input>(); }
    TestWorld tw;
};

TEST_F(InputTest, KeyEdgesLastOneFrameAndEveryComponentSeesTheSameState) {
    auto& first = tw.CreateWith<KeyWatcher>("first");
    auto& pressing = tw.CreateWith<KeyWatcher>("pressing");
    auto& last = tw.CreateWith<KeyWatcher>("last");
    // A component that presses during a frame: the press shows from the next frame on.
    struct Presser : Component {
        int frame = 0;
        void OnFrame() override {
            // The counter reaches 2 in the second frame. The watchers therefore write two dots,
            // then D in frame 3 and U in frame 4, which gives "..DU." after five frames.
            if (++frame == 2) world().Service<Input>().PressKey(Key::E);
        }
    };
    // The presser sits on the middle entity, between one watcher created earlier and one created
    // later. If a press took effect in the middle of a frame, those two would write different
    // strings.
    pressing.entity().AddComponent<Presser>();
    tw.Step(5);
    EXPECT_EQ(first.seen, "..DU.");
    EXPECT_EQ(pressing.seen, first.seen);
    EXPECT_EQ(last.seen, first.seen);

    first.seen.clear();
    input().PressKey(Key::E);
    // Two taps in the same gap between frames must not merge. The second waits for the first to be
    // released, so five frames read D, U, D, U and a dot.
    input().PressKey(Key::E);
    tw.Step(5);
    EXPECT_EQ(first.seen, "DUDU.") << "taps queue";

    first.seen.clear();
    // A frame lasts 1/64 s here, so 3/64 s covers three frames: D, h, h, with U in the fourth.
    input().HoldKey(Key::E, 3.0f / 64);
    input().PressKey(Key::E);
    tw.Step(5);
    EXPECT_EQ(first.seen, "DhhU.") << "a hold of three frames; the tap on a held key is dropped";

    first.seen.clear();
    // Without a duration the hold has no end of its own. Three frames give D, h, h, and the
    // release queued after them gives U in the fourth.
    input().HoldKey(Key::E);
    tw.Step(3);
    input().ReleaseKey(Key::E);
    tw.Step(2);
    EXPECT_EQ(first.seen, "DhhU.");
}

TEST_F(InputTest, KeysByNameAnyKeyAndUnknownNames) {
    // The lookup ignores case here: "space" finds Key::Space. The result is optional and is
    // dereferenced unchecked, so the name must be a known one.
    input().PressKey(*KeyFromName("space"));
    tw.Step();
    EXPECT_TRUE(input().KeyDown("Space"));
    EXPECT_TRUE(input().KeyDown(Key::Space));
    EXPECT_TRUE(input().AnyKeyDown());
    EXPECT_FALSE(input().KeyDown("Flux"));
    // Asking twice is deliberate: the warning is given per unknown name and not per call, so a
    // component polling a misspelt name each frame does not flood the log.
    EXPECT_FALSE(input().KeyDown("Flux"));
    EXPECT_EQ(tw.log().Count(LogLevel::Warning, "Flux"), 1) << "warned once";
    // A tap is down for one frame, and in this second frame the key is only going up, which does
    // not count for AnyKeyDown.
    tw.Step();
    EXPECT_FALSE(input().AnyKeyDown());
    // Digit keys have two spellings, the bare digit and the enum's own name, and both must give
    // the same key.
    EXPECT_EQ(KeyFromName("7"), Key::Digit7);
    EXPECT_EQ(KeyFromName("Digit7"), Key::Digit7);
    EXPECT_EQ(KeyFromName("e"), Key::E);
    EXPECT_EQ(KeyFromName("Esc"), Key::Escape);
    EXPECT_EQ(KeyName(Key::LeftShift), "LeftShift");
    // An empty name gives no key at all instead of some default one.
    EXPECT_FALSE(KeyFromName(""));
}

TEST_F(InputTest, ActionsRaiseStartedOnceWhenTheyStart) {
    InputAction* interact = input().Action("Interact");
    ASSERT_NE(interact, nullptr);
    int started = 0, ended = 0;
    bool pressedInHandler = false;
    // The handler runs inside the step and reads the key there, which shows that key states are
    // settled before actions raise their events.
    interact->started.Subscribe([&] {
        ++started;
        pressedInHandler = input().KeyDown(Key::F);
    });
    interact->ended.Subscribe([&] { ++ended; });

    input().HoldKey(Key::F);
    tw.Step(3);
    input().HoldButton("Interact");  // a second binding while the first holds: no new start
    tw.Step(2);
    // Letting go of one of two bindings must not end the action; ended is raised once no binding
    // holds it any more.
    input().ReleaseKey(Key::F);
    tw.Step();
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(pressedInHandler) << "keys are up to date when actions raise";
    EXPECT_EQ(ended, 0) << "the button still holds it";
    input().ReleaseButton("Interact");
    tw.Step();
    EXPECT_EQ(ended, 1);

    input().PressKey(Key::E);  // E confirms placements; it is no longer Interact
    tw.Step();
    EXPECT_EQ(started, 1);
    // Lets the tap on E go up before the action is triggered by name, so the next start can come
    // only from the trigger.
    tw.Step();
    // Starts the action with none of its bindings pressed, and still raises started like a real
    // press.
    input().TriggerAction("Interact");
    tw.Step();
    EXPECT_TRUE(input().ActionStarted("Interact"));
    EXPECT_EQ(started, 2);
    // An action name that does not exist reads as not pressed.
    EXPECT_FALSE(input().ActionPressed("Nothing"));
}

TEST_F(InputTest, AxisActionsAddTheirBindings) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table can capture nothing and get the
        // service as their argument.
        void (*feed)(Input&);
        float throttle, steer;
    } cases[] = {
        {"W", [](Input& i) { i.HoldKey(Key::W); }, 1, 0},
        {"W and S cancel", [](Input& i) { i.HoldKey(Key::W), i.HoldKey(Key::S); }, 0, 0},
        {"stick", [](Input& i) { i.SetJoystick("Move", Vec2(-0.5f, 0.25f)); }, 0.25f, -0.5f},
        {"stick and key clamp", [](Input& i) { i.SetJoystick("Move", Vec2(1, 1)), i.HoldKey(Key::Up); }, 1, 1},
        {"direct value", [](Input& i) { i.SetActionValue("Steer", -0.75f); }, 0, -0.75f},
    };
    // Throttle follows the stick's y and Steer its x. Bindings are summed and then clamped: W and
    // S give 1 - 1 = 0, and a full stick with the Up key gives 2, cut to 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one service. The release and the step after it clear the last case's
        // input, which would otherwise be added to this one's.
        input().ReleaseAll();
        tw.Step();
        c.feed(input());
        tw.Step();
        EXPECT_FLOAT_EQ(input().ActionValue("Throttle"), c.throttle);
        EXPECT_FLOAT_EQ(input().ActionValue("Steer"), c.steer);
        // Either direction counts as pressed, so -0.5 is pressed just as 0.5 would be.
        EXPECT_EQ(input().ActionPressed("Steer"), c.steer != 0);
    }
    // Binding an axis to a button action puts a threshold on its size: 0.4 stays off, -0.6 is on.
    // The value is then a full 1, with neither the amount nor the sign of the deflection.
    InputAction& aim = input().AddAction("AimStick", ActionKind::Button);
    aim.AddBinding(ActionBinding::OfJoystickX("Look"));
    input().SetJoystick("Look", Vec2(0.4f, 0));
    tw.Step();
    EXPECT_FALSE(aim.isPressed()) << "a button action needs half a deflection";
    input().SetJoystick("Look", Vec2(-0.6f, 0));
    tw.Step();
    EXPECT_TRUE(aim.isPressed());
    EXPECT_FLOAT_EQ(aim.value(), 1);
}

TEST_F(InputTest, OnScreenControlsReadTheirNamedControl) {
    auto& stick = tw.CreateWith<OnScreenJoystick>("RightJoystick");
    auto& shot = tw.CreateWith<OnScreenButton>("ShotButton");
    // This entity is called ShotButton, so the control it listens to has to be named.
    shot.controlName = "Shot";
    // Out-of-range and NaN input is cleaned per component: x 3 becomes 1, y NaN becomes 0. The
    // duration is two frames, against one for the button tap.
    input().SetJoystick("RightJoystick", Vec2(3, NAN), 2.0f / 64);
    input().PressButton("Shot");
    tw.Step();
    EXPECT_EQ(stick.axes(), Vec2(1, 0)) << "clamped, NaN read as 0";
    EXPECT_TRUE(stick.pressed());
    EXPECT_TRUE(shot.pressedThisFrame());
    EXPECT_TRUE(input().ActionStarted("Shot")) << "the Shot action listens to the Shot button";
    tw.Step();
    EXPECT_TRUE(shot.releasedThisFrame());
    EXPECT_TRUE(stick.pressed());
    // Switching the control off takes effect at once, with no step between, although the joystick
    // itself is still held.
    stick.SetEnabled(false);
    EXPECT_FALSE(stick.pressed()) << "a switched-off control reads idle";
    stick.SetEnabled(true);
    tw.Step();
    EXPECT_FALSE(stick.pressed()) << "its two frames are over";
    EXPECT_EQ(stick.axes(), Vec2(0, 0));

    // Pressed tells whether the stick is held, not whether it is deflected, so it cannot be worked
    // out from the axes.
    input().SetJoystick("RightJoystick", Vec2(0, 0));
    tw.Step();
    EXPECT_TRUE(stick.pressed()) << "held at the centre is still pressed";
}

TEST_F(InputTest, TouchesGoThroughTheirPhases) {
    input().BeginTouch(7, Vec2(10, 10));
    tw.Step();
    ASSERT_EQ(input().touchCount(), 1);
    EXPECT_EQ(input().touch(0).phase, TouchPhase::Began);
    // With no new call for the touch, its second frame turns Began into Stationary.
    tw.Step();
    EXPECT_EQ(input().touch(0).phase, TouchPhase::Stationary);
    input().MoveTouch(7, Vec2(15, 10));
    input().BeginTouch(8, Vec2(100, 100));
    tw.Step();
    ASSERT_EQ(input().touchCount(), 2);
    EXPECT_EQ(input().FindTouch(7)->phase, TouchPhase::Moved);
    // The delta is the movement since the frame before: 15 - 10 = 5 along x.
    EXPECT_EQ(input().FindTouch(7)->delta, Vec2(5, 0));
    EXPECT_EQ(input().touch(1).id, 8);
    input().EndTouch(7);
    // An ended touch stays readable for one frame so that readers can see the Ended phase; the
    // next step removes it.
    tw.Step();
    EXPECT_EQ(input().FindTouch(7)->phase, TouchPhase::Ended);
    tw.Step();
    EXPECT_EQ(input().FindTouch(7), nullptr);
    EXPECT_EQ(input().touchCount(), 1);
    EXPECT_EQ(input().touch(5).id, 0) << "a bad index reads a default touch";
}

// ---- Scripts ----

constexpr const char* kScript = R"(# tutorial run
{"t": 0.25, "key": "E", "action": "press"}
{"t": 0.5, "key": "Q", "action": "jump"}
{"t": 0.5, "key": "W", "hold": 0.25}
not json at all
{"t": 1, "joystick": "Move", "x": 0.5, "y": 1, "for": 0.5}
{"t": 1, "button": "Shot", "press": true}
{"key": "E", "action": "press"}
{"t": 1.25, "button": "Shot", "press": false, "colour": "red"}
{"t": 1.5, "pointer": [100, 200], "down": true}
{"t": 1.5, "key": "Ctrl", "button": "Jump", "action": "press"}
{"t": 0.75, "trigger": "Reload"}
{"t": 2, "touch": 1, "position": [5, 5], "phase": "began"}
{"t": 2, "ui": "Ready"}
{"t": 2.25, "axis": "Brake", "value": 1, "for": 0.25}
)";

TEST_F(InputTest, ScriptsReportBadLinesAndPlayTheRest) {
    InputScript script = InputScript::Parse(kScript, "run.jsonl");
    // Line numbers count from the comment line as 1. Of the fourteen lines after it five are
    // refused and nine become events.
    ASSERT_EQ(script.errors.size(), 5u);
    EXPECT_EQ(script.errors[0], "run.jsonl:3: \"action\" must be \"press\", \"down\" or \"up\"");
    EXPECT_EQ(script.errors[1], "run.jsonl:5: not valid JSON");
    EXPECT_EQ(script.errors[2], "run.jsonl:8: missing \"t\"");
    EXPECT_EQ(script.errors[3], "run.jsonl:9: unknown member \"colour\"");
    EXPECT_EQ(script.errors[4], "run.jsonl:11: more than one control on one line");
    EXPECT_EQ(tw.log().Count(LogLevel::Error, "run.jsonl:"), 5);
    ASSERT_EQ(script.events.size(), 9u);
    EXPECT_EQ(script.events[2].line, 12) << "sorted by time";

    int reloads = 0;
    input().Action("Reload")->started.Subscribe([&] { ++reloads; });
    tw.Step(3);  // the script starts here, not at the world's start
    input().PlayScript(std::move(script));
    // Steps to a time on the script's own clock, which began at 3/64 s. For 0.25 - 1/64 the world
    // still stands at 3/64, so 15/64 s or 15 frames are stepped. It can only go forward, so calls
    // must be in rising order.
    auto at = [&](double seconds) { tw.StepSeconds(seconds - (tw.world().time().unscaledTime - 3.0 / 64)); };

    at(0.25 - 1.0 / 64);
    EXPECT_FALSE(input().KeyHeld(Key::E));
    at(0.25);
    EXPECT_TRUE(input().KeyDown(Key::E));
    at(0.5);
    EXPECT_TRUE(input().KeyDown(Key::W));
    at(0.75);
    EXPECT_TRUE(input().KeyUp(Key::W)) << "held for 0.25 s";
    EXPECT_EQ(reloads, 1);
    at(1);
    EXPECT_EQ(input().Joystick("Move").axes, Vec2(0.5f, 1));
    EXPECT_FLOAT_EQ(input().ActionValue("Throttle"), 1);
    EXPECT_TRUE(input().ButtonDown("Shot"));
    at(1.25);
    EXPECT_TRUE(input().ButtonHeld("Shot")) << "its release line was refused";
    // The stick's 0.5 s from time 1 is over here, in the same frame as the pointer line.
    at(1.5);
    EXPECT_FALSE(input().Joystick("Move").pressed);
    EXPECT_EQ(input().pointerPosition(), Vec2(100, 200));
    EXPECT_TRUE(input().PointerDown(0));
    at(2);
    EXPECT_EQ(input().touchCount(), 1);
    at(2.25);
    EXPECT_TRUE(tw.log().Contains(LogLevel::Warning, "\"Ready\"")) << "no UI took the click";
    EXPECT_FLOAT_EQ(input().ActionValue("Brake"), 1);
    // The script counts as finished once its last line is applied, even though that line's axis
    // value lasts another 0.25 s.
    EXPECT_TRUE(input().scriptRunning() == false);
    at(2.5);
    EXPECT_FLOAT_EQ(input().ActionValue("Brake"), 0);
}

// Started between two frames with the coming frame's time, a script's clock starts at
// that frame: a line at 0 applies in it and a line at 0.25 exactly 0.25 s later.
TEST_F(InputTest, AScriptCanCountFromAGivenStartTime) {
    tw.Step(2);
    // The time the coming frame will have. All times are multiples of 1/64, which doubles hold
    // exactly, so the equality check below is sound.
    const double next = tw.world().time().unscaledTime + tw.frameTime();
    input().PlayScript(InputScript::Parse("{\"t\": 0, \"key\": \"E\", \"action\": \"down\"}\n"
                                          "{\"t\": 0.25, \"key\": \"E\", \"action\": \"up\"}\n"),
                       next);
    tw.Step();
    EXPECT_EQ(tw.world().time().unscaledTime, next);
    EXPECT_TRUE(input().KeyDown(Key::E));
    // Steps 15 frames, which leaves the clock at 15/64 s after the start; one more step reaches
    // 0.25 s.
    tw.StepSeconds(0.25 - tw.frameTime());
    EXPECT_TRUE(input().KeyHeld(Key::E)) << "one frame short of the release";
    tw.Step();
    EXPECT_TRUE(input().KeyUp(Key::E));
}

TEST_F(InputTest, ScriptFilesLoadAndAMissingFileIsOneError) {
    test::TempFolder tmp;
    const std::filesystem::path dir = tmp.Path();
    auto file = dir / "script.jsonl";
    {
        // The inner scope closes the stream, so the text is on disk before Load reads it.
        std::ofstream out(file);
        out << "{\"t\": 0, \"key\": \"Space\", \"hold\": 1}\r\n\r\n{\"t\": 1, \"key\": \"Nope\", \"action\": \"press\"}";
    }
    InputScript s = InputScript::Load(file);
    EXPECT_EQ(s.events.size(), 1u);
    ASSERT_EQ(s.errors.size(), 1u);
    EXPECT_NE(s.errors[0].find("script.jsonl:3: unknown key \"Nope\""), std::string::npos) << s.errors[0];
    // With the folder gone as well, the next load asks for a file whose parent does not exist
    // either.
    std::filesystem::remove_all(dir);

    InputScript missing = InputScript::Load(dir / "gone.jsonl");
    EXPECT_TRUE(missing.events.empty());
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_TRUE(tw.log().Contains(LogLevel::Error, "cannot read"));

    // 200 brackets opened and never closed: the parser must come back with one error for the one
    // line, however deep the nesting.
    std::string deep(200, '[');
    InputScript nested = InputScript::Parse(deep, "deep");
    EXPECT_EQ(nested.errors.size(), 1u);
}

// A FIFO with no writer would hang a plain open for ever.
TEST_F(InputTest, AScriptThatIsNoRegularFileIsRefusedWithoutBlocking) {
    test::TempFolder tmp;
    const std::filesystem::path fifo = tmp / "script.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Two kinds of special file: the pipe would block on opening, and /dev/zero would never reach
    // an end of file.
    for (const std::filesystem::path& file : {fifo, std::filesystem::path("/dev/zero")}) {
        SCOPED_TRACE(file.string());
        InputScript s = InputScript::Load(file);
        EXPECT_TRUE(s.events.empty());
        ASSERT_EQ(s.errors.size(), 1u);
        EXPECT_NE(s.errors[0].find(file.string()), std::string::npos);
        EXPECT_TRUE(tw.log().Contains(LogLevel::Warning, "not a regular file"));
    }
}

}  // namespace
}  // namespace bh

namespace bh {
namespace {

// A press the front end gives to the UI: the pointer reads it, the actions bound to it do
// not, and an ordinary press after it fires them again.
TEST(PointerForUiTest, APressOverTheUiReachesThePointerButNoPointerBoundAction) {
    test::TestWorld tw;
    Input& in = tw.world().Service<Input>();
    in.HoldPointerForUi(0);
    tw.Step();
    EXPECT_TRUE(in.PointerDown(0));
    EXPECT_TRUE(in.PointerForUi(0));
    EXPECT_FALSE(in.ActionPressed("Shot"));
    in.ReleasePointer(0);
    tw.Step();
    // The press stays the UI's to its end, so its release does not reach the Shot action either.
    EXPECT_TRUE(in.PointerUp(0));
    EXPECT_FALSE(in.ActionPressed("Shot"));
    // An ordinary hold clears the UI mark, and the pointer binding of Shot works again.
    in.HoldPointer(0);
    tw.Step();
    EXPECT_FALSE(in.PointerForUi(0));
    EXPECT_TRUE(in.ActionPressed("Shot"));
    // A named button bound to the same action still works while the pointer is the UI's.
    in.ReleasePointer(0);
    in.HoldPointerForUi(0);
    in.HoldButton("Shot");
    tw.Step();
    EXPECT_TRUE(in.ActionPressed("Shot"));
}

}  // namespace
}  // namespace bh
