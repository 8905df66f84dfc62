/*
 * Keeps an image's fill fraction in range and binds the fields of images and texts to their scene
 * data names.
 */
#include "platform/ui/graphics.h"

#include "platform/core/registry.h"

#include <algorithm>
#include <cmath>

namespace bh {

// NaN is caught first, since std::clamp would pass it through; 1.5 becomes 1.
void UiImage::SetFillAmount(float f) { fillAmount_ = std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f); }

void UiImage::Register(TypeBuilder<UiImage>& r) {
    r.Field("sprite", &UiImage::sprite);
    r.Field("color", &UiImage::color);
    r.Field("imageType", &UiImage::type);
    r.Field("fillMethod", &UiImage::fillMethod);
    r.Field("fillOrigin", &UiImage::fillOrigin);
    r.Field("fillClockwise", &UiImage::fillClockwise);
    // Bound to the raw member, so loading bypasses SetFillAmount; OnCreate applies the clamp
    // afterwards.
    r.Field("fillAmount", &UiImage::fillAmount_);
    r.Field("preserveAspect", &UiImage::preserveAspect);
    r.Field("hitTarget", &UiImage::hitTarget);
}

BH_REGISTER_COMPONENT(UiImage, "UiImage") { UiImage::Register(r); }

BH_REGISTER_COMPONENT(UiText, "UiText") {
    r.Field("text", &UiText::text);
    r.Field("color", &UiText::color);
    r.Field("fontSize", &UiText::fontSize);
    r.Field("font", &UiText::font);
    r.Field("alignment", &UiText::alignment);
    r.Field("hitTarget", &UiText::hitTarget);
}

}  // namespace bh
