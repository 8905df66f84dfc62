// The characters a front end loads glyphs for: what the game's texts use (Latin with its
// accented letters, Cyrillic, the em dash and the other general punctuation) and the
// replacement character that stands for bytes that are not UTF-8.
//
// Guarantees: pairs of first and last code points, ending in 0, as font loaders take them.
#pragma once

namespace bh {

inline constexpr unsigned short kUiGlyphRanges[] = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1
    0x0100, 0x024F,  // Latin Extended-A and -B
    0x0400, 0x052F,  // Cyrillic and its supplement
    0x2000, 0x206F,  // general punctuation: dashes, quotes, the ellipsis
    0x20AC, 0x20AC,  // the euro sign
    0x2190, 0x2193,  // arrows
    0x2605, 0x2606,  // stars
    0xFFFD, 0xFFFD,  // the replacement character
    0,
};

inline bool UiGlyphLoaded(char32_t c) {
    for (int i = 0; kUiGlyphRanges[i] != 0; i += 2)
        if (c >= kUiGlyphRanges[i] && c <= kUiGlyphRanges[i + 1]) return true;
    return c == U'\n';
}

}  // namespace bh
