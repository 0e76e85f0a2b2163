#pragma once
// A menu bar as a product draws it, for the menu bar tests and gallery: menu_bar_setup
// around one menu_button per top-level menu, every popup's rows drawn inside menu_body
// (plain rows, disabled rows and submenu rows, nested as deep as the data goes). The
// last pass's responses, which popups were shown and what Theme their rows resolved
// are kept for the tests.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/components/menu_item.h"
#include "ostrel/menu/behavior_bar.h"
#include "ostrel/menu/behavior_keyboard.h"
#include "ostrel/menu/behavior_menu.h"
#include "ostrel/menu/menu_style.h"
#include "ostrel/theme/theme.h"
#include "ui/ui.h"

namespace ostrel::testing {

struct Row {
  std::string label;
  std::vector<Row> submenu;  // non-empty: a submenu row
  bool enabled = true;
};

struct Menu {
  std::string label;
  std::vector<Row> rows;
  bool enabled = true;
};

inline Row plain_row(std::string label, bool enabled = true) {
  return {std::move(label), {}, enabled};
}
inline Row submenu_of(std::string label, std::vector<Row> rows) {
  return {std::move(label), std::move(rows), true};
}

inline std::vector<Menu> five_menus() {
  return {
      {"File",
       {plain_row("Open"),
        submenu_of("Recent", {plain_row("a.wav"),
                              submenu_of("Older", {plain_row("c.wav"), plain_row("d.wav")})}),
        plain_row("Locked", false), plain_row("Quit")}},
      {"Playback",
       {plain_row("Play"), submenu_of("Loop", {plain_row("Toggle"), plain_row("Clear")})}},
      {"Stems", {plain_row("Separate"), plain_row("Reseparate", false)}},
      {"View", {plain_row("Zoom"), submenu_of("Theme", {plain_row("Dark"), plain_row("Light")})}},
      {"Help", {plain_row("About")}},
  };
}

class BarModel {
 public:
  std::vector<Menu> menus = five_menus();
  std::optional<Theme> scoped;  // a Theme scoped around the bar

  // Kept from the last pass of a frame.
  std::map<std::string, ui::Response> at;  // every button and row, by label
  std::map<std::string, bool> shown;       // the popup was shown (its first layout too)
  std::map<std::string, bool> visible;     // … at its size
  std::map<std::string, Theme> row_theme;  // what the rows of each menu resolve
  Theme bar_theme;                         // what the bar's buttons resolve

  void operator()(ui::Ui& ui) {
    shown.clear();
    visible.clear();
    const auto bar = [&](ui::Ui& u) {
      menu_bar_setup(u, [&](ui::Ui& b) {
        bar_theme = Theme::for_ui(b);
        for (const Menu& m : menus)
          b.add_enabled_ui(m.enabled, [&](ui::Ui& e) { button(e, m.label, m.rows); });
      });
    };
    if (scoped)
      with_scoped_theme(ui, *scoped, bar);
    else
      bar(ui);
  }

 private:
  void button(ui::Ui& ui, const std::string& label, const std::vector<Row>& rows) {
    const MenuButtonResponse r =
        menu_button(ui, label, [&](ui::Ui& m, const Theme& theme, const MenuContext& context) {
          visible[label] = !m.is_sizing_pass();
          menu_style_apply(m.style_mut(), theme);
          m.set_min_width(menu_min_width(m.ctx(), context.menu));
          menu_body(m, context, [&](ui::Ui& rows_ui) {
            row_theme[label] = Theme::for_ui(rows_ui);
            for (const Row& r : rows) draw_row(rows_ui, r);
          });
        });
    at[label] = r.response;
    shown[label] = shown[label] || r.shown;
  }

  void draw_row(ui::Ui& ui, const Row& r) {
    if (!r.submenu.empty()) {
      ui.add_enabled_ui(r.enabled, [&](ui::Ui& e) { button(e, r.label, r.submenu); });
      return;
    }
    MenuItem item = menu_item_label(r.label);
    item.enabled = r.enabled;
    at[r.label] = item.show(ui);
    if (at[r.label].clicked()) ui.ctx().close_popup();
  }
};

}  // namespace ostrel::testing
