/*
 * Turns script text, one JSON object per line, into input events in time order, and gathers a
 * message for each line it has to refuse instead of stopping there. Parse cuts the text into
 * lines, drops blank and comment lines, and passes the rest through the nesting check, the JSON
 * parser and ReadLine. ReadLine lets the single control member on the line decide which other
 * members are read, and pulls them through a LineReader that remembers both the members asked for
 * and the first problem. A line therefore ends as one event or one error, and the good lines of a
 * faulty script are still returned.
 */
#include "platform/input/input_script.h"

#include "platform/core/log.h"
#include "platform/storage/files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>

namespace bh {

namespace {

using Json = nlohmann::json;
using Event = ScriptedInputEvent;

// Script lines are flat objects; anything nested deeper is a mistake, and refusing it
// before parsing keeps a hostile line from costing deep recursion.
constexpr int kMaxDepth = 8;

// Counts open brackets outside strings without building anything. Eight levels pass and the ninth
// opening bracket is refused. Brackets that don't match are left for the JSON parser to report.
bool TooDeep(std::string_view line) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : line) {
        if (inString) {
            // The character after a backslash is skipped, so in "a\"{" the quote doesn't end the
            // string and the brace isn't counted.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') {
            if (++depth > kMaxDepth) return true;
        } else if (c == '}' || c == ']') --depth;
    }
    return false;
}

// Carriage returns count as blanks, so files with CRLF line ends read the same. The result is a
// view into the caller's text and lives no longer than it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Reads one line's object; the first problem found ends the line.
class LineReader {
public:
    // Only a reference is kept, so the object must outlive the reader.
    explicit LineReader(const Json& obj) : obj_(obj) {}

    // The getters return nothing both for an absent optional member and for a bad one; this is
    // what tells the two apart. Later failures don't replace the first, so ReadLine can read on
    // after a failure without losing the message.
    std::optional<std::string> problem;

    // Doesn't mark the member as used; a member that is only tested here is still reported by
    // CheckUnknown.
    bool Has(const char* key) const { return obj_.contains(key); }
    void Use(std::initializer_list<const char*> keys) { used_.insert(used_.end(), keys.begin(), keys.end()); }

    std::optional<double> Number(const char* key, bool required = false) {
        // Marked before any test, here and in the other getters, so that a member counts as known
        // whether or not it is there or its value is good.
        used_.push_back(key);
        if (!obj_.contains(key)) {
            if (required) Fail(std::string("missing \"") + key + "\"");
            return std::nullopt;
        }
        // The const operator[] requires the key to exist, so the contains test has to come first.
        const Json& v = obj_[key];
        if (!v.is_number() || !std::isfinite(v.get<double>())) {
            Fail(std::string("\"") + key + "\" must be a number");
            return std::nullopt;
        }
        return v.get<double>();
    }
    std::optional<bool> Bool(const char* key) {
        used_.push_back(key);
        if (!obj_.contains(key)) return std::nullopt;
        if (!obj_[key].is_boolean()) {
            Fail(std::string("\"") + key + "\" must be true or false");
            return std::nullopt;
        }
        return obj_[key].get<bool>();
    }
    std::optional<std::string> Text(const char* key, bool required = false) {
        used_.push_back(key);
        if (!obj_.contains(key)) {
            if (required) Fail(std::string("missing \"") + key + "\"");
            return std::nullopt;
        }
        if (!obj_[key].is_string() || obj_[key].get<std::string>().empty()) {
            Fail(std::string("\"") + key + "\" must be a non-empty text");
            return std::nullopt;
        }
        return obj_[key].get<std::string>();
    }
    std::optional<Vec2> Point(const char* key, bool required = false) {
        used_.push_back(key);
        if (!obj_.contains(key)) {
            if (required) Fail(std::string("missing \"") + key + "\"");
            return std::nullopt;
        }
        const Json& v = obj_[key];
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number() ||
            !std::isfinite(v[0].get<double>()) || !std::isfinite(v[1].get<double>())) {
            Fail(std::string("\"") + key + "\" must be [x, y]");
            return std::nullopt;
        }
        return Vec2(v[0].get<float>(), v[1].get<float>());
    }
    // Has no test for an absent key: ReadLine calls it only for the control member it has already
    // found on the line.
    std::optional<Vec3> Point3(const char* key) {
        used_.push_back(key);
        const Json& v = obj_[key];
        auto finite = [](const Json& n) { return n.is_number() && std::isfinite(n.get<double>()); };
        if (!v.is_array() || v.size() != 3 || !finite(v[0]) || !finite(v[1]) || !finite(v[2])) {
            Fail(std::string("\"") + key + "\" must be [x, y, z]");
            return std::nullopt;
        }
        return Vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
    }
    // Refusing negatives keeps -1 free as the mark ReadLine stores when no time is given.
    std::optional<double> Seconds(const char* key) {
        auto s = Number(key);
        if (s && *s < 0) {
            Fail(std::string("\"") + key + "\" must not be negative");
            return std::nullopt;
        }
        return s;
    }
    // Has to run after all getters, since it compares the line with the members they asked for. It
    // catches a misspelt optional member, which would otherwise be ignored silently.
    void CheckUnknown() {
        if (problem) return;
        for (auto it = obj_.begin(); it != obj_.end(); ++it)
            if (std::find(used_.begin(), used_.end(), it.key()) == used_.end()) {
                Fail("unknown member \"" + it.key() + "\"");
                return;
            }
    }
    void Fail(std::string p) {
        if (!problem) problem = std::move(p);
    }

