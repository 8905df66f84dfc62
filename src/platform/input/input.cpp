/*
 * Turns input requests, which may come at any moment, into state that stays fixed for a frame. The
 * feeding calls for controls and actions record what was asked, and the FrameStart phase applies
 * it, so a read shows the effect only after the next FrameStart. That step first plays the script
 * events that are due, then steps keys, pointer, named buttons, sticks and touches, and computes
 * the actions last because their bindings read those controls. An aim is the exception: it is
 * passed on at once. Timing follows the world's unscaled clock, so holds and scripts keep running
 * at time scale 0.
 */
#include "platform/input/input.h"

#include "platform/render/camera.h"

#include "platform/core/log.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {

// Shared results for lookups that find nothing. They have static lifetime, so the readers can
// return them by reference.
const ButtonState kIdle{};
const Touch kNoTouch{};

// NaN is tested first because std::clamp would hand it back unchanged, and it would then spread
// through the sums in StepActions. Infinities clamp to -1 or 1.
float Clamp1(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f); }

// Script times are compared with sums of frame times.
constexpr double kTimeEpsilon = 1e-9;

}  // namespace

// Requests are applied in a fixed order: release, new hold, expiry, then taps. If a release and a
// hold are both pending, the hold wins because it is applied second.
void DigitalControl::Step(double now) {
    bool was = state.held;
    if (releaseRequested) {
        holding = false;
        releaseRequested = false;
    }
    if (holdRequested) {
        holding = true;
        // A negative duration holds until a release. Otherwise a hold of 0.5 s applied at 2.0 ends
        // at 2.5. A hold of 0 s expires a few lines below in this same step, so it never reads as
        // held.
        holdUntil = holdSeconds < 0 ? kForever : now + holdSeconds;
        holdRequested = false;
    }
    if (holding && now + kTimeEpsilon >= holdUntil) holding = false;
    bool held = holding;
    // Each shown tap is followed by a frame that takes no new tap, so queued taps stay separate
    // presses. Two taps on an idle control read as down, up, down, up over four frames.
    if (tapShown) {
        tapShown = false;
    } else if (taps > 0) {
        --taps;
        // A tap that arrives while the control is held, or in the frame its hold ends, is used up
        // without being shown. The release edge is therefore not hidden by a new press.
        if (!was && !holding) {
            tapShown = true;
            held = true;
        }
    }
    // Both edges compare with the previous step, so each lasts one frame.
    state = ButtonState{held, held && !was, !held && was};
}

Input::Input() {
    // The bindings come in by value, so moving them out leaves the caller's vector intact. The
    // forward and sideways lists below rely on this, since each feeds two actions.
    auto button = [&](const char* name, std::vector<ActionBinding> bindings) {
        InputAction& a = AddAction(name, ActionKind::Button);
        for (auto& b : bindings) a.AddBinding(std::move(b));
    };
    auto axis = [&](const char* name, std::vector<ActionBinding> bindings) {
        InputAction& a = AddAction(name, ActionKind::Axis);
        for (auto& b : bindings) a.AddBinding(std::move(b));
    };
    using B = ActionBinding;
    button("Interact", {B::OfKey(Key::F), B::OfButton("Interact")});
    button("Shot", {B::OfButton("Shot"), B::OfPointer(0)});
    button("Aim", {B::OfButton("Aim"), B::OfPointer(1)});
    button("Reload", {B::OfKey(Key::R), B::OfButton("Reload")});
    button("Jump", {B::OfKey(Key::Space), B::OfButton("Jump")});
    button("Run", {B::OfKey(Key::LeftShift), B::OfButton("Run")});
    button("Crouch", {B::OfKey(Key::LeftControl), B::OfButton("Crouch")});
    // Opposite directions carry scale -1 and StepActions adds the bindings up: W with S gives 0,
    // while W with Up gives 2, clamped to 1.
    std::vector<B> forward = {B::OfKey(Key::W), B::OfKey(Key::Up), B::OfKey(Key::S, -1), B::OfKey(Key::Down, -1),
                              B::OfJoystickY("Move")};
    std::vector<B> sideways = {B::OfKey(Key::D), B::OfKey(Key::Right), B::OfKey(Key::A, -1), B::OfKey(Key::Left, -1),
                               B::OfJoystickX("Move")};
    axis("Throttle", forward);
    axis("Steer", sideways);
    axis("Brake", {B::OfKey(Key::Space), B::OfButton("Brake")});
    axis("MoveX", sideways);
    axis("MoveY", forward);
    axis("LookX", {B::OfJoystickX("Look")});
    axis("LookY", {B::OfJoystickY("Look")});
}

