/*
 * Draws a single control into the Ui it is given and reports back through the caller's flag: `ran`
 * is set on each call, `done` only on activation.
 */
#include "views/settings_cells.h"

#include <algorithm>

#include "i18n/catalog.h"
#include "ostrel/components/badge.h"
#include "ostrel/components/button.h"
#include "ostrel/theme/theme.h"
#include "ui/ui.h"

namespace tamblin::views {

void settings_control_cell(ui::Ui& ui, bool& ran,
                           const std::function<void(ui::Ui&, const ostrel::Theme&)>& control) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  // 180 points of room give a 180-point cell, 400 give 256, and negative room gives 0.
  const float width = std::clamp(ui.available_size().x, 0.0f, kSettingsCellWidth);
  const ui::Rect rect = ui.allocate_space({width, kSettingsCellHeight});
  ui::Ui area = ui.child(rect, ui::Layout::left_to_right(ui::Align::center), "settings-cell");
  // An empty function leaves a blank cell, which still counts as run.
  if (control) control(area, theme);
  ran = true;
}

void settings_badge_cell(ui::Ui& ui, bool& ran, const std::string& value) {
  ostrel::Badge(value).show(ui);
  ran = true;
}

void footer_done_button(ui::Ui& ui, base::Language language, bool& done) {
  if (ostrel::Button::primary(std::string(tamblin_text(language, "common.done")))
          .show(ui)
          .clicked())
    done = true;
}

}  // namespace tamblin::views
