/*
 * Wraps a material's named colour or a sprite's colour in a getter and setter for
 * TweenService::ColorTo, then adds the key KillTarget looks for and, for the sprite, a link to its
 * component.
 */
#include "platform/tween/render_tweens.h"

#include "platform/core/log.h"

namespace bh {

Tween ColorTo(TweenService& tweens, const MaterialRef& material, const Color& to, float duration,
              std::string_view property) {
    if (!material) {
        Log::Warning("Colour tween of a missing material; nothing will change");
        return tweens.ColorTo(nullptr, nullptr, to, duration);
    }
    // The lambdas outlive this call, so they hold their own copy of the name.
    std::string name(property);
    Tween t = tweens.ColorTo([material, name] { return material->GetColor(name); },
                             [material, name](const Color& c) { material->SetColor(name, c); }, to, duration);
    t.WithTarget(material.get());
    return t;
}

Tween ColorTo(TweenService& tweens, SpriteRenderer& sprite, const Color& to, float duration) {
    Tween t = tweens.ColorTo([&sprite] { return sprite.color; }, [&sprite](const Color& c) { sprite.color = c; }, to,
                             duration);
    t.WithTarget(&sprite).BindTo(sprite);
    return t;
}

}  // namespace bh