// Without a world, callers share one static object that receives no world phases. Requests made on
// it are recorded but not stepped by a world, so its state stays idle.
Input& Input::Current() {
    if (World* w = World::Current()) return w->Service<Input>();
    static Input idle;
    static bool warned = false;
    if (!warned) {
        warned = true;
        Log::Warning("Input: no world is running; input reads as idle");
    }
    return idle;
}

double Input::Now() const { return world_ ? world_->time().unscaledTime : 0.0; }

// The set is keyed by the whole text, so each distinct message, including the name in it, is
// logged once per Input object.
void Input::WarnOnce(const std::string& message) const {
    if (warned_.insert(message).second) Log::Warning(message);
}

// ---- Reading ----

const ButtonState& Input::KeyState(Key key) const {
    auto i = static_cast<size_t>(key);
    if (key == Key::None || i >= keys_.size()) return kIdle;
    return keys_[i].state;
}

// An unknown name becomes Key::None, which KeyState reads as idle, so a misspelt key costs one
// warning and does not fail.
Key Input::NamedKey(std::string_view name) const {
    auto key = KeyFromName(name);
    if (!key) {
        WarnOnce(fmt::format("Input: unknown key \"{}\"", name));
        return Key::None;
    }
    return *key;
}

const ButtonState& Input::PointerState(int button) const {
    if (button < 0 || button >= kPointerButtons) return kIdle;
    return pointerButtons_[static_cast<size_t>(button)].state;
}

// The reference points into a list that StepTouches rebuilds every frame, so do not keep it past
// the next FrameStart. Use the id with FindTouch to follow a finger.
const Touch& Input::touch(int index) const {
    if (index < 0 || index >= touchCount()) return kNoTouch;
    return touches_[static_cast<size_t>(index)];
}

const Touch* Input::FindTouch(int id) const {
    for (const Touch& t : touches_)
        if (t.id == id) return &t;
    return nullptr;
}

JoystickState Input::Joystick(std::string_view name) const {
    auto it = sticks_.find(name);
    return it == sticks_.end() ? JoystickState{} : it->second.state;
}

// Reading does not create the button, unlike NamedButton on the feeding side.
const ButtonState& Input::ButtonStateOf(std::string_view name) const {
    auto it = buttons_.find(name);
    return it == buttons_.end() ? kIdle : it->second.state;
}

// Returns null after a warning for an unknown name, so callers have to test the result.
InputAction* Input::Action(std::string_view name) {
    for (auto& a : actions_)
        if (a->name() == name) return a.get();
    WarnOnce(fmt::format("Input: unknown action \"{}\"", name));
    return nullptr;
}

const InputAction* Input::Action(std::string_view name) const { return const_cast<Input*>(this)->Action(name); }

// An existing name returns that action as it is and ignores the kind passed in, so bindings added
// through the result join the earlier ones. Actions are held by pointer, so references to them
// stay valid when the list grows.
InputAction& Input::AddAction(std::string name, ActionKind kind) {
    for (auto& a : actions_)
        if (a->name() == name) return *a;
    actions_.push_back(std::make_unique<InputAction>(std::move(name), kind));
    return *actions_.back();
}

bool Input::ActionStarted(std::string_view name) const {
    const InputAction* a = Action(name);
    return a && a->startedThisFrame();
}

bool Input::ActionPressed(std::string_view name) const {
    const InputAction* a = Action(name);
    return a && a->isPressed();
}

float Input::ActionValue(std::string_view name) const {
    const InputAction* a = Action(name);
    return a ? a->value() : 0.0f;
}

// ---- Feeding ----

