// The player's pickups: coins paid into the gold wallet, heal food and poop. Its
// behaviour comes with the pickups work; until then its operations are logged no-ops.
#pragma once

#include "platform/core/entity.h"

namespace barnhold {

class PlayerCollector : public bh::Component {
public:
    void CollectCoin(float value);
    void PoopSlowDown();
};

}  // namespace barnhold
