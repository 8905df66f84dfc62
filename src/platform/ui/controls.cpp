/*
 * Decides whether controls accept a press, and changes their state and raises their events inside
 * the same call. Buttons and toggles register with UiSystem while enabled, and both pass the same
 * check before a press takes effect.
 */
#include "platform/ui/controls.h"

#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/ui/group.h"
#include "platform/ui/ui_system.h"

#include <algorithm>
#include <cmath>

namespace bh {

bool CanPressControl(const Component& control, bool interactable) {
    // The control's own state is tested first, which spares the walk up the ancestors when it
    // already rules a press out.
    if (!interactable || !control.isActiveAndEnabled() || control.IsPendingRemoval()) return false;
    UiGroupState g = UiGroup::Resolve(control.entity());
    return g.interactable && g.blocksInput;
}

bool UiButton::Press() {
    if (!CanPress()) return false;
    Click();
    return true;
}

void UiButton::OnEnabled() { world().Service<UiSystem>().Register(*this); }

void UiButton::OnDisabled() {
    // FindService may give null, so disabling a control without a UiSystem does nothing.
    if (auto* ui = world().FindService<UiSystem>()) ui->Unregister(*this);
}

void UiToggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    // The state is stored before the event, so listeners read the new value, and one that sets the
    // same value again stops at the check above.
    isOn_ = on;
    onValueChanged.Raise(on);
}

bool UiToggle::Press() {
    if (!CanPress()) return false;
    SetIsOn(!isOn_);
    return true;
}

void UiToggle::OnEnabled() { world().Service<UiSystem>().Register(*this); }

void UiToggle::OnDisabled() {
    if (auto* ui = world().FindService<UiSystem>()) ui->Unregister(*this);
}

void UiToggle::Register(TypeBuilder<UiToggle>& r) {
    r.Field("isOn", &UiToggle::isOn_);
    r.Field("interactable", &UiToggle::interactable);
}

namespace {
// NaN needs its own test because std::clamp would return it unchanged.
float ClampPosition(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }
}  // namespace

void UiScrollView::SetNormalizedPosition(const Vec2& p) {
    Vec2 next(ClampPosition(p.x), ClampPosition(p.y));
    // Compared after clamping: at (0, 1), a request for (0, 1.5) becomes (0, 1) and raises
    // nothing.
    if (next == position_) return;
    position_ = next;
    onValueChanged.Raise(position_);
}

// The "position" field is bound straight to position_, past the setter, so its range is enforced
// here, without an event.
void UiScrollView::OnCreate() { position_ = Vec2(ClampPosition(position_.x), ClampPosition(position_.y)); }

void UiScrollView::Register(TypeBuilder<UiScrollView>& r) {
    r.Field("horizontal", &UiScrollView::horizontal);
    r.Field("vertical", &UiScrollView::vertical);
    r.Field("content", &UiScrollView::content);
    r.Field("position", &UiScrollView::position_);
}

BH_REGISTER_COMPONENT(UiButton, "UiButton") {
    r.Field("onClick", &UiButton::onClick);
    r.Field("interactable", &UiButton::interactable);
}

BH_REGISTER_COMPONENT(UiToggle, "UiToggle") { UiToggle::Register(r); }
BH_REGISTER_COMPONENT(UiScrollView, "UiScrollView") { UiScrollView::Register(r); }

}  // namespace bh
