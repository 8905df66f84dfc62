/*
 * Turns voice notifications into AudioEvent records and keeps them in a bounded queue, oldest
 * first. Each callback builds its event with FromVoice and hands it to Push, which makes room
 * before adding. The queries scan that queue through one shared match rule, in which an empty clip
 * name fits every clip.
 */
#include "platform/audio/audio_backend.h"

#include <algorithm>

namespace bh {

namespace {
// Copies the names into strings because the info holds only views, and the event outlives the
// call.
AudioEvent FromVoice(const AudioVoiceInfo& v, AudioEventKind kind) {
    AudioEvent e;
    e.kind = kind;
    e.clip = std::string(v.clipName);
    e.source = std::string(v.sourceName);
    e.sourceId = v.sourceId;
    e.voice = v.voice;
    e.time = v.time;
    e.volume = v.volume;
    e.pitch = v.pitch;
    e.mute = v.mute;
    e.loop = v.loop;
    e.oneShot = v.oneShot;
    e.spatialBlend = v.spatialBlend;
    e.position = v.position;
    return e;
}

bool Matches(const AudioEvent& e, AudioEventKind kind, std::string_view clip) {
    return e.kind == kind && (clip.empty() || e.clip == clip);
}
}  // namespace

void RecordingAudioBackend::Push(AudioEvent e) {
    // With a limit of 0 the loop below would never end its condition and would pop from an empty
    // queue.
    if (limit_ == 0) return;
    while (events_.size() >= limit_) events_.pop_front();
    events_.push_back(std::move(e));
}

void RecordingAudioBackend::OnVoiceStarted(const AudioVoiceInfo& v) { Push(FromVoice(v, AudioEventKind::Start)); }

void RecordingAudioBackend::OnVoiceStopped(const AudioVoiceInfo& v, AudioStopReason why) {
    AudioEvent e = FromVoice(v, AudioEventKind::Stop);
    e.ended = why == AudioStopReason::Ended;
    Push(std::move(e));
}

void RecordingAudioBackend::OnVoicePaused(const AudioVoiceInfo& v, bool paused) {
    Push(FromVoice(v, paused ? AudioEventKind::Pause : AudioEventKind::Resume));
}

std::vector<AudioEvent> RecordingAudioBackend::Events(AudioEventKind kind, std::string_view clip) const {
    std::vector<AudioEvent> out;
    for (const AudioEvent& e : events_)
        if (Matches(e, kind, clip)) out.push_back(e);
    return out;
}

int RecordingAudioBackend::Count(AudioEventKind kind, std::string_view clip) const {
    return static_cast<int>(
        std::count_if(events_.begin(), events_.end(), [&](const AudioEvent& e) { return Matches(e, kind, clip); }));
}

// Searches from the newest end. The pointer leads into the queue, so it is good only until that
// event is dropped or cleared.
const AudioEvent* RecordingAudioBackend::LastStart(std::string_view clip) const {
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
        if (Matches(*it, AudioEventKind::Start, clip)) return &*it;
    return nullptr;
}

// Trims down to the limit itself, whereas Push goes one below it to leave room for the new event:
// at a limit of 3, Push cuts 3 events to 2 and then adds one.
void RecordingAudioBackend::SetLimit(size_t maxEvents) {
    limit_ = maxEvents;
    while (events_.size() > limit_) events_.pop_front();
}

}  // namespace bh
