// The 2D pass of the window: the UI models drawn over the 3D view in screen space, through
// Dear ImGui's draw lists.
//
// Drawing order is the UI's own (ui_system.h): roots in creation order, depth first, a
// child over its parent, later siblings over earlier ones. What is drawn:
//  - A UiImage as a quad of its rect in `color` times its sprite's table colour (a sprite
//    missing from the table draws white and is warned about once); a Filled image only
//    over `fillAmount` of its rect along `fillMethod` from `fillOrigin` (radial fills as
//    a fan about the origin's corner, edge or centre, clockwise unless asked otherwise).
//  - A UiText in its size, colour and alignment, wrapped at its rect's width; the text is
//    drawn as the model holds it, a byte that is not UTF-8 as U+FFFD.
//  - Buttons and toggles in their state: dimmed while they cannot be pressed, darker while
//    the primary pointer holds them, a toggle that is off dimmed.
//  - UiParticles as `particleCount()` small quads of their colour scattered over their
//    rect by a fixed hash.
//  - Groups multiply their alpha down the tree; a subtree at alpha 0 (a closed window) and
//    a culled rect with its children are skipped; a scroll view clips its children to its
//    rect.
//  - Over the UI, the off-screen indicator's arrows (render/indicator.h).
// A UI tree starts at a root entity with a UiRect (the scenes' HUD, menu and loading
// screens all have one); below it, entities without a UiRect draw nothing of their own but
// their children still draw.
// Assumes: an ImGui frame is open (the front end opens one per Render).
#pragma once

#include "platform/core/world.h"
#include "platform/render/shapes.h"

#include <set>
#include <string>

struct ImDrawList;
struct ImFont;

namespace bh {
class UiRect;
}

namespace bh::window {

class UiDraw {
public:
    void SetSprites(SpriteColorTable sprites) { sprites_ = std::move(sprites); }

    // `pressed`: the entity the primary pointer went down on and still holds, if any.
    void Build(World& world, ImDrawList& list, ImFont* font, const Entity* pressed);

private:
    void DrawEntity(const Entity& e, float alpha, ImDrawList& list);
    void DrawImage(const Entity& e, const UiRect& rect, float alpha, float tint, ImDrawList& list);
    void DrawText(const Entity& e, const UiRect& rect, float alpha, ImDrawList& list);
    void DrawParticles(const Entity& e, const UiRect& rect, float alpha, ImDrawList& list);
    void DrawIndicators(World& world, ImDrawList& list);
    float ControlTint(const Entity& e) const;

    SpriteColorTable sprites_;
    std::set<std::string> warned_;
    ImFont* font_ = nullptr;
    const Entity* pressed_ = nullptr;
    float screenHeight_ = 0;
    std::string textScratch_;
};

}  // namespace bh::window
