// The sound service: one AudioManager for the whole run, holding the sound table (clips
// by asset name, each with its volume), the sound-effects and music switches with their
// notifications, and the play operations every other part uses for named sounds, clip
// lists on a caller's source, the player's source and clips at a world position.
//
// Assumes: the first scene that holds an AudioManager keeps it across loads; its table
// record ("@AudioConfig/Name") carries one clip per entry.
// Guarantees:
//  - The first AudioManager created becomes Instance() (null again once it is destroyed);
//    any later one is destroyed at the end of its frame and never replaces the table or
//    the switches of the kept one. The table is filled once, a later entry with the same
//    clip name replacing an earlier one.
//  - With sound effects off every play operation but PlaySound is silent.
//  - A missing source, clip or list never dereferences anything; a name missing from the
//    table logs its error and plays nothing. Random pitch (0.92 to 1.1) stays on the
//    source, even when the chosen name then turns out to be missing.
#pragma once

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/registry.h"
#include "platform/math/vector.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace barnhold {

// One entry of the sound table.
struct AudioData {
    std::shared_ptr<bh::AudioClip> clip;
    float volume = 1;

    const std::shared_ptr<bh::AudioClip>& Clip() const { return clip; }
    float Volume() const { return volume; }
};

// The sound table record: {"type": "AudioConfig", "name": "...",
//   "Sounds": [{"clip": "@AudioClip/SND_Button_1", "volume": 0.8}, ...], "Music": [...]}.
struct AudioConfig {
    std::vector<AudioData> Sounds;
    std::vector<AudioData> Music;  // kept for content; nothing plays it
};

class AudioManager : public bh::Component {
public:
    // The kept service; null before the first one is created and once it is destroyed.
    static AudioManager* Instance() { return instance_.Get(); }

    bh::Handle<bh::AudioSource> backgroundMusic;  // added at creation; nothing gives it a clip
    bh::Handle<bh::AudioSource> soundSource;      // added at creation; PlaySound's source
    std::shared_ptr<AudioConfig> audioConfig;
    std::unordered_map<std::string, AudioData> m_sounds;  // exact, case-sensitive names
    // Written by the player's sound emitter when it starts.
    bh::Handle<bh::AudioSource> playerAudioSourse;

    bh::Event<bool> OnMusicStateChanged;
    bh::Event<bool> OnSoundEffectsStateChanged;
    static bh::Event<> OnApplySoundSettings;
    static bh::Event<> OnApplyMusicSettings;

    // The switches; writing them directly changes the flag alone and raises nothing.
    bool soundsOn = true;
    bool musicOn = true;

    void SetSoundEffectsState(bool state);
    void SetMusicState(bool state);
    // Re-announces the music switch (OnMusicStateChanged only).
    void ForceSetMusicState();

    // A table entry on soundSource at the entry's volume, whatever the switch says.
    void PlaySound(const std::string& soundName);
    void PlaySound(const std::shared_ptr<bh::AudioClip>& clip);

    void PlaySoundExternal(bh::AudioSource* _soundSource, bool _isRandomPitch, bool _isRandomClips, bool _isLoop,
                           const std::vector<std::shared_ptr<bh::AudioClip>>& _sounds);
    void PlaySoundExternal(bh::AudioSource* _soundSource, bool _isRandomPitch, bool _isRandomClips, bool _isLoop,
                           const std::vector<std::string>& _soundsName);

    // On playerAudioSourse with random pitch and no loop: the first name, or a random clip.
    void PlayClipAtPlayerSourse(const std::vector<std::string>& clipName);
    void PlayClipAtPlayerSourse(const std::vector<std::shared_ptr<bh::AudioClip>>& clips);

    // A temporary positioned one-shot at volume 1.
    void PlaySoundAtPoint(const std::shared_ptr<bh::AudioClip>& clip, const bh::Vec3& playPosition);

    void SetPlayerAudioSourse(bh::AudioSource* audioSource);
    void PlayMusic();
    void StopMusic();

    void OnCreate() override;

private:
    static bh::Handle<AudioManager> instance_;
    static void SetRandomPitch(bh::AudioSource& source);
    // Step 3 of both external plays: the index to use of a list of `count` (>= 1).
    static size_t ChooseIndex(size_t count, bool isRandom);
};

}  // namespace barnhold

BH_PLAIN_RECORD(barnhold::AudioData)
