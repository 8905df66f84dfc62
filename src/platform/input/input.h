// The input service: keys, the pointer, touches, on-screen joysticks and buttons, and
// named input actions, fed by a front end, by code (tests, the autopilot) or by a script.
//
// Frame rule: every request (press, hold, release, move, ...) made since the previous
// frame start takes effect at the start of the next frame (ServicePhase::FrameStart),
// where the service works out the per-frame edges ("went down this frame", "came up this
// frame"). So every component of a frame sees the same state, and a request made during
// frame N is seen from frame N+1 on. Script lines due at a frame apply in that frame.
//  - A press is a tap: held and down in the frame it takes effect, up in the next one.
//    A tap on a control that is already held is dropped. Taps queue: two taps take four
//    frames.
//  - A hold lasts until a release, or for the given seconds of real (unscaled) time
//    counted from the first held frame: held in every frame that starts before the time
//    is up, up in the first frame that starts at or after it.
//  - Joysticks: axes are clamped to [-1, 1] each (NaN reads as 0); a stick that is set is
//    pressed until released (or for its seconds), even at (0, 0).
//  - Touches: a touch reads Began in its first frame, then Moved (its position changed
//    since the previous frame) or Stationary, and Ended in the frame after EndTouch; it
//    is gone the frame after that. The touch list is in the order touches began.
//  - The pointer has three buttons (0 primary, 1 secondary, 2 middle).
// Actions: named, of kind Button or Axis, bound to keys (a scale each, e.g. W +1, S -1),
// named on-screen buttons, pointer buttons and joystick axes; the bound values add up
// (clamped to [-1, 1]). A Button action is pressed while its value is at least 0.5 in
// size; an Axis action is pressed while its value is not 0. `started` is raised in the
// frame an action becomes pressed and `ended` in the frame it stops, both during the
// frame start, after every action of the frame has its new state. Actions can also be
// driven directly (TriggerAction, SetActionValue) when the caller does not care which
// control does it.
// Defaults (bindings can be changed, more actions added):
//   Interact  Button  key F, button "Interact" (E confirms placements)
//   Shot      Button  button "Shot", pointer 0
//   Aim       Button  button "Aim", pointer 1
//   Reload    Button  key R, button "Reload"
//   Jump      Button  key Space, button "Jump"
//   Run       Button  key LeftShift, button "Run"
//   Crouch    Button  key LeftControl, button "Crouch"
//   Throttle  Axis    W/Up +1, S/Down -1, joystick "Move" y
//   Steer     Axis    D/Right +1, A/Left -1, joystick "Move" x
//   Brake     Axis    Space +1, button "Brake" +1
//   MoveX     Axis    D/Right +1, A/Left -1, joystick "Move" x
//   MoveY     Axis    W/Up +1, S/Down -1, joystick "Move" y
//   LookX     Axis    joystick "Look" x
//   LookY     Axis    joystick "Look" y
// UI clicks by name (ClickUi) are collected here for the UI service, which presses them
// in the same frame (ui_system.h); clicks nobody took are warned about at the next frame
// start.
//
// Assumes: one service per world, reached by components through world().Service<Input>()
// and by free code through Input::Current(). Unknown key, control and action names are
// warned about once each and read as idle.
#pragma once

#include "platform/core/event.h"
#include "platform/core/world.h"
#include "platform/input/input_script.h"
#include "platform/input/keys.h"

#include <array>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace bh {

struct ButtonState {
    bool held = false;
    bool down = false;  // went down this frame
    bool up = false;    // came up this frame
};

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
    int id = 0;
    Vec2 position{0, 0};
    Vec2 delta{0, 0};
    TouchPhase phase = TouchPhase::Began;
};

struct JoystickState {
    Vec2 axes{0, 0};
    bool pressed = false;
};

enum class ActionKind { Button, Axis };
enum class BindingSource { Key, Button, Pointer, JoystickX, JoystickY };

struct ActionBinding {
    BindingSource source = BindingSource::Key;
    Key key = Key::None;   // Key
    std::string name;      // Button, JoystickX, JoystickY: the control's name
    int pointerButton = 0; // Pointer
    float scale = 1;

    static ActionBinding OfKey(Key k, float scale = 1) { return {BindingSource::Key, k, {}, 0, scale}; }
    static ActionBinding OfButton(std::string n, float scale = 1) { return {BindingSource::Button, Key::None, std::move(n), 0, scale}; }
    static ActionBinding OfPointer(int button, float scale = 1) { return {BindingSource::Pointer, Key::None, {}, button, scale}; }
    static ActionBinding OfJoystickX(std::string n, float scale = 1) { return {BindingSource::JoystickX, Key::None, std::move(n), 0, scale}; }
    static ActionBinding OfJoystickY(std::string n, float scale = 1) { return {BindingSource::JoystickY, Key::None, std::move(n), 0, scale}; }
};

