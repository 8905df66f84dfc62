// Audio output: what the audio service tells whatever makes sound, and the headless
// recorder that tests read.
//
// A voice is one play of a clip on a source: the source's main clip or a one-shot.
// The service reports each voice's start and stop (and pauses) to the recorder, which
// it always keeps, and to an optional output (a real mixer in a front end).
//
// Assumes: one thread; times are the world's real time (audio ignores the time scale).
// Guarantees: the recorder keeps the most recent events up to its limit (65536 by
// default), dropping the oldest beyond it, so a long run cannot grow without bound.
#pragma once

#include "platform/math/vector.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace bh {

struct AudioClip;

struct AudioVoiceInfo {
    uint64_t voice = 0;      // unique per play
    const AudioClip* clip = nullptr;
    std::string_view clipName;
    std::string_view sourceName;  // the source's entity name
    uint64_t sourceId = 0;        // stable per source (its component's creation number)
    double time = 0;              // real seconds since the world began
    float volume = 1;             // the source's volume x the one-shot's scale
    float pitch = 1;
    bool mute = false;
    bool loop = false;            // one-shots never loop
    bool oneShot = false;
    float spatialBlend = 0;       // 0 flat, 1 fully positioned
    Vec3 position{0, 0, 0};       // the source's world position at the start
};

enum class AudioStopReason { Ended, Stopped };

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void OnVoiceStarted(const AudioVoiceInfo& v) = 0;
    virtual void OnVoiceStopped(const AudioVoiceInfo& v, AudioStopReason why) = 0;
    virtual void OnVoicePaused(const AudioVoiceInfo& v, bool paused) {}
    virtual void OnListenerChanged(float volume, bool paused) {}
};

enum class AudioEventKind { Start, Stop, Pause, Resume };

struct AudioEvent {
    AudioEventKind kind = AudioEventKind::Start;
    std::string clip;
    std::string source;
    uint64_t sourceId = 0;
    uint64_t voice = 0;
    double time = 0;
    float volume = 1;
    float pitch = 1;
    bool mute = false;
    bool loop = false;
    bool oneShot = false;
    float spatialBlend = 0;
    Vec3 position{0, 0, 0};
    bool ended = false;  // a stop because the clip played to its end
};

class RecordingAudioBackend : public AudioBackend {
public:
    void OnVoiceStarted(const AudioVoiceInfo& v) override;
    void OnVoiceStopped(const AudioVoiceInfo& v, AudioStopReason why) override;
    void OnVoicePaused(const AudioVoiceInfo& v, bool paused) override;

    const std::deque<AudioEvent>& events() const { return events_; }
    // Events of one kind, optionally of one clip, in order.
    std::vector<AudioEvent> Events(AudioEventKind kind, std::string_view clip = {}) const;
    int Count(AudioEventKind kind, std::string_view clip = {}) const;
    // The last start (of that clip), or null.
    const AudioEvent* LastStart(std::string_view clip = {}) const;
    void Clear() { events_.clear(); }
    void SetLimit(size_t maxEvents);
    size_t limit() const { return limit_; }

private:
    void Push(AudioEvent e);
    std::deque<AudioEvent> events_;
    size_t limit_ = 65536;
};

}  // namespace bh
