/*
 * Lays out twelve pitch-class cells in a row, paints each from the theme and the scale settings,
 * and returns the index of the one activated in this call, or nothing. Drawing and hit testing
 * share one loop, and show leaves the ribbon itself unchanged.
 */
#include "ostrel/pitch/ribbon/pitch_class_ribbon.h"

#include <cmath>
#include <string>

#include "ostrel/pitch/canvas/numeric.h"
#include "ostrel/pitch/canvas/pitch_names.h"
#include "ostrel/theme/theme.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace ostrel::pitch {

PitchClassRibbon PitchClassRibbon::with_height(float h) const {
  // Works on a copy. Positive infinity takes the greatest height, negative infinity the least.
  PitchClassRibbon r = *this;
  // A height that is not a number takes the least.
  r.height = std::isfinite(h) ? clamp_value(h, 22.0f, 40.0f) : (h > 0.0f ? 40.0f : 22.0f);
  return r;
}

std::optional<std::uint8_t> PitchClassRibbon::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  const bool dark = theme.dark;
  // Limits the height again, so a field set without with_height is held to the same range.
  const float h = with_height(height).height;
  const ui::Rect rect = ui.allocate_space({std::fmax(ui.available_size().x, 180.0f), h});
  // The 22 points are the eleven gaps of 2 between cells: a width of 190 gives cells of 14.
  const float c = std::fmax((rect.width() - 22.0f) / 12.0f, 12.0f);
  const ui::Painter painter = ui.painter();
  const ui::FontId font{10.0f, std::string(ui::kProportionalFamily)};
  std::optional<std::uint8_t> clicked;
  for (int i = 0; i < 12; ++i) {
    const float left = rect.min.x + static_cast<float>(i) * (c + 2.0f);
    const ui::Rect cell{{left, rect.min.y}, {left + c, rect.max.y}};
    const ui::Response r =
        ui.interact(cell, id.with_index(static_cast<std::uint64_t>(i)), ui::Sense::click_only());
    const bool tonic_cell = tonic == i;
    const bool in = in_scale[static_cast<std::size_t>(i)];
    ui::Color32 fill;
    // The order sets precedence: the tonic colour wins over scale membership, which wins over the
    // black-key shade.
    if (tonic_cell)
      fill = theme.accent;
    else if (in)
      fill = dark ? rgb(44, 48, 60) : rgb(226, 232, 240);
    else if (is_black_key(i))
      fill = dark ? rgb(16, 18, 24) : rgb(236, 239, 246);
    else
      fill = dark ? rgb(22, 24, 31) : rgb(245, 247, 251);
    ui::Color32 outline =
        in ? (dark ? at_percent(rgb(148, 163, 184), 55.0f) : at_percent(rgb(100, 116, 139), 65.0f))
           : at_percent(theme.border, 55.0f);
    if (tonic_cell || r.hovered) outline = theme.accent;
    const ui::Color32 label = tonic_cell ? theme.on_accent
                              : in       ? theme.text
                                         : at_percent(theme.text_muted, 75.0f);
    painter.rect(cell, ui::CornerRadius::same(4.0f), fill, {1.0f, outline}, ui::StrokeKind::inside);
    painter.text(cell.center(), ui::Align2::center_center(), pitch_class_name(i), font, label);
    // Were two cells activated in one call, the later index would win.
    if (r.key_activated || r.clicked_primary) clicked = static_cast<std::uint8_t>(i);
  }
  return clicked;
}

}  // namespace ostrel::pitch
