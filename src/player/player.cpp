#include "player/player.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"

using namespace bh;

namespace barnhold {

void Player::Respawn() { Log::Info("Not built yet: Player.Respawn"); }
void PlayerCollector::CollectCoin(float value) { Log::Info("Not built yet: PlayerCollector.CollectCoin"); }
void PlayerCollector::PoopSlowDown() { Log::Info("Not built yet: PlayerCollector.PoopSlowDown"); }

BH_REGISTER_COMPONENT(Player, "Player") { r.Op("Respawn", &Player::Respawn); }

BH_REGISTER_COMPONENT(PlayerCollector, "PlayerCollector") {
    r.Op("PoopSlowDown", &PlayerCollector::PoopSlowDown);
}

}  // namespace barnhold
