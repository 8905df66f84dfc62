/*
 * Keeps a clip's clock: Play, called directly or on enabling, sets it to 0, and each animation
 * step then moves it by scaled time times speed and wraps, holds or stops it at the clip's ends.
 */
#include "platform/animation/animation_player.h"

#include "platform/core/log.h"
#include "platform/core/registry.h"

#include <cmath>

namespace bh {

void AnimationPlayer::Play() {
    if (!isActiveAndEnabled()) {
        Log::Warning("AnimationPlayer on \"{}\" is not active; Play ignored", name());
        return;
    }
    playing_ = true;
    time_ = 0;
    ++playCount_;
}

void AnimationPlayer::Stop() {
    playing_ = false;
    time_ = 0;
}

void AnimationPlayer::OnEnabled() {
    // The base call adds the player to the service; without it no step would ever arrive.
    AnimationStepper::OnEnabled();
    if (playOnEnable) Play();
}

void AnimationPlayer::OnDisabled() {
    AnimationStepper::OnDisabled();
    Stop();
}

void AnimationPlayer::AnimationStep(float scaled, float) {
    if (!playing_) return;
    const float len = length > 0 && std::isfinite(length) ? length : 0.0f;
    // A non-finite speed counts as standing still, so time_ cannot turn into NaN.
    const float step = std::isfinite(speed) ? scaled * speed : 0.0f;
    time_ += step;
    if (len <= 0) {
        // A clip of no length is over at once, or stays at 0 while looping.
        time_ = 0;
        if (!loop) playing_ = false;
        return;
    }
    if (time_ < len) {
        // Reached with a negative speed. At length 1.5 a looping clip at -0.2 goes on from 1.3; a
        // non-looping one waits at 0, still playing.
        if (time_ < 0) time_ = loop ? std::fmod(time_, len) + len : 0;
        return;
    }
    if (loop) {
        time_ = std::fmod(time_, len);
    } else {
        time_ = len;
        playing_ = false;
    }
}

BH_REGISTER_COMPONENT(AnimationPlayer, "AnimationPlayer") {
    r.Field("clip", &AnimationPlayer::clip);
    r.Field("length", &AnimationPlayer::length);
    r.Field("loop", &AnimationPlayer::loop);
    r.Field("playOnEnable", &AnimationPlayer::playOnEnable);
    r.Field("speed", &AnimationPlayer::speed);
    r.Op("Play", &AnimationPlayer::Play);
    r.Op("Stop", &AnimationPlayer::Stop);
}

}  // namespace bh
