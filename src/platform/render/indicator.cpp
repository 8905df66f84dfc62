/*
 * Keeps one state per marked entity and recomputes them all once a frame, after the late frame
 * callbacks. Refresh picks the camera once, then hands each living target's position to Compute,
 * which projects it and either reports it on screen or pushes an arrow out to the border. Entities
 * enter the list through Mark, directly or from an IndicatorTarget, and leave through Unmark,
 * which also runs when an entity is destroyed.
 */
#include "platform/render/indicator.h"

#include "platform/core/registry.h"
#include "platform/render/screen.h"

#include <algorithm>
#include <cmath>

namespace bh {

// Marks are not counted: however often an entity was marked, one Unmark removes it. A new state
// holds default values until the next Refresh.
void OffscreenIndicator::Mark(Entity& target) {
    if (IsMarked(target)) return;
    IndicatorState s;
    s.target = &target;
    states_.push_back(s);
}

void OffscreenIndicator::Unmark(Entity& target) {
    states_.erase(std::remove_if(states_.begin(), states_.end(), [&](const IndicatorState& s) { return s.target == &target; }),
                  states_.end());
}

bool OffscreenIndicator::IsMarked(const Entity& target) const { return Find(target) != nullptr; }

const IndicatorState* OffscreenIndicator::Find(const Entity& target) const {
    for (const IndicatorState& s : states_)
        if (s.target == &target) return &s;
    return nullptr;
}

IndicatorState OffscreenIndicator::Compute(const Camera* camera, const Vec3& worldPoint, float margin) {
    IndicatorState out;
    Vec2 size = Screen::size();
    Vec2 centre = size * 0.5f;
    out.arrowPosition = centre;
    if (!camera) return out;

    Vec3 s = camera->WorldToScreen(worldPoint);
    // A depth of exactly 0 is neither behind the camera nor on screen, so it still gets an arrow.
    out.behindCamera = s.z < 0;
    out.onScreen = s.z > 0 && s.x >= 0 && s.y >= 0 && s.x <= size.x && s.y <= size.y;
    if (out.onScreen) {
        out.arrowPosition = Vec2(s.x, s.y);
        return out;
    }
    Vec2 d(s.x - centre.x, s.y - centre.y);
    // A perspective projection divides by the negative depth, which flips both axes; negating the
    // offset turns it back.
    if (out.behindCamera) d = -d;
    // A zero offset has no direction and would leave k infinite below, making the position NaN.
    // Pointing down gives an angle of -90.
    if (glm::dot(d, d) < 1e-8f) d = Vec2(0, -1);
    out.arrowAngle = glm::degrees(std::atan2(d.y, d.x));

    float hx = std::max(0.0f, centre.x - margin);
    float hy = std::max(0.0f, centre.y - margin);
    // Takes the smaller scale, so the arrow stops at whichever border it meets first. On an 800 x
    // 600 screen with margin 50, hx is 350 and hy is 250; d = (700, 250) gives k = min(0.5, 1) =
    // 0.5 and an arrow at (750, 425). An axis with no offset is skipped to avoid dividing by zero.
    float k = INFINITY;
    if (std::fabs(d.x) > 0) k = std::min(k, hx / std::fabs(d.x));
    if (std::fabs(d.y) > 0) k = std::min(k, hy / std::fabs(d.y));
    out.arrowPosition = centre + d * k;
    return out;
}

void OffscreenIndicator::Refresh() {
    const Camera* cam = camera ? camera.Get() : (world_ ? Camera::MainOf(*world_) : nullptr);
    for (IndicatorState& s : states_) {
        Entity* e = s.target.Get();
        if (!e) continue;
        // Compute knows nothing of the entity and returns an empty target, so the handle is saved
        // across the assignment; otherwise the entry would lose its entity after one refresh.
        Handle<Entity> keep = s.target;
        s = Compute(cam, e->transform().position(), margin);
        s.target = keep;
    }
}

void OffscreenIndicator::OnPhase(ServicePhase phase) {
    if (phase == ServicePhase::AfterLateFrame && !states_.empty()) Refresh();
}

void OffscreenIndicator::OnEntityDestroyed(Entity& entity) { Unmark(entity); }

void IndicatorTarget::OnEnabled() { world().Service<OffscreenIndicator>().Mark(entity()); }

void IndicatorTarget::OnDisabled() {
    if (auto* ind = world().FindService<OffscreenIndicator>()) ind->Unmark(entity());
}

BH_REGISTER_COMPONENT(IndicatorTarget, "IndicatorTarget") {}

}  // namespace bh
