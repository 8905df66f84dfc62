/*
 * Keeps a list of the sources that have voices, moves them forward once per frame and passes voice
 * reports to the recorder, then to the output if one is set. Sources enter through Track when a
 * voice starts; they leave through Untrack, or in OnPhase when Advance finds no voice left. The
 * list holds plain pointers it does not own, so a source must be untracked before it is destroyed.
 */
#include "platform/audio/audio_service.h"

#include "platform/core/log.h"

#include <algorithm>
#include <cmath>

namespace bh {

void AudioService::OnPhase(ServicePhase phase) {
    if (phase != ServicePhase::FrameStart) return;
    const float d = world_->time().unscaledDeltaTime;
    advancing_ = true;
    // By index: a report may start voices on sources not tracked yet (appended).
    for (size_t i = 0; i < sources_.size(); ++i) {
        AudioSource* s = sources_[i];
        // Advance returns false once the source has no voice, whether its clips ran out or Stop
        // removed them; Stop itself leaves the source in the list for this pass to drop.
        if (!s || s->Advance(d, listenerPaused_)) continue;
        sources_[i] = nullptr;
        s->tracked_ = false;
        if (s->temporary_) world_->Destroy(s->entity());
    }
    advancing_ = false;
    sources_.erase(std::remove(sources_.begin(), sources_.end(), nullptr), sources_.end());
}

void AudioService::SetOutput(std::unique_ptr<AudioBackend> output) {
    output_ = std::move(output);
    if (output_) output_->OnListenerChanged(listenerVolume_, listenerPaused_);
}

void AudioService::SetListenerVolume(float volume) {
    // clamp would let NaN through, so a non-finite value becomes 1 first; 1.7 becomes 1 and -0.2
    // becomes 0.
    listenerVolume_ = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
    if (output_) output_->OnListenerChanged(listenerVolume_, listenerPaused_);
}

void AudioService::SetListenerPaused(bool paused) {
    listenerPaused_ = paused;
    if (output_) output_->OnListenerChanged(listenerVolume_, listenerPaused_);
}

double AudioService::now() const { return world_ ? world_->time().unscaledTime : 0.0; }

void AudioService::Track(AudioSource& s) {
    if (s.tracked_) return;
    s.tracked_ = true;
    sources_.push_back(&s);
}

void AudioService::Untrack(AudioSource& s) {
    s.tracked_ = false;
    auto it = std::find(sources_.begin(), sources_.end(), &s);
    if (it == sources_.end()) return;
    // Erasing here would shift the later sources down one slot and make the index loop in OnPhase
    // skip one, so the slot is nulled and swept after the loop.
    if (advancing_) *it = nullptr;
    else sources_.erase(it);
}

void AudioService::ReportStart(const AudioVoiceInfo& v) {
    recorder_.OnVoiceStarted(v);
    if (output_) output_->OnVoiceStarted(v);
}

void AudioService::ReportStop(const AudioVoiceInfo& v, AudioStopReason why) {
    recorder_.OnVoiceStopped(v, why);
    if (output_) output_->OnVoiceStopped(v, why);
}

void AudioService::ReportPause(const AudioVoiceInfo& v, bool paused) {
    recorder_.OnVoicePaused(v, paused);
    if (output_) output_->OnVoicePaused(v, paused);
}

AudioSource* AudioService::PlayClipAtPosition(const std::shared_ptr<AudioClip>& clip, const Vec3& position,
                                              float volume) {
    if (!clip) {
        Log::Warning("PlayClipAtPosition without a clip; ignored");
        return nullptr;
    }
    Entity& e = world_->CreateEntity("One shot audio");
    // The start report reads the transform's position, so the entity is placed before the source
    // is attached.
    e.transform().SetPosition(position);
    // Set up before it is attached: attaching enables it, and enabling plays it (at once,
    // or when a creation batch in progress closes).
    auto source = std::make_unique<AudioSource>();
    source->clip = clip;
    source->volume = std::isfinite(volume) ? std::max(0.0f, volume) : 1.0f;
    source->spatialBlend = 1;
    source->playOnAwake = true;
    source->temporary_ = true;
    AudioSource* raw = source.get();
    e.AddComponent(std::move(source));
    return raw;
}

AudioSource* PlayClipAtPosition(const std::shared_ptr<AudioClip>& clip, const Vec3& position, float volume) {
    World* w = World::Current();
    if (!w) {
        Log::Warning("PlayClipAtPosition with no world; ignored");
        return nullptr;
    }
    return w->Service<AudioService>().PlayClipAtPosition(clip, position, volume);
}

}  // namespace bh
