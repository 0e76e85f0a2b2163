/*
 * Runs a menu bar through one pass and moves the open menu between its buttons when the pointer or
 * an arrow key asks for it. menu_bar_body loads the bar's stored record, decides on a switch from
 * the buttons listed in the previous pass, and stores the record before the menus are drawn. While
 * drawn, the buttons register themselves and read the switch and the open request from that
 * record, so it is read back afterwards. settle_switch then checks the switch against the new
 * list, and finish_menu_bar_pass clears it.
 */
#include "ostrel/menu/behavior_bar.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ostrel/input/editor_input.h"
#include "ostrel/menu/behavior_menu.h"
#include "ostrel/menu/behavior_state.h"
#include "ostrel/menu/menu_input.h"
#include "ostrel/menu/menu_style.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

const MenuBarEntry* find_entry(const std::vector<MenuBarEntry>& entries, ui::Id id) {
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const MenuBarEntry& e) { return e.id == id; });
  return it == entries.end() ? nullptr : &*it;
}

// A hover switch made in this pass, until the menus are drawn.
struct PendingSwitch {
  MenuBarSwitch kind = MenuBarSwitch::None;
  ui::Id target;
  ui::Id old_menu;
  std::optional<ui::Id> old_submenu;  // the old menu's open submenu, taken at the switch
  std::optional<ui::Id> focus;        // the widget that had the keyboard focus
};

// The open top-level menu and the one under the pointer, from the bar's last entries.
PendingSwitch hover_switch(ui::Context& ctx, MenuBarNavigation& nav) {
  PendingSwitch s;
  const auto open =
      std::find_if(nav.entries.begin(), nav.entries.end(),
                   [&](const MenuBarEntry& e) { return ctx.is_popup_open(menu_popup_id(e.id)); });
  const std::optional<ui::Id> under = ctx.widget_under_pointer();
  const auto hovered =
      std::find_if(nav.entries.begin(), nav.entries.end(), [&](const MenuBarEntry& e) {
        return e.enabled && under == e.id && ctx.read_response(e.id).has_value();
      });
  // With no menu open, hovering changes nothing: this path moves an open menu and does not open a
  // first one.
  if (open == nav.entries.end() || hovered == nav.entries.end() || hovered->id == open->id)
    return s;
  s.target = hovered->id;
  s.old_menu = open->id;
  // Taken before focus_menu_item below moves the focus, so that a switch taken back can return it.
  s.focus = ctx.focused();
  // Switching at once needs a spare pass, since a target that proves disabled is undone by redoing
  // the pass. With two passes allowed, index 0 gives 1 < 2 and switches now; index 1 gives 2 < 2
  // and leaves the opening to settle_switch.
  if (ctx.current_pass_index() + 1 < ctx.max_passes()) {
    const ui::Id old_popup = menu_popup_id(open->id);
    s.old_submenu = ui::menu_open_item(ctx, old_popup);
    ui::set_menu_open_item(ctx, old_popup, std::nullopt);
    // An arrow-key request still waiting could otherwise open its own menu over the hovered one.
    nav.open_request = ui::Id::null();
    ctx.open_popup(menu_popup_id(s.target));
    focus_menu_item(ctx, s.target);
    s.kind = MenuBarSwitch::Speculative;
  } else {
    s.kind = MenuBarSwitch::Deferred;
  }
  return s;
}

// ArrowLeft or ArrowRight on a focused top-level button: the focus (and an open menu)
// moves to the neighbouring enabled button, wrapping at both ends.
void step_by_keys(ui::Context& ctx, MenuBarNavigation& nav) {
  const std::optional<ui::Id> focused = ctx.focused();
  // Checked before a key is consumed, so arrows pressed while the focus is elsewhere stay
  // available to other widgets.
  if (!focused || !find_entry(nav.entries, *focused)) return;
  const bool left = consume_menu_key(ctx, ui::Key::arrow_left);
  if (!left && !consume_menu_key(ctx, ui::Key::arrow_right)) return;
  const std::optional<ui::Id> target =
      menu_step_target(std::span<const MenuBarEntry>(nav.entries), focused, MenuStep::Step, left);
  if (!target) return;
  const ui::Id popup = menu_popup_id(*focused);
  if (ctx.is_popup_open(popup)) {
    ctx.close_popup(popup);
    // The target button takes this request when it is drawn later in the pass, and opens its menu
    // there.
    nav.open_request = *target;
  }
  focus_menu_item(ctx, *target);
}

