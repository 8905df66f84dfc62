// ButtonAnimation: a button's press feedback. From its first frame every click of the
// UiButton on its own object runs Animate(0.2): the button shrinks to 0.9 and/or tilts to
// -15 degrees about z over half the time, then springs back to scale 1 and no tilt over
// the other half (`Scale` 0, `Tilt` 1, `ScaleTilt` 2 both at once; any other value
// nothing).
//
// Assumes: at rest the button has scale 1 and no rotation (the end values are absolute),
// and nothing else tweens its transform.
// Guarantees:
//  - A press never kills an earlier press's tweens: a fast second press runs beside the
//    first and the last way back to finish leaves the button at rest.
//  - The tweens run on real time, so the buttons of a paused game (time scale 0) still
//    spring back.
//  - The tilt is the transform's local rotation, turned the shortest way.
//  - Without a button on its object it warns once and animates only when called.
#pragma once

#include "platform/core/entity.h"

namespace barnhold {

class ButtonAnimation : public bh::Component {
public:
    enum class Type { Scale = 0, Tilt = 1, ScaleTilt = 2 };

    static constexpr float kClickDuration = 0.2f;
    static constexpr float kPressedScale = 0.9f;
    static constexpr float kTiltDegrees = -15;

    Type type = Type::Scale;

    // One press feedback lasting `duration` seconds in all.
    void Animate(float duration);

    void OnFirstFrame() override;
    void OnDestroyed() override;

private:
    void AnimateScale(float half);
    void AnimateTilt(float half);
    bool listening_ = false;
};

}  // namespace barnhold
