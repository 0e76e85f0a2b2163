/*
 * Turns key presses into indices of menu rows, provided no popup is open and no text field has the
 * focus. A press that matches a row is removed from the input events, so code reading them later
 * does not see it.
 */
#include "ostrel/menu/menu_keys.h"

#include <algorithm>

#include "ui/context.h"
#include "ui/input.h"
#include "ui/text_edit.h"

namespace ostrel {

bool menu_keys_free(ui::Context& ctx) {
  if (ctx.any_popup_open() || ctx.text_input_focused()) return false;
  // A text field that has just taken the focus has not said so yet.
  const std::optional<ui::Id> focused = ctx.focused();
  return !(focused && ctx.memory().contains<ui::TextEdit>(ui::text_edit_state_id(*focused)));
}

std::vector<std::size_t> take_menu_key_presses(ui::InputState& input,
                                               std::span<const MenuKey> keys) {
  std::vector<std::size_t> chosen;
  std::erase_if(input.events, [&](const ui::Event& e) {
    if (e.kind != ui::EventKind::key || !e.pressed || e.key == ui::Key::none) return false;
    // The first match wins, so of two rows with the same shortcut the later is never chosen.
    const auto row = std::find_if(keys.begin(), keys.end(), [&](const MenuKey& k) {
      return k.shortcut.key == e.key && e.modifiers.matches_logically(k.shortcut.modifiers);
    });
    if (row == keys.end()) return false;
    // A disabled row or a repeat still swallows the press but adds no index.
    if (row->enabled && !e.repeat) chosen.push_back(static_cast<std::size_t>(row - keys.begin()));
    return true;
  });
  return chosen;
}

std::vector<std::size_t> take_menu_keys(ui::Context& ctx, std::span<const MenuKey> keys) {
  if (!menu_keys_free(ctx)) return {};
  return take_menu_key_presses(ctx.input_mut(), keys);
}

}  // namespace ostrel
