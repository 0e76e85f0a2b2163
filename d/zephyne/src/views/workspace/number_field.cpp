/*
 * Formats, parses and steps a float, and draws the field that edits it in place. The decrease
 * button, the drag value and the increase button run in that order and write through the same
 * value pointer, so a later control starts from what an earlier one wrote. The pointer must not be
 * null. The buttons use the shared step rule, while typing and dragging go through the toolkit's
 * drag value.
 */
#include "views/workspace/number_field.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include "ostrel/components/icon_button.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/theme/theme.h"
#include "ui/drag_value.h"
#include "ui/widgets.h"

namespace zephyne::workspace {

std::string number_field_text(base::Language language, float value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return ostrel::localize_decimal_separator(language, std::string(digits, end));
}

std::optional<float> read_number_field(std::string_view text) {
  const std::optional<double> typed = ui::parse_typed_number(text);
  if (!typed) return std::nullopt;
  // The finite test has to follow the narrowing: 1e39 is finite as a double but too large for a
  // float.
  const auto value = static_cast<float>(*typed);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<float> step_number_field(float value, float minimum, float maximum, double step,
                                       bool increase) {
  const double v = value;
  // Both bounds apply in either direction, so a value outside the range lands on a bound: with 0
  // to 1, increasing 1.5 gives 1.
  const double next = increase ? std::max<double>(std::min<double>(maximum, v + step), minimum)
                               : std::min<double>(std::max<double>(minimum, v - step), maximum);
  const auto result = static_cast<float>(next);
  // A step too small for the float's precision also counts as no change: 16777216 plus 1 rounds
  // back to 16777216.
  if (!std::isfinite(result) || result == value) return std::nullopt;
  return result;
}

namespace {

constexpr float kSmallHeight = 24.0f, kMediumHeight = 28.0f, kLargeHeight = 34.0f;
constexpr float kMinBareWidth = 88.0f;  // a field without a label asks for at least this
constexpr float kNarrowestBareWidth = 84.0f;

float field_height(std::optional<FieldSize> size, bool comfortable) {
  if (!size) return comfortable ? kMediumHeight : kSmallHeight;
  switch (*size) {
    case FieldSize::small:
      return kSmallHeight;
    case FieldSize::medium:
      return kMediumHeight;
    case FieldSize::large:
      return kLargeHeight;
  }
  return kSmallHeight;
}

}  // namespace

ui::Response NumberField::show(ui::Ui& ui) const {
  const float start = *value;
  const float available = ui.available_size().x;
  // With a label, the field takes the requested width, or all there is, capped by the available
  // space. Without one, the request is raised to 88 and capped, but never below 84, so in 60
  // points of space it still asks for 84.
  const float width =
      label ? std::max(std::min(this->width.value_or(available), available), 1.0f)
            : std::max(std::min(std::max(this->width.value_or(0.0f), kMinBareWidth), available),
                       kNarrowestBareWidth);
  const float height = field_height(size, ostrel::Theme::for_ui(ui).comfortable);
  ui::Response whole = ui.push_id(id, [&](ui::Ui& scope) {
    scope.horizontal([&](ui::Ui& row) {
      row.set_min_height(height);
      if (label) ui::label(row, *label);
      // Both flags are taken before either button runs, so a press on decrease affects the
      // increase button's state from the next frame.
      const bool can_down = enabled && minimum < *value;
      const bool can_up = enabled && *value < maximum;
      row.push_id("dec", [&](ui::Ui& b) {
        b.add_enabled_ui(can_down, [&](ui::Ui& e) {
          const std::string name(ostrel::kit_text(language, "value.decrease"));
          if (ostrel::IconButton(ostrel::Icon::Minus, name).show(e).clicked())
            if (auto v = step_number_field(*value, minimum, maximum, step, false)) *value = *v;
        });
      });
      // Read after the decrease button, so the centre already shows a step made in this frame.
      double shown = *value;
      row.push_id("center", [&](ui::Ui& c) {
        c.add_enabled_ui(enabled, [&](ui::Ui& e) {
          const ui::Response r = ui::DragValue(ui::Id::from("ostrel-number-field-value"), shown)
                                     .range(minimum, maximum)
                                     .max_decimals(6)
                                     .custom_text([&](double v) {
                                       return number_field_text(language, static_cast<float>(v));
                                     })
                                     .min_width(std::max(width - 2.0f * height, 1.0f))
                                     .show(e);
          const auto typed = static_cast<float>(shown);
          // Written back only on a change, so showing the value does not alter it.
          if (r.changed && std::isfinite(typed)) *value = typed;
        });
      });
      row.push_id("inc", [&](ui::Ui& b) {
        b.add_enabled_ui(can_up, [&](ui::Ui& e) {
          const std::string name(ostrel::kit_text(language, "value.increase"));
          if (ostrel::IconButton(ostrel::Icon::Plus, name).show(e).clicked())
            if (auto v = step_number_field(*value, minimum, maximum, step, true)) *value = *v;
        });
      });
    });
  });
  // Comparing bits treats 0.0 and -0.0 as different and an untouched NaN as unchanged; == would
  // answer the opposite in both cases.
  if (std::bit_cast<std::uint32_t>(start) != std::bit_cast<std::uint32_t>(*value))
    whole.changed = true;
  return whole;
}

}  // namespace zephyne::workspace
