#include "views/workspace/number_field.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "ostrel/i18n/catalog.h"
#include "ui/drag_value.h"

namespace zephyne::workspace {

std::string number_field_text(base::Language language, float value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return ostrel::localize_decimal_separator(language, std::string(digits, end));
}

std::optional<float> read_number_field(std::string_view text) {
  const std::optional<double> typed = ui::parse_typed_number(text);
  if (!typed) return std::nullopt;
  const auto value = static_cast<float>(*typed);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<float> step_number_field(float value, float minimum, float maximum, double step,
                                       bool increase) {
  const double v = value;
  const double next = increase ? std::max<double>(std::min<double>(maximum, v + step), minimum)
                               : std::min<double>(std::max<double>(minimum, v - step), maximum);
  const auto result = static_cast<float>(next);
  if (!std::isfinite(result) || result == value) return std::nullopt;
  return result;
}

}  // namespace zephyne::workspace