// After the menus are drawn: a speculative switch onto a menu that is now disabled (or
// gone) is taken back; a deferred one is carried out.
void settle_switch(ui::Context& ctx, ui::Id nav_id, const MenuBarNavigation& nav,
                   const PendingSwitch& s) {
  const MenuBarEntry* target = find_entry(nav.entries, s.target);
  const bool target_enabled = target && target->enabled;
  const ui::Id old_popup = menu_popup_id(s.old_menu);
  if (s.kind == MenuBarSwitch::Speculative) {
    if (target_enabled) return;
    ctx.close_popup(menu_popup_id(s.target));
    ctx.surrender_focus(s.target);
    const MenuBarEntry* old = find_entry(nav.entries, s.old_menu);
    if (!old || !old->enabled || ctx.any_popup_open()) return;
    // Put back before the raise, which follows the open items to find the submenus.
    ui::set_menu_open_item(ctx, old_popup, s.old_submenu);
    menu_popup_raise_chain(ctx, old_popup);
    ctx.open_popup(old_popup);
    // Honoured by the next pass of menu_bar_body, provided the old menu is open then.
    if (s.focus) set_menu_bar_focus_request(ctx, nav_id, s.old_menu, *s.focus);
    ctx.request_discard("menu hover target became disabled this pass");
    ctx.request_repaint();
  } else if (s.kind == MenuBarSwitch::Deferred) {
    // The old menu may have been closed while it was drawn, by Escape for example; the switch is
    // then dropped.
    if (!target_enabled || !ctx.is_popup_open(old_popup)) return;
    ui::set_menu_open_item(ctx, old_popup, std::nullopt);
    ctx.open_popup(menu_popup_id(s.target));
    focus_menu_item(ctx, s.target);
  }
}

}  // namespace

ui::Response menu_bar_setup(ui::Ui& ui, const std::function<void(ui::Ui&)>& menus) {
  const Theme theme = Theme::for_ui(ui);
  ui::MenuConfig config;
  config.style = menu_popup_style(theme);
  return ui.horizontal([&](ui::Ui& row) {
    menu_bar_style_apply(row.style_mut(), theme);
    ui::menu_bar(row, std::move(config), [&](ui::Ui& bar) { menu_bar_body(bar, menus); });
  });
}

void menu_bar_body(ui::Ui& bar, const std::function<void(ui::Ui&)>& menus) {
  ui::Context& ctx = bar.ctx();
  const ui::Id nav_id = menu_bar_navigation_id(bar.id());
  MenuBarNavigation nav = read_menu_bar_navigation(ctx, nav_id).value_or(MenuBarNavigation{});
  const std::uint64_t pass = ctx.cumulative_pass_nr();

  // A bar that skipped a pass forgets its buttons and any focus it meant to give back.
  if (nav.last_pass + 1 < pass) {
    // A last_pass of 7 gives 8 < 9 in pass 9 and lands here; in pass 8 the entries are kept.
    nav.entries.clear();
    nav.focus_restore_menu = ui::Id::null();
  } else {
    // Exchanged for null so that the request is tried once, even when its menu is no longer open.
    const ui::Id restore = std::exchange(nav.focus_restore_menu, ui::Id::null());
    if (!restore.is_null() && ctx.is_popup_open(menu_popup_id(restore)))
      focus_menu_item(ctx, nav.focus_restore_widget);
  }

  const std::optional<ui::Vec2> pointer = ctx.pointer_hover_pos();
  // A pointer that has just appeared counts as moved; a resting one does not, so it cannot
  // override a menu chosen by key.
  const bool moved = pointer && (!nav.last_pointer || nav.last_pointer->x != pointer->x ||
                                 nav.last_pointer->y != pointer->y);
  nav.last_pointer = pointer;

  PendingSwitch pending;
  if (moved && bar.is_enabled() && only_pointer_motion_events(ctx))
    pending = hover_switch(ctx, nav);

  // Menus drawn below step along this copy, because the record's own entries are emptied and
  // refilled meanwhile.
  store_menu_bar_complete(ctx, nav_id, nav.entries);
  step_by_keys(ctx, nav);

  nav.entries.clear();
  nav.last_pass = pass;
  nav.switch_target = pending.target;
  nav.switch_kind = pending.kind;
  // The buttons look the record up by id, so it must be stored before they are drawn. nav is moved
  // from here and not used again.
  store_menu_bar_navigation(ctx, std::move(nav), nav_id);

  if (menus) menus(bar);

  const MenuBarNavigation drawn =
      read_menu_bar_navigation(ctx, nav_id).value_or(MenuBarNavigation{});
  settle_switch(ctx, nav_id, drawn, pending);
  finish_menu_bar_pass(ctx, drawn.entries, nav_id);
}

}  // namespace ostrel