private:
    const Json& obj_;
    std::vector<std::string> used_;
};

// "action" / "hold" (and "press" for buttons) of a key, button or action line.
void ReadDigital(LineReader& r, Event& e, bool allowPress) {
    auto action = r.Text("action");
    auto hold = r.Seconds("hold");
    // When "press" isn't allowed it isn't asked for either, so next to a valid "action" on a key
    // line it is reported as an unknown member.
    std::optional<bool> press = allowPress ? r.Bool("press") : std::nullopt;
    // Counts presence, not truth: "press": false is one given member and means up, while "action":
    // "down" with "hold": 2 counts two and is refused.
    int given = (action ? 1 : 0) + (hold ? 1 : 0) + (press ? 1 : 0);
    if (r.problem) return;
    if (given != 1) {
        r.Fail(allowPress ? "give exactly one of \"action\", \"hold\" and \"press\""
                          : "give exactly one of \"action\" and \"hold\"");
        return;
    }
    // With exactly one member given, "action" is sure to be there once hold and press are ruled
    // out, which is what makes the dereferences below valid.
    if (hold) {
        e.mode = Event::Mode::Hold;
        e.seconds = static_cast<float>(*hold);
    } else if (press) {
        e.mode = *press ? Event::Mode::Down : Event::Mode::Up;
    } else if (*action == "press") {
        e.mode = Event::Mode::Tap;
    } else if (*action == "down") {
        e.mode = Event::Mode::Down;
    } else if (*action == "up" || *action == "release") {
        e.mode = Event::Mode::Up;
    } else {
        r.Fail("\"action\" must be \"press\", \"down\" or \"up\"");
    }
}

