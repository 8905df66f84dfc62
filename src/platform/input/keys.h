// Keyboard keys by enum and by name.
//
// Names (case-insensitive): letters "A".."Z", digits "0".."9" (also "Digit0".."Digit9"),
// "Space", "Escape" ("Esc"), "Enter" ("Return"), "Tab", "Backspace", "Delete",
// "LeftShift" ("Shift"), "RightShift", "LeftControl" ("Ctrl", "Control"), "RightControl",
// "LeftAlt" ("Alt"), "RightAlt", "Up", "Down", "Left", "Right" (also "UpArrow", ...),
// "F1".."F12".
// Guarantees: for every key but None, KeyFromName(KeyName(k)) is k.
#pragma once

#include <optional>
#include <string_view>

namespace bh {

enum class Key : unsigned char {
    None = 0,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Space, Escape, Enter, Tab, Backspace, Delete,
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
    Up, Down, Left, Right,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Count
};

constexpr int kKeyCount = static_cast<int>(Key::Count);

std::optional<Key> KeyFromName(std::string_view name);
// The canonical name ("E", "7", "Space", "LeftShift"); "None" for Key::None.
std::string_view KeyName(Key key);

}  // namespace bh
