// The character kit's melee damage dealer: the hit volume of a fist, a bite or a club
// that a character swings. A character's health switches the dealer's entity off when
// the character dies, so a dead body stops hurting what it touches.
//
// Assumes: the dealer sits on its own child entity (the weapon or limb), so switching
// that entity off silences exactly this dealer.
// Guarantees: for now the dealer is only data (its damage and the tags it may hit); it
// lands no blows yet. Landing blows comes with the player character, which decides how
// a swing finds its target.
#pragma once

#include "platform/core/entity.h"

#include <string>
#include <vector>

namespace bh {

class MeleeHitbox : public Component {
public:
    float damage = 20;
    // Tags of the entities this dealer may hurt; empty means any.
    std::vector<std::string> targetTags;

    bool CanHit(std::string_view tag) const;
};

}  // namespace bh
