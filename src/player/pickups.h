// The pooled pickups lying in a level: heal food and poop. DelayedRemoval sends an
// uncollected pickup back to its pool after `delay` seconds and a 0.25 s shrink;
// FoodRandomizer gives a food pickup one of several models, once per object.
//
// Assumes: pickups come from pools (CollectablesSpawner); the player's collector sends a
// collected one back through DelayedRemoval::Release.
// Guarantees:
//  - Every enable (each hand-out by the pool included) puts the pickup back at the scale
//    it was created with and starts a fresh wait: a reused pickup is never left at the
//    zero scale of an earlier shrink, where it could be neither seen nor touched.
//  - A disable ends the wait and kills a running shrink without completing it, so a
//    pickup collected mid-shrink and handed out again is not sent back by the old shrink.
//  - The shrink first kills every tween of the pickup's transform (a drop, a jump).
//  - A food model is a mesh name given to a mesh renderer (`meshFilter`): mesh data lives
//    with the front end, renderers only name it.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"
#include "platform/pool/pool.h"
#include "platform/tween/tween.h"

#include <string>
#include <vector>

namespace bh {
class MeshRenderer;
}

namespace barnhold {

class DelayedRemoval : public bh::Poolable {
public:
    float delay = 20;

    static constexpr float kShrinkSeconds = 0.25f;

    // Sends a collected pickup back: through its DelayedRemoval, or (warned) by switching
    // it off when it has none.
    static void Release(bh::Entity& pickup);

    void OnCreate() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    bh::Routine Remove();

    bh::Vec3 createdScale_{1, 1, 1};
    bh::RoutineHandle wait_;
    bh::Tween shrink_;
};

class FoodRandomizer : public bh::Component {
public:
    bh::Handle<bh::MeshRenderer> meshFilter;
    std::vector<std::string> foodMeshes;

    void OnFirstFrame() override;
};

}  // namespace barnhold
