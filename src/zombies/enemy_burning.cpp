#include "zombies/enemy_burning.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"

namespace barnhold {

void EnemyBurning::ApplyBurn(float totalDuration, float tickDmg, float tickRate) {
    bh::Log::Info("Not built yet: EnemyBurning.ApplyBurn {} s, {} every {} s", totalDuration, tickDmg, tickRate);
}

BH_REGISTER_COMPONENT(EnemyBurning, "EnemyBurning") {}

}  // namespace barnhold
