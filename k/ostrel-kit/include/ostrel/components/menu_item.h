#pragma once
// One clickable row of a kit popup menu: an icon or check mark at the left, the label,
// and a keyboard-shortcut hint at the right. The row registers with the menu's keyboard
// navigation and reports its natural width, so that every row of a menu is laid out as
// wide as the widest one (labels in one column, hints ending on one vertical line).
//
//   MenuItem open = menu_item_label("Open…");
//   open.shortcut = ui::KeyboardShortcut{ui::Modifiers::command_only(), ui::Key::o};
//   if (open.show(menu_ui).clicked()) …
//
// A value built anew every frame; its only memory is the hover transition (under the
// row id with "hover").
//
// [ui thread]

#include <optional>
#include <string>
#include <string_view>

#include "ostrel/primitives/icon.h"
#include "ui/response.h"
#include "ui/shortcut.h"

namespace ui {
class Ui;
}

namespace ostrel {

// Points.
inline constexpr float kMenuRowHeight = 28.0f;
inline constexpr float kMenuRowMinWidth = 200.0f;

struct MenuItem {
  std::string label;
  std::optional<ui::KeyboardShortcut> shortcut;  // the hint at the right end
  bool enabled = true;                           // a disabled row is drawn and sensed as disabled
  bool checked = false;                          // the check mark instead of the icon
  bool destructive = false;                      // label and icon in `danger`
  bool attention = false;                        // label and icon in amber, amber hover fill
  Icon icon = Icon::None;

  // Asks the menu for label + hint + 64 points (at least 200), then allocates at least
  // that by 28, registers, paints and answers the row's response (a click includes
  // keyboard activation). A disabled row, or any row in a disabled region, is disabled.
  ui::Response show(ui::Ui& ui) const;
};

// A row with this label and every other field at its default.
MenuItem menu_item_label(std::string_view text);

}  // namespace ostrel
