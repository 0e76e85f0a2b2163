/*
 * Keeps what menus and menu bars remember between passes and applies the keyboard rules to it. A
 * menu's record is restarted by its body; rows then add themselves and their widths, and the body
 * steps the focus over that list. A bar's record carries its buttons, a pending open request and a
 * hover switch, while a copy of the list under its own key stays complete during drawing. Records
 * are read, changed and stored whole, so a copy held across another call that stores would
 * overwrite that call's change.
 */
#include "ostrel/menu/behavior_state.h"

#include <algorithm>
#include <cmath>

#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/menu_state.h"
#include "ui/response.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

// The menu a row drawn in `ui` belongs to (null outside every menu).
ui::Id row_menu(const ui::Ui& ui) {
  const ui::Ui& root = ui::menu_root(ui);
  return root.kind() == ui::UiKind::root ? ui::Id::null() : root.id();
}

// The record of the menu `ui` belongs to, when its body restarted it in this pass.
std::optional<MenuNavigation> current_record(const ui::Ui& ui, ui::Id& menu) {
  // Set before the checks, so the caller has the menu's id whenever a record is returned.
  menu = row_menu(ui);
  if (menu.is_null()) return std::nullopt;
  ui::Context& ctx = ui.ctx();
  std::optional<MenuNavigation> nav = read_menu_navigation_of(ctx, menu);
  // A record from an earlier pass still lists that pass's rows. Adding to it would mix old and
  // new, so rows drawn before the body's restart are ignored.
  if (!nav || nav->pass != ctx.cumulative_pass_nr()) return std::nullopt;
  return nav;
}

// Steps among the enabled items alone, in list order, and wraps at both ends. With three enabled
// ids, forwards from index 2 gives 3 % 3 = 0, and backwards from index 0 gives (0 + 3 - 1) % 3 =
// 2. Adding n first keeps the unsigned index from going below zero. Empty when nothing is enabled;
// with one enabled item the step lands on that item again.
template <class Item, class Enabled>
std::optional<ui::Id> step_target(std::span<const Item> items, std::optional<ui::Id> current,
                                  MenuStep step, bool backwards, Enabled enabled) {
  std::vector<ui::Id> ids;
  for (const Item& item : items)
    if (enabled(item)) ids.push_back(item.id);
  if (ids.empty()) return std::nullopt;
  if (step == MenuStep::First) return ids.front();
  if (step == MenuStep::Last) return ids.back();
  const auto at = current ? std::find(ids.begin(), ids.end(), *current) : ids.end();
  // No current item, or one that is disabled or unlisted: forwards enters at the first item,
  // backwards at the last.
  if (at == ids.end()) return backwards ? ids.back() : ids.front();
  const std::size_t n = ids.size();
  const auto k = static_cast<std::size_t>(at - ids.begin());
  return ids[backwards ? (k + n - 1) % n : (k + 1) % n];
}

}  // namespace

// ---- records ----

std::optional<MenuNavigation> read_menu_navigation(ui::Context& ctx, ui::Id navigation_id) {
  return state::read<MenuNavigation>(ctx, navigation_id);
}
std::optional<MenuNavigation> read_parent_menu_navigation(const ui::Ui& ui) {
  const ui::Id menu = row_menu(ui);
  if (menu.is_null()) return std::nullopt;
  return read_menu_navigation_of(ui.ctx(), menu);
}
std::optional<MenuNavigation> read_menu_navigation_of(ui::Context& ctx, ui::Id menu) {
  return read_menu_navigation(ctx, menu_navigation_id(menu));
}
void store_menu_navigation(ui::Context& ctx, MenuNavigation record, ui::Id navigation_id) {
  state::write(ctx, navigation_id, std::move(record));
}

