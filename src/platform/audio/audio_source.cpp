/*
 * Plays one main clip and overlapping one-shots as voices, small records whose position moves
 * forward in clip seconds and whose changes are reported to the service. Play and PlayOneShot
 * build a voice through Start, which reports it, and then track the source so that the service
 * calls Advance each frame. Advance moves the voices, wraps or ends them, and tells the service
 * through its result whether to keep the source. One paused_ flag covers all the voices, and Stop
 * clears it along with them.
 */
#include "platform/audio/audio_source.h"

#include "platform/audio/audio_service.h"
#include "platform/core/log.h"
#include "platform/core/world.h"

#include <algorithm>
#include <cmath>

namespace bh {

namespace {
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
// A missing clip and a negative or NaN length all give 0 (max keeps its first argument when the
// second is NaN); such a voice ends on its first advance unless it loops.
double LengthOf(const AudioVoice& v) { return v.clip ? std::max(0.0f, v.clip->length) : 0.0; }
}  // namespace

bool AudioSource::CanPlay(const char* what) const {
    if (isActiveAndEnabled() && !IsPendingRemoval()) return true;
    Log::Warning("AudioSource on \"{}\" is disabled or inactive; {} ignored", name(), what);
    return false;
}

// Reads the source's fields at the moment of the report, so a stop report may carry another volume
// than the start did. Mute is passed on as a flag and the listener volume is left out;
// EffectiveVolume folds in both.
AudioVoiceInfo AudioSource::Info(const AudioVoice& v) const {
    AudioVoiceInfo info;
    info.voice = v.id;
    info.clip = v.clip.get();
    info.clipName = ClipName(v.clip.get());
    info.sourceName = name();
    info.sourceId = sourceId();
    if (auto* svc = world().FindService<AudioService>()) info.time = svc->now();
    info.volume = Finite(volume, 1) * v.volumeScale;
    info.pitch = Finite(pitch, 1);
    info.mute = mute;
    info.loop = !v.oneShot && loop;
    info.oneShot = v.oneShot;
    info.spatialBlend = std::clamp(Finite(spatialBlend, 0), 0.0f, 1.0f);
    info.position = position();
    return info;
}

AudioVoice AudioSource::Start(const std::shared_ptr<AudioClip>& c, bool oneShot, float scale) {
    AudioService& svc = world().Service<AudioService>();
    AudioVoice v;
    v.id = svc.NextVoiceId();
    v.clip = c;
    v.oneShot = oneShot;
    v.volumeScale = scale;
    svc.ReportStart(Info(v));
    return v;
}

void AudioSource::End(const AudioVoice& v, AudioStopReason why) {
    if (auto* svc = world().FindService<AudioService>()) svc->ReportStop(Info(v), why);
}

void AudioSource::Track() {
    if (tracked_) return;
    world().Service<AudioService>().Track(*this);
}

void AudioSource::Play() {
    if (!CanPlay("Play")) return;
    if (!clip) {
        if (!warnedNoClip_) {
            warnedNoClip_ = true;
            Log::Warning("AudioSource on \"{}\" has no clip to play", name());
        }
        return;
    }
    if (main_) End(*main_, AudioStopReason::Stopped);
    main_.reset();
    paused_ = false;
    main_ = Start(clip, false, 1);
    Track();
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    if (!CanPlay("PlayOneShot")) return;
    if (!oneShot) {
        Log::Warning("AudioSource on \"{}\": PlayOneShot without a clip; ignored", name());
        return;
    }
    float scale = Finite(volumeScale, 1);
    if (scale < 0) scale = 0;
    shots_.push_back(Start(oneShot, true, scale));
    Track();
}

void AudioSource::Stop() {
    // Moved out first: a report must never see a half-stopped source.
    std::optional<AudioVoice> main = std::move(main_);
    std::vector<AudioVoice> shots = std::move(shots_);
    // A moved-from optional still holds a value, so without the reset main_ would count as a
    // playing voice with no clip.
    main_.reset();
    shots_.clear();
    paused_ = false;
    if (main) End(*main, AudioStopReason::Stopped);
    for (const AudioVoice& v : shots) End(v, AudioStopReason::Stopped);
}

void AudioSource::Pause() {
    if (paused_ || (!main_ && shots_.empty())) return;
    paused_ = true;
    if (auto* svc = world().FindService<AudioService>()) {
        if (main_) svc->ReportPause(Info(*main_), true);
        for (const AudioVoice& v : shots_) svc->ReportPause(Info(v), true);
    }
}

void AudioSource::Resume() {
    if (!paused_) return;
    paused_ = false;
    if (auto* svc = world().FindService<AudioService>()) {
        if (main_) svc->ReportPause(Info(*main_), false);
        for (const AudioVoice& v : shots_) svc->ReportPause(Info(v), false);
    }
}

bool AudioSource::isPlaying() const { return !paused_ && (main_ || !shots_.empty()); }

float AudioSource::time() const { return main_ ? static_cast<float>(main_->position) : 0.0f; }

void AudioSource::SetTime(float seconds) {
    if (!main_) return;
    // Going to or past the end does not stop the clip here: with a 2.5 s clip, 9 gives 2.5, and
    // the next Advance that is not held ends or wraps it.
    main_->position = std::clamp<double>(Finite(seconds, 0), 0.0, LengthOf(*main_));
}

Vec3 AudioSource::position() const { return transform().position(); }

float AudioSource::EffectiveVolume(const AudioVoice& v) const {
    if (mute) return 0;
    const auto* svc = world().FindService<AudioService>();
    return Finite(volume, 1) * v.volumeScale * (svc ? svc->listenerVolume() : 1.0f);
}

void AudioSource::OnEnabled() {
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisabled() {
    Stop();
    if (auto* svc = world().FindService<AudioService>()) svc->Untrack(*this);
}

bool AudioSource::Advance(float realDelta, bool listenerPaused) {
    // A held source answers whether it has voices, not whether they move, so the service keeps
    // tracking it until it resumes.
    if (paused_ || (listenerPaused && !ignoreListenerPause)) return main_ || !shots_.empty();
    // The sign of the pitch is dropped, so voices only move forward: 0.5 s at pitch -2 gives a
    // step of 1 s. A non-finite delta or pitch gives 0.
    const double step = static_cast<double>(std::max(0.0f, Finite(realDelta, 0))) * std::abs(Finite(pitch, 0));
    if (main_) {
        main_->position += step;
        const double len = LengthOf(*main_);
        if (main_->position >= len) {
            if (loop) {
                // Keeps the overshoot so that the loop stays in time: 2.75 in a 2.5 s clip becomes
                // 0.25. fmod by 0 would give NaN, so a zero-length loop stays at 0.
                main_->position = len > 0 ? std::fmod(main_->position, len) : 0.0;
            } else {
                AudioVoice done = std::move(*main_);
                main_.reset();
                done.position = len;
                End(done, AudioStopReason::Ended);
            }
        }
    }
    // Closes the gaps in place and keeps the order: with A, B, C and B ended, C moves to slot 1,
    // kept becomes 2 and the resize drops the last slot.
    size_t kept = 0;
    for (size_t i = 0; i < shots_.size(); ++i) {
        AudioVoice& v = shots_[i];
        v.position += step;
        if (v.position >= LengthOf(v)) {
            End(v, AudioStopReason::Ended);
            continue;
        }
        if (kept != i) shots_[kept] = std::move(v);
        ++kept;
    }
    shots_.resize(kept);
    return main_ || !shots_.empty();
}

BH_REGISTER_COMPONENT(AudioSource, "AudioSource") {
    r.Field("clip", &AudioSource::clip);
    r.Field("volume", &AudioSource::volume);
    r.Field("pitch", &AudioSource::pitch);
    r.Field("loop", &AudioSource::loop);
    r.Field("mute", &AudioSource::mute);
    r.Field("playOnAwake", &AudioSource::playOnAwake);
    r.Field("spatialBlend", &AudioSource::spatialBlend);
    r.Field("ignoreListenerPause", &AudioSource::ignoreListenerPause);
    r.Op("Play", &AudioSource::Play);
    r.Op("Stop", &AudioSource::Stop);
    r.Op("Pause", &AudioSource::Pause);
    r.Op("Resume", &AudioSource::Resume);
}

}  // namespace bh
