#pragma once
// The drum views' number field: a decrease button, the value (typed after a click) and
// an increase button. The value's text and the step rules are here as plain functions
// so that the dialogs and the tests share them. [ui thread]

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

}  // namespace zephyne::workspace
