#pragma once
// The cells that settings rows and dialog footers run their controls in. Each runs as
// the content of a kit container once per pass and keeps nothing between passes; the
// row cells set the ran flag the kit's settings row checks.
//
// [ui thread]

#include <functional>
#include <string>

#include "base/language.h"

namespace ui {
class Ui;
}
namespace ostrel {
struct Theme;
}

namespace tamblin::views {

inline constexpr float kSettingsCellWidth = 256.0f;
inline constexpr float kSettingsCellHeight = 28.0f;

// The row's control in an area min(available width, 256) × 28 points, laid out left to
// right and centred vertically, run with the cell's Theme; sets `ran`.
void settings_control_cell(ui::Ui& ui, bool& ran,
                           const std::function<void(ui::Ui&, const ostrel::Theme&)>& control);

// The row's value as a kit badge in the neutral tone; sets `ran`.
void settings_badge_cell(ui::Ui& ui, bool& ran, const std::string& value);

// The footer's "Done" button (the primary look): a click or keyboard activation sets
// `done`; otherwise the flag is left as it was.
void footer_done_button(ui::Ui& ui, base::Language language, bool& done);

}  // namespace tamblin::views
