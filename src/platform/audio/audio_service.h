// The audio service: the world's audio model. It keeps the sources that are playing,
// advances their voices on real time at the start of each frame (ServicePhase::
// FrameStart), reports every start and stop to its recorder (always there, for tests)
// and to an optional output, and holds the listener's volume and pause.
//
//   auto& audio = world.Service<AudioService>();
//   audio.recorder().Count(AudioEventKind::Start, "SND_Button_1");
//
// Assumes: sources register and unregister themselves; one thread.
// Guarantees: per frame the work is proportional to the sources that play. A temporary
// source made by PlayClipAtPosition is destroyed (its entity, at the end of that frame)
// once its clip has played out on real time. Listener pause holds every voice except
// those of sources that ignore it; a held voice still counts as playing.
#pragma once

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_source.h"
#include "platform/core/world.h"

#include <memory>
#include <vector>

namespace bh {

class AudioService : public WorldService {
public:
    void OnPhase(ServicePhase phase) override;

    RecordingAudioBackend& recorder() { return recorder_; }
    const RecordingAudioBackend& recorder() const { return recorder_; }
    // A second receiver of the same reports (a real mixer); null removes it.
    void SetOutput(std::unique_ptr<AudioBackend> output);
    AudioBackend* output() const { return output_.get(); }

    float listenerVolume() const { return listenerVolume_; }
    void SetListenerVolume(float volume);  // clamped to [0, 1]
    bool listenerPaused() const { return listenerPaused_; }
    void SetListenerPaused(bool paused);

    // Plays the clip once at a world position on a new entity "One shot audio" with a
    // fully positioned source at `volume`; the entity goes when the clip ends. Null (with
    // a warning) for a null clip.
    AudioSource* PlayClipAtPosition(const std::shared_ptr<AudioClip>& clip, const Vec3& position, float volume = 1);

    // Sources with at least one voice.
    size_t playingSourceCount() const { return sources_.size(); }
    double now() const;

    // ---- Used by AudioSource ----
    void Track(AudioSource& s);
    void Untrack(AudioSource& s);
    uint64_t NextVoiceId() { return ++lastVoice_; }
    void ReportStart(const AudioVoiceInfo& v);
    void ReportStop(const AudioVoiceInfo& v, AudioStopReason why);
    void ReportPause(const AudioVoiceInfo& v, bool paused);

private:
    RecordingAudioBackend recorder_;
    std::unique_ptr<AudioBackend> output_;
    std::vector<AudioSource*> sources_;  // null once untracked during the advance
    bool advancing_ = false;
    float listenerVolume_ = 1;
    bool listenerPaused_ = false;
    uint64_t lastVoice_ = 0;
};

// The same on the current world's service.
AudioSource* PlayClipAtPosition(const std::shared_ptr<AudioClip>& clip, const Vec3& position, float volume = 1);

}  // namespace bh
