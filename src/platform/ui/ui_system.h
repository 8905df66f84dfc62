// The UI service: finds and presses controls by name, hit-tests screen points, rebuilds
// layouts, and turns pointer clicks and scripted clicks of the input service into presses.
//
// Controls register themselves while enabled, so every query looks only at live UI.
//  - By name: `name` is an entity name, or a path ending ("HUD/Ready" matches an entity
//    named "Ready" whose parent is named "HUD"). Of the active, enabled buttons and
//    toggles that match, in creation order, FindControl returns the first one that can be
//    pressed now (controls.h), else the first one; PressByName presses the first that can
//    be pressed, or logs a warning naming the reason and returns false.
//  - Hit test: the topmost rect under a screen point among the active, enabled, unculled
//    rects that catch hits: rects with a UiImage or UiText with `hitTarget`, or with a
//    button or toggle, and whose groups block input. Topmost is the last in drawing order:
//    depth first through the hierarchy, a child over its parent, a later sibling over an
//    earlier one, a later root over an earlier one. Rotations are not considered.
//  - PressAt presses the nearest button or toggle on the hit rect or its ancestors, when
//    it can be pressed.
//  - Each frame, after the frame callbacks: every scripted click the input service
//    collected (input.h: ClickUi) is pressed by name; a primary pointer press that goes
//    down and comes up over the same control presses it (on the frame it comes up).
//    Touches do not press UI.
//  - After the late frame callbacks every enabled layout is rebuilt, inner ones first.
//
// Assumes: the UI's controls are in the hundreds at most (linear scans).
#pragma once

#include "platform/core/entity.h"
#include "platform/core/world.h"

#include <string_view>
#include <vector>

namespace bh {

class UiRect;
class UiButton;
class UiToggle;
class UiLayout;

class UiSystem : public WorldService {
public:
    // The service of World::Current() (created on demand), or null without a world.
    static UiSystem* Current();

    // A button or toggle by name (see above); null when there is none.
    Component* FindControl(std::string_view name) const;
    UiButton* FindButton(std::string_view name) const;
    UiToggle* FindToggle(std::string_view name) const;
    bool PressByName(std::string_view name);

    UiRect* HitTest(const Vec2& screenPoint) const;
    bool IsOverUi(const Vec2& screenPoint) const { return HitTest(screenPoint) != nullptr; }
    bool PressAt(const Vec2& screenPoint);

    void RebuildLayouts();

    void Register(UiRect& r);
    void Unregister(UiRect& r);
    void Register(UiButton& b);
    void Unregister(UiButton& b);
    void Register(UiToggle& t);
    void Unregister(UiToggle& t);
    void Register(UiLayout& l);
    void Unregister(UiLayout& l);

    void OnPhase(ServicePhase phase) override;

private:
    // The button or toggle that a hit on `rect` reaches.
    static Component* ControlFor(const UiRect& rect);
    void HandleInput();

    std::vector<UiRect*> rects_;
    std::vector<UiButton*> buttons_;
    std::vector<UiToggle*> toggles_;
    std::vector<UiLayout*> layouts_;
    std::vector<std::pair<int, UiLayout*>> layoutOrder_;  // reused every frame
    Handle<Component> pointerPressed_;  // the control the primary pointer went down on
};

}  // namespace bh
