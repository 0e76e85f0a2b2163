#include "ostrel/menu/behavior_keyboard.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ostrel/menu/menu_input.h"
#include "ostrel/menu/menu_style.h"
#include "ostrel/state/kit_memory.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

// A measured size is stored (and another pass asked for) only past this change, points.
constexpr float kWidthChangeThreshold = 0.5f;

float applied_width(const std::optional<MenuNavigation>& nav, float MenuNavigation::*field) {
  // Written so that a NaN reads as the minimum.
  return nav && (*nav).*field > kMenuMinWidth ? (*nav).*field : kMenuMinWidth;
}

}  // namespace

void menu_body(ui::Ui& ui, const MenuContext& context,
               const std::function<void(ui::Ui&)>& contents) {
  ui::Context& ctx = ui.ctx();
  const ui::Id menu = context.menu;
  const ui::Id nav_id = menu_navigation_id(menu);

  // Restart the record for this pass; the rows fill it while they are drawn.
  std::optional<MenuNavigation> stored = read_menu_navigation(ctx, nav_id);
  const MenuStep old_step = stored ? stored->pending_step : MenuStep::Step;
  const float old_width = applied_width(stored, &MenuNavigation::width);
  MenuNavigation nav = stored ? std::move(*stored) : MenuNavigation{};
  nav.items.clear();
  nav.pass = ctx.cumulative_pass_nr();
  nav.bar = context.menu_bar;
  nav.measured_width = 0.0f;
  nav.closed_by_key = false;
  nav.pending_step = MenuStep::Step;
  if (pointer_moved(ctx)) nav.keyboard_active = false;
  store_menu_navigation(ctx, std::move(nav), nav_id);

  // A submenu descends from the top-level heading its parent recorded.
  ui::Id root = context.heading;
  if (!context.parent.is_null()) {
    const ui::Id parent_root = read_root_heading(ctx, context.parent);
    if (!parent_root.is_null()) root = parent_root;
  }
  store_root_heading(ctx, nav_id, root);

  if (contents) contents(ui);

  // Every row of the next pass is laid out at the widest natural width of this one.
  const float new_width =
      applied_width(read_menu_navigation(ctx, nav_id), &MenuNavigation::measured_width);
  if (std::abs(new_width - old_width) > kWidthChangeThreshold) {
    set_menu_aligned_width(ctx, nav_id, new_width);
    if (ui.is_sizing_pass())
      ctx.request_discard("align menu row widths");
    else
      ctx.request_repaint();
  }

  // A pass whose output is not seen reads no key; what was pending stays pending.
  if (ui.is_sizing_pass() || !ui.painter().is_visible() || ctx.will_discard()) {
    set_menu_initial_focus(ctx, nav_id, old_step);
    return;
  }

  if (consume_menu_key(ctx, ui::Key::escape)) {
    close_menu(ui, context);
    return;
  }

  const std::vector<MenuNavItem> targets =
      read_menu_navigation(ctx, nav_id).value_or(MenuNavigation{}).items;
  const std::optional<ui::Id> focused = ctx.focused();
  // Focus in a widget of its own (a search field above the rows) keeps its keys.
  if (focused && *focused != context.heading &&
      std::none_of(targets.begin(), targets.end(),
                   [&](const MenuNavItem& t) { return t.id == *focused; }))
    return;

  MenuStep step = MenuStep::Step;
  bool backwards = false;
  const bool carrying = old_step == MenuStep::First || old_step == MenuStep::Last;
  if (carrying) {
    step = old_step;
  } else if (consume_menu_key(ctx, ui::Key::home)) {
    step = MenuStep::First;
  } else if (consume_menu_key(ctx, ui::Key::end)) {
    step = MenuStep::Last;
  } else if (consume_menu_key(ctx, ui::Key::arrow_up)) {
    backwards = true;
  } else if (consume_menu_key(ctx, ui::Key::arrow_down)) {
    backwards = false;
  } else if (consume_menu_key(ctx, ui::Key::arrow_left)) {
    ctx.cancel_directional_focus_move();
    if (!context.parent.is_null())
      close_menu(ui, context);
    else
      step_menu_bar(ui, context, true);
    return;
  } else if (consume_menu_key(ctx, ui::Key::arrow_right)) {
    ctx.cancel_directional_focus_move();
    step_menu_bar(ui, context, false);
    return;
  } else {
    return;
  }

  ctx.cancel_directional_focus_move();
  const std::optional<ui::Id> target =
      menu_step_target(std::span<const MenuNavItem>(targets), focused, step, backwards);
  if (target) {
    focus_menu_item(ctx, *target);
  } else if (carrying) {
    // The rows of a freshly opened menu register only during its first pass.
    set_menu_initial_focus(ctx, nav_id, old_step);
  }
  mark_menu_keyboard_active(ctx, nav_id);
}

void menu_popup_body(ui::Ui& ui, const Theme& theme, const MenuContext& context,
                     const std::function<void(ui::Ui&)>& rows, float least_width) {
  menu_style_apply(ui.style_mut(), theme);
  ui.set_min_width(std::max(menu_min_width(ui.ctx(), context.menu), least_width));
  menu_body(ui, context, rows);
}

}  // namespace ostrel
