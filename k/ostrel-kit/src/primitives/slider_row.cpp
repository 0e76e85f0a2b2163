/*
 * Paints one slider row inside a given rectangle: track, fill, optional default mark, thumb, and
 * the value text at the right. It only reads the response to choose between resting and active
 * looks; moving the value is left to the caller.
 */
#include "ostrel/primitives/slider_row.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

float fraction(float v) {
  return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

void paint_slider_row(ui::Ui& ui, ui::Rect rect, const ui::Response& response,
                      const SliderLook& look, std::string_view value_text) {
  if (!rect.is_finite()) return;
  const Theme theme = Theme::for_ui(ui);
  const ui::Painter painter = ui.painter().with_clip_rect(rect);
  const bool active = response.hovered || response.dragged || response.has_focus;

  const float left = rect.min.x + 6.0f;
  // Keeps 42 points for the value text besides the 6-point margin. A row 200 wide starting at 0
  // has its track from 6 to 152, and a value of 0.5 puts the thumb at 79.
  const float right = rect.max.x - 6.0f - 42.0f;
  const float y = rect.center().y;
  const float length = right - left;
  const float x = left + fraction(look.value) * length;
  // A track of no length has nothing to show; a line drawn backwards would.
  if (length > 0.0f) {
    painter.line_segment({left, y}, {right, y}, {3.0f, scale_color(theme.text_muted, 0.28f)});
    // A centred slider fills from the middle, so values below 0.5 draw towards the left.
    const float from = look.centred ? (left + right) * 0.5f : left;
    painter.line_segment({from, y}, {x, y}, {3.0f, look.fill_colour});
    if (look.default_mark) {
      const float mark = left + fraction(*look.default_mark) * length;
      painter.line_segment({mark, y - 5.0f}, {mark, y + 5.0f}, {1.0f, theme.text_muted});
    }
  }

  const float half = active ? 9.0f : 7.5f;
  const ui::Rect thumb{{x - 3.0f, y - half}, {x + 3.0f, y + half}};
  auto corners = [&ui](float r) { return ui::CornerRadius::same(rounded_radius(ui, r)); };
  if (active)
    painter.rect_filled(thumb.expand(3.0f), corners(3.0f), scale_color(look.fill_colour, 0.22f));
  // Painted between halo and thumb, this leaves a one-point rim of background that separates the
  // thumb from the track under it.
  painter.rect_filled(thumb.expand(1.0f), corners(2.0f), theme.background);
  painter.rect_filled(thumb, corners(1.5f), active ? look.fill_colour : theme.text);

  const LaidOutText text = layout_single_line(
      ui.ctx(), value_text, ui::FontId{11.0f, std::string(ui::kProportionalFamily)});
  if (text)
    paint_laid_out_text(painter, {rect.max.x - text->size.x, y - text->size.y * 0.5f}, text,
                        active ? theme.accent_text : theme.text);
}

}  // namespace ostrel
