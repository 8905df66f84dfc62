// On-screen controls of a touch HUD: virtual joysticks and buttons, as components that
// game code holds references to (the aiming joystick, the shot button).
//
// Each reads the input service's named control of its `controlName` (the entity's name
// when empty), so whoever feeds the service (a front end turning touches into control
// states, a script, the autopilot) moves it. A control that is switched off (disabled or
// inactive) reads idle, as a hidden control cannot be touched.
// Assumes: control names are unique across the HUD; two components of one name read the
// same control.
#pragma once

#include "platform/core/entity.h"
#include "platform/input/input.h"

#include <string>

namespace bh {

class OnScreenJoystick : public Component {
public:
    std::string controlName;

    const std::string& control() const { return controlName.empty() ? name() : controlName; }
    JoystickState state() const;
    Vec2 axes() const { return state().axes; }
    float x() const { return state().axes.x; }
    float y() const { return state().axes.y; }
    bool pressed() const { return state().pressed; }
};

class OnScreenButton : public Component {
public:
    std::string controlName;

    const std::string& control() const { return controlName.empty() ? name() : controlName; }
    ButtonState state() const;
    bool held() const { return state().held; }
    bool pressedThisFrame() const { return state().down; }
    bool releasedThisFrame() const { return state().up; }
};

}  // namespace bh
