// What the character kit needs of a character's health. The kit knows nothing of the
// game, so the game's health component derives from this base and the kit finds it as
// `GetComponent<KitHealth>()`.
//
// Guarantees expected of a derived health: KitIsDead answers at once after KitRevive;
// KitHurt goes through the health's ordinary damage road (rounding, immortality, death).
#pragma once

#include "platform/core/entity.h"
#include "platform/math/vector.h"

namespace bh {

class KitHealth : public Component {
public:
    // Dead as the health last decided it.
    virtual bool KitIsDead() const = 0;
    // Back to full: health to its maximum, then its state re-checked at once.
    virtual void KitRevive() = 0;
    // A blow of `damage` at world point `at` (the zero vector for a blow without one).
    virtual void KitHurt(float damage, const Vec3& at) = 0;
};

}  // namespace bh
