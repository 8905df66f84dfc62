// The off-screen target indicator: arrows at the screen edge pointing at marked entities
// that the camera does not show (the barn under attack, for instance).
//
// Targets are marked through the service (Mark / Unmark) or by an IndicatorTarget
// component, which marks its entity while it is enabled. After the late frame callbacks
// of every frame (so after cameras and targets moved), the service works out, for each
// marked target in marking order, whether it is on screen and otherwise where its arrow
// sits and where it points:
//  - on screen: in front of the camera (depth > 0) and inside the screen rectangle;
//  - the arrow's direction is from the screen centre toward the target's projection; for
//    a target behind the camera the projection is mirrored through the centre, so the
//    arrow points to the side the target really is on (straight down when it is exactly
//    behind);
//  - the arrow's position is where that direction meets the screen rectangle shrunk by
//    `margin` pixels on every side (the centre when the margin leaves no room);
//  - the angle is in degrees, counter-clockwise from the screen's +x axis, in [-180, 180].
// The camera is `camera` when set, else the main camera; without one every target reads
// off screen at the centre with angle 0.
//
// Assumes: few targets (a linear list). Guarantees: destroyed targets leave the list by
// themselves; Refresh may be called at any time to recompute at once.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/world.h"
#include "platform/render/camera.h"

#include <vector>

namespace bh {

struct IndicatorState {
    Handle<Entity> target;
    bool onScreen = false;
    bool behindCamera = false;
    Vec2 arrowPosition{0, 0};  // screen pixels
    float arrowAngle = 0;      // degrees
};

class OffscreenIndicator : public WorldService {
public:
    float margin = 50;
    Handle<Camera> camera;

    void Mark(Entity& target);
    void Unmark(Entity& target);
    bool IsMarked(const Entity& target) const;
    const std::vector<IndicatorState>& states() const { return states_; }
    const IndicatorState* Find(const Entity& target) const;

    void Refresh();

    // The arrow for one world point, as Refresh computes it.
    static IndicatorState Compute(const Camera* camera, const Vec3& worldPoint, float margin);

    void OnPhase(ServicePhase phase) override;
    void OnEntityDestroyed(Entity& entity) override;

private:
    std::vector<IndicatorState> states_;
};

class IndicatorTarget : public Component {
public:
    void OnEnabled() override;
    void OnDisabled() override;
};

}  // namespace bh