// Returns an event, or nothing with `problem` filled in. After a failure it may go on filling the
// event; the half-filled result is dropped at the end.
std::optional<Event> ReadLine(const Json& obj, std::string& problem) {
    LineReader r(obj);
    Event e;
    static constexpr const char* kControls[] = {"key",     "button", "joystick", "pointer", "touch",
                                                "trigger", "axis",   "ui",       "aim"};
    const char* control = nullptr;
    int controls = 0;
    // Exactly one of these names may appear, so their order doesn't matter: "key" with "button"
    // counts two and the line is refused.
    for (const char* c : kControls)
        if (r.Has(c)) {
            control = c;
            ++controls;
        }
    if (controls != 1) {
        problem = controls == 0 ? "no control (key, button, joystick, pointer, touch, trigger, axis, ui or aim)"
                                : "more than one control on one line";
        return std::nullopt;
    }
    auto t = r.Number("t", true);
    if (t && *t < 0) r.Fail("\"t\" must not be negative");
    if (t) e.time = *t;
    std::string_view c = control;

    if (c == "key") {
        e.control = Event::Control::Key;
        if (auto name = r.Text("key", true)) {
            auto key = KeyFromName(*name);
            if (!key) r.Fail("unknown key \"" + *name + "\"");
            else e.key = *key;
        }
        ReadDigital(r, e, false);
    } else if (c == "button") {
        e.control = Event::Control::Button;
        if (auto name = r.Text("button", true)) e.name = *name;
        ReadDigital(r, e, true);
    } else if (c == "joystick") {
        e.control = Event::Control::Joystick;
        if (auto name = r.Text("joystick", true)) e.name = *name;
        auto release = r.Bool("release");
        // Read before the release test so that a release carrying any of them gets the specific
        // message below.
        auto x = r.Number("x"), y = r.Number("y");
        auto seconds = r.Seconds("for");
        if (release && *release) {
            if (x || y || seconds) r.Fail("a release takes no \"x\", \"y\" or \"for\"");
            e.mode = Event::Mode::Release;
        } else {
            e.mode = Event::Mode::Set;
            // An axis left out is 0, not its previous value: "y": 1 alone sets (0, 1).
            e.value = Vec2(static_cast<float>(x.value_or(0)), static_cast<float>(y.value_or(0)));
            e.seconds = seconds ? static_cast<float>(*seconds) : -1.0f;
        }
    } else if (c == "pointer") {
        e.control = Event::Control::Pointer;
        if (auto p = r.Point("pointer", true)) {
            e.position = *p;
            e.hasPosition = true;
        }
        auto down = r.Bool("down");
        auto click = r.Bool("click");
        // A member called "button" can't serve here, because it would count as a second control.
        auto button = r.Number("pointerButton");
        if (button) {
            // The whole-number and range tests come before the cast: 1.5 and 3 are both refused.
            // The range matches Input::kPointerButtons.
            if (*button != std::floor(*button) || *button < 0 || *button > 2) r.Fail("\"pointerButton\" must be 0, 1 or 2");
            else e.index = static_cast<int>(*button);
        }
        // Presence is tested, so "down": true with "click": false is refused too. With neither, or
        // with "click": false alone, the line just moves the pointer.
        if (down && click) r.Fail("give \"down\" or \"click\", not both");
        else if (down) e.mode = *down ? Event::Mode::Down : Event::Mode::Up;
        else if (click && *click) e.mode = Event::Mode::Tap;
        else e.mode = Event::Mode::Move;
    } else if (c == "touch") {
        e.control = Event::Control::Touch;
        auto id = r.Number("touch", true);
        if (id) {
            // Negative ids are allowed; the limit of a million either way keeps the cast within
            // int.
            if (*id != std::floor(*id) || std::fabs(*id) > 1e6) r.Fail("\"touch\" must be a whole number (the touch id)");
            else e.index = static_cast<int>(*id);
        }
        auto phase = r.Text("phase", true);
        auto pos = r.Point("position");
        if (pos) {
            e.position = *pos;
            e.hasPosition = true;
        }
        if (phase) {
            if (*phase == "began") e.mode = Event::Mode::Began;
            else if (*phase == "moved") e.mode = Event::Mode::Moved;
            else if (*phase == "ended") e.mode = Event::Mode::Ended;
            else r.Fail("\"phase\" must be \"began\", \"moved\" or \"ended\"");
            // An ending touch may leave its position out, and hasPosition then stays unset. If the
            // phase was unknown, its message came first and stands.
            if (e.mode != Event::Mode::Ended && !pos) r.Fail("a touch that begins or moves needs \"position\"");
        }
    } else if (c == "trigger") {
        e.control = Event::Control::Action;
        if (auto name = r.Text("trigger", true)) e.name = *name;
        auto hold = r.Seconds("hold");
        auto release = r.Bool("release");
        // A name alone is a tap, and so is "release": false without a hold.
        if (hold && release) r.Fail("give \"hold\" or \"release\", not both");
        else if (hold) {
            e.mode = Event::Mode::Hold;
            e.seconds = static_cast<float>(*hold);
        } else if (release && *release) e.mode = Event::Mode::Release;
        else e.mode = Event::Mode::Tap;
    } else if (c == "axis") {
        e.control = Event::Control::Axis;
        if (auto name = r.Text("axis", true)) e.name = *name;
        auto release = r.Bool("release");
        // A release doesn't ask for "value" or "for", so either of them on such a line ends up as
        // an unknown member.
        if (release && *release) {
            e.mode = Event::Mode::Release;
        } else {
            auto v = r.Number("value", true);
            auto seconds = r.Seconds("for");
            e.mode = Event::Mode::Set;
            // The single axis value travels in x; y is 0.
            if (v) e.value = Vec2(static_cast<float>(*v), 0);
            e.seconds = seconds ? static_cast<float>(*seconds) : -1.0f;
        }
    } else if (c == "aim") {
        e.control = Event::Control::Aim;
        e.mode = Event::Mode::Set;
        if (auto point = r.Point3("aim")) e.point = *point;
    } else {
        // Only "ui" is left at this point. A name added to kControls without its own branch would
        // land here and fail on the missing "ui".
        e.control = Event::Control::Ui;
        if (auto name = r.Text("ui", true)) e.name = *name;
        e.mode = Event::Mode::Tap;
    }
    r.CheckUnknown();
    if (r.problem) {
        problem = *r.problem;
        return std::nullopt;
    }
    return e;
}

}  // namespace