void Input::PressKey(Key key) {
    if (key != Key::None && key != Key::Count) keys_[static_cast<size_t>(key)].Press();
}
void Input::HoldKey(Key key, float seconds) {
    if (key != Key::None && key != Key::Count) keys_[static_cast<size_t>(key)].Hold(seconds);
}
void Input::ReleaseKey(Key key) {
    if (key != Key::None && key != Key::Count) keys_[static_cast<size_t>(key)].Release();
}

// Creates the button on first use. Bindings find it by name: pressing "Jump" here drives the
// "Jump" action through its button binding.
DigitalControl& Input::NamedButton(std::string_view name) {
    auto it = buttons_.find(name);
    if (it == buttons_.end()) it = buttons_.emplace(std::string(name), DigitalControl{}).first;
    return it->second;
}

void Input::PressButton(std::string_view name) { NamedButton(name).Press(); }
void Input::HoldButton(std::string_view name, float seconds) { NamedButton(name).Hold(seconds); }
void Input::ReleaseButton(std::string_view name) { NamedButton(name).Release(); }

// The last position given before FrameStart wins. A value that is not finite is refused because
// the delta is a subtraction, and infinity minus infinity is NaN.
void Input::SetPointer(const Vec2& position) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
        WarnOnce("Input: a pointer position that is not finite was ignored");
        return;
    }
    pointerMoveRequested_ = true;
    requestedPointer_ = position;
}

void Input::PressPointer(int button) {
    if (button < 0 || button >= kPointerButtons) return;
    pointerButtons_[static_cast<size_t>(button)].Press();
    // The request has three values: -1 clears the UI mark at the next FrameStart, 1 sets it, and 0
    // leaves it alone.
    pointerForUiAsked_[static_cast<size_t>(button)] = -1;
}
void Input::HoldPointer(int button, float seconds) {
    if (button < 0 || button >= kPointerButtons) return;
    pointerButtons_[static_cast<size_t>(button)].Hold(seconds);
    pointerForUiAsked_[static_cast<size_t>(button)] = -1;
}
// Holds until released and marks the press as belonging to the UI. PointerState still reads held,
// but BindingValue counts it as 0, so holding button 0 this way does not trigger "Shot". Releasing
// keeps the mark; the next ordinary press or hold clears it.
void Input::HoldPointerForUi(int button) {
    if (button < 0 || button >= kPointerButtons) return;
    pointerButtons_[static_cast<size_t>(button)].Hold(-1);
    pointerForUiAsked_[static_cast<size_t>(button)] = 1;
}
bool Input::PointerForUi(int button) const {
    return button >= 0 && button < kPointerButtons && pointerForUi_[static_cast<size_t>(button)];
}
void Input::ReleasePointer(int button) {
    if (button >= 0 && button < kPointerButtons) pointerButtons_[static_cast<size_t>(button)].Release();
}

Input::Stick& Input::NamedStick(std::string_view name) {
    auto it = sticks_.find(name);
    if (it == sticks_.end()) it = sticks_.emplace(std::string(name), Stick{}).first;
    return it->second;
}

// This and ReleaseJoystick cancel each other's pending request, so the later call in a frame
// decides.
void Input::SetJoystick(std::string_view name, const Vec2& axes, float seconds) {
    Stick& s = NamedStick(name);
    s.setRequested = true;
    s.releaseRequested = false;
    s.requestedAxes = Vec2(Clamp1(axes.x), Clamp1(axes.y));
    s.requestedSeconds = seconds;
}

void Input::ReleaseJoystick(std::string_view name) {
    Stick& s = NamedStick(name);
    s.releaseRequested = true;
    s.setRequested = false;
}

// Touch requests are queued, not overwritten, because their order matters to StepTouches.
void Input::BeginTouch(int id, const Vec2& position) { touchRequests_.push_back({TouchRequest::Begin, id, position}); }
void Input::MoveTouch(int id, const Vec2& position) { touchRequests_.push_back({TouchRequest::Move, id, position}); }
void Input::EndTouch(int id) { touchRequests_.push_back({TouchRequest::End, id, {}}); }

void Input::TriggerAction(std::string_view name) {
    if (InputAction* a = Action(name)) a->direct_.Press();
}
void Input::HoldAction(std::string_view name, float seconds) {
    if (InputAction* a = Action(name)) a->direct_.Hold(seconds);
}
void Input::ReleaseAction(std::string_view name) {
    if (InputAction* a = Action(name)) a->direct_.Release();
}

