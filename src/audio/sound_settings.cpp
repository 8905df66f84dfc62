/*
 * Restores, applies and stores the sound switches, and keeps single sources in step with the
 * sound-effects one. The panel reads each key, sets its toggle and runs the matching handler once;
 * from then on the toggle's own event runs that handler. A handler restyles the toggle, tells the
 * service if it has something to apply, and writes the key. ApplySettingsToSourse listens to a
 * static event of the service and copies the switch into its source's mute.
 */
#include "audio/sound_settings.h"

#include "audio/audio_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/registry.h"
#include "platform/core/world.h"
#include "platform/storage/settings_store.h"
#include "platform/tween/tween.h"
#include "platform/tween/ui_tweens.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphics.h"
#include "platform/ui/rect.h"

using namespace bh;

namespace barnhold {

void AudioSettings::OnFirstFrame() {
    GetSaveSettingsState(soundFxStateString, soundsToggle.Get(), &AudioSettings::OnSoundsFXValueChange);
    GetSaveSettingsState(musicStateString, musicToggle.Get(), &AudioSettings::OnMusicValueChange);
    GetSaveSettingsState(vibroStateString, vibroToggle.Get(), &AudioSettings::OnVibroValueChange);
}

void AudioSettings::OnDestroyed() {
    // The callbacks capture this, so they must be off the toggles before the panel goes; a toggle
    // that is already gone is passed over.
    for (const Handle<UiToggle>* t : {&soundsToggle, &musicToggle, &vibroToggle})
        if (UiToggle* toggle = t->Get()) toggle->onValueChanged.UnsubscribeKey(this);
}

void AudioSettings::GetSaveSettingsState(const std::string& stringKey, UiToggle* targetToggle, Handler action) {
    SettingsStore& store = SettingsStore::Current();
    // A missing key gives on, a stored 1 gives on, and a stored 0 or 7 gives off.
    const bool isOn = !store.HasKey(stringKey) || store.GetInt(stringKey) == 1;
    if (targetToggle)
        targetToggle->SetIsOn(isOn);
    else
        Log::Warning("AudioSettings: no toggle for \"{}\"; the setting is applied and stored anyway", stringKey);
    UpdateVisuals(isOn, targetToggle);
    // Called directly, because the subscription follows only below: whatever SetIsOn raises cannot
    // reach this panel, so the restore runs the handler once. It also runs without a toggle.
    if (action) (this->*action)(isOn);
    if (targetToggle && action)
        targetToggle->onValueChanged.Subscribe([this, action](bool on) { (this->*action)(on); }, this);
}

void AudioSettings::Store(const std::string& key, bool isOn) {
    SettingsStore& store = SettingsStore::Current();
    store.SetInt(key, isOn ? 1 : 0);
    store.Save();
}

void AudioSettings::OnSoundsFXValueChange(bool isOn) {
    UpdateVisuals(isOn, soundsToggle.Get());
    if (AudioManager* audio = AudioManager::Instance())
        audio->SetSoundEffectsState(isOn);
    else if (!warnedNoService_) {
        warnedNoService_ = true;
        Log::Warning("AudioSettings: no sound service; the switches are only stored");
    }
    Store(soundFxStateString, isOn);
}

void AudioSettings::OnMusicValueChange(bool isOn) {
    UpdateVisuals(isOn, musicToggle.Get());
    if (AudioManager* audio = AudioManager::Instance())
        audio->SetMusicState(isOn);
    else if (!warnedNoService_) {
        warnedNoService_ = true;
        Log::Warning("AudioSettings: no sound service; the switches are only stored");
    }
    Store(musicStateString, isOn);
}

void AudioSettings::OnVibroValueChange(bool isOn) {
    UpdateVisuals(isOn, vibroToggle.Get());
    Store(vibroStateString, isOn);
}

void AudioSettings::OnToggleValueChanged(bool isOn, UiToggle* toggle) { UpdateVisuals(isOn, toggle); }

void AudioSettings::UpdateVisuals(bool isOn, UiToggle* toggle) {
    // Handlers pass a null toggle when the panel has none, and there is then nothing to restyle.
    if (!toggle) return;
    if (UiImage* image = toggle->GetComponent<UiImage>())
        image->sprite = isOn ? barOnSprite : barOffSprite;
    else
        Log::Warning("AudioSettings: toggle '{}' has no image to restyle", toggle->entity().name());
    Transform* knob = toggle->transform().Find("Handle");
    UiRect* rect = knob ? knob->entity().GetComponent<UiRect>() : nullptr;
    if (!rect) {
        Log::Warning("AudioSettings: toggle '{}' has no \"Handle\" knob to slide", toggle->entity().name());
        return;
    }
    auto& tweens = world().Service<TweenService>();
    // A quick flip back must not leave two slides fighting over the knob.
    tweens.KillTweensOf(*rect);
    // Only x changes, from -62 for off to 43 for on, a slide of 105 units in 0.25 s; y keeps the
    // knob's present value.
    const Vec2 to(isOn ? kHandleOnX : kHandleOffX, rect->anchoredPosition.y);
    AnchoredPositionTo(tweens, *rect, to, kSlideSeconds).UseRealTime();
}

void ApplySettingsToSourse::OnCreate() {
    selfSourse = GetComponent<AudioSource>();
    // Without a source nothing is subscribed and subscribed_ stays false, so OnDestroyed has
    // nothing to remove.
    if (!selfSourse) return;
    AudioManager::OnApplySoundSettings.Subscribe([this] { ApplySettings(); }, this);
    subscribed_ = true;
}

// Subscribing does not deliver the current switch, so it is read here each time the component is
// enabled.
void ApplySettingsToSourse::OnEnabled() { ApplySettings(); }

void ApplySettingsToSourse::OnDestroyed() {
    if (subscribed_) AudioManager::OnApplySoundSettings.UnsubscribeKey(this);
    subscribed_ = false;
}

void ApplySettingsToSourse::ApplySettings() {
    AudioSource* source = selfSourse.Get();
    AudioManager* audio = AudioManager::Instance();
    // With no service the source keeps the mute it already has.
    if (source && audio) source->mute = !audio->soundsOn;
}

// The handlers are attached to the toggles in code, so only fields are registered.
BH_REGISTER_COMPONENT(AudioSettings, "AudioSettings") {
    r.Field("soundsToggle", &AudioSettings::soundsToggle);
    r.Field("musicToggle", &AudioSettings::musicToggle);
    r.Field("vibroToggle", &AudioSettings::vibroToggle);
    r.Field("barOnSprite", &AudioSettings::barOnSprite);
    r.Field("barOffSprite", &AudioSettings::barOffSprite);
}

BH_REGISTER_COMPONENT(ApplySettingsToSourse, "ApplySettingsToSourse") {
    r.Field("selfSourse", &ApplySettingsToSourse::selfSourse);
    r.Op("ApplySettings", &ApplySettingsToSourse::ApplySettings);
}

}  // namespace barnhold
