/*
 * Writes a number as fixed-point text with an optional plus sign and unit, or leaves the whole job
 * to a caller's formatter.
 */
#include "ostrel/primitives/numeric.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace ostrel {

std::string format_value(double value, std::size_t decimals, std::string_view unit, bool show_plus,
                         const ValueFormatter& custom) {
  if (custom) return custom(value);
  if (decimals > 65535) {
    std::fprintf(stderr, "format_value: %zu decimals asked, at most 65535\n", decimals);
    std::abort();
  }
  // The integer part of a double has at most 309 digits; sign, point and room spare.
  std::string out(1 + 320 + decimals + 1 + unit.size(), '\0');
  char* p = out.data();
  // Values up to 0.0005, and NaN, get no plus. With one decimal and the unit dB, 2.5 becomes "+2.5
  // dB"; a minus sign comes from to_chars.
  if (show_plus && value > 0.0005) *p++ = '+';
  const auto written = std::to_chars(p, out.data() + out.size(), value, std::chars_format::fixed,
                                     static_cast<int>(decimals));
  p = written.ptr;
  if (!unit.empty()) {
    *p++ = ' ';
    p = std::copy(unit.begin(), unit.end(), p);
  }
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

}  // namespace ostrel