namespace {
// Starts from a default record when none is stored, so a setter may run before the menu's first
// pass. The callback must change just the record it is given: anything it stored under the same id
// would be overwritten afterwards.
template <class Change>
void change_menu_navigation(ui::Context& ctx, ui::Id navigation_id, Change change) {
  MenuNavigation nav = read_menu_navigation(ctx, navigation_id).value_or(MenuNavigation{});
  change(nav);
  store_menu_navigation(ctx, std::move(nav), navigation_id);
}
// The same read, change and store for a bar's record; fields the callback leaves alone, such as a
// waiting open request, survive.
template <class Change>
void change_menu_bar_navigation(ui::Context& ctx, ui::Id bar_navigation_id, Change change) {
  MenuBarNavigation nav =
      read_menu_bar_navigation(ctx, bar_navigation_id).value_or(MenuBarNavigation{});
  change(nav);
  store_menu_bar_navigation(ctx, std::move(nav), bar_navigation_id);
}
}  // namespace

void mark_menu_keyboard_active(ui::Context& ctx, ui::Id navigation_id) {
  change_menu_navigation(ctx, navigation_id, [](MenuNavigation& n) { n.keyboard_active = true; });
}
// menu_body also uses this to put a step back when its pass is not seen, so that the first focus
// is not lost.
void set_menu_initial_focus(ui::Context& ctx, ui::Id navigation_id, MenuStep focus) {
  change_menu_navigation(ctx, navigation_id, [&](MenuNavigation& n) { n.pending_step = focus; });
}
// Read back through menu_min_width when the popup is next laid out.
void set_menu_aligned_width(ui::Context& ctx, ui::Id navigation_id, float width) {
  change_menu_navigation(ctx, navigation_id, [&](MenuNavigation& n) { n.width = width; });
}

// Takes the menu's own id, whereas store_root_heading takes the menu's navigation id; the two are
// not interchangeable.
ui::Id read_root_heading(ui::Context& ctx, ui::Id parent_menu) {
  return state::read_or<ui::Id>(ctx, root_heading_id(parent_menu), ui::Id::null());
}
void store_root_heading(ui::Context& ctx, ui::Id navigation_id, ui::Id heading) {
  state::write(ctx, key_child(navigation_id, keys::kRootHeading), heading);
}

std::optional<MenuBarNavigation> read_menu_bar_navigation(ui::Context& ctx,
                                                          ui::Id bar_navigation_id) {
  return state::read<MenuBarNavigation>(ctx, bar_navigation_id);
}
void store_menu_bar_navigation(ui::Context& ctx, MenuBarNavigation record,
                               ui::Id bar_navigation_id) {
  state::write(ctx, bar_navigation_id, std::move(record));
}
std::optional<std::vector<MenuBarEntry>> read_menu_bar_complete(ui::Context& ctx,
                                                                ui::Id bar_navigation_id) {
  return state::read<std::vector<MenuBarEntry>>(ctx, key_child(bar_navigation_id, keys::kComplete));
}
// Written twice per pass: before the menus are drawn with the previous list, and after them with
// the new one.
void store_menu_bar_complete(ui::Context& ctx, ui::Id bar_navigation_id,
                             std::vector<MenuBarEntry> entries) {
  state::write(ctx, key_child(bar_navigation_id, keys::kComplete), std::move(entries));
}

// Hands the request to the button it names and clears it in the same step, so the menu opens once.
// A request for another button stays stored until that button asks.
bool take_menu_bar_open_request(ui::Context& ctx, ui::Id bar, bool inside_menu, ui::Id button) {
  const ui::Id nav_id = menu_bar_navigation_id(bar);
  std::optional<MenuBarNavigation> nav = read_menu_bar_navigation(ctx, nav_id);
  if (inside_menu || !nav || nav->open_request.is_null() || nav->open_request != button)
    return false;
  nav->open_request = ui::Id::null();
  store_menu_bar_navigation(ctx, std::move(*nav), nav_id);
  return true;
}

// Appends without looking for duplicates, and so relies on menu_bar_body emptying the list before
// the buttons are drawn. The order of drawing becomes the order of the arrow keys.
void register_menu_bar_item(ui::Context& ctx, ui::Id bar, const ui::Response& button) {
  change_menu_bar_navigation(ctx, menu_bar_navigation_id(bar), [&](MenuBarNavigation& n) {
    n.entries.push_back({button.id, button.enabled});
  });
}

