// The kit's cover controller as prompts read it: the cover trigger the character stands
// in (with the wall it belongs to), whether it is in cover now, and whether cover is
// taken automatically. Whatever detects cover sets these; this kit takes no cover itself,
// so a character without the component simply never covers.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"

namespace bh {

class Collider;

class CoverController : public Component {
public:
    Handle<Transform> coverTrigger;  // the trigger stood in (none: not at a wall)
    Handle<Collider> coverWall;      // the wall of that trigger
    bool isCovering = false;
    bool autoMode = false;
};

}  // namespace bh
