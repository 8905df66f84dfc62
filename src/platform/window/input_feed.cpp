/*
 * Translates SDL events into calls on the Input service. A primary mouse press or a finger is
 * hit-tested against the UI, and a press on an on-screen control is kept in grabs_ under its
 * source, so that later motion steers the same control and the release lets it go wherever the
 * pointer is by then. Mouse look works apart from that: Handle sums relative motion, and EndPump
 * turns the sum into the look stick's value. EndPump must therefore run once after each batch of
 * events.
 */
#include "platform/window/input_feed.h"

#include "platform/input/input.h"
#include "platform/input/onscreen.h"
#include "platform/render/screen.h"
#include "platform/ui/controls.h"
#include "platform/ui/rect.h"
#include "platform/ui/ui_system.h"

#include <algorithm>
#include <optional>

namespace bh::window {

namespace {

// The ranges rely on SDL's scancodes and Key running in the same order, so that C is A + 2 in
// both. SDL places 0 after 9, so it has its own case. Scancodes name key positions, not the
// letters of the user's layout.
std::optional<Key> KeyOf(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Digit1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        case SDL_SCANCODE_0: return Key::Digit0;
        case SDL_SCANCODE_SPACE: return Key::Space;
        case SDL_SCANCODE_ESCAPE: return Key::Escape;
        case SDL_SCANCODE_RETURN: case SDL_SCANCODE_KP_ENTER: return Key::Enter;
        case SDL_SCANCODE_TAB: return Key::Tab;
        case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
        case SDL_SCANCODE_DELETE: return Key::Delete;
        case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT: return Key::RightShift;
        case SDL_SCANCODE_LCTRL: return Key::LeftControl;
        case SDL_SCANCODE_RCTRL: return Key::RightControl;
        case SDL_SCANCODE_LALT: return Key::LeftAlt;
        case SDL_SCANCODE_RALT: return Key::RightAlt;
        case SDL_SCANCODE_UP: return Key::Up;
        case SDL_SCANCODE_DOWN: return Key::Down;
        case SDL_SCANCODE_LEFT: return Key::Left;
        case SDL_SCANCODE_RIGHT: return Key::Right;
        default: return std::nullopt;
    }
}

// SDL numbers left, middle and right as 1, 2 and 3, so the last two change places. Other buttons
// give -1, which Handle ignores.
int PointerButtonOf(Uint8 sdl) {
    switch (sdl) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

Vec2 StickAxes(const UiRect& rect, const Vec2& p) {
    const UiBox box = rect.ScreenBox();
    const Vec2 half = box.size() * 0.5f;
    const Vec2 d = p - box.center();
    // With a rect 200 wide, 50 pixels right of its centre reads 0.5 and 150 pixels reads 1. The
    // zero test avoids dividing by an empty rect's size.
    return Vec2(half.x > 0 ? std::clamp(d.x / half.x, -1.0f, 1.0f) : 0.0f,
                half.y > 0 ? std::clamp(d.y / half.y, -1.0f, 1.0f) : 0.0f);
}

}  // namespace

Vec2 InputFeed::ToScreen(float x, float y, float sx, float sy) const {
    // Pixel centres, with y up from the bottom edge.
    return Vec2(x * sx + 0.5f, static_cast<float>(Screen::height()) - y * sy - 0.5f);
}

void InputFeed::Press(World& world, long long source, const Vec2& p) {
    Input& input = world.Service<Input>();
    UiSystem& ui = world.Service<UiSystem>();
    UiRect* hit = ui.HitTest(p);
    // A negative source is the mouse. Fingers skip this part and go to the on-screen controls
    // alone, so pressedUi_ follows the mouse.
    if (source < 0) {
        if (hit) {
            input.HoldPointerForUi(0);
            // The control that shows the press: the hit rect's own or its nearest parent's.
            pressedUi_ = {};
            for (Entity* e = &hit->entity(); e; e = e->parentEntity())
                if (e->GetComponent<UiButton>() || e->GetComponent<UiToggle>()) {
                    pressedUi_ = e;
                    break;
                }
        } else {
            input.HoldPointer(0);
            pressedUi_ = {};
        }
    }
    if (!hit) return;
    // The control may sit on the hit rect or above it (a label over a button).
    for (Entity* e = &hit->entity(); e; e = e->parentEntity()) {
        UiRect* rect = e->GetComponent<UiRect>();
        // The nearest enabled control wins and ends the climb; a disabled one is passed over.
        if (auto* b = e->GetComponent<OnScreenButton>(); b && b->isActiveAndEnabled()) {
            input.HoldButton(b->control());
            grabs_.push_back({source, b->control(), false, e});
            return;
        }
        if (auto* j = e->GetComponent<OnScreenJoystick>(); j && j->isActiveAndEnabled() && rect) {
            input.SetJoystick(j->control(), StickAxes(*rect, p));
            grabs_.push_back({source, j->control(), true, e});
            return;
        }
    }
}

void InputFeed::Move(World& world, long long source, const Vec2& p) {
    for (const Grab& g : grabs_) {
        // Buttons are skipped: one stays held when the pointer slides off, until Release.
        if (g.source != source || !g.joystick) continue;
        const Entity* e = g.rect.Get();
        const UiRect* rect = e ? e->GetComponent<UiRect>() : nullptr;
        // The rect is looked up again on each move, since its entity may be gone; the grab then
        // stays until Release.
        if (rect) world.Service<Input>().SetJoystick(g.control, StickAxes(*rect, p));
    }
}

void InputFeed::Release(World& world, long long source) {
    Input& input = world.Service<Input>();
    for (auto it = grabs_.begin(); it != grabs_.end();) {
        if (it->source != source) {
            ++it;
            continue;
        }
        // Works by the control's name, so it lets go even if the entity is gone.
        if (it->joystick)
            input.ReleaseJoystick(it->control);
        else
            input.ReleaseButton(it->control);
        it = grabs_.erase(it);
    }
}

void InputFeed::Handle(World& world, const SDL_Event& e, float sx, float sy) {
    Input& input = world.Service<Input>();
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) return;
            const std::optional<Key> k = KeyOf(e.key.keysym.scancode);
            if (!k) return;
            if (e.type == SDL_KEYUP) {
                input.ReleaseKey(*k);
                return;
            }
            input.HoldKey(*k);
            if (*k == Key::Escape && world.Service<UiSystem>().FindButton(kPauseControl)) input.ClickUi(kPauseControl);
            return;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) return;
            const Vec2 p = ToScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y), sx, sy);
            input.SetPointer(p);
            Move(world, -1, p);
            // SDL's y grows downwards, hence the minus. The motion is summed because one pump may
            // bring several events.
            if (lookHeld_ || captured_) look_ += Vec2(static_cast<float>(e.motion.xrel), -static_cast<float>(e.motion.yrel));
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return;
            const int button = PointerButtonOf(e.button.button);
            if (button < 0) return;
            const Vec2 p = ToScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y), sx, sy);
            input.SetPointer(p);
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            if (button == 0) {
                if (down) {
                    Press(world, -1, p);
                } else {
                    input.ReleasePointer(0);
                    Release(world, -1);
                    pressedUi_ = {};
                }
                return;
            }
            // These buttons are not hit-tested, so they reach Input as plain holds even over the
            // UI.
            if (down)
                input.HoldPointer(button);
            else
                input.ReleasePointer(button);
            if (button == 1) lookHeld_ = down;
            if (button == 2 && down) {
                captured_ = !captured_;
                SDL_SetRelativeMouseMode(captured_ ? SDL_TRUE : SDL_FALSE);
            }
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Finger positions run from 0 to 1 over the window, so sx and sy are not needed: y =
            // 0.25 on a height of 720 gives 540.
            const Vec2 p(e.tfinger.x * static_cast<float>(Screen::width()),
                         (1.0f - e.tfinger.y) * static_cast<float>(Screen::height()));
            const auto id = static_cast<long long>(e.tfinger.fingerId);
            const int touchId = static_cast<int>(e.tfinger.fingerId & 0x7fffffff);
            if (e.type == SDL_FINGERDOWN) {
                input.BeginTouch(touchId, p);
                // The sign is dropped because Press takes a negative source for the mouse.
                Press(world, id < 0 ? -id : id, p);
            } else if (e.type == SDL_FINGERMOTION) {
                input.MoveTouch(touchId, p);
                Move(world, id < 0 ? -id : id, p);
            } else {
                input.EndTouch(touchId);
                Release(world, id < 0 ? -id : id);
            }
            return;
        }
        default: return;
    }
}

void InputFeed::EndPump(World& world) {
    const bool active = lookHeld_ || captured_;
    // Also true when the mouse holds the on-screen look stick, as grabs_ covers both. Such a grab
    // has priority over the relative motion.
    const bool fingerOnLook = std::any_of(grabs_.begin(), grabs_.end(), [](const Grab& g) { return g.control == kLookStick; });
    if (active && !fingerOnLook) {
        // Six points of motion give 0.5. Without motion the stick is set to zero rather than
        // released.
        world.Service<Input>().SetJoystick(kLookStick, look_ / kLookPixels);
        lookActive_ = true;
    } else if (lookActive_ && !fingerOnLook) {
        // Released once, when the mouse look ends, so that later pumps leave a stick set by other
        // means alone.
        world.Service<Input>().ReleaseJoystick(kLookStick);
        lookActive_ = false;
    }
    look_ = Vec2(0, 0);
}

}  // namespace bh::window
