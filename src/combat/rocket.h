// The rocket launcher's projectile: a tower Bullet with nothing of its own. Its flight,
// hit and damage are the Bullet's (it starts its effect pool on its first frame, as every
// bullet does); the type names it in the launcher's templates.
#pragma once

#include "combat/tower_projectiles.h"

namespace barnhold {

class Rocket : public Bullet {};

}  // namespace barnhold
