#pragma once
// A menu model for the menu tests: a bar of top-level menus whose buttons and submenu
// rows are the kit's menu buttons, with every popup's rows drawn inside menu_body. The rows are
// described as data; the last pass's response of every row, by label, and which popups were shown
// are kept for the tests.

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/menu/behavior_bar.h"
#include "ostrel/menu/behavior_keyboard.h"
#include "ostrel/menu/behavior_menu.h"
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
  bool enabled = true;
};

class MenuModel {
 public:
  std::vector<MenuSpec> menus;
  // Called inside every shown popup after its body (the popup's ui, its context).
  std::function<void(ui::Ui&, const MenuContext&)> after_body;
  std::optional<Theme> scoped;  // a Theme scoped around the bar

  // Kept from the last pass.
  ui::Id bar;
  std::map<std::string, ui::Response> rows;        // every row and top-level button
  std::map<std::string, bool> shown;               // label of a menu or submenu row
  std::map<std::string, bool> visible;             // … shown at its size (not measuring)
  std::map<std::string, Theme> row_theme;          // what the rows of each menu resolve
  Theme bar_theme;                                 // what the bar's buttons resolve
  std::map<std::string, MenuContext> contexts;     // of each shown popup, by its label
  std::map<std::string, ui::Response> separators;  // by "<menu label>#<index>"

  void begin_frame() {
    shown.clear();
    visible.clear();
  }

  void operator()(ui::Ui& ui) {
    const auto draw = [&](ui::Ui& u) {
      menu_bar_setup(u, [&](ui::Ui& bar_ui) {
        bar = bar_ui.id();
        bar_theme = Theme::for_ui(bar_ui);
        for (const MenuSpec& m : menus)
          bar_ui.add_enabled_ui(m.enabled, [&](ui::Ui& e) { menu(e, m.label, m.rows, false); });
      });
    };
    if (scoped)
      with_scoped_theme(ui, *scoped, draw);
    else
      draw(ui);
  }

  ui::Id popup_of(const std::string& label) const {
    const ui::Response& r = rows.at(label);
    return rows_with_submenu_.count(label) ? submenu_popup_id(r.id) : menu_popup_id(r.id);
  }

 private:
  // A top-level menu or, inside a menu, a submenu row, through the kit's menu button.
  void menu(ui::Ui& ui, const std::string& label, const std::vector<RowSpec>& specs,
            bool is_submenu) {
    const MenuButtonResponse r =
        menu_button(ui, label, [&](ui::Ui& m_ui, const Theme& theme, const MenuContext& context) {
          body(m_ui, theme, context, label, specs);
        });
    rows[label] = r.response;
    if (is_submenu) rows_with_submenu_[label] = true;
    shown[label] = shown[label] || r.shown;
  }

  void body(ui::Ui& m_ui, const Theme& theme, const MenuContext& context, const std::string& label,
            const std::vector<RowSpec>& specs) {
    contexts[label] = context;
    visible[label] = !m_ui.is_sizing_pass();
    menu_popup_body(m_ui, theme, context, [&](ui::Ui& r_ui) {
      row_theme[label] = Theme::for_ui(r_ui);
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
    if (!spec.submenu.empty()) {
      ui.add_enabled_ui(spec.enabled, [&](ui::Ui& e) { menu(e, spec.label, spec.submenu, true); });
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
    if (r.clicked()) ui.ctx().close_popup();
  }

  std::map<std::string, bool> rows_with_submenu_;
};

}  // namespace ostrel::testing
