// Skins: the menu's carousel (SkinManager), which shows the chosen skin on a display spot
// and slides to the next or previous one on the menu's buttons, saving the choice under
// "SelectedSkinIndex" as each switch begins; and the level's PlayerLoader, which makes
// the player character from the chosen skin's template when it is created, so the player
// exists before any first frame (the level registry finds it by its tag, the session its
// "PlayerRenderer" body).
//
// Assumes: the carousel's and the loader's lists are in the same order; a level skin's
// root carries Player and the tag "Player".
// Guarantees:
//  - A stored index outside the list counts as 0: silently in the carousel, with the
//    warning "Selected skin index is out of range. Defaulting to 0." in the level.
//  - The carousel wraps both ways; a press while a switch runs (until the arriving skin
//    is within 0.1 of the spot) is ignored. The leaving skin may still be on its way out
//    when the next switch begins; each switch finishes its own.
//  - Bad content warns and makes nothing rather than crash: no skins (the carousel then
//    shows nothing and ignores its buttons), no display or spawn point, a template that
//    cannot be made, and a level skin without Player (its copy is destroyed, so no
//    half-made player is found; coins then wait for a player). A `transitionSpeed` of 0
//    or less would never arrive and lock the buttons for good; it counts as 5, warned.
//  - The loader never needs the session's PlayerGO.
#pragma once

#include "platform/assets/asset_database.h"
#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"
#include "platform/math/vector.h"

#include <vector>

namespace barnhold {

inline constexpr const char* kSelectedSkinIndexKey = "SelectedSkinIndex";

class SkinManager : public bh::Component {
public:
    static constexpr float kDefaultTransitionSpeed = 5;
    static constexpr float kOffscreen = 5;
    static constexpr float kEnterFraction = 0.7f;
    static constexpr float kArrivedWithin = 0.1f;

    std::vector<bh::TemplateRef> skins;
    bh::Handle<bh::Transform> spawnPosition;
    float transitionSpeed = kDefaultTransitionSpeed;
    int currentSkinIndex = 0;
    bh::Handle<bh::Entity> currentSkinInstance;
    bh::Vec3 offscreenRight{0, 0, 0};
    bh::Vec3 offscreenLeft{0, 0, 0};
    bh::Quat initialRotation{1, 0, 0, 0};
    bool isTransitioning = false;

    void NextSkin();
    void PreviousSkin();

    void OnFirstFrame() override;

private:
    void ShowSkin(int index, const bh::Vec3& startPosition);
    bh::Routine SwitchSkin(int direction, bh::Vec3 exitPosition, bh::Vec3 enterPosition);
    bh::Entity* MakeSkin(int index, const bh::Vec3& position);
    // One frame's slide toward `to`; true once within kArrivedWithin.
    bool Slide(bh::Entity& skin, const bh::Vec3& to);
    bh::Vec3 display_{0, 0, 0};
    bool ready_ = false;
};

class PlayerLoader : public bh::Component {
public:
    std::vector<bh::TemplateRef> skins;
    bh::Handle<bh::Transform> spawnPosition;

    void OnCreate() override;

private:
    void LoadPlayer();
};

}  // namespace barnhold
