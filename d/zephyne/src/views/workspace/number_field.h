#pragma once
// The drum views' number field: a decrease button, the value (typed after a click) and
// an increase button. The value's text and the step rules are here as plain functions
// so that the dialogs and the tests share them. [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/language.h"
#include "ui/ui.h"

namespace zephyne::workspace {

// The shortest decimal that reads back as `value`, with a decimal comma where the
// language writes one.
std::string number_field_text(base::Language language, float value);
// Typed text as the new value: the toolkit's typed-number rule; none when it is not a
// finite number.
std::optional<float> read_number_field(std::string_view text);
// One decrease or increase step kept in [minimum, maximum]; none when the result is not
// finite or equals the value.
std::optional<float> step_number_field(float value, float minimum, float maximum, double step,
                                       bool increase);

enum class FieldSize : std::uint8_t { small, medium, large };

// One number field. The caller keeps minimum <= maximum (constant ranges only).
struct NumberField {
  std::string id;
  std::optional<FieldSize> size;  // none: small or medium by the theme's density
  std::optional<float> width;     // requested width, points
  std::optional<std::string> label;
  float* value = nullptr;
  float minimum = 0.0f, maximum = 1.0f;
  double step = 1.0;
  bool enabled = true;
  base::Language language = base::Language::English;

  // Decrease button, value (typed after a click) and increase button; the response is
  // marked changed when the value's bits changed in this frame.
  ui::Response show(ui::Ui& ui) const;
};

}  // namespace zephyne::workspace
