// The barn's alarm zone: the first zombie (a collider tagged "Enemy") entering the trigger
// while no alarm runs raises one for `AlarmTime` seconds: the off-screen indicator points to
// the zone, `vfxAlarm` plays, `AudioClip` sounds on the zone's own source (not through the
// sound service), and the HUD's alarm text (Game.ZombieAlarmText, its label the UiText on
// the same entity) shows `AlarmText` for `AlarmTimeText` seconds.
//
// Assumes: the zone entity carries the trigger, an AudioSource and an IndicatorTarget (off
// in the scene, so no arrow shows before the first alarm). The session hides the alarm text
// (alpha 0) on its first frame.
// Guarantees:
//  - Both timers run on scaled time, independently: with a text time longer than the alarm
//    time an older text timer hides a newer message early (kept as designed).
//  - Without the HUD text the effect, sound, indicator and timers still run.
//  - An `AlarmTimeText` or `AlarmTime` below 0 counts as 0 (the timers end at the next
//    frame), with one warning naming the zone.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

#include <memory>
#include <string>

namespace bh {
class IndicatorTarget;
class ParticleSystem;
class UiGroup;
class UiText;
}  // namespace bh

namespace barnhold {

class AlarmBarn : public bh::Component {
public:
    bh::Handle<bh::IndicatorTarget> indicatorTarget;
    std::string AlarmText;
    float AlarmTimeText = 3;
    float AlarmTime = 5;
    bh::Handle<bh::ParticleSystem> vfxAlarm;
    std::shared_ptr<bh::AudioClip> AudioClip;
    bh::Handle<bh::AudioSource> audioSource;
    bh::Handle<bh::UiText> alarmTextComponent;
    bh::Handle<bh::UiGroup> alarmTextCanvas;
    bool isAlarmActive = false;

    void OnFirstFrame() override;
    void OnTriggerEnter(bh::Collider& other) override;

    bh::Routine WarmUpIndicator();
    bh::Routine HideTextLater(float seconds);
    bh::Routine EndAlarmLater(float seconds);

private:
    void RaiseAlarm();
};

}  // namespace barnhold
