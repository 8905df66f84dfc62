/*
 * Keeps one sound service alive across scene loads and plays clips through it. Creation fills a
 * table of clips by name from the config record and adds two audio sources. Named plays take clip
 * and volume from that table, while clip lists go straight to a source the caller passes, at
 * volume 1. The switch setters store their flag first and then tell listeners.
 */
#include "audio/audio_manager.h"

#include "platform/audio/audio_service.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/world.h"

using namespace bh;

namespace barnhold {

Handle<AudioManager> AudioManager::instance_;
Event<> AudioManager::OnApplySoundSettings;
Event<> AudioManager::OnApplyMusicSettings;

// Creation carries on after the duplicate check, because a destroyed entity lasts until the end of
// its frame: a later manager still gets its own table and sources, so calls made on it until then
// find them in place.
void AudioManager::OnCreate() {
    if (!instance_) {
        instance_ = this;
        world().KeepAcrossLoads(entity());
    } else {
        // The kept service stays in use; this one only lives out its frame.
        world().Destroy(entity());
    }
    if (audioConfig) {
        for (size_t i = 0; i < audioConfig->Sounds.size(); ++i) {
            const AudioData& entry = audioConfig->Sounds[i];
            if (!entry.clip) {
                Log::Warning("AudioConfig: sound entry {} has no clip; left out", i);
                continue;
            }
            // The entry is copied, so later changes to a volume in the config record don't reach
            // the table. The table shares ownership of the clip and keeps it alive.
            m_sounds[ClipName(entry.clip.get())] = entry;
        }
    }
    // Two separate sources, so that StopMusic can't cut off a named sound.
    backgroundMusic = &entity().AddComponent<AudioSource>();
    soundSource = &entity().AddComponent<AudioSource>();
}

// The flag is written before either event, so a listener that reads soundsOn sees the new value.
// Both events go out even when the state did not change.
void AudioManager::SetSoundEffectsState(bool state) {
    soundsOn = state;
    OnSoundEffectsStateChanged.Raise(state);
    OnApplySoundSettings.Raise();
}

void AudioManager::SetMusicState(bool state) {
    musicOn = state;
    OnMusicStateChanged.Raise(state);
    OnApplyMusicSettings.Raise();
}

void AudioManager::ForceSetMusicState() { OnMusicStateChanged.Raise(musicOn); }

void AudioManager::PlaySound(const std::string& soundName) {
    AudioSource* source = soundSource.Get();
    if (!source || soundName.empty()) return;
    auto it = m_sounds.find(soundName);
    if (it == m_sounds.end()) {
        Log::Error("There is no sound with name " + soundName);
        return;
    }
    source->PlayOneShot(it->second.clip, it->second.volume);
}

// Only the clip's name counts: it must be in the table, and the table's clip plays at the table's
// volume, even if another clip object was passed.
void AudioManager::PlaySound(const std::shared_ptr<AudioClip>& clip) { PlaySound(ClipName(clip.get())); }

void AudioManager::SetRandomPitch(AudioSource& source) { source.pitch = Random::CosmeticRange(0.92f, 1.1f); }

// An empty list also yields 0, so callers must rule it out before indexing. With 3 clips the
// random range is 0 to 3, its upper bound excluded, which gives 0, 1 or 2.
size_t AudioManager::ChooseIndex(size_t count, bool isRandom) {
    if (!isRandom || count < 2) return 0;
    return static_cast<size_t>(Random::CosmeticRange(0, static_cast<int>(count)));
}

void AudioManager::PlaySoundExternal(AudioSource* _soundSource, bool _isRandomPitch, bool _isRandomClips, bool _isLoop,
                                     const std::vector<std::shared_ptr<AudioClip>>& _sounds) {
    if (!soundsOn || !_soundSource || _sounds.empty()) return;
    if (_isRandomPitch) SetRandomPitch(*_soundSource);
    const std::shared_ptr<AudioClip>& clip = _sounds[ChooseIndex(_sounds.size(), _isRandomClips)];
    _soundSource->loop = _isLoop;
    _soundSource->PlayOneShot(clip, 1);  // a null clip is refused there with a warning
}

void AudioManager::PlaySoundExternal(AudioSource* _soundSource, bool _isRandomPitch, bool _isRandomClips, bool _isLoop,
                                     const std::vector<std::string>& _soundsName) {
    if (!soundsOn || !_soundSource || _soundsName.empty()) return;
    if (_isRandomPitch) SetRandomPitch(*_soundSource);
    const std::string& name = _soundsName[ChooseIndex(_soundsName.size(), _isRandomClips)];
    auto it = m_sounds.find(name);
    if (it == m_sounds.end()) {
        Log::Error("Sound without in config, clip name: " + name);
        return;
    }
    // Set only once the name is found, so an unknown name leaves the source's loop flag as it was.
    _soundSource->loop = _isLoop;
    _soundSource->PlayOneShot(it->second.clip, it->second.volume);
}

void AudioManager::PlayClipAtPlayerSourse(const std::vector<std::string>& clipName) {
    PlaySoundExternal(playerAudioSourse.Get(), true, false, false, clipName);
}

void AudioManager::PlayClipAtPlayerSourse(const std::vector<std::shared_ptr<AudioClip>>& clips) {
    PlaySoundExternal(playerAudioSourse.Get(), true, true, false, clips);
}

void AudioManager::PlaySoundAtPoint(const std::shared_ptr<AudioClip>& clip, const Vec3& playPosition) {
    if (!soundsOn) return;
    world().Service<AudioService>().PlayClipAtPosition(clip, playPosition, 1);
}

void AudioManager::SetPlayerAudioSourse(AudioSource* audioSource) { playerAudioSourse = audioSource; }

void AudioManager::PlayMusic() {
    if (AudioSource* music = backgroundMusic.Get()) music->Play();
}

void AudioManager::StopMusic() {
    if (AudioSource* music = backgroundMusic.Get()) music->Stop();
}

// An entry reads {"clip": "@AudioClip/Name", "volume": 1}; a missing key keeps its default.
BH_REGISTER_PLAIN_RECORD(AudioData, "AudioData", "sound entry") {
    r.Field("clip", &AudioData::clip);
    r.Field("volume", &AudioData::volume);
}

BH_REGISTER_RECORD(AudioConfig, "AudioConfig") {
    r.Field("Sounds", &AudioConfig::Sounds);
    r.Field("Music", &AudioConfig::Music);
}

// The two switches are not registered, so scene data can't set them.
BH_REGISTER_COMPONENT(AudioManager, "AudioManager") {
    r.Field("audioConfig", &AudioManager::audioConfig);
    r.Op("PlayMusic", &AudioManager::PlayMusic);
    r.Op("StopMusic", &AudioManager::StopMusic);
    r.Op("ForceSetMusicState", &AudioManager::ForceSetMusicState);
}

}  // namespace barnhold
