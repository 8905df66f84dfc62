#include "player/player.h"

#include "combat/health.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"

using namespace bh;

namespace barnhold {

void Player::OnCreate() {
    if (!health) health = GetComponent<JUHealth>();
}

void Player::Respawn() { Log::Info("Not built yet: Player.Respawn"); }
void PlayerCollector::CollectCoin(float value) { Log::Info("Not built yet: PlayerCollector.CollectCoin"); }
void PlayerCollector::PoopSlowDown() { Log::Info("Not built yet: PlayerCollector.PoopSlowDown"); }

BH_REGISTER_COMPONENT(Player, "Player") {
    r.Field("health", &Player::health);
    r.Op("Respawn", &Player::Respawn);
}

BH_REGISTER_COMPONENT(PlayerCollector, "PlayerCollector") {
    r.Op("PoopSlowDown", &PlayerCollector::PoopSlowDown);
}

}  // namespace barnhold
