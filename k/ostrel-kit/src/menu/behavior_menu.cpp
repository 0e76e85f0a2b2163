#include "ostrel/menu/behavior_menu.h"

#include <cstdint>
#include <utility>

#include "ostrel/components/menu_item.h"
#include "ostrel/menu/menu_input.h"
#include "ostrel/menu/menu_style.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace ostrel {
namespace {

// Whether a button drawn in `ui` is a row of a menu: decided by the first region outwards
// that carries a menu configuration (a bar's is not a menu) or is a menu or popup.
bool lies_in_menu(const ui::Ui& ui) {
  for (const ui::Ui* u = &ui; u; u = u->parent()) {
    if (u->menu_config()) return !u->menu_config()->is_bar;
    if (u->kind() == ui::UiKind::menu || u->kind() == ui::UiKind::popup) return true;
    if (u->kind() == ui::UiKind::root) return false;
  }
  return false;
}

// The button in the looks of its menu's state. The region's style is changed for the
// button only.
ui::Response draw_button(ui::Ui& ui, std::string_view label, bool in_menu, bool was_open,
                         const Theme& theme) {
  ui::Context& ctx = ui.ctx();
  const ui::StylePtr saved = ui.style_ptr();
  ui::Style& st = ui.style_mut();
  ui::Visuals& v = st.visuals;
  ui::Response r;
  if (in_menu) {
    if (was_open) v.widgets.inactive = v.widgets.open;
    // Label and marker on the columns of the menu's other rows.
    st.default_font_size = kMenuRowLabelSize;
    st.spacing.button_padding.x = kMenuRowHintInset;
    r = ui::submenu_button(ui, label, kMenuRowLabelX);
  } else {
    v.selection.bg_fill = theme.accent_soft;
    v.selection.stroke = {1.0f, theme.accent_text};
    const bool selected = was_open && ui.is_enabled();
    if (!was_open) {
      // Keyboard focus without the pointer: the ring shows the focus, not the fill.
      const std::optional<ui::WidgetRecord> prev = ctx.read_response(ui.next_auto_id());
      if (prev && prev->has_focus && !prev->hovered && !prev->pressed) {
        v.widgets.hovered = v.widgets.inactive;
        v.widgets.hovered.weak_bg_fill = ui::Color32::transparent();
      }
    }
    r = selected ? ui::selectable_button(ui, true, label) : ui::button(ui, label);
  }
  ui.set_style(saved);
  return r;
}

// The effective hover switch of a top-level button: the bar's, when it names this button
// and the button is enabled.
MenuBarSwitch effective_switch(ui::Context& ctx, ui::Id bar, const ui::Response& button) {
  if (bar.is_null()) return MenuBarSwitch::None;
  const std::optional<MenuBarHoverTarget> target = menu_bar_hover_target(ctx, bar);
  if (!target || target->button != button.id || !button.enabled) return MenuBarSwitch::None;
  return target->switched ? MenuBarSwitch::Speculative : MenuBarSwitch::Deferred;
}

}  // namespace

void menu_popup_contents(ui::Ui& ui, MenuBarSwitch switch_kind, const Theme& theme,
                         const MenuContext& context, const MenuContents& body) {
  if ((static_cast<std::uint8_t>(switch_kind) & 1u) != 0 && ui.is_sizing_pass())
    ui.ctx().request_discard("measure the newly hovered menu");
  with_scoped_theme(ui, theme, ui.style_ptr(), [&](ui::Ui& inner) {
    if (body) body(inner, theme, context);
  });
}