class Input;

// One control source's requests and state (keys, pointer buttons, named buttons, actions).
struct DigitalControl {
    static constexpr double kForever = std::numeric_limits<double>::infinity();
    // Requests since the last frame start.
    int taps = 0;
    bool holdRequested = false;
    double holdSeconds = -1;
    bool releaseRequested = false;
    // Standing state.
    bool holding = false;
    double holdUntil = kForever;
    bool tapShown = false;
    ButtonState state;

    void Press() { ++taps; }
    void Hold(double seconds) {
        holdRequested = true;
        holdSeconds = seconds;
        releaseRequested = false;
    }
    void Release() {
        releaseRequested = true;
        holdRequested = false;
        taps = 0;
    }
    void Step(double now);
    // Nothing asked and nothing standing: a step would leave it all false.
    bool Idle() const {
        return taps == 0 && !holdRequested && !releaseRequested && !holding && !tapShown && !state.held && !state.up;
    }
};

class InputAction {
public:
    InputAction(std::string name, ActionKind kind) : name_(std::move(name)), kind_(kind) {}

    const std::string& name() const { return name_; }
    ActionKind kind() const { return kind_; }
    float value() const { return value_; }
    bool isPressed() const { return pressed_; }
    bool startedThisFrame() const { return started_; }
    bool endedThisFrame() const { return ended_; }

    Event<> started;
    Event<> ended;

    void AddBinding(ActionBinding b) { bindings_.push_back(std::move(b)); }
    void ClearBindings() { bindings_.clear(); }
    const std::vector<ActionBinding>& bindings() const { return bindings_; }

private:
    friend class Input;
    std::string name_;
    ActionKind kind_;
    std::vector<ActionBinding> bindings_;
    DigitalControl direct_;        // TriggerAction / HoldAction
    float overrideValue_ = 0;      // SetActionValue
    double overrideUntil_ = -1;    // < now: no override
    bool overridePending_ = false;
    float pendingValue_ = 0;
    double pendingSeconds_ = -1;
    float value_ = 0;
    bool pressed_ = false;
    bool started_ = false;
    bool ended_ = false;
};

class Input : public WorldService {
public:
    static constexpr int kPointerButtons = 3;

    Input();

    // The service of World::Current(); without a world, an idle instance that never
    // changes (with a warning once).
    static Input& Current();

    // ---- Reading ----
    const ButtonState& KeyState(Key key) const;
    bool KeyDown(Key key) const { return KeyState(key).down; }
    bool KeyHeld(Key key) const { return KeyState(key).held; }
    bool KeyUp(Key key) const { return KeyState(key).up; }
    bool KeyDown(std::string_view name) const { return KeyState(NamedKey(name)).down; }
    bool KeyHeld(std::string_view name) const { return KeyState(NamedKey(name)).held; }
    bool KeyUp(std::string_view name) const { return KeyState(NamedKey(name)).up; }
    bool AnyKeyDown() const { return anyKeyDown_; }
    bool AnyKeyHeld() const { return anyKeyHeld_; }

    Vec2 pointerPosition() const { return pointer_; }
    Vec2 pointerDelta() const { return pointerDelta_; }
    const ButtonState& PointerState(int button = 0) const;
    bool PointerDown(int button = 0) const { return PointerState(button).down; }
    bool PointerHeld(int button = 0) const { return PointerState(button).held; }
    bool PointerUp(int button = 0) const { return PointerState(button).up; }

    int touchCount() const { return static_cast<int>(touches_.size()); }
    const std::vector<Touch>& touches() const { return touches_; }
    // By position in the list; a default touch for a bad index.
    const Touch& touch(int index) const;
    const Touch* FindTouch(int id) const;

    JoystickState Joystick(std::string_view name) const;
    const ButtonState& ButtonStateOf(std::string_view name) const;
    bool ButtonDown(std::string_view name) const { return ButtonStateOf(name).down; }
    bool ButtonHeld(std::string_view name) const { return ButtonStateOf(name).held; }
    bool ButtonUp(std::string_view name) const { return ButtonStateOf(name).up; }

    // Null, with a warning once per name, when there is no such action.
    InputAction* Action(std::string_view name);
    const InputAction* Action(std::string_view name) const;
    // A new action, or the existing one of that name (its kind unchanged).
    InputAction& AddAction(std::string name, ActionKind kind);
    bool ActionStarted(std::string_view name) const;
    bool ActionPressed(std::string_view name) const;
    float ActionValue(std::string_view name) const;

    // ---- Feeding (take effect at the next frame start) ----
    void PressKey(Key key);
    void HoldKey(Key key, float seconds = -1);
    void ReleaseKey(Key key);
    void SetKey(Key key, bool held) { held ? HoldKey(key) : ReleaseKey(key); }

