// SDL events to the input service, under its frame rule (input.h): every event of a pump
// is a request that takes effect at the next frame start.
//  - Keys by our key names (keys.h); key repeats are ignored. Escape also clicks the HUD's
//    pause control ("PauseButton") when the UI has one.
//  - The pointer in pixels from the bottom-left, buttons 0 primary, 1 secondary,
//    2 middle. A primary press that goes down over a UI rect that catches hits belongs to
//    the UI (Input::HoldPointerForUi): the UI's own click works, no pointer-bound action
//    fires.
//  - A primary press or a touch that lands on an OnScreenButton's or OnScreenJoystick's
//    rect holds that named control until it is released, as a finger would; a joystick
//    reads the offset from the rect's centre over half its size.
//  - Relative mouse motion drives the "Look" joystick while the secondary button is held
//    or the mouse is captured (the middle button toggles the capture); the stick reads
//    the frame's motion over kLookPixels pixels per full deflection.
//  - Touches from SDL's finger events, in pixels; SDL's mouse events made from touches
//    (and touches made from the mouse) are switched off, so nothing counts twice.
// Assumes: Screen holds the window's drawable size.
#pragma once

#include "platform/core/world.h"

#include <SDL.h>

#include <string>
#include <vector>

namespace bh::window {

class InputFeed {
public:
    static constexpr float kLookPixels = 12;
    static constexpr const char* kLookStick = "Look";
    static constexpr const char* kPauseControl = "PauseButton";

    // One event; `scaleX`/`scaleY` turn window points into drawable pixels.
    void Handle(World& world, const SDL_Event& e, float scaleX, float scaleY);
    // After the pump: the look stick's value for the coming frame.
    void EndPump(World& world);
    // The entity the primary pointer went down on over the UI, while it holds.
    const Entity* pressedUi() const { return pressedUi_.Get(); }
    bool captured() const { return captured_; }

private:
    struct Grab {
        long long source;  // -1 the primary pointer, else a finger id
        std::string control;
        bool joystick;
        bh::Handle<Entity> rect;
    };
    Vec2 ToScreen(float x, float y, float sx, float sy) const;
    void Press(World& world, long long source, const Vec2& p);
    void Move(World& world, long long source, const Vec2& p);
    void Release(World& world, long long source);

    std::vector<Grab> grabs_;
    bh::Handle<Entity> pressedUi_;
    Vec2 look_{0, 0};
    bool lookHeld_ = false;   // the secondary button
    bool captured_ = false;
    bool lookActive_ = false; // the stick was set by the mouse in the last pump
};

}  // namespace bh::window