MenuButtonResponse menu_button(ui::Ui& ui, std::string_view label, const MenuContents& contents) {
  ui::Context& ctx = ui.ctx();
  const Theme theme = Theme::for_ui(ui);

  // Where the button stands: a submenu row names its enclosing menu and that menu's bar,
  // a top-level button its bar (when its menu root is one).
  const bool in_menu = lies_in_menu(ui);
  const ui::Ui& root = ui::menu_root(ui);
  ui::Id parent, bar;
  if (in_menu) {
    parent = root.id();
    if (const std::optional<MenuNavigation> nav = read_parent_menu_navigation(ui)) bar = nav->bar;
  } else if (root.kind() == ui::UiKind::menu) {
    bar = root.id();
  }

  const ui::Id button_id = ui.next_auto_id();
  const ui::Id popup = in_menu ? submenu_popup_id(button_id) : menu_popup_id(button_id);
  const bool was_open =
      in_menu ? ui::menu_open_item(ctx, parent) == popup : ctx.is_popup_open(popup);

  const ui::Response r = draw_button(ui, label, in_menu, was_open, theme);

  if (in_menu) {
    register_menu_item(ui, r);
  } else {
    if (!r.enabled) ctx.close_popup(popup);
    if (!bar.is_null()) register_menu_bar_item(ctx, bar, r);
  }

  // Opening from the keyboard or at the bar's request.
  bool open_wanted =
      !bar.is_null() && take_menu_bar_open_request(ctx, bar, in_menu, r.id) && r.enabled;
  const bool key_click = r.clicked() && r.key_activated;
  const MenuStep from_end = consume_menu_open_key(ui, r, in_menu, open_wanted);
  if ((key_click && !was_open) || open_wanted) set_menu_pending_step(ctx, popup, from_end);
  menu_navigation_commit(ui, r, in_menu, popup, open_wanted);

  ui::MenuConfig config = menu_popup_config(ui);

  // A deferred switch lays a never-measured popup out in this pass, so that it opens at
  // its size in the next frame.
  const MenuBarSwitch switch_kind = in_menu ? MenuBarSwitch::None : effective_switch(ctx, bar, r);
  bool force_open = false;
  if (switch_kind == MenuBarSwitch::Deferred) {
    const std::optional<ui::AreaState> area = ctx.memory().read<ui::AreaState>(popup);
    force_open = !area || !area->size;
  }

  // A submenu closed from the keyboard stays closed under a resting pointer.
  if (in_menu && !r.clicked() && !open_wanted && pointer_still(ctx)) {
    const std::optional<MenuNavigation> nav = read_menu_navigation_of(ctx, popup);
    if (nav && nav->closed_by_key) return {r, false};
  }

  const MenuContext context{r.id, popup, parent, bar};
  const auto inner = [&](ui::Ui& popup_ui) {
    menu_popup_contents(popup_ui, switch_kind, theme, context, contents);
  };
  bool shown = false;
  if (in_menu) {
    shown = ui::submenu(ui, config, r, inner).has_value();
    if (shown) keep_keyboard_submenu_open(ui, popup, key_click, was_open);
  } else {
    const MenuButtonPopup handle = menu_button_popup(r, std::move(config), force_open);
    shown = menu_popup_show(ui, handle, inner).has_value();
    if (!ctx.is_popup_open(popup)) menu_item_paint_focus(ui, r, theme, was_open);
  }
  return {r, shown};
}

MenuButtonPopup menu_button_popup(const ui::Response& button, ui::MenuConfig config,
                                  bool force_open) {
  if (button.ctx) {
    ui::Context& ctx = *button.ctx;
    const ui::Id popup = menu_popup_id(button.id);
    if (button.clicked()) ctx.toggle_popup(popup);
    // The submenus open beneath it come back on top of it, in order.
    if (button.clicked() || ctx.is_popup_open(popup))
      for_each_open_submenu(ctx, popup, [&](ui::Id menu) {
        ctx.move_to_top({ui::Order::foreground, menu});
      });
  }
  return {button, std::move(config), force_open};
}

std::optional<ui::AreaResponse> menu_popup_show(ui::Ui& ui, const MenuButtonPopup& popup,
                                                const std::function<void(ui::Ui&)>& contents) {
  return ui::menu_popup(ui, popup.config, popup.opener, contents, popup.force_open);
}

void menu_popup_raise_chain(ui::Context& ctx, ui::Id popup) {
  for_each_open_submenu(ctx, popup, [&](ui::Id menu) {
    ctx.move_to_top({ui::Order::foreground, menu});
    ui::mark_menu_shown(ctx, menu);
  });
}

}  // namespace ostrel
