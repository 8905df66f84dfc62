// The character kit's full-screen damage overlay: a screen-filling image that flashes
// when the player is hurt and fades back to clear.
//
// Assumes: at most one overlay is shown per scene; when several are enabled the one
// enabled first answers. The overlay's image is the UiImage named in `image`, or the
// first UiImage on the overlay's own entity; without either the overlay still keeps its
// colour (a front end, or a test, reads it from here).
// Guarantees:
//  - Flash sets the colour to opaque white at once and counts the flash; the alpha then
//    falls linearly to 0 over `fadeDuration` seconds of scaled time (so a paused game
//    keeps the flash on screen). A fade duration of 0 or less clears it on the next frame.
//  - FlashIn(world) on a world without an enabled overlay does nothing and returns false.
#pragma once

#include "platform/core/entity.h"
#include "platform/core/handle.h"
#include "platform/core/world.h"
#include "platform/math/color.h"

#include <cstdint>
#include <vector>

namespace bh {

class UiImage;

class DamageOverlay : public Component {
public:
    Handle<UiImage> image;
    float fadeDuration = 0.5f;

    // Flashes the first enabled overlay of `world`; false when there is none.
    static bool FlashIn(World& world);
    static DamageOverlay* Find(World& world);

    void Flash();

    const Color& color() const { return color_; }
    float alpha() const { return color_.a; }
    bool IsFlashing() const { return color_.a > 0; }
    // Flashes since creation; tests use it to see that a blow reached the screen.
    uint64_t flashCount() const { return flashCount_; }

    void OnEnabled() override;
    void OnDisabled() override;
    void OnFrame() override;

private:
    UiImage* Target() const;
    void Apply();

    Color color_{1, 1, 1, 0};
    uint64_t flashCount_ = 0;
};

// The enabled overlays of a world, in order of enabling.
class DamageOverlayRegistry : public WorldService {
public:
    void Add(DamageOverlay& overlay);
    void Remove(const DamageOverlay& overlay);
    DamageOverlay* First() const;

private:
    std::vector<Handle<DamageOverlay>> overlays_;
};

}  // namespace bh
