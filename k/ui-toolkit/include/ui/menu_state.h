#pragma once
// The toolkit's own record of a menu: which submenu it holds open and the last pass in
// which it was shown. Kept in the context's memory under menu_state_id(menu).

#include <cstdint>
#include <optional>

#include "ui/id.h"

namespace ui {

struct MenuState {
  std::optional<Id> open_item;  // the open submenu's id
  std::uint64_t last_visible_pass = 0;
};

inline Id menu_state_id(Id menu) {
  return menu.with("menu_state");
}

}  // namespace ui
