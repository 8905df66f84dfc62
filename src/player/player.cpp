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
void Player::SlowDownForSeconds(float, float) { Log::Info("Not built yet: Player.SlowDownForSeconds"); }
void Player::ApplyKnockback(const Vec3&, float, float) { Log::Info("Not built yet: Player.ApplyKnockback"); }
void Player::SetReloadSpeed(float) { Log::Info("Not built yet: Player.SetReloadSpeed"); }

BH_REGISTER_COMPONENT(Player, "Player") {
    r.Field("health", &Player::health);
    r.Op("Respawn", &Player::Respawn);
}

}  // namespace barnhold
