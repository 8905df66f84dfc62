/*
 * Raises a timed alarm when a collider tagged "Enemy" enters: marker, effect, sound and text start
 * together, and two separate timers end the text and the rest. `isAlarmActive` is the gate, set on
 * raising and cleared by the longer-lived EndAlarmLater state, so entries in between neither
 * restart nor extend the alarm. The marker, effect, sound and text are each optional and skipped
 * when absent.
 */
#include "session/alarm.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/physics/colliders.h"
#include "platform/render/indicator.h"
#include "platform/render/particles.h"
#include "platform/ui/graphics.h"
#include "platform/ui/group.h"
#include "session/game.h"

#include <algorithm>

namespace barnhold {

namespace {

void SetIndicator(const bh::Handle<bh::IndicatorTarget>& target, bool on) {
    if (bh::IndicatorTarget* t = target.Get()) t->SetEnabled(on);
}

}  // namespace

void AlarmBarn::OnFirstFrame() {
    // A marker or audio source set in the scene wins, and the component's own entity only fills a
    // gap. The session's text group works the other way and replaces whatever was set.
    if (!indicatorTarget) indicatorTarget = GetComponent<bh::IndicatorTarget>();
    if (Game* game = Game::Instance()) {
        if (bh::UiGroup* group = game->ZombieAlarmText.Get()) {
            alarmTextCanvas = group;
            alarmTextComponent = group->GetComponent<bh::UiText>();
        }
    }
    if (!audioSource) audioSource = GetComponent<bh::AudioSource>();
    // The flag is a registered field, so it may start out true; left so, it would block each
    // entry, with no timer running to clear it.
    isAlarmActive = false;
    if (AlarmTime < 0 || AlarmTimeText < 0) {
        bh::Log::Warning("AlarmBarn \"{}\": AlarmTime {} / AlarmTimeText {} below 0 count as 0", name(), AlarmTime,
                         AlarmTimeText);
        AlarmTime = std::max(0.f, AlarmTime);
        AlarmTimeText = std::max(0.f, AlarmTimeText);
    }
    if (indicatorTarget) StartRoutine(WarmUpIndicator());
}

// Switches the marker on and off with no wait between, so it ends up off. The flag is checked
// after the wait because an enemy may enter during that frame.
bh::Routine AlarmBarn::WarmUpIndicator() {
    co_await bh::NextFrame{};
    // The indicator's arrow is made on the first mark; an alarm raised meanwhile keeps it on.
    if (isAlarmActive) co_return;
    SetIndicator(indicatorTarget, true);
    SetIndicator(indicatorTarget, false);
}

void AlarmBarn::OnTriggerEnter(bh::Collider& other) {
    if (isAlarmActive || !other.CompareTag("Enemy")) return;
    RaiseAlarm();
}

void AlarmBarn::RaiseAlarm() {
    // Set before anything else, so a further entry is already turned away while the parts start.
    isAlarmActive = true;
    SetIndicator(indicatorTarget, true);
    if (bh::ParticleSystem* vfx = vfxAlarm.Get()) vfx->Play();
    if (AudioClip) {
        if (bh::AudioSource* source = audioSource.Get()) {
            source->clip = AudioClip;
            source->Play();
        }
    }
    if (bh::UiText* label = alarmTextComponent.Get()) label->SetText(AlarmText);
    if (bh::UiGroup* group = alarmTextCanvas.Get()) group->SetAlpha(1);
    // The timers run independently: with `AlarmTimeText` 3 and `AlarmTime` 10 the text goes at 3
    // s, while effect and marker last until 10 s.
    StartRoutine(HideTextLater(AlarmTimeText));
    StartRoutine(EndAlarmLater(AlarmTime));
}

bh::Routine AlarmBarn::HideTextLater(float seconds) {
    co_await bh::WaitSeconds{seconds};
    if (bh::UiGroup* group = alarmTextCanvas.Get()) group->SetAlpha(0);
}

bh::Routine AlarmBarn::EndAlarmLater(float seconds) {
    co_await bh::WaitSeconds{seconds};
    if (bh::ParticleSystem* vfx = vfxAlarm.Get()) vfx->Stop();
    // From here a new entry can raise the alarm again; an enemy that stayed inside does not, since
    // only entering is watched.
    isAlarmActive = false;
    SetIndicator(indicatorTarget, false);
}

BH_REGISTER_COMPONENT(AlarmBarn, "AlarmBarn") {
    r.Field("indicatorTarget", &AlarmBarn::indicatorTarget);
    r.Field("AlarmText", &AlarmBarn::AlarmText);
    r.Field("AlarmTimeText", &AlarmBarn::AlarmTimeText);
    r.Field("AlarmTime", &AlarmBarn::AlarmTime);
    r.Field("vfxAlarm", &AlarmBarn::vfxAlarm);
    r.Field("AudioClip", &AlarmBarn::AudioClip);
    r.Field("audioSource", &AlarmBarn::audioSource);
    r.Field("alarmTextComponent", &AlarmBarn::alarmTextComponent);
    r.Field("alarmTextCanvas", &AlarmBarn::alarmTextCanvas);
    r.Field("isAlarmActive", &AlarmBarn::isAlarmActive);
}

}  // namespace barnhold