// Bad lines don't make the call fail: they are logged and listed in `errors`, in file order. The
// file name is used for the messages only, and nothing is opened.
InputScript InputScript::Parse(std::string_view text, std::string fileName) {
    InputScript script;
    script.file = std::move(fileName);
    int lineNo = 0;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Trim(text.substr(at, end - at));
        at = end + 1;
        // Counted before blank and comment lines are skipped, so the numbers in messages match the
        // file.
        ++lineNo;
        if (line.empty() || line.front() == '#' || line.substr(0, 2) == "//") {
            if (end == text.size()) break;
            continue;
        }
        std::string problem;
        std::optional<ScriptedInputEvent> e;
        // Has to come before the parse, which is the step whose depth it limits.
        if (TooDeep(line)) {
            problem = "nested too deeply";
        } else {
            // The false turns exceptions off, so bad JSON comes back as a discarded value and
            // costs only its own line.
            Json obj = Json::parse(line, nullptr, false);
            if (obj.is_discarded()) problem = "not valid JSON";
            else if (!obj.is_object()) problem = "not a JSON object";
            else e = ReadLine(obj, problem);
        }
        if (e) {
            e->line = lineNo;
            script.events.push_back(std::move(*e));
        } else {
            std::string msg = fmt::format("{}:{}: {}", script.file, lineNo, problem);
            Log::Error(msg);
            script.errors.push_back(std::move(msg));
        }
        if (end == text.size()) break;
    }
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const ScriptedInputEvent& a, const ScriptedInputEvent& b) { return a.time < b.time; });
    return script;
}

InputScript InputScript::Load(const std::filesystem::path& file) {
    // ReadFile never blocks on a FIFO or a device given as the script; it refuses them.
    std::string text;
    // An unreadable file gives a script with no events and one error, so a caller has to look at
    // `errors` to tell it from an empty script.
    if (ReadFile(file, text) != ReadStatus::Ok) {
        InputScript script;
        script.file = file.string();
        std::string msg = fmt::format("{}: cannot read the input script", script.file);
        Log::Error(msg);
        script.errors.push_back(std::move(msg));
        return script;
    }
    return Parse(text, file.string());
}

}  // namespace bh