std::optional<MenuBarHoverTarget> menu_bar_hover_target(ui::Context& ctx, ui::Id bar) {
  const ui::Id nav_id = menu_bar_navigation_id(bar);
  const std::optional<MenuBarNavigation> nav = read_menu_bar_navigation(ctx, nav_id);
  // A bar without a record gets a default one here, which carries no switch.
  if (!nav) {
    store_menu_bar_navigation(ctx, MenuBarNavigation{}, nav_id);
    return std::nullopt;
  }
  if (nav->switch_kind == MenuBarSwitch::None) return std::nullopt;
  return MenuBarHoverTarget{nav->switch_target, nav->switch_kind == MenuBarSwitch::Speculative};
}

// Kept until menu_bar_body next runs, which gives the focus to widget if the button's menu is open
// and forgets both ids' request either way.
void set_menu_bar_focus_request(ui::Context& ctx, ui::Id bar_navigation_id, ui::Id button,
                                ui::Id widget) {
  change_menu_bar_navigation(ctx, bar_navigation_id, [&](MenuBarNavigation& n) {
    n.focus_restore_menu = button;
    n.focus_restore_widget = widget;
  });
}

void finish_menu_bar_pass(ui::Context& ctx, std::vector<MenuBarEntry> entries,
                          ui::Id bar_navigation_id) {
  store_menu_bar_complete(ctx, bar_navigation_id, std::move(entries));
  // The switch belongs to one pass and ends here. The open request and the focus to restore stay,
  // since the next pass reads them.
  change_menu_bar_navigation(ctx, bar_navigation_id, [](MenuBarNavigation& n) {
    n.switch_target = ui::Id::null();
    n.switch_kind = MenuBarSwitch::None;
  });
}

// ---- navigation ----

std::optional<ui::Id> menu_step_target(std::span<const MenuNavItem> items,
                                       std::optional<ui::Id> current, MenuStep step,
                                       bool backwards) {
  return step_target(items, current, step, backwards,
                     [](const MenuNavItem& item) { return item.enabled == 1; });
}

std::optional<ui::Id> menu_step_target(std::span<const MenuBarEntry> entries,
                                       std::optional<ui::Id> current, MenuStep step,
                                       bool backwards) {
  return step_target(entries, current, step, backwards,
                     [](const MenuBarEntry& entry) { return entry.enabled; });
}

// A consumed key is gone for later readers in the pass, so the order of calls decides who gets it.
// Test whether the key is wanted before calling.
bool consume_menu_key(ui::Context& ctx, ui::Key key) {
  return ctx.input_mut().consume_key(ui::Modifiers::none(), key);
}

// The arrow key that led here could also start the toolkit's own directional focus move, which
// would carry the focus past the chosen row; hence the cancel.
void focus_menu_item(ui::Context& ctx, ui::Id row) {
  ctx.request_focus(row);
  ctx.cancel_directional_focus_move();
  ctx.request_repaint();
}

// A row registered twice in one pass keeps its first place and takes the newer enabled state, so
// the arrow keys do not stop on it twice.
void register_menu_item(const ui::Ui& ui, const ui::Response& row) {
  ui::Id menu;
  std::optional<MenuNavigation> nav = current_record(ui, menu);
  if (!nav) return;
  const std::uint64_t enabled = row.enabled ? 1 : 0;
  const auto listed = std::find_if(nav->items.begin(), nav->items.end(),
                                   [&](const MenuNavItem& item) { return item.id == row.id; });
  if (listed != nav->items.end())
    listed->enabled = enabled;
  else
    nav->items.push_back({row.id, enabled});
  store_menu_navigation(ui.ctx(), std::move(*nav), menu_navigation_id(menu));
}

// Keeps the widest row of the pass: widths of 120, 180 and 150 leave 180. menu_body compares the
// result with the width in use and applies it to the next layout.
void record_menu_row_width(const ui::Ui& ui, float width) {
  if (!std::isfinite(width)) return;
  ui::Id menu;
  std::optional<MenuNavigation> nav = current_record(ui, menu);
  if (!nav) return;
  // Written so that a NaN already stored is replaced.
  if (!(nav->measured_width >= width)) nav->measured_width = width;
  store_menu_navigation(ui.ctx(), std::move(*nav), menu_navigation_id(menu));
}

