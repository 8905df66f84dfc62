// Taps on world objects: a WorldTap's `onTap` runs when a touch or a click that no UI
// control took lands on one of its entity's colliders (or its children's).
//
// Each frame, in the service's AfterFrame phase: every touch that began this frame and a
// primary pointer press that went down this frame, at a screen point the UI does not catch
// (UiSystem::IsOverUi), casts the main camera's ray through that point against every
// layer, triggers skipped; the nearest solid hit's collider names the object. The WorldTap
// nearest above that collider's entity (itself, then its parents) that is active and
// enabled raises `onTap` once for that press.
//
// Assumes: a main camera (none: no taps); one service per world, made on demand by the
// first WorldTap.
// Guarantees: one ray per press, only while some WorldTap is enabled; a tap handler may
// destroy or deactivate anything (the hits are resolved before any handler runs).
#pragma once

#include "platform/core/entity.h"
#include "platform/core/event.h"
#include "platform/core/world.h"

#include <vector>

namespace bh {

class WorldTap : public Component {
public:
    WiredEvent onTap;

    void OnEnabled() override;
    void OnDisabled() override;
};

class WorldTapService : public WorldService {
public:
    void Register(WorldTap& tap);
    void Unregister(WorldTap& tap);
    // The tap a press at `screenPoint` reaches now, or null (UI in the way, no main camera,
    // nothing tappable hit).
    WorldTap* TapAt(const Vec2& screenPoint) const;

    void OnPhase(ServicePhase phase) override;

private:
    std::vector<WorldTap*> taps_;
};

}  // namespace bh
