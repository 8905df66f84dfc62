// What the raw-Bullet halves of the benchmarks share: the record each collision object
// points to, the broadphase filter that lets only kinematic bodies against triggers
// through (as our layer pairs them), and the trigger bookkeeping our layer does after a
// step: the exact shape test on every broadphase pair and the enter/exit count against
// the previous step.
#pragma once

#include "platform/physics/physics_detail.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace bench {

// A shape of a compound body, placed by the body's pose times `local`, tested on its own
// against triggers (as our layer tests each solid collider of a body).
struct RawChild {
    btTransform local;
    bh::geom::WorldShape dims;
    uint64_t id = 0;
};

struct RawObject {
    bool trigger = false;
    bool kinematic = false;
    bh::geom::WorldShape dims;
    uint64_t id = 0;
    std::vector<RawChild> children;  // when set, these are tested instead of `dims`
};

inline RawObject* RecordOf(const btBroadphaseProxy* proxy) {
    return static_cast<RawObject*>(static_cast<btCollisionObject*>(proxy->m_clientObject)->getUserPointer());
}

struct RawFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        const RawObject* a = RecordOf(p0);
        const RawObject* b = RecordOf(p1);
        if (!a->kinematic && !b->kinematic) return false;  // two statics never report
        if (!a->trigger && !b->trigger) return false;      // kinematic against solid: no contact
        return true;
    }
};

class TriggerBook {
public:
    // After a step: the pairs that truly overlap now, and the number of enters and exits.
    long Update(btDiscreteDynamicsWorld& world) {
        current_.clear();
        btBroadphasePairArray& pairs = world.getPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i) {
            auto* o0 = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
            auto* o1 = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
            auto* r0 = static_cast<RawObject*>(o0->getUserPointer());
            auto* r1 = static_cast<RawObject*>(o1->getUserPointer());
            if (!r0->trigger && !r1->trigger) continue;
            if (!r0->trigger) {
                std::swap(o0, o1);
                std::swap(r0, r1);
            }
            const bh::geom::WorldShape ts = bh::detail::Place(r0->dims, o0->getWorldTransform());
            auto touch = [&](uint64_t other) { current_.push_back({std::min(r0->id, other), std::max(r0->id, other)}); };
            if (r1->children.empty()) {
                if (bh::geom::Overlap(ts, bh::detail::Place(r1->dims, o1->getWorldTransform()))) touch(r1->id);
                continue;
            }
            for (const RawChild& c : r1->children)
                if (bh::geom::Overlap(ts, bh::detail::Place(c.dims, o1->getWorldTransform() * c.local))) touch(c.id);
        }
        std::sort(current_.begin(), current_.end());
        long events = 0;
        size_t i = 0, j = 0;
        while (i < current_.size() || j < previous_.size()) {
            if (j >= previous_.size() || (i < current_.size() && current_[i] < previous_[j])) ++events, ++i;
            else if (i >= current_.size() || previous_[j] < current_[i]) ++events, ++j;
            else ++i, ++j;
        }
        previous_.swap(current_);
        return events;
    }
    // Pairs overlapping after the latest update.
    size_t touching() const { return previous_.size(); }

private:
    struct Pair {
        uint64_t a, b;
        bool operator<(const Pair& o) const { return a != o.a ? a < o.a : b < o.b; }
    };
    std::vector<Pair> current_, previous_;
};

}  // namespace bench