float menu_min_width(ui::Context& ctx, ui::Id menu) {
  const std::optional<MenuNavigation> nav = read_menu_navigation_of(ctx, menu);
  // A NaN width reads as none.
  return nav && nav->width > kMenuMinWidth ? nav->width : kMenuMinWidth;
}

// Returns the end of the menu where the focus should start, and sets open_wanted when an opening
// key was pressed; a true value passed in is left true. A submenu row opens on ArrowRight, a
// top-level button on ArrowDown at the first row or on ArrowUp at the last.
MenuStep consume_menu_open_key(const ui::Ui& ui, const ui::Response& button, bool in_menu,
                               bool& open_wanted) {
  // Also the answer for an opening without an arrow key, so a menu opened by a key click or by the
  // bar starts at its first row.
  if (!button.enabled || !button.has_focus) return MenuStep::First;
  ui::Context& ctx = ui.ctx();
  if (in_menu) {
    open_wanted |= consume_menu_key(ctx, ui::Key::arrow_right);
    return MenuStep::First;
  }
  if (consume_menu_key(ctx, ui::Key::arrow_up)) {
    open_wanted = true;
    return MenuStep::Last;
  }
  // The compound assignment evaluates its right side even when open_wanted is already true, so the
  // key is consumed in that case too.
  open_wanted |= consume_menu_key(ctx, ui::Key::arrow_down);
  return MenuStep::First;
}

// Must run before the menu's body is drawn, which reads the step and resets it. Clearing
// closed_by_key lifts the block that keeps a submenu shut under a resting pointer.
void set_menu_pending_step(ui::Context& ctx, ui::Id menu, MenuStep step) {
  change_menu_navigation(ctx, menu_navigation_id(menu), [&](MenuNavigation& n) {
    n.pending_step = step;
    n.keyboard_active = true;
    n.closed_by_key = false;
  });
}

// The focus goes to the button first; the menu's body moves it on to a row once its rows have
// registered.
void menu_navigation_commit(const ui::Ui& ui, const ui::Response& button, bool in_menu,
                            ui::Id popup, bool open) {
  if (!open) return;
  ui::Context& ctx = ui.ctx();
  focus_menu_item(ctx, button.id);
  if (in_menu) {
    // Counted as shown before its first layout, so the menu's record keeps it open.
    ui::mark_menu_shown(ctx, popup);
    ui::set_menu_open_item(ctx, ui::menu_root(ui).id(), popup);
  } else {
    ctx.open_popup(popup);
  }
}

// A submenu is open through its parent's open item, a top-level menu through its popup, so each is
// closed in its own way. closed_by_key is recorded because a pointer resting on the row would
// otherwise reopen the submenu in the next pass. The focus returns to the heading that opened the
// menu.
void close_menu(const ui::Ui& ui, const MenuContext& context) {
  ui::Context& ctx = ui.ctx();
  if (!context.parent.is_null())
    ui::set_menu_open_item(ctx, context.parent, std::nullopt);
  else
    ctx.close_popup(context.menu);
  change_menu_navigation(ctx, menu_navigation_id(context.menu), [](MenuNavigation& n) {
    n.keyboard_active = false;
    n.closed_by_key = true;
  });
  focus_menu_item(ctx, context.heading);
}

// Renews the open state in each pass while the keyboard drives the submenu. Pointer movement
// clears keyboard_active in menu_body, which ends this. A key click on a submenu that was already
// open is left to close it.
void keep_keyboard_submenu_open(const ui::Ui& ui, ui::Id submenu, bool key_click, bool was_open) {
  ui::Context& ctx = ui.ctx();
  const std::optional<MenuNavigation> nav = read_menu_navigation_of(ctx, submenu);
  if (!nav || !nav->keyboard_active || nav->closed_by_key || (key_click && was_open)) return;
  ui::mark_menu_shown(ctx, submenu);
  ui::set_menu_open_item(ctx, ui::menu_root(ui).id(), submenu);
}

