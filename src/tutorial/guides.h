// Tutorial guides: the pieces that lead a new player through the tutorial level.
//  - TutorialArrow: a guide arrow with a trigger collider; the object named `ObjectName`
//    (exactly) entering it destroys the arrow's entity. Other colliders are ignored.
//  - TutorialRemoveOnButton: a button action that switches `gameObj` off.
//  - TutorialScript: an information panel that fades away after the player's first
//    input (a key or the primary pointer button going down, or any touch on the screen,
//    one merely held from the start too): `startDelay` scaled seconds later every active
//    image and label under `TutorialInfo` fades from alpha 1 to 0 over `fadeDuration`
//    (their colours kept), then the panel is destroyed.
//
// Fade frames: the elapsed time (from 0) is tested before the frame's scaled time is
// added, so the first fade frame is the one the start delay ends in, and at 1/64 s the
// 160th fade frame of a 5 s fade shows alpha 0.5.
// Guarantees: an image or label destroyed during the fade is skipped; a panel destroyed
// before or during the fade ends it without a crash (a warning when it is gone before the
// fade begins); later inputs are ignored. A missing `gameObj` warns.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"

#include <string>

namespace barnhold {

class TutorialArrow : public bh::Component {
public:
    std::string ObjectName;

    void OnTriggerEnter(bh::Collider& other) override;
};

class TutorialRemoveOnButton : public bh::Component {
public:
    bh::Handle<bh::Entity> gameObj;

    void RemoveOnButtonPress();
};

class TutorialScript : public bh::Component {
public:
    bh::Handle<bh::Entity> TutorialInfo;
    float startDelay = 2;
    float fadeDuration = 5;
    bool hasInputReceived = false;

    void OnFrame() override;

private:
    bh::Routine FadeOut();
};

}  // namespace barnhold
