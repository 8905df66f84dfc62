/*
 * Converts between Key values and their text names through two tables: canonical names indexed by
 * enum value, and extra spellings tried after them. The input is lower-cased once and searched for
 * linearly, so case does not matter, and a name in neither table gives nullopt.
 */
#include "platform/input/keys.h"

#include <array>
#include <cctype>
#include <string>

namespace bh {

namespace {

// The order must match the Key enum, because both functions below use the position as the enum
// value.
constexpr std::array<std::string_view, kKeyCount> kNames = {
    "None",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "Space", "Escape", "Enter", "Tab", "Backspace", "Delete",
    "LeftShift", "RightShift", "LeftControl", "RightControl", "LeftAlt", "RightAlt",
    "Up", "Down", "Left", "Right",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
};

struct Alias {
    std::string_view name;
    Key key;
};
// Spelled in lower case, since KeyFromName lowers only its input before comparing with these.
constexpr Alias kAliases[] = {
    {"esc", Key::Escape},         {"return", Key::Enter},        {"shift", Key::LeftShift},
    {"ctrl", Key::LeftControl},   {"control", Key::LeftControl}, {"alt", Key::LeftAlt},
    {"uparrow", Key::Up},         {"downarrow", Key::Down},      {"leftarrow", Key::Left},
    {"rightarrow", Key::Right},   {"spacebar", Key::Space},
};

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::optional<Key> KeyFromName(std::string_view name) {
    if (name.empty()) return std::nullopt;
    std::string lower = Lower(name);
    // Reduces "Digit7" to "7", the spelling the table holds.
    if (lower.size() == 6 && lower.compare(0, 5, "digit") == 0) lower = lower.substr(5);
    // Starts at 1, so the text "None" gives nullopt, not Key::None.
    for (int i = 1; i < kKeyCount; ++i)
        if (Lower(kNames[static_cast<size_t>(i)]) == lower) return static_cast<Key>(i);
    for (const Alias& a : kAliases)
        if (a.name == lower) return a.key;
    return std::nullopt;
}

std::string_view KeyName(Key key) {
    auto i = static_cast<size_t>(key);
    return i < kNames.size() ? kNames[i] : std::string_view("None");
}

}  // namespace bh
