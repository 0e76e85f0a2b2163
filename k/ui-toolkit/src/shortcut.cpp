/*
 * Turns keys and shortcuts into display text using constant tables. Letters, digits and function
 * keys are found by their offset in a run of the enum, other named keys by a linear search. The
 * shortcut formatter puts modifier prefixes before the key's symbol, or before its name when it
 * has no symbol.
 */
#include "ui/shortcut.h"

#include <array>

namespace ui {
namespace {

struct KeyText {
  Key key;
  std::string_view name;
  std::string_view symbol;  // empty: the name
};

constexpr KeyText kKeys[] = {
    {Key::arrow_down, "Down", {}},
    {Key::arrow_left, "Left", {}},
    {Key::arrow_right, "Right", {}},
    {Key::arrow_up, "Up", {}},
    {Key::escape, "Escape", {}},
    {Key::tab, "Tab", {}},
    {Key::backspace, "Backspace", {}},
    {Key::enter, "Enter", {}},
    {Key::space, "Space", {}},
    {Key::insert, "Insert", {}},
    {Key::delete_, "Delete", {}},
    {Key::home, "Home", {}},
    {Key::end, "End", {}},
    {Key::page_up, "PageUp", {}},
    {Key::page_down, "PageDown", {}},
    {Key::minus, "Minus", "-"},
    {Key::plus, "Plus", "+"},
    {Key::equals, "Equals", "="},
    {Key::comma, "Comma", ","},
    {Key::period, "Period", "."},
    {Key::slash, "Slash", "/"},
    {Key::backslash, "Backslash", "\\"},
    {Key::semicolon, "Semicolon", ";"},
    {Key::quote, "Quote", "'"},
    {Key::backtick, "Backtick", "`"},
    {Key::open_bracket, "OpenBracket", "["},
    {Key::close_bracket, "CloseBracket", "]"},
};

// Order must match the enumerators from Key::a to Key::z, which must be consecutive: the lookup
// uses the offset alone, so offset 2 yields "C".
constexpr std::string_view kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                         "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                         "S", "T", "U", "V", "W", "X", "Y", "Z"};
constexpr std::string_view kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
constexpr std::string_view kFunctionKeys[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                              "F7", "F8", "F9", "F10", "F11", "F12"};

const KeyText* find(Key key) {
  for (const KeyText& k : kKeys)
    if (k.key == key) return &k;
  return nullptr;
}

// Index of `key` in the run [first, last], or -1.
int run_index(Key key, Key first, Key last) {
  const int k = static_cast<int>(key), a = static_cast<int>(first), b = static_cast<int>(last);
  return k >= a && k <= b ? k - a : -1;
}

}  // namespace

std::string_view key_name(Key key) {
  if (int i = run_index(key, Key::a, Key::z); i >= 0) return kLetters[i];
  if (int i = run_index(key, Key::num0, Key::num9); i >= 0) return kDigits[i];
  if (int i = run_index(key, Key::f1, Key::f12); i >= 0) return kFunctionKeys[i];
  const KeyText* k = find(key);
  // A key in no table yields an empty view; other results point at string literals and stay valid
  // after the call.
  return k ? k->name : std::string_view{};
}

std::string_view key_symbol_or_name(Key key) {
  const KeyText* k = find(key);
  // Key::minus gives "-"; Key::tab has an empty symbol and gives "Tab"; Key::a is absent from
  // kKeys, so it also falls through to key_name.
  return k && !k->symbol.empty() ? k->symbol : key_name(key);
}

std::string format_shortcut(const KeyboardShortcut& shortcut) {
  std::string s;
  const Modifiers& m = shortcut.modifiers;
  // Ctrl and command share one prefix, written once even if both are set: with shift and Key::plus
  // the result is "Ctrl+Shift++".
  if (m.ctrl || m.command) s += "Ctrl+";
  if (m.alt) s += "Alt+";
  if (m.shift) s += "Shift+";
  s += key_symbol_or_name(shortcut.key);
  return s;
}

}  // namespace ui
