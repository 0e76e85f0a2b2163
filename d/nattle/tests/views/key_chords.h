#pragma once
// Modifier sets for the keyboard tests: the command modifier, with Shift and Alt added.

#include "ui/input.h"

namespace nattle::views::testing {

inline const ui::Modifiers kCtrl = ui::Modifiers::command_only();
inline ui::Modifiers with(ui::Modifiers m, bool shift, bool alt) {
  m.shift = shift;
  m.alt = alt;
  return m;
}

}  // namespace nattle::views::testing
