#pragma once
// The keys a menu shows, bound: an editor frame hands the shortcuts of its menu rows
// (and of the rows its shortcut sheet lists) after its page body, and each press of
// one chooses that row as a click would. The kit's own widgets take the keyboard
// first: an open popup (a menu or a select), a focused text or number field, and the
// shell's dialogs, which the caller reports.
//
// [ui thread]

#include <cstddef>
#include <span>
#include <vector>

#include "ui/shortcut.h"

namespace ui {
class Context;
class InputState;
}  // namespace ui

namespace ostrel {

// One bound row: the key it shows and whether the row can be chosen now.
struct MenuKey {
  ui::KeyboardShortcut shortcut;
  bool enabled = true;
};

// Whether the frame's keys are left to the menu rows: no popup is open and no text
// input has the keyboard focus (in this pass or the last).
bool menu_keys_free(ui::Context& ctx);

// The rows of `keys` pressed in this pass, one index per press in event order, only
// enabled rows. Every press that matches a row is taken from the input, a disabled
// row's too, so that no later widget acts on it; a held key's repeats choose nothing.
// The first row with a shortcut wins; modifiers match logically (Ctrl is the command).
std::vector<std::size_t> take_menu_key_presses(ui::InputState& input,
                                               std::span<const MenuKey> keys);

// Both: nothing while the keys are not free.
std::vector<std::size_t> take_menu_keys(ui::Context& ctx, std::span<const MenuKey> keys);

}  // namespace ostrel