    void PressButton(std::string_view name);
    void HoldButton(std::string_view name, float seconds = -1);
    void ReleaseButton(std::string_view name);

    void SetPointer(const Vec2& position);
    void PressPointer(int button = 0);
    void HoldPointer(int button = 0, float seconds = -1);
    void ReleasePointer(int button = 0);
    // Holds a pointer button that went down over the UI: the pointer reads it as usual (so
    // the UI sees its press), but pointer-bound actions do not, until it is held again
    // by HoldPointer (a click on a HUD button must not fire the Shot bound to pointer 0).
    void HoldPointerForUi(int button = 0);
    bool PointerForUi(int button = 0) const;

    void SetJoystick(std::string_view name, const Vec2& axes, float seconds = -1);
    void ReleaseJoystick(std::string_view name);

    void BeginTouch(int id, const Vec2& position);
    void MoveTouch(int id, const Vec2& position);
    void EndTouch(int id);

    void TriggerAction(std::string_view name);
    void HoldAction(std::string_view name, float seconds = -1);
    void ReleaseAction(std::string_view name);
    // Adds `value` to the action's bound value for `seconds` (until cleared when < 0).
    void SetActionValue(std::string_view name, float value, float seconds = -1);
    void ClearActionValue(std::string_view name);

    void ClickUi(std::string_view controlName);
    // Turns the view at once, unsmoothed, so the screen-centre ray passes through `point`:
    // through the subscribers of AimRequested (a rig that steers the camera, such as the
    // kit's orbit camera) when there are any, else by turning the main camera itself.
    // Scripts' "aim" lines call it in the frame start they are due in.
    void AimAt(const Vec3& point);
    Event<const Vec3&> AimRequested;
    // The UI clicks of this frame, for the UI service; emptied by taking them.
    std::vector<std::string> TakeUiClicks();

    // Releases every key, button, pointer button, joystick, touch and action.
    void ReleaseAll();

    // ---- Scripts ----
    // Plays a script from now: its times count from the real time of this call.
    void PlayScript(InputScript script);
    // Plays a script whose times count from `startTime` on the world's real clock
    // (time().unscaledTime): a caller between two frames passes the coming frame's time, so
    // a line at 0 applies in that frame and one at 1 a second later.
    void PlayScript(InputScript script, double startTime);
    void StopScript();
    bool scriptRunning() const { return scriptPos_ < script_.events.size(); }

    void OnPhase(ServicePhase phase) override;

private:
    struct Stick {
        bool setRequested = false;
        Vec2 requestedAxes{0, 0};
        double requestedSeconds = -1;
        bool releaseRequested = false;
        Vec2 axes{0, 0};
        bool pressed = false;
        double until = DigitalControl::kForever;
        JoystickState state;
    };
    struct TouchSlot {
        int id;
        Vec2 position;
        Vec2 lastPosition;
        bool fresh = true;
        bool endRequested = false;
        bool ended = false;
    };
    struct TouchRequest {
        enum Kind { Begin, Move, End } kind;
        int id;
        Vec2 position;
    };

    void FrameStart();
    void ApplyScript(double now);
    void Apply(const ScriptedInputEvent& e);
    void StepTouches();
    void StepActions(double now);
    Key NamedKey(std::string_view name) const;
    DigitalControl& NamedButton(std::string_view name);
    Stick& NamedStick(std::string_view name);
    float BindingValue(const ActionBinding& b) const;
    void WarnOnce(const std::string& message) const;
    double Now() const;

    std::array<DigitalControl, kKeyCount> keys_;
    std::array<DigitalControl, kPointerButtons> pointerButtons_;
    std::array<bool, kPointerButtons> pointerForUi_{};           // standing
    std::array<signed char, kPointerButtons> pointerForUiAsked_{};  // -1 no, 1 yes, 0 no request
    std::map<std::string, DigitalControl, std::less<>> buttons_;
    std::map<std::string, Stick, std::less<>> sticks_;
    std::vector<std::unique_ptr<InputAction>> actions_;
    bool anyKeyDown_ = false;
    bool anyKeyHeld_ = false;

    Vec2 pointer_{0, 0};
    Vec2 pointerDelta_{0, 0};
    bool pointerMoveRequested_ = false;
    Vec2 requestedPointer_{0, 0};

    std::vector<TouchSlot> touchSlots_;
    std::vector<TouchRequest> touchRequests_;
    std::vector<Touch> touches_;

    std::vector<std::string> uiClicksRequested_;
    std::vector<std::string> uiClicksThisFrame_;

    InputScript script_;
    size_t scriptPos_ = 0;
    double scriptStart_ = 0;

    mutable std::set<std::string, std::less<>> warned_;
};

}  // namespace bh
