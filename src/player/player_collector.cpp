#include "player/player_collector.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"

using namespace bh;

namespace barnhold {

void PlayerCollector::CollectCoin(float) { Log::Info("Not built yet: PlayerCollector.CollectCoin"); }
void PlayerCollector::PoopSlowDown() { Log::Info("Not built yet: PlayerCollector.PoopSlowDown"); }

BH_REGISTER_COMPONENT(PlayerCollector, "PlayerCollector") {
    r.Op("PoopSlowDown", &PlayerCollector::PoopSlowDown);
}

}  // namespace barnhold
