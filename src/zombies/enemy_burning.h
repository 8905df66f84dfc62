// A zombie's burn status: fire towers and burning projectiles set zombies on fire through
// it. The burning itself (ticks, flames) comes with the zombie extras; until then ApplyBurn
// is a logged no-op ("Not built yet: EnemyBurning.ApplyBurn"), so content can already carry
// the component and the projectiles already call it.
#pragma once

#include "platform/core/entity.h"

namespace barnhold {

class EnemyBurning : public bh::Component {
public:
    // Burns for `totalDuration` seconds, `tickDmg` every `tickRate` seconds.
    void ApplyBurn(float totalDuration, float tickDmg, float tickRate);
};

}  // namespace barnhold
