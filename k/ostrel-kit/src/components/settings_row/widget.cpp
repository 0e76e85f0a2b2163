/*
 * Lays out one settings row: a text block on the left with a caller-drawn control on the right, or
 * the control in a band below the text when the row is narrow. Side by side, a first measurement
 * of the text reserves the height, the control then runs and reports its left edge, and the text
 * is measured again and painted in the width left over. The ids of text, control and hover
 * response all derive from one automatic id.
 */
#include <algorithm>
#include <cmath>

#include "ostrel/components/list_rows.h"
#include "ostrel/components/settings_row.h"
#include "ostrel/theme/theme.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

constexpr float kTextToControl = 12.0f;  // space between text block and control
constexpr float kStackGap = 8.0f;        // text block to control band, stacked
constexpr float kMinLineHeight = 28.0f;
constexpr float kMinBandHeight = 32.0f;
constexpr float kMinRowWidth = 120.0f;
constexpr float kMinTextColumn = 120.0f;
constexpr float kMinTextWidth = 60.0f;
constexpr float kTextColumnShare = 0.48f;

// Rounds to the nearest 1/32 point, so 4.3 becomes 138/32 = 4.3125.
float round_to_32nd(float points) {
  return std::round(points * 32.0f) / 32.0f;
}

// The control cell: a right-to-left region over `rect`, under its own id, so that the
// automatic ids inside never meet those of another row.
float run_control(ui::Ui& ui, ui::Id id, ui::Rect rect,
                  const std::function<void(ui::Ui&, bool&)>& control, bool& ran) {
  ui::Ui cell = ui.child_with_id(rect, ui::Layout::right_to_left(ui::Align::center), id);
  if (control) control(cell, ran);
  const ui::Rect used = cell.min_rect();
  // An empty cell leaves its cursor at the right edge.
  return used.is_finite() ? std::min(used.min.x, rect.max.x) : rect.max.x;
}

// The text block (icon, title, description) `width` wide, its top at `top`.
void paint_text(ui::Ui& ui, ui::Id id, const Theme& theme, const SettingsRow& row, ui::Vec2 top,
                float width, float height) {
  ui::Ui block = ui.child_with_id(ui::Rect::from_min_size(top, {width, height}),
                                  ui::Layout::top_down(ui::Align::min), id);
  paint_labeled_row(block, theme, row.icon, row.title, row.description, width);
}

}  // namespace

// The comparison is negated so that a NaN width, which fails every comparison, counts as stacked.
// A width equal to the limit stays side by side.
bool settings_row_stacked(float width, bool has_description) {
  const float limit = has_description ? kSettingsRowStackWidth : kSettingsRowStackWidthPlain;
  return !(width >= limit);
}

SettingsRowResponse settings_row(ui::Ui& ui, const SettingsRow& row,
                                 const std::function<void(ui::Ui&, bool& ran)>& control) {
  const Theme theme = Theme::for_ui(ui);
  const ui::Id id = ui.next_auto_id();
  ui.skip_ahead_auto_ids(1);
  const float available = ui.available_size().x;
  const float interact = ui.style().spacing.interact_size.y;
  SettingsRowResponse out;
  out.stacked = settings_row_stacked(available, row.description.has_value());

  if (out.stacked) {
    // A NaN width lands in this branch, and it or a negative width becomes 0, so the allocated
    // size stays finite.
    const float width = std::isfinite(available) ? std::max(available, 0.0f) : 0.0f;
    const float text_height =
        measure_labeled_row(ui, theme, row.icon, row.title, row.description, width);
    const float band = std::max(interact, kMinBandHeight);
    const ui::Rect rect = ui.allocate_space({width, text_height + kStackGap + band});
    paint_text(ui, id.with("text"), theme, row, rect.min, width, text_height);
    // The band is pinned to the bottom of the rect. With text 40 high and a band of 32 the row is
    // 80 high and the control fills 48 to 80.
    run_control(ui, id.with("control"), {{rect.min.x, rect.max.y - band}, {rect.max.x, rect.max.y}},
                control, out.ran);
    out.response = ui.interact(rect, id, ui::Sense::hover());
    return out;
  }

  const float width = std::max(available, kMinRowWidth);
  // An estimate, because the control's width is not known yet: a row of 400 measures the text at
  // 192, a row of 200 at the floor of 120 instead of 96.
  const float measured_width = std::max(kTextColumnShare * width, kMinTextColumn);
  const float measured =
      measure_labeled_row(ui, theme, row.icon, row.title, row.description, measured_width);
  const float height = std::max({measured, interact, kMinLineHeight});
  const ui::Rect rect = ui.allocate_space({width, height});
  // The control has to run before the text is placed, since its used rect decides how much width
  // the text gets.
  const float control_left = run_control(ui, id.with("control"), rect, control, out.ran);
  const float spacing = ui.item_spacing().x;
  // Only the part added to the item spacing is rounded. A spacing of 8 gives 4 + 8 = 12, a spacing
  // of 16 gives 0 + 16 = 16.
  const float gap = round_to_32nd(std::max(kTextToControl - spacing, 0.0f)) + spacing;
  const float text_width = std::max(control_left - gap - rect.min.x, kMinTextWidth);
  // Painted in the width it has; when that wraps taller than the line, the row grows.
  const float text_height =
      measure_labeled_row(ui, theme, row.icon, row.title, row.description, text_width);
  ui::Rect whole = rect;
  if (text_height > height)
    whole = whole.union_with(ui.allocate_space({0.0f, text_height - height}));
  // Text that fits is centred on the line, as the control is; taller text starts at the top and
  // runs into the strip allocated above.
  const float top = text_height > height ? rect.min.y : rect.center().y - text_height * 0.5f;
  paint_text(ui, id.with("text"), theme, row, {rect.min.x, top}, text_width, text_height);
  out.response = ui.interact(whole, id, ui::Sense::hover());
  return out;
}

}  // namespace ostrel
