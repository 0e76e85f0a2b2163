#pragma once
// A menu model for the menu tests: a bar of top-level menus whose buttons, popups and
// submenu rows are driven the way a product's menus drive the kit (registration with the
// bar, the opening keys, keyboard opening, the popup configuration), with every popup's
// rows drawn inside menu_body. The rows are described as data; the last pass's response
// of every row, by label, and which popups were shown are kept for the tests.

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/menu/behavior_keyboard.h"
#include "ostrel/menu/behavior_state.h"
#include "ostrel/menu/menu_style.h"
#include "ostrel/theme/theme.h"
#include "ui/menu.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace ostrel::testing {

struct RowSpec {
  std::string label;
  std::vector<RowSpec> submenu;  // non-empty: the row opens a submenu with these rows
  bool separator = false;        // a separator instead of a row
  bool enabled = true;
  bool checked = false;
  bool destructive = false;
  bool attention = false;
  Icon icon = Icon::None;
  std::optional<ui::KeyboardShortcut> shortcut;
  // A plain test row that reports this natural width instead of a menu item row.
  std::optional<float> natural_width;
  // A focusable widget of the menu that is not one of its rows (a search field).
  bool foreign = false;
};

inline RowSpec row(std::string label) {
  RowSpec r;
  r.label = std::move(label);
  return r;
}
inline RowSpec separator() {
  RowSpec r;
  r.separator = true;
  return r;
}
inline RowSpec submenu_row(std::string label, std::vector<RowSpec> rows) {
  RowSpec r = row(std::move(label));
  r.submenu = std::move(rows);
  return r;
}

struct MenuSpec {
  std::string label;
  std::vector<RowSpec> rows;
};

class MenuModel {
 public:
  std::vector<MenuSpec> menus;
  // Called inside every shown popup after its body (the popup's ui, its context).
  std::function<void(ui::Ui&, const MenuContext&)> after_body;

  // Kept from the last pass.
  ui::Id bar;
  std::map<std::string, ui::Response> rows;        // every row and top-level button
  std::map<std::string, bool> shown;               // label of a menu or submenu row
  std::map<std::string, MenuContext> contexts;     // of each shown popup, by its label
  std::map<std::string, ui::Response> separators;  // by "<menu label>#<index>"

  void begin_frame() { shown.clear(); }

  void operator()(ui::Ui& ui) {
    ui::menu_bar(ui, ui::MenuConfig{}, [&](ui::Ui& bar_ui) {
      bar = bar_ui.id();
      ui::Context& ctx = bar_ui.ctx();
      MenuBarNavigation nav = read_menu_bar_navigation(ctx, bar).value_or(MenuBarNavigation{});
      nav.entries.clear();
      write_menu_bar_navigation(ctx, bar, std::move(nav));
      for (const MenuSpec& m : menus) top_level(bar_ui, m);
      write_menu_bar_complete(ctx, bar, read_menu_bar_navigation(ctx, bar)->entries);
    });
  }

  ui::Id popup_of(const std::string& label) const {
    const ui::Response& r = rows.at(label);
    return rows_with_submenu_.count(label) ? submenu_popup_id(r.id) : menu_popup_id(r.id);
  }

 private:
  void top_level(ui::Ui& bar_ui, const MenuSpec& m) {
    ui::Context& ctx = bar_ui.ctx();
    const ui::Response b = ui::button(bar_ui, m.label);
    rows[m.label] = b;
    const ui::Id popup = menu_popup_id(b.id);
    menu_bar_register(ctx, bar, b);
    bool open_wanted = menu_bar_take_open_request(ctx, bar, false, b.id) && b.enabled;
    if (b.clicked()) ctx.toggle_popup(popup);
    const MenuStep step = consume_menu_open_key(bar_ui, b, false, open_wanted);
    if (open_wanted) set_menu_pending_step(ctx, popup, step);
    menu_navigation_commit(bar_ui, b, false, popup, open_wanted);
    const MenuContext context{b.id, popup, ui::Id::null(), bar};
    const bool was_shown = ui::menu_popup(bar_ui, menu_popup_config(bar_ui), b, [&](ui::Ui& m_ui) {
                             body(m_ui, context, m.label, m.rows);
                           }).has_value();
    shown[m.label] = shown[m.label] || was_shown;
  }

  void body(ui::Ui& m_ui, const MenuContext& context, const std::string& label,
            const std::vector<RowSpec>& specs) {
    contexts[label] = context;
    menu_style_apply(m_ui.style_mut(), Theme::for_ui(m_ui));
    m_ui.set_min_width(menu_min_width(m_ui.ctx(), context.menu));
    menu_body(m_ui, context, [&](ui::Ui& r_ui) {
      int index = 0;
      for (const RowSpec& spec : specs) draw_row(r_ui, label, index++, spec);
    });
    if (after_body) after_body(m_ui, context);
  }

  void draw_row(ui::Ui& ui, const std::string& menu_label, int index, const RowSpec& spec) {
    if (spec.separator) {
      separators[menu_label + "#" + std::to_string(index)] = menu_separator(ui);
      return;
    }
    if (spec.foreign) {
      rows[spec.label] = ui::button(ui, spec.label);
      return;
    }
    if (spec.natural_width) {
      const float w = *spec.natural_width;
      record_menu_row_width(ui, w);
      ui::Response r = ui.allocate_response({std::max(ui.available_size().x, w), 28.0f},
                                            ui::Sense::click_only());
      register_menu_item(ui, r);
      rows[spec.label] = r;
      return;
    }
    MenuItem item = menu_item_label(spec.label);
    item.enabled = spec.enabled;
    item.checked = spec.checked;
    item.destructive = spec.destructive;
    item.attention = spec.attention;
    item.icon = spec.icon;
    item.shortcut = spec.shortcut;
    const ui::Response r = item.show(ui);
    rows[spec.label] = r;
    if (spec.submenu.empty()) {
      if (r.clicked()) ui.ctx().close_popup();
      return;
    }
    rows_with_submenu_[spec.label] = true;
    submenu(ui, r, spec);
  }

  void submenu(ui::Ui& ui, const ui::Response& r, const RowSpec& spec) {
    ui::Context& ctx = ui.ctx();
    const ui::Id parent = ui::menu_root(ui).id();
    const ui::Id popup = submenu_popup_id(r.id);
    const bool was_open = ui::menu_open_item(ctx, parent) == popup;
    bool open_wanted = false;
    const MenuStep step = consume_menu_open_key(ui, r, true, open_wanted);
    const bool key_click = r.clicked() && r.key_activated;
    if ((key_click && !was_open) || open_wanted) set_menu_pending_step(ctx, popup, step);
    menu_navigation_commit(ui, r, true, popup, open_wanted);
    const std::optional<MenuNavigation> parent_nav = read_menu_navigation(ctx, parent);
    const MenuContext context{r.id, popup, parent, parent_nav ? parent_nav->bar : ui::Id::null()};
    const bool was_shown = ui::submenu(ui, menu_popup_config(ui), r, [&](ui::Ui& s_ui) {
                             body(s_ui, context, spec.label, spec.submenu);
                           }).has_value();
    if (was_shown) keep_keyboard_submenu_open(ui, popup, key_click, was_open);
    shown[spec.label] = shown[spec.label] || was_shown;
  }

  std::map<std::string, bool> rows_with_submenu_;
};

}  // namespace ostrel::testing
