/*
 * Asks the world's Input service for a control's state on each call and keeps no copy, so a
 * changed controlName counts from the next read; a switched-off component returns a
 * default-constructed state.
 */
#include "platform/input/onscreen.h"

#include "platform/core/registry.h"
#include "platform/core/world.h"

namespace bh {

JoystickState OnScreenJoystick::state() const {
    if (!isActiveAndEnabled()) return {};
    return world().Service<Input>().Joystick(control());
}

ButtonState OnScreenButton::state() const {
    if (!isActiveAndEnabled()) return {};
    return world().Service<Input>().ButtonStateOf(control());
}

BH_REGISTER_COMPONENT(OnScreenJoystick, "OnScreenJoystick") { r.Field("controlName", &OnScreenJoystick::controlName); }
BH_REGISTER_COMPONENT(OnScreenButton, "OnScreenButton") { r.Field("controlName", &OnScreenButton::controlName); }

}  // namespace bh
