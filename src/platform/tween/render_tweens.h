// Tweens of render state: a material's colours and a sprite's colour.
//
// Assumes: a material tween holds its material (a shared pointer) for as long as it runs
// and is keyed by the material's address, so KillTarget(material.get()) stops it; it is
// linked to nothing unless given BindTo (link it to the renderer or the component whose
// callbacks it runs). Tween a renderer's own copy (Renderer::material()) to tint one
// object only.
// Guarantees: a sprite tween is linked to its renderer and keyed by it.
#pragma once

#include "platform/render/material.h"
#include "platform/render/renderers.h"
#include "platform/tween/tween.h"

#include <string>
#include <string_view>

namespace bh {

Tween ColorTo(TweenService& tweens, const MaterialRef& material, const Color& to, float duration,
              std::string_view property = Material::kColor);
Tween ColorTo(TweenService& tweens, SpriteRenderer& sprite, const Color& to, float duration);

}  // namespace bh
