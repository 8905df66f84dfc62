// Audio sources: the component that plays clips at an entity.
// Scene data: {"type": "AudioSource", "clip": "@AudioClip/Music_Prep", "volume": 1,
//              "pitch": 1, "loop": false, "mute": false, "playOnAwake": true,
//              "spatialBlend": 0, "ignoreListenerPause": false}.
//
// A source plays its main clip (Play, restarting it) and any number of one-shots on top
// (PlayOneShot; the main clip is untouched). Audio runs on real time: the time scale does
// not slow or pause it, so a non-looping play lasts clip length / |pitch| real seconds
// (pitch 0 never ends). Playback advances at the start of each frame (AudioService).
// The source's current pitch, volume and mute apply to every voice it plays (pitch to
// their speed, volume and mute to what a front end hears); a one-shot never loops.
//
// Assumes: clips are shared assets; the service is the world's AudioService.
// Guarantees: playing on an inactive or disabled source, or without a clip, is refused
// with a warning (playOnAwake without a clip stays silent). Disabling or destroying the
// source stops all its voices, and each stop is reported.
#pragma once

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/registry.h"

#include <memory>
#include <optional>
#include <vector>

namespace bh {

class AudioService;

struct AudioVoice {
    uint64_t id = 0;
    std::shared_ptr<AudioClip> clip;
    double position = 0;    // seconds into the clip
    float volumeScale = 1;  // one-shots: the scale they were played at
    bool oneShot = false;
};

class AudioSource : public Component {
public:
    std::shared_ptr<AudioClip> clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool mute = false;
    bool playOnAwake = true;  // plays the clip each time the source is enabled
    float spatialBlend = 0;
    bool ignoreListenerPause = false;

    // Starts the clip from 0, stopping its previous play (one-shots go on).
    void Play();
    // The clip once, on top of everything else, at volume x volumeScale.
    void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1);
    // Stops the main clip and every one-shot.
    void Stop();
    // Holds every voice where it is; Resume goes on. Play while paused restarts.
    void Pause();
    void Resume();

    // True while the main clip or a one-shot plays (false while paused).
    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    // Seconds into the main clip; 0 when it is not playing.
    float time() const;
    void SetTime(float seconds);
    Vec3 position() const;
    uint64_t sourceId() const { return sequence(); }

    const std::optional<AudioVoice>& mainVoice() const { return main_; }
    const std::vector<AudioVoice>& oneShots() const { return shots_; }
    // What a front end should play it at: 0 when muted.
    float EffectiveVolume(const AudioVoice& v) const;

    void OnEnabled() override;
    void OnDisabled() override;

    // ---- Used by the service ----
    // Advances the voices by `realDelta`; false once none is left.
    bool Advance(float realDelta, bool listenerPaused);
    bool temporary() const { return temporary_; }

private:
    friend class AudioService;
    bool CanPlay(const char* what) const;
    AudioVoiceInfo Info(const AudioVoice& v) const;
    AudioVoice Start(const std::shared_ptr<AudioClip>& c, bool oneShot, float scale);
    void End(const AudioVoice& v, AudioStopReason why);
    void Track();

    std::optional<AudioVoice> main_;
    std::vector<AudioVoice> shots_;
    bool paused_ = false;
    bool tracked_ = false;
    bool temporary_ = false;
    bool warnedNoClip_ = false;
};

}  // namespace bh
