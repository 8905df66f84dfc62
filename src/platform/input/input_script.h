// Scripted input: a file of timed input events, for headless runs and scenario tests.
//
// One JSON object a line; blank lines and lines starting with "#" or "//" are skipped.
// "t" (seconds, >= 0) is the real (unscaled) time since the script began playing; a line
// applies at the start of the first frame at or after it (input.h). Lines may come in any
// order; lines of equal time apply in file order. Each line drives one control:
//   {"t": 1.5, "key": "E", "action": "press"}          a tap ("action": "press" | "down" |
//                                                       "up"; "down" holds until an "up")
//   {"t": 2, "key": "W", "hold": 1.0}                   held for 1 s
//   {"t": 4, "button": "Shot", "press": true}           an on-screen button held ("press":
//                                                       false releases); "action" and "hold"
//                                                       as for keys
//   {"t": 3, "joystick": "Move", "x": 0.5, "y": 1, "for": 2}
//                                                       deflected for 2 s (no "for": until a
//                                                       line with "release": true)
//   {"t": 5, "pointer": [100, 200], "down": true}       moves the pointer; "down" true/false
//                                                       holds/releases a pointer button,
//                                                       "click": true taps it ("pointerButton":
//                                                       0, 1 or 2; default 0)
//   {"t": 6, "touch": 0, "position": [10, 20], "phase": "began"}   ("moved", "ended")
//   {"t": 7, "trigger": "Interact"}                     taps an action ("hold": s holds it)
//   {"t": 8, "axis": "Throttle", "value": 1, "for": 2}  adds to an action's value
//   {"t": 9, "ui": "ReadyButton"}                       clicks a UI control by name
//   {"t": 2, "aim": [x, y, z]}                          turns the view at once so the
//                                                       screen-centre ray passes through the
//                                                       world point (Input::AimRequested)
// A line that is not a JSON object, lacks "t" or a control, names two controls, has an
// unknown member, an unknown key name or a value of the wrong kind is an error
// "file:line: problem"; it is logged, listed and left out, and the other lines load.
// Assumes: scripts are small (read whole). Guarantees: parsing never throws; a line
// nested deeper than 8 levels is refused before it is parsed.
#pragma once

#include "platform/input/keys.h"
#include "platform/math/vector.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bh {

struct ScriptedInputEvent {
    enum class Control { Key, Button, Pointer, Joystick, Touch, Action, Axis, Ui, Aim };
    enum class Mode { Tap, Down, Up, Hold, Move, Set, Release, Began, Moved, Ended };

    double time = 0;
    int line = 0;
    Control control = Control::Key;
    Mode mode = Mode::Tap;
    Key key = Key::None;
    std::string name;       // button, joystick, action, axis, UI control
    int index = 0;          // pointer button or touch id
    bool hasPosition = false;
    Vec2 position{0, 0};    // pointer or touch
    Vec2 value{0, 0};       // joystick axes; axis value in x
    Vec3 point{0, 0, 0};    // aim: the world point
    float seconds = -1;     // hold / for; < 0 until released
};

struct InputScript {
    std::string file;
    std::vector<ScriptedInputEvent> events;  // sorted by time, file order within a time
    std::vector<std::string> errors;

    bool ok() const { return errors.empty(); }

    static InputScript Parse(std::string_view text, std::string fileName = "input");
    // A file that cannot be read is one error; the script is then empty.
    static InputScript Load(const std::filesystem::path& file);
};

}  // namespace bh