// The value is added to the action's bindings, not put in their place. Negative seconds keep it
// until it is cleared or replaced.
void Input::SetActionValue(std::string_view name, float value, float seconds) {
    InputAction* a = Action(name);
    if (!a) return;
    a->overridePending_ = true;
    a->pendingValue_ = Clamp1(value);
    a->pendingSeconds_ = seconds;
}

// Replaces the override with one of zero length: its end equals the current time, so StepActions
// already treats it as over.
void Input::ClearActionValue(std::string_view name) {
    InputAction* a = Action(name);
    if (!a) return;
    a->overridePending_ = true;
    a->pendingValue_ = 0;
    a->pendingSeconds_ = 0;
}

void Input::ClickUi(std::string_view controlName) { uiClicksRequested_.emplace_back(controlName); }

// Hands over the clicks and leaves the list empty. Names still in it at the next FrameStart are
// logged as not taken.
std::vector<std::string> Input::TakeUiClicks() {
    std::vector<std::string> out;
    out.swap(uiClicksThisFrame_);
    return out;
}

// Queues releases that take effect at the next FrameStart. A playing script is not stopped and may
// press controls again.
void Input::ReleaseAll() {
    for (auto& k : keys_) k.Release();
    for (auto& b : pointerButtons_) b.Release();
    for (auto& [name, b] : buttons_) b.Release();
    for (auto& [name, s] : sticks_) {
        s.releaseRequested = true;
        s.setRequested = false;
    }
    // Touches that are already ending are skipped, as a second End would find no matching slot.
    for (const TouchSlot& t : touchSlots_)
        if (!t.endRequested && !t.ended) touchRequests_.push_back({TouchRequest::End, t.id, {}});
    for (auto& a : actions_) {
        a->direct_.Release();
        a->overridePending_ = true;
        a->pendingValue_ = 0;
        a->pendingSeconds_ = 0;
    }
}

// ---- Scripts ----

void Input::PlayScript(InputScript script) { PlayScript(std::move(script), Now()); }

// Event times count from startTime. With a start in the past, every leading event that is already
// due plays at the next FrameStart, in list order.
void Input::PlayScript(InputScript script, double startTime) {
    script_ = std::move(script);
    scriptPos_ = 0;
    scriptStart_ = startTime;
}

// Only the position moves to the end, so controls the script is holding stay held until something
// releases them.
void Input::StopScript() { scriptPos_ = script_.events.size(); }

void Input::ApplyScript(double now) {
    double elapsed = now - scriptStart_;
    // Stops at the first event not yet due, so events must be sorted by time. A long frame plays
    // all overdue ones together. The tolerance lets an elapsed 0.9999999999 fire an event set for
    // 1.0.
    while (scriptPos_ < script_.events.size() && script_.events[scriptPos_].time <= elapsed + kTimeEpsilon)
        Apply(script_.events[scriptPos_++]);
}

// Translates an event into the same requests the feeding calls make. It runs before the controls
// are stepped, so the effect shows in the same frame.
void Input::Apply(const ScriptedInputEvent& e) {
    using C = ScriptedInputEvent::Control;
    using M = ScriptedInputEvent::Mode;
    auto digital = [&](DigitalControl& d) {
        switch (e.mode) {
            case M::Tap: d.Press(); break;
            case M::Down: d.Hold(-1); break;
            case M::Hold: d.Hold(e.seconds); break;
            case M::Up:
            case M::Release: d.Release(); break;
            default: break;
        }
    };
    switch (e.control) {
        case C::Key:
            if (e.key != Key::None) digital(keys_[static_cast<size_t>(e.key)]);
            break;
        case C::Button: digital(NamedButton(e.name)); break;
        case C::Pointer:
            if (e.hasPosition) SetPointer(e.position);
            // A Move event changes the position alone and leaves the buttons and their UI marks
            // untouched.
            if (e.mode != M::Move) {
                // The index is clamped here, where PressPointer would ignore it: index 5 acts on
                // button 2.
                const auto b = static_cast<size_t>(std::clamp(e.index, 0, 2));
                digital(pointerButtons_[b]);
                pointerForUiAsked_[b] = -1;
            }
            break;
        case C::Joystick:
            if (e.mode == M::Release) ReleaseJoystick(e.name);
            else SetJoystick(e.name, e.value, e.seconds);
            break;
        case C::Touch:
            // Any mode other than Began and Moved ends the touch.
            if (e.mode == M::Began) BeginTouch(e.index, e.position);
            else if (e.mode == M::Moved) MoveTouch(e.index, e.position);
            else EndTouch(e.index);
            break;
        case C::Action:
            if (InputAction* a = Action(e.name)) digital(a->direct_);
            break;
        case C::Axis:
            if (e.mode == M::Release) ClearActionValue(e.name);
            else SetActionValue(e.name, e.value.x, e.seconds);
            break;
        case C::Ui: ClickUi(e.name); break;
        case C::Aim: AimAt(e.point); break;
    }
}

