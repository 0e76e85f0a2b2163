#pragma once
// A keyboard shortcut (modifiers and a key) and how it is written for the user on
// this platform: menu rows and buttons show the hint, the shortcut dialog lists it.

#include <string>
#include <string_view>

#include "ui/input.h"

namespace ui {

struct KeyboardShortcut {
  Modifiers modifiers;
  Key key = Key::none;
  constexpr bool operator==(const KeyboardShortcut&) const = default;
};

// The key's name as shortcut hints spell it: "A", "5", "F5", "Down", "Escape",
// "Space", "Minus", "Comma" …; empty for Key::none.
std::string_view key_name(Key key);
// The key's own symbol where it has one ("-", ",", "/", "[" …), else its name.
std::string_view key_symbol_or_name(Key key);

// Linux and Windows form: the held modifiers as "Ctrl+", "Alt+", "Shift+" in this
// order (the command modifier is Ctrl), then the key's symbol or name: "Ctrl+Shift+S",
// "Ctrl+-", "F5".
std::string format_shortcut(const KeyboardShortcut& shortcut);

}  // namespace ui