// Visits the given menu first and then each open submenu, outermost to innermost.
void for_each_open_submenu(ui::Context& ctx, ui::Id menu,
                           const std::function<void(ui::Id)>& visit) {
  std::vector<ui::Id> visited;
  ui::Id current = menu;
  // The visited list ends the walk if open items form a loop: A to B to A visits A and B once
  // each.
  while (std::find(visited.begin(), visited.end(), current) == visited.end()) {
    visited.push_back(current);
    // Copied before the visit, so a callback may clear the open item without cutting the walk
    // short; close_open_submenu_chain depends on this.
    const std::optional<ui::MenuState> st =
        ctx.memory().read<ui::MenuState>(ui::menu_state_id(current));
    visit(current);
    // An open item left by a menu no longer drawn is not followed. Last visible in pass 40, a menu
    // still counts in pass 41 (41 < 41 fails) but not in pass 42.
    if (!st || !st->open_item || st->last_visible_pass + 1 < ctx.cumulative_pass_nr()) break;
    current = *st->open_item;
  }
}

void close_open_submenu_chain(ui::Context& ctx, ui::Id menu) {
  for_each_open_submenu(ctx, menu, [&](ui::Id current) {
    ctx.close_popup(current);
    ui::set_menu_open_item(ctx, current, std::nullopt);
  });
}

// Closes the current top-level menu and asks the neighbouring enabled button to open its own. A
// button drawn later in this pass can take the request at once; one already drawn takes it in the
// next pass.
void step_menu_bar(const ui::Ui& ui, const MenuContext& context, bool backwards) {
  if (context.menu_bar.is_null()) return;
  ui::Context& ctx = ui.ctx();
  const ui::Id nav_id = menu_bar_navigation_id(context.menu_bar);
  MenuBarNavigation nav = read_menu_bar_navigation(ctx, nav_id).value_or(MenuBarNavigation{});
  // The complete list: this pass's entries are still being registered.
  const std::vector<MenuBarEntry> entries =
      read_menu_bar_complete(ctx, nav_id).value_or(nav.entries);
  // A submenu's heading is a row, which the bar does not list. The recorded root names the
  // top-level button; with the row's id the step would jump to an end of the bar.
  ui::Id current = context.heading;
  if (!context.parent.is_null()) {
    const ui::Id root = read_root_heading(ctx, context.parent);
    if (!root.is_null()) current = root;
  }
  const std::optional<ui::Id> target =
      menu_step_target(std::span<const MenuBarEntry>(entries), current, MenuStep::Step, backwards);
  if (!target) return;
  ctx.close_popup(menu_popup_id(current));
  nav.open_request = *target;
  store_menu_bar_navigation(ctx, std::move(nav), nav_id);
  focus_menu_item(ctx, *target);
}

// A pointer click that closes the menu gives up the focus, so no ring stays behind; a key click
// keeps it. The ring is left out under the pointer.
void menu_item_paint_focus(const ui::Ui& ui, const ui::Response& response, const Theme& theme,
                           bool surrender_on_click) {
  ui::Context& ctx = ui.ctx();
  if (surrender_on_click && response.clicked() && !response.key_activated)
    response.surrender_focus();
  if (!ctx.has_focus(response.id) || response.hovered || !ui.is_visible()) return;
  ui.painter().rect_stroke(response.rect.shrink(0.75f),
                           ui::CornerRadius::same(rounded_radius(ui, 5.0f)),
                           {1.0f, theme.accent_text}, ui::StrokeKind::inside);
}

// Looks without consuming, so other readers still see the key. Repeats are skipped, so holding the
// key down triggers the shortcut once.
bool shortcut_pressed(const ui::InputState& input, ui::Modifiers modifiers, ui::Key key) {
  return std::any_of(input.events.begin(), input.events.end(), [&](const ui::Event& e) {
    return e.kind == ui::EventKind::key && e.pressed && !e.repeat && e.key == key &&
           e.modifiers.matches_logically(modifiers);
  });
}

}  // namespace ostrel
