/*
 * Keeps a fill image, its colour and an optional number in step with a health component, and
 * decides when the whole bar is shown. OnFirstFrame finds the health and adds the listeners;
 * OnFrame then reads the health directly, so the events serve only showing and hiding. Display is
 * the one place that changes `display`, and `hiddenByDeath_` remembers that a death, not a caller,
 * hid a visible bar.
 */
#include "feedback/health_bar.h"

#include "combat/health.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/math/format.h"
#include "platform/math/vector.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "session/game.h"

namespace barnhold {

using namespace bh;

namespace {
constexpr float kTransition = 0.2f;
constexpr float kTextTowardWhite = 0.6f;
}  // namespace

void UIHealhBar::Display(bool value) {
    if (value == display) return;
    const JUHealth* health = HealthComponent.Get();
    // A refused show leaves `display` false, so the same call works once the owner lives again.
    if (value && health && health->IsDead) return;
    display = value;
    if (value) hiddenByDeath_ = false;
    // Without a group there is nothing to hide: the bar stays visible.
    if (canvasGroup) Game::Interface(canvasGroup, value, 0, kTransition);
}

void UIHealhBar::OnFirstFrame() {
    if (IsPlayerHealthBar) {
        Entity* player = world().FindWithTag("Player");
        HealthComponent = player ? player->GetComponent<JUHealth>() : nullptr;
        if (!HealthComponent)
            Log::Warning("UIHealhBar on \"{}\": no JUHealth on an object tagged \"Player\"; the bar stays still",
                         name());
    }
    // Starts from the image's own fill, so a stored value that differs from it does not count as a
    // change and flash on the first frame.
    if (const UiImage* bar = HealthBarImage.Get()) oldFillAmount = bar->fillAmount();
    if (!canvasGroup) return;
    if (displayOnlyWhenHurt) Display(false);
    if (JUHealth* health = HealthComponent.Get()) Listen(*health);
}

void UIHealhBar::Listen(JUHealth& health) {
    // Remembered apart from the public HealthComponent, so OnDestroyed leaves the health it joined
    // even if that field has changed since.
    listened_ = &health;
    Handle<UIHealhBar> self(this);
    if (displayOnlyWhenHurt) {
        health.onDamage.Subscribe([self] {
            if (UIHealhBar* bar = self.Get()) bar->Display(true);
        }, this);
    }
    health.OnDeath.AddListener([self] {
        if (UIHealhBar* bar = self.Get()) bar->OnOwnerDied();
    }, this);
}

void UIHealhBar::OnOwnerDied() {
    // Read before Display(false) clears it: a bar that was already hidden when its owner died must
    // not be brought back by the revival.
    const bool wasShown = display;
    Display(false);
    hiddenByDeath_ = wasShown && !display;
}

void UIHealhBar::OnDestroyed() {
    if (JUHealth* health = listened_.Get()) {
        health->onDamage.UnsubscribeKey(this);
        health->OnDeath.RemoveListenerKey(this);
    }
}

void UIHealhBar::OnFrame() {
    const JUHealth* health = HealthComponent.Get();
    UiImage* bar = HealthBarImage.Get();
    if (!health || !bar) return;

    // Display(true) clears `hiddenByDeath_`, so this runs once for each revival.
    if (hiddenByDeath_ && !displayOnlyWhenHurt && !health->IsDead) Display(true);

    const float target = health->MaxHealth > 0 ? health->Health / health->MaxHealth : 0.f;
    // With Speed 6 and a 0.02 s frame a step is at most 0.12: a drop from 1 to 0.5 goes 0.88,
    // 0.76, 0.64, 0.52, 0.5.
    bar->SetFillAmount(MoveTowards(bar->fillAmount(), target, Speed * world().time().deltaTime));
    const float fill = bar->fillAmount();
    const Color resting = Lerp(EmptyHPColor, FullHPColor, fill);
    // The resting colour goes in first and the flash below replaces it while the fill moves. The
    // text is mixed from `resting`, so it does not flash.
    bar->color = resting;

    if (UiText* text = HealthPointsText.Get()) {
        text->SetText(FormatGeneral(health->Health, CurrentCulture()));
        if (ChangeHPTextColorToo) text->color = Lerp(resting, Color::White(), kTextTowardWhite);
    }

    // An exact comparison is enough: once the fill has landed on the target it repeats the same
    // value, and the flash ends.
    if (fill != oldFillAmount) {
        bar->color = fill > oldFillAmount ? HPHealingColor : HPLossColor;
        oldFillAmount = fill;
    }
}

BH_REGISTER_COMPONENT(UIHealhBar, "UIHealhBar") {
    r.Field("HealthComponent", &UIHealhBar::HealthComponent);
    r.Field("IsPlayerHealthBar", &UIHealhBar::IsPlayerHealthBar);
    r.Field("HealthBarImage", &UIHealhBar::HealthBarImage);
    r.Field("Speed", &UIHealhBar::Speed);
    r.Field("HealthPointsText", &UIHealhBar::HealthPointsText);
    r.Field("EmptyHPColor", &UIHealhBar::EmptyHPColor);
    r.Field("FullHPColor", &UIHealhBar::FullHPColor);
    r.Field("HPHealingColor", &UIHealhBar::HPHealingColor);
    r.Field("HPLossColor", &UIHealhBar::HPLossColor);
    r.Field("ChangeHPTextColorToo", &UIHealhBar::ChangeHPTextColorToo);
    r.Field("displayOnlyWhenHurt", &UIHealhBar::displayOnlyWhenHurt);
    r.Field("canvasGroup", &UIHealhBar::canvasGroup);
    r.Field("oldFillAmount", &UIHealhBar::oldFillAmount);
    r.Field("display", &UIHealhBar::display);
}

}  // namespace barnhold
