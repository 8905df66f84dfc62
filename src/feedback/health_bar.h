// The HUD health bar: a filled image that glides toward one health's fraction, coloured
// from `EmptyHPColor` (empty) to `FullHPColor` (full), flashing `HPLossColor` in every
// frame in which the fill fell and `HPHealingColor` in every frame in which it rose, with
// an optional number. Showing and hiding go through Game::Interface on `canvasGroup`.
//
// Assumes: with `IsPlayerHealthBar` the player is the entity tagged "Player" and carries
// the JUHealth; it exists on the bar's first frame.
// Guarantees:
//  - The fill moves at most `Speed` x frame time (scaled) a frame and lands exactly on the
//    fraction; the number changes at once, in the device's general number format.
//  - Without a canvas group the bar is always visible; with `displayOnlyWhenHurt` it is
//    hidden until a blow, hidden at death and shown by the first blow after a revival.
//  - A bar hidden by its owner's death without `displayOnlyWhenHurt` shows again in the
//    first frame its owner lives again. A revival (the knock-out's respawn sets Health
//    back and checks it) raises no event, so the bar watches for it; otherwise one
//    knock-out would hide the player's bar for the rest of the level.
//  - A MaxHealth of 0 or less reads as an empty bar.
//  - No health or no image leaves the bar inert; a missing player is a warning. The bar's
//    listeners leave the health when the bar is destroyed.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/math/color.h"

namespace bh {
class UiGroup;
class UiImage;
class UiText;
}  // namespace bh

namespace barnhold {

class JUHealth;

class UIHealhBar : public bh::Component {
public:
    bh::Handle<JUHealth> HealthComponent;
    bool IsPlayerHealthBar = true;
    bh::Handle<bh::UiImage> HealthBarImage;
    float Speed = 6;
    bh::Handle<bh::UiText> HealthPointsText;  // optional
    bh::Color EmptyHPColor{1, 0, 0, 1};
    bh::Color FullHPColor{0, 1, 0, 1};
    bh::Color HPHealingColor{0, 1, 1, 1};
    bh::Color HPLossColor{1, 0.92156863f, 0.015686275f, 1};
    bool ChangeHPTextColorToo = true;
    bool displayOnlyWhenHurt = false;
    bh::Handle<bh::UiGroup> canvasGroup;  // optional
    float oldFillAmount = 0;
    bool display = true;

    // Shows or hides the bar over 0.2 s; nothing when already so, and never shows it for a
    // dead owner.
    void Display(bool value);

    void OnFirstFrame() override;
    void OnFrame() override;
    void OnDestroyed() override;

private:
    void Listen(JUHealth& health);
    void OnOwnerDied();

    bool hiddenByDeath_ = false;
    bh::Handle<JUHealth> listened_;
};

}  // namespace barnhold
