/*
 * Writes a line once the game time reaches the next mark, which starts at 0.
 */
#include "platform/core/frame_logger.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"

namespace bh {

void FrameLogger::OnFrame() {
    const TimeState& t = world().time();
    if (t.frameTime + 1e-9 < nextAt_) return;
    Log::Info("{}: frame {} at {:.2f} s", label, t.frameCount, t.frameTime);
    // Counted from now, so one long frame gives one line, not a burst.
    nextAt_ = t.frameTime + (interval > 0 ? interval : 1.0f);
}

BH_REGISTER_COMPONENT(FrameLogger, "FrameLogger") {
    r.Field("label", &FrameLogger::label);
    r.Field("interval", &FrameLogger::interval);
}

}  // namespace bh
