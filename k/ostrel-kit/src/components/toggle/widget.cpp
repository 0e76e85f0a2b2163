/*
 * Draws an on/off switch with an optional label and flips the caller's bool when clicked. show()
 * measures the label, allocates the whole row as one click target, applies the click, and then
 * paints from the new value. The thumb's position and the track's colours follow one animated
 * amount between 0 and 1, kept in the context under the response's id.
 */
#include <string>

#include "components/control_common.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/toggle.h"
#include "ostrel/primitives/text.h"
#include "ui/area.h"
#include "ui/fonts.h"

namespace ostrel {
namespace {

// The switch occupies the first 38 points of the row: a 32 x 18 track 3 points in, the
// thumb travelling between 12 and 26, the label from 43.
constexpr float kSwitchWidth = 38.0f;
constexpr float kLabelX = 43.0f;
// The label starts at 43, so this leaves 6 points after it: a 60 point label makes the row 109
// wide.
constexpr float kLabelGap = 49.0f;

}  // namespace

// Keeps a pointer to the caller's bool, which must outlive the last call of show().
Toggle::Toggle(bool& value, std::string label) : value_(&value), label_(std::move(label)) {}

Toggle& Toggle::size(ToggleSize size) {
  size_ = size;
  return *this;
}
Toggle& Toggle::show_label(bool show) {
  show_label_ = show;
  return *this;
}

ui::Response Toggle::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  const detail::SizeClassMetrics m =
      detail::size_class_metrics(static_cast<std::uint8_t>(size_), theme.comfortable);
  const bool labelled = show_label_ && !label_.empty();
  LaidOutText label;
  float width = kSwitchWidth;
  if (labelled) {
    label = layout_single_line(ctx, label_,
                               ui::FontId{m.text_size, std::string(ui::kProportionalFamily)});
    width = (label ? label->size.x : 0.0f) + kLabelGap;
  }
  ui::Response response = ui.allocate_response({width, m.height}, ui::Sense::click_only());
  // The flip comes before the value is read into on, so the description and the animation's target
  // already match it in the click's own frame.
  if (response.clicked()) {
    *value_ = !*value_;
    response.mark_changed();
    if (response.has_focus) detail::consume_activation_keys(ctx);
  }
  const bool on = *value_;
  describe(response, [&] { return toggle_info(response.enabled, label_, on); });

  const ui::Rect rect = response.rect;
  if (detail::visible_in(ui, rect)) {
    const float k = animate_bool_themed(theme, ctx, key_child(response.id, keys::kChecked), on,
                                        detail::kToggleSeconds, Easing::Smoothstep);
    const float h = detail::hover_amount(theme, ctx, response.id, response.hovered);
    const ui::Color32 off = mix_colors(theme.surface, theme.border, theme.dark ? 0.72f : 0.85f);
    const ui::Color32 track_fill = mix_colors(off, theme.accent, k);
    const ui::Color32 outline = mix_colors(theme.border, theme.accent, 0.85f * k);

    const ui::Painter painter = ui.painter();
    const float left = rect.min.x;
    const float cy = rect.center().y;
    const ui::Rect track{{left + 3.0f, cy - 9.0f}, {left + 35.0f, cy + 9.0f}};
    painter.rect_filled(track, ui::CornerRadius::same(9.0f), track_fill);
    painter.rect_stroke(track, ui::CornerRadius::same(9.0f), {1.0f, outline});
    if (h > 0.0f) {
      painter.rect_stroke(track.expand(1.0f), ui::CornerRadius::same(10.0f),
                          {1.0f, fade_linear(theme.accent, 0.35f * h)}, ui::StrokeKind::outside);
    }
    // Linear between the two stops: k = 0.5 puts the thumb at left + 19, the middle of the track.
    const float thumb_x = (left + 12.0f) * (1.0f - k) + (left + 26.0f) * k;
    const float thumb_r = response.pressed ? 6.0f : 7.0f;
    // A shadow half a point lower, painted first so that the white thumb covers all but its lower
    // rim.
    painter.circle({thumb_x, cy + 0.5f}, thumb_r, ui::Color32::from_rgba_unmultiplied(0, 0, 0, 30),
                   {});
    painter.circle({thumb_x, cy}, thumb_r, ui::Color32::white(), {});
    if (label)
      paint_laid_out_text(painter, {left + kLabelX, cy - label->size.y * 0.5f}, label, theme.text);
    if (response.has_focus) {
      painter.rect_stroke(track.expand(2.5f), ui::CornerRadius::same(11.0f), {1.5f, theme.accent},
                          ui::StrokeKind::outside);
    }
  }
  // A label that isn't painted still reaches the user, as a tooltip here and through the
  // description above.
  if (!labelled && !label_.empty()) ui::show_tooltip_text(response, label_);
  return response;
}

}  // namespace ostrel
