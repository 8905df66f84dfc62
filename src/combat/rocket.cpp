/*
 * Registers Rocket as a component that builds on Bullet's registration.
 */
#include "combat/rocket.h"

#include "platform/core/registry.h"

namespace barnhold {

BH_REGISTER_COMPONENT(Rocket, "Rocket") { r.Base<Bullet>(); }

}  // namespace barnhold
