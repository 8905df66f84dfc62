// UI graphics: images and text labels, the things a front end draws inside UI rects.
//
// Both draw while enabled and active, tinted by `color` and by the alpha of the UI groups
// above them (group.h). With `hitTarget` set (the default) they catch pointer hits for
// the element they sit on (ui_system.h).
//  - UiImage names its sprite. A filled image (health bars, cooldowns) shows the
//    fraction `fillAmount` of itself, always kept in [0, 1] (NaN reads as 0), along
//    `fillMethod` from `fillOrigin`.
//    Enums in scene data are numbers: "imageType" Simple 0, Sliced 1, Tiled 2, Filled 3; fill
//    method Horizontal 0, Vertical 1, Radial90 2, Radial180 3, Radial360 4.
//  - UiText holds UTF-8 text; typing effects walk it with the helpers of utf8.h.
//    Alignment: numbers, UpperLeft 0 ... LowerRight 8 row by row (default MiddleCenter 4).
// Assumes: sprites and fonts are named for the front end, which owns their pixels.
// Guarantees: nothing here is validated beyond the fill range; enum values outside their
// lists are kept and left to the front end.
#pragma once

#include "platform/core/entity.h"
#include "platform/ui/utf8.h"

#include <string>

namespace bh {

template <class T>
class TypeBuilder;

enum class ImageType { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };

class UiImage : public Component {
public:
    std::string sprite;
    Color color{1, 1, 1, 1};
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;
    bool hitTarget = true;

    float fillAmount() const { return fillAmount_; }
    void SetFillAmount(float f);

    void OnCreate() override { SetFillAmount(fillAmount_); }
    static void Register(TypeBuilder<UiImage>& r);

private:
    float fillAmount_ = 1;
};

enum class TextAlignment {
    UpperLeft = 0, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight
};

class UiText : public Component {
public:
    std::string text;
    Color color{1, 1, 1, 1};
    int fontSize = 36;
    std::string font;
    TextAlignment alignment = TextAlignment::MiddleCenter;
    bool hitTarget = true;

    const std::string& GetText() const { return text; }
    void SetText(std::string t) { text = std::move(t); }
    size_t length() const { return Utf8Length(text); }
};

}  // namespace bh
