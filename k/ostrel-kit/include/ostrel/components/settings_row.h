#pragma once
// One row of a settings list: a leading icon, a title, an optional description and a
// trailing control. Wide rows put the text block and the control on one line, the
// control at the right end 12 points clear of the text; narrow rows stack the text
// block above a control band of their own, still laid out from the right. Built anew
// every frame; keeps nothing between frames.
//
//   settings_row(ui, {Icon::Globe, "Language", "Applies at once"},
//                [&](ui::Ui& cell, bool& ran) { ...; ran = true; });
//
// [ui thread]

#include <functional>
#include <optional>
#include <string_view>

#include "ostrel/primitives/icon.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

// Below these widths (points) a row stacks: with a description, without one.
inline constexpr float kSettingsRowStackWidth = 440.0f;
inline constexpr float kSettingsRowStackWidthPlain = 300.0f;

struct SettingsRow {
  Icon icon = Icon::None;
  std::string_view title;
  std::optional<std::string_view> description;
};

struct SettingsRowResponse {
  ui::Response response;  // the whole row
  bool stacked = false;   // the text block sits above the control band
  bool ran = false;       // the control cell said it ran
};

// Whether a row `width` points wide stacks (a width that is not a number stacks).
bool settings_row_stacked(float width, bool has_description);

// Draws the row across the available width. `control` runs once in the control cell
// (a right-to-left region as high as the line or band, centred vertically) and sets
// its `ran` flag; the row reports that flag so that a cell which returned early is
// seen.
SettingsRowResponse settings_row(ui::Ui& ui, const SettingsRow& row,
                                 const std::function<void(ui::Ui&, bool& ran)>& control);

}  // namespace ostrel
