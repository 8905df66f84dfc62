// UI controls: buttons, toggles and scroll views.
//
// A control can be pressed when it is enabled, its entity is active, its own
// `interactable` is set, and the UI groups above it are interactable and block input
// (group.h: a group that lets input through lets the press through to what lies below).
//  - UiButton: `onClick` is a wired event (bindings from scene data, then run-time
//    listeners). Press() clicks when the button can be pressed and says whether it did;
//    scripted input and the autopilot press buttons this way (ui_system.h finds them by
//    name). Click() raises the event whatever the state, for code that clicks on purpose.
//  - UiToggle: `isOn` with a change notification. SetIsOn notifies only on a change;
//    SetIsOnWithoutNotify never does; Press() flips the state when the toggle can be
//    pressed. Scene data sets the starting state ("isOn") without a notification.
//  - UiScrollView: the normalised scroll position, each axis in [0, 1] (0 = left and
//    bottom, 1 = right and top); `content` names the scrolled rect for front ends.
//    Changes of the position are notified.
// Guarantees: events are raised synchronously inside the call that caused them; nothing
// here is deferred to a later frame.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/ui/rect.h"

namespace bh {

template <class T>
class TypeBuilder;

// Whether a control on `e` with its own interactable flag can take a press now.
bool CanPressControl(const Component& control, bool interactable);

class UiButton : public Component {
public:
    WiredEvent onClick;
    bool interactable = true;

    bool CanPress() const { return CanPressControl(*this, interactable); }
    bool Press();
    void Click() { onClick.Invoke(); }

    void OnEnabled() override;
    void OnDisabled() override;
};

class UiToggle : public Component {
public:
    bool interactable = true;
    Event<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on) { isOn_ = on; }
    bool CanPress() const { return CanPressControl(*this, interactable); }
    bool Press();

    void OnEnabled() override;
    void OnDisabled() override;
    static void Register(TypeBuilder<UiToggle>& r);

private:
    bool isOn_ = true;
};

class UiScrollView : public Component {
public:
    bool horizontal = true;
    bool vertical = true;
    Handle<UiRect> content;
    Event<Vec2> onValueChanged;

    Vec2 normalizedPosition() const { return position_; }
    float horizontalPosition() const { return position_.x; }
    float verticalPosition() const { return position_.y; }
    void SetNormalizedPosition(const Vec2& p);
    void SetHorizontalPosition(float x) { SetNormalizedPosition(Vec2(x, position_.y)); }
    void SetVerticalPosition(float y) { SetNormalizedPosition(Vec2(position_.x, y)); }

    void OnCreate() override;
    static void Register(TypeBuilder<UiScrollView>& r);

private:
    Vec2 position_{0, 1};
};

}  // namespace bh
