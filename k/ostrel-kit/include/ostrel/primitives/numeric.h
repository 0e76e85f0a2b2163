#pragma once
// Value texts of controls: a number with a fixed count of decimals, an optional sign
// and unit. The decimal point is always "."; localize_decimal_separator (catalog.h)
// is the separate step that writes a comma.
//
// [any thread]

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ostrel {

// Writes a value as the whole text, replacing the default form.
using ValueFormatter = std::function<std::string(double)>;

// "+" when show_plus and value > 0.0005 (a negative number carries its own "-"), the
// value in plain decimal notation with exactly `decimals` digits after the point, then
// a space and the unit when there is one: format_value(1.5, 2, "dB", true) = "+1.50 dB".
// With a custom formatter its text is the whole result. More than 65,535 decimals is a
// caller fault that stops the program.
std::string format_value(double value, std::size_t decimals, std::string_view unit, bool show_plus,
                         const ValueFormatter& custom = {});

}  // namespace ostrel