void Input::AimAt(const Vec3& point) {
    // A subscriber takes the aim over completely; the camera is turned only when there is none.
    if (!AimRequested.Empty()) {
        AimRequested.Raise(point);
        return;
    }
    // Nobody steers a view of its own: the main camera itself looks at the point.
    World* world = world_ ? world_ : World::Current();
    Camera* camera = world ? Camera::MainOf(*world) : nullptr;
    if (!camera) {
        WarnOnce("Input: an aim without a main camera is ignored");
        return;
    }
    camera->transform().LookAt(point);
}

// ---- Frame start ----

void Input::StepTouches() {
    // Slots that reported Ended last frame go now, which makes that phase visible for exactly one
    // frame.
    touchSlots_.erase(std::remove_if(touchSlots_.begin(), touchSlots_.end(), [](const TouchSlot& t) { return t.ended; }),
                      touchSlots_.end());
    for (const TouchRequest& r : touchRequests_) {
        // A slot that is already ending does not match, so an id may begin again in the same
        // frame: the old touch ends while a new slot starts.
        auto it = std::find_if(touchSlots_.begin(), touchSlots_.end(),
                               [&](const TouchSlot& t) { return t.id == r.id && !t.endRequested; });
        switch (r.kind) {
            case TouchRequest::Begin:
                // A second Begin for a live touch only moves it.
                if (it != touchSlots_.end()) it->position = r.position;
                else touchSlots_.push_back(TouchSlot{r.id, r.position, r.position});
                break;
            case TouchRequest::Move:
                if (it != touchSlots_.end()) it->position = r.position;
                else WarnOnce(fmt::format("Input: touch {} moved before it began", r.id));
                break;
            case TouchRequest::End:
                if (it != touchSlots_.end()) it->endRequested = true;
                break;
        }
    }
    touchRequests_.clear();
    touches_.clear();
    for (TouchSlot& s : touchSlots_) {
        Touch t;
        t.id = s.id;
        t.position = s.position;
        // The delta is the net movement since the last frame, however many moves were queued: from
        // x = 10, moves to 14 and then 20 give 10.
        t.delta = s.fresh ? Vec2(0, 0) : s.position - s.lastPosition;
        // Tested before the end request, so a touch that begins and ends within one frame still
        // reports Began now and Ended in the next frame.
        if (s.fresh) {
            t.phase = TouchPhase::Began;
            s.fresh = false;
        } else if (s.endRequested) {
            t.phase = TouchPhase::Ended;
            s.ended = true;
        } else {
            t.phase = s.position != s.lastPosition ? TouchPhase::Moved : TouchPhase::Stationary;
        }
        s.lastPosition = s.position;
        touches_.push_back(t);
    }
}

// Digital sources give their full scale or 0, while sticks give their axis times the scale.
float Input::BindingValue(const ActionBinding& b) const {
    switch (b.source) {
        case BindingSource::Key: return KeyState(b.key).held ? b.scale : 0.0f;
        case BindingSource::Button: return ButtonStateOf(b.name).held ? b.scale : 0.0f;
        case BindingSource::Pointer:
            return PointerState(b.pointerButton).held && !PointerForUi(b.pointerButton) ? b.scale : 0.0f;
        case BindingSource::JoystickX: return Joystick(b.name).axes.x * b.scale;
        case BindingSource::JoystickY: return Joystick(b.name).axes.y * b.scale;
    }
    return 0.0f;
}

