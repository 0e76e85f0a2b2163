/*
 * Small helpers shared by the views: closures that let a dial paint itself and print its value,
 * measurements of labels and row insets, and wrappers for an icon button, a tooltip and hover
 * comparison. They keep no state between calls, so whatever a closure needs later is captured by
 * value.
 */
#include "nattle/views/view_helpers.h"

#include <algorithm>
#include <utility>

#include "nattle/components/copy.h"
#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/primitives/text.h"
#include "ui/area.h"
#include "ui/response.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

constexpr float kLabelPoints = 13.0f;
constexpr float kLabelButtonRoom = 35.0f;
constexpr float kMeasuredLabelPoints = 12.0f;
constexpr float kRowInsetShare = 0.1f;
constexpr float kRowInsetLeast = 4.0f;
constexpr float kRowInsetMost = 14.0f;

}  // namespace

// The closure owns its descriptor and face, moved in from the parameters, and a copy of the
// palette, so it can be called after the caller's arguments are gone.
DialPaint dial_paint_closure(ControlDescriptor descriptor, EditorPalette palette,
                             ParameterFace face) {
  return [descriptor = std::move(descriptor), palette, face = std::move(face)](
             const ui::Painter& painter, const ControlState& state) {
    paint_control(descriptor, painter, state, palette, face);
  };
}

// The dial hands over its normalized position. The parameter's own entry turns that into the real
// value before it is formatted, so the text follows the parameter's scale.
DialValueText dial_value_text_closure(ostrel::Catalog catalog, unsigned param) {
  return [catalog, param](float normalized) {
    return components::format_param_value(catalog, param,
                                          param_entry(param).from_normalized(normalized));
  };
}

// Insets the row by a tenth of its height, held between 4 and 14 points. A row 60 high is inset by
// 6 at top and bottom, one 20 high by 4 instead of 2, and one 200 high by 14 instead of 20. Only
// the left edge takes the offset; the right edge stays as given.
ui::Rect report_row_inset(float left, float offset, float top, float right, float bottom) noexcept {
  const float inset = std::clamp(kRowInsetShare * (bottom - top), kRowInsetLeast, kRowInsetMost);
  return {{left + offset, top + inset}, {right, bottom - inset}};
}

float label_button_width(ui::Context& ctx, const ostrel::Catalog& catalog, std::string_view key) {
  return ostrel::text_width(ctx, catalog.text(key), ui::FontId{kLabelPoints, "proportional"}) +
         kLabelButtonRoom;
}

// Builds the ghost button and asks it for its width without showing it, so the result includes the
// icon and whatever padding the button adds itself.
float measure_label_button(const ui::Ui& ui, std::string_view label, ostrel::Icon icon) {
  return ostrel::Button::ghost(std::string(label))
      .leading_icon(icon)
      .with_font(ui::FontId{kMeasuredLabelPoints, "proportional"})
      .width(ui);
}

ui::Response labelled_icon_button(ui::Ui& ui, bool enabled, ostrel::Icon icon,
                                  const ostrel::Catalog& catalog, std::string_view key,
                                  bool selected) {
  // Has to come before show, which draws the button into this ui.
  if (!enabled) ui.disable();
  return ostrel::IconButton(icon, std::string(catalog.text(key))).selected(selected).show(ui);
}

HoverRecord same_hover_point(std::optional<ui::Vec2> hovered, std::uint32_t tag,
                             std::optional<HoverPoint> stored) noexcept {
  // Without a hover the point falls back to (0, 0) but still carries the tag. That is why the
  // comparison below also asks for a real hover: a stored (0, 0) must not match a pointer that has
  // left.
  const ui::Vec2 at = hovered.value_or(ui::Vec2{0.0f, 0.0f});
  HoverRecord out;
  out.point = {at.x, at.y, tag};
  out.same = hovered.has_value() && stored.has_value() && out.point == *stored;
  return out;
}

// Returns the very response passed in, so calls can be chained; the reference is valid only as
// long as that response.
const ui::Response& hover_tooltip(const ui::Response& response, std::string_view text) {
  ui::show_tooltip_text(response, text);
  return response;
}

}  // namespace nattle::views
