// A simple animation player: one default clip (a name and a length) for props that do
// not need a state machine, such as the gate signs and the spring of a trap.
// Scene data: {"type": "AnimationPlayer", "clip": "GateSign_Blink", "length": 1.5,
//              "loop": true, "playOnEnable": true, "speed": 1}.
//
// Assumes: nothing is driven by the clip here; a front end reads clip and time.
// Guarantees: it advances on scaled time in the animation phase. Play starts the clip
// from 0 (also while it plays) and counts the start; a looping clip plays until Stop, a
// non-looping one stops at its end (time held at the length). Disabling stops it.
#pragma once

#include "platform/animation/animation_service.h"

#include <string>

namespace bh {

class AnimationPlayer : public AnimationStepper {
public:
    std::string clip;
    float length = 1;
    bool loop = true;
    bool playOnEnable = true;
    float speed = 1;

    void Play();
    void Stop();
    bool isPlaying() const { return playing_; }
    // Seconds into the clip (wraps while looping).
    float time() const { return time_; }
    // How many times the clip was started, by Play or on enable.
    int playCount() const { return playCount_; }

    void AnimationStep(float scaled, float unscaled) override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    bool playing_ = false;
    float time_ = 0;
    int playCount_ = 0;
};

}  // namespace bh
