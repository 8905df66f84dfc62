/*
 * Carries an enemy from its health's death event to its pool. Creation subscribes Die; Die takes
 * the enemy off the level's list and starts a routine that waits, restores the health and releases
 * the enemy.
 */
#include "zombies/placeholder_unit.h"

#include "combat/health.h"
#include "platform/core/log.h"
#include "session/game.h"
#include "session/level_controller.h"
#include "zombies/enemy.h"

using namespace bh;

namespace barnhold {

void PlaceholderUnit::OnCreate() {
    if (!enemy) enemy = GetComponent<Enemy>();
    if (!health) health = GetComponent<JUHealth>();
    if (JUHealth* h = health.Get()) {
        h->OnDeath.AddListener([this] { Die(); }, this);
        // Kept apart from the public health field, which may change later, so the listener is
        // removed from the health it was added to.
        subscribedTo_ = h;
    } else {
        Log::Warning("PlaceholderUnit on \"{}\": no health; it can never die", name());
    }
}

void PlaceholderUnit::OnDestroyed() {
    if (JUHealth* h = subscribedTo_.Get()) h->OnDeath.RemoveListenerKey(this);
}

void PlaceholderUnit::Die() {
    Game* game = Game::Instance();
    LevelController* level = game ? game->LevelController.Get() : nullptr;
    if (level && enemy)
        level->RemoveEnemy(enemy.Get());
    else if (!level)
        Log::Warning("PlaceholderUnit on \"{}\": no level controller to leave", name());
    // A further death during the wait keeps the first countdown and starts no second release.
    if (!release_.IsRunning()) release_ = StartRoutine(ReleaseLater());
}

Routine PlaceholderUnit::ReleaseLater() {
    co_await WaitSeconds{releaseDelay};
    // Revived before it goes back, as a reused zombie must come out of the pool alive.
    if (JUHealth* h = health.Get()) {
        h->IsDead = false;
        h->Health = h->MaxHealth;
    }
    // Without an enemy there is no pool to return to, so the entity is only switched off.
    if (Enemy* e = enemy.Get())
        e->ReleaseToPool();
    else
        entity().SetActive(false);
}

BH_REGISTER_COMPONENT(PlaceholderUnit, "PlaceholderUnit") {
    r.Field("enemy", &PlaceholderUnit::enemy);
    r.Field("health", &PlaceholderUnit::health);
    r.Field("releaseDelay", &PlaceholderUnit::releaseDelay);
}

}  // namespace barnhold
