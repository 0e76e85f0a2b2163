#pragma once
// The editor's one-line numeric control is the kit's stepper over an f64.

#include "ostrel/components/value_stepper.h"

namespace brisquel::views {

using ValueStepper = ostrel::ValueStepper64;
using ostrel::normalize_typed_number;
using ostrel::number_text;
using ostrel::parse_typed_value;
using ostrel::stepper_buttons;
using ostrel::stepper_clamp;
using ostrel::stepper_value_text;
using ostrel::stepper_width;

}  // namespace brisquel::views