void Input::StepActions(double now) {
    for (auto& ap : actions_) {
        InputAction& a = *ap;
        a.direct_.Step(now);
        if (a.overridePending_) {
            a.overridePending_ = false;
            a.overrideValue_ = a.pendingValue_;
            a.overrideUntil_ = a.pendingSeconds_ < 0 ? DigitalControl::kForever : now + a.pendingSeconds_;
        }
        float v = a.direct_.state.held ? 1.0f : 0.0f;
        // An override of 0.4 with W held sums to 1.4 and is clamped to 1 below.
        if (now + kTimeEpsilon < a.overrideUntil_) v += a.overrideValue_;
        for (const ActionBinding& b : a.bindings_) v += BindingValue(b);
        v = Clamp1(v);
        bool was = a.pressed_;
        if (a.kind_ == ActionKind::Button) {
            // A button action ignores the sign and needs half of full travel: -0.6 presses it, 0.4
            // does not. Its value is then 0 or 1, while an axis counts as pressed at any nonzero
            // value.
            a.pressed_ = std::fabs(v) >= 0.5f;
            a.value_ = a.pressed_ ? 1.0f : 0.0f;
        } else {
            a.value_ = v;
            a.pressed_ = v != 0;
        }
        a.started_ = a.pressed_ && !was;
        a.ended_ = !a.pressed_ && was;
    }
    // Raised once every action has its state, so a handler may read any of them.
    for (size_t i = 0; i < actions_.size(); ++i) {
        InputAction& a = *actions_[i];
        if (a.started_) a.started.Raise();
        if (a.ended_) a.ended.Raise();
    }
}

void Input::FrameStart() {
    double now = Now();
    // What is left here was offered during the previous frame and not collected by TakeUiClicks.
    for (const std::string& name : uiClicksThisFrame_)
        Log::Warning("Input: no UI control took the click on \"{}\"", name);
    uiClicksThisFrame_.clear();

    // Has to come before the click swap and the control steps, or scripted input would show a
    // frame late.
    ApplyScript(now);

    uiClicksThisFrame_.swap(uiClicksRequested_);
    uiClicksRequested_.clear();

    anyKeyDown_ = anyKeyHeld_ = false;
    // The two any-key flags are rebuilt each frame from the keys that are not idle; idle ones are
    // skipped.
    for (auto& k : keys_) {
        if (k.Idle()) continue;
        k.Step(now);
        anyKeyDown_ = anyKeyDown_ || k.state.down;
        anyKeyHeld_ = anyKeyHeld_ || k.state.held;
    }
    for (size_t i = 0; i < pointerButtons_.size(); ++i) {
        // The mark changes in the same step as the press it belongs to, so StepActions does not
        // see a UI press without its mark.
        if (pointerForUiAsked_[i] != 0) pointerForUi_[i] = pointerForUiAsked_[i] > 0;
        pointerForUiAsked_[i] = 0;
        pointerButtons_[i].Step(now);
    }
    for (auto& [name, b] : buttons_) b.Step(now);

    Vec2 before = pointer_;
    if (pointerMoveRequested_) {
        pointer_ = requestedPointer_;
        pointerMoveRequested_ = false;
    }
    // Zero in a frame without a pointer request.
    pointerDelta_ = pointer_ - before;

    for (auto& [name, s] : sticks_) {
        if (s.releaseRequested) {
            s.pressed = false;
            s.axes = Vec2(0, 0);
            s.releaseRequested = false;
        }
        if (s.setRequested) {
            s.pressed = true;
            s.axes = s.requestedAxes;
            s.until = s.requestedSeconds < 0 ? DigitalControl::kForever : now + s.requestedSeconds;
            s.setRequested = false;
        }
        // Runs after a new request is applied, so a stick set for 0 s is centred again before
        // anyone can read it.
        if (s.pressed && now + kTimeEpsilon >= s.until) {
            s.pressed = false;
            s.axes = Vec2(0, 0);
        }
        s.state = JoystickState{s.axes, s.pressed};
    }
    StepTouches();
    StepActions(now);
}

void Input::OnPhase(ServicePhase phase) {
    if (phase == ServicePhase::FrameStart) FrameStart();
}

}  // namespace bh
