// The settings panel's sound switches and the component that makes one audio source follow
// the sound-effects switch.
//  - AudioSettings: three on/off toggles (sound effects, music, vibration), restored from the
//    settings store when the panel starts, drawn as a sliding switch, applied to the sound
//    service and saved at once on every change. Vibration is only stored.
//  - ApplySettingsToSourse: mutes the source on its object while sound effects are off.
//
// Assumes: each toggle carries a UiImage (its background) and a child "Handle" with a
// UiRect (the knob); the sound service is AudioManager::Instance().
// Guarantees:
//  - A missing key reads as on, any stored value other than 1 as off; every write is
//    followed by a save, so the first start stores 1 for all three keys.
//  - With no sound service the keys are still stored (one warning per panel); a toggle
//    without its image or knob is a warning and keeps the rest of its restyling.
//  - The knob slides on real time, so it moves while the game is paused.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"

#include <string>

namespace bh {
class AudioSource;
class UiToggle;
}  // namespace bh

namespace barnhold {

class AudioSettings : public bh::Component {
public:
    using Handler = void (AudioSettings::*)(bool);

    static inline const std::string soundFxStateString = "fxSoundState";
    static inline const std::string musicStateString = "fxMusicState";
    static inline const std::string vibroStateString = "vibroState";

    bh::Handle<bh::UiToggle> soundsToggle;
    bh::Handle<bh::UiToggle> musicToggle;
    bh::Handle<bh::UiToggle> vibroToggle;
    std::string barOnSprite;   // sprite names of the switch background
    std::string barOffSprite;

    void OnSoundsFXValueChange(bool isOn);
    void OnMusicValueChange(bool isOn);
    void OnVibroValueChange(bool isOn);
    void OnToggleValueChanged(bool isOn, bh::UiToggle* toggle);
    void UpdateVisuals(bool isOn, bh::UiToggle* toggle);
    void GetSaveSettingsState(const std::string& stringKey, bh::UiToggle* targetToggle, Handler action);

    // Knob positions (anchored x) and the slide time.
    static constexpr float kHandleOnX = 43;
    static constexpr float kHandleOffX = -62;
    static constexpr float kSlideSeconds = 0.25f;

    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    void Store(const std::string& key, bool isOn);
    bool warnedNoService_ = false;
};

class ApplySettingsToSourse : public bh::Component {
public:
    bh::Handle<bh::AudioSource> selfSourse;

    void ApplySettings();

    void OnCreate() override;
    void OnEnabled() override;
    void OnDestroyed() override;

private:
    bool subscribed_ = false;
};

}  // namespace barnhold
