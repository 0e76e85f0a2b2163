/*
 * Draws the buttons that change how the roll is shown, and holds the small step rules behind them.
 * RollViewControls::show reads the current height or zoom, passes it through a step function and
 * stores the result or hands it to zoom_about. A state value that is not finite is replaced by a
 * default before it is used in a step.
 */
#include "views/workspace/view_controls.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ostrel/components/icon_button.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/text.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/workspace/deck.h"

namespace brisquel::views {
using ostrel::Icon;

// The default replaces a bad height before the clamp, because NaN would pass through std::clamp
// unchanged. With the limits 10 and 30, a height of 29 stepped by 2 gives 30.
float stepped_row_height(float height, float delta) {
  const float h = std::isfinite(height) ? height : ostrel::studio::kDefaultRowHeight;
  return std::clamp(h + delta, ostrel::studio::kMinRowHeight, ostrel::studio::kMaxRowHeight);
}

double stepped_zoom(float zoom, bool in) {
  const double z = std::max(std::isfinite(zoom) ? static_cast<double>(zoom) : 1.0, 1.0);
  return in ? z * 1.5 : z / 1.5;
}

bool zoom_is_reset(float zoom) {
  return std::max(std::isfinite(zoom) ? zoom : 1.0f, 1.0f) <= 1.02f;
}

ui::Color32 velocity_legend_colour(std::size_t step, bool dark) {
  static constexpr ui::Color32 kDark[4] = {{0x4C, 0x82, 0xE0, 255},
                                           {0x38, 0xBD, 0x98, 255},
                                           {0xEA, 0xB3, 0x36, 255},
                                           {0xEF, 0x60, 0x56, 255}};
  static constexpr ui::Color32 kLight[4] = {{0x30, 0x66, 0xC4, 255},
                                            {0x18, 0x94, 0x76, 255},
                                            {0xC6, 0x88, 0x16, 255},
                                            {0xCE, 0x38, 0x38, 255}};
  // A step past the last one takes the loudest colour instead of reading outside the table.
  const std::size_t i = std::min<std::size_t>(step, 3);
  return dark ? kDark[i] : kLight[i];
}

void VelocityLegend::show(ui::Ui& ui, const ostrel::Theme& palette) {
  // The space is taken before the visibility test, so the layout is the same whether or not the
  // legend is painted.
  const ui::Rect r = ui.allocate_space({84.0f, 20.0f});
  if (!ui.is_visible()) return;
  const ui::Painter painter = ui.painter();
  const float cy = r.center().y;
  const ui::FontId font{9.5f, "proportional"};
  const ostrel::LaidOutText pp = ostrel::layout_single_line(ui.ctx(), "pp", font);
  const ostrel::LaidOutText ff = ostrel::layout_single_line(ui.ctx(), "ff", font);
  ostrel::paint_laid_out_text(painter, {r.min.x + 1.0f, cy - pp->size.y * 0.5f}, pp,
                              palette.text_muted);
  for (std::size_t i = 0; i < 4; ++i) {
    // Swatches start every 11.5 points and are 10.5 wide, leaving a gap of 1. The fourth runs from
    // 52.5 to 63, and "ff" is aligned to the right edge of the 84 points.
    const float x = r.min.x + 18.0f + 11.5f * static_cast<float>(i);
    painter.rect_filled({{x, cy - 3.5f}, {x + 10.5f, cy + 3.5f}}, ui::CornerRadius::same(2.0f),
                        velocity_legend_colour(i, palette.dark));
  }
  ostrel::paint_laid_out_text(painter, {r.max.x - 1.0f - ff->size.x, cy - ff->size.y * 0.5f}, ff,
                              palette.text_muted);
}

// The stage bar passes a right-to-left Ui, so what is added first stands furthest right: on screen
// the row height reads minus, value, plus.
void RollViewControls::show(ui::Ui& ui, float available, bool velocity_colors, bool& follow,
                            ostrel::studio::PianoRollState& roll, const ostrel::Theme& palette,
                            double timeline_s) {
  const base::Language language = ostrel::active_language(ui.ctx());
  auto kit = [&](std::string_view key) { return std::string(ostrel::kit_text(language, key)); };
  ui.style_mut().spacing.item_spacing.x = 3.0f;
  auto button = [&](Icon icon, std::string tip, bool selected = false) {
    return ostrel::IconButton(icon, std::move(tip)).selected(selected).show(ui).clicked_primary;
  };
  if (available >= 220.0f) {
    if (button(Icon::Plus, kit("roll.taller")))
      roll.row_height = stepped_row_height(roll.row_height, 2.0f);
    // Drawn between the two handlers, so a click on plus shows the new height at once and a click
    // on minus shows it in the next frame.
    ostrel::text_block(ui, std::to_string(static_cast<int>(std::lround(roll.row_height))),
                       {11.0f, "proportional"}, palette.text_muted, INFINITY);
    if (button(Icon::Minus, kit("roll.shorter")))
      roll.row_height = stepped_row_height(roll.row_height, -2.0f);
    ostrel::toolbar_divider(ui);
  }
  if (button(Icon::ZoomIn, kit("roll.zoom_in")))
    ostrel::studio::zoom_about(roll, timeline_s, stepped_zoom(roll.zoom, true), 0.5);
  if (button(Icon::Expand, kit("roll.reset_zoom"), zoom_is_reset(roll.zoom))) roll.reset_view();
  if (button(Icon::ZoomOut, kit("roll.zoom_out")))
    ostrel::studio::zoom_about(roll, timeline_s, stepped_zoom(roll.zoom, false), 0.5);
  const char* follow_tip =
      chinese_language(language) ? "\u8DDF\u968F\u64AD\u653E\u5934" : "Follow Playhead";
  if (button(Icon::Crosshair, follow_tip, follow)) follow = !follow;
  // Tested after the buttons have taken their space. The legend itself needs 84 of the 106 points,
  // which leaves 22 for the divider and spacing.
  if (velocity_colors && ui.available_size().x >= 106.0f) {
    ostrel::toolbar_divider(ui);
    VelocityLegend::show(ui, palette);
  }
}

}  // namespace brisquel::views
