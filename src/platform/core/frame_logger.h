// A diagnostic component: logs the frame count and the game time at a fixed interval
// of scaled time. Placeholder scenes use it so a headless run shows that it runs.
#pragma once

#include "platform/core/entity.h"

#include <string>

namespace bh {

class FrameLogger : public Component {
public:
    std::string label = "frame";
    float interval = 1.0f;

    void OnFrame() override;

private:
    double nextAt_ = 0;
};

}  // namespace bh
