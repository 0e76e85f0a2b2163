/*
 * Turns normalised capture parameter values into display text and parses typed text back, with ids
 * 0 and 5 having forms of their own and other ids treated as on/off switches.
 */
#include "vst3/capture_parameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/ascii.h"

namespace vst3 {

std::string capture_parameter_text(std::uint16_t id, double value) {
  const bool high = value >= 0.5;
  switch (id) {
    case 0: return high ? "MIDI" : "Audio";
    case 1: return high ? "Capturing" : "Idle";
    case 5: {
      // NaN is replaced first because std::clamp would pass it through and lround has no valid
      // result for it.
      const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
      return std::to_string(static_cast<int>(std::lround(v * 100.0))) + "%";
    }
    default: return high ? "On" : "Off";
  }
}

std::optional<double> parse_capture_parameter_text(std::uint16_t id, std::string_view text) {
  const std::string t = base::ascii_lower(base::trim_ascii_space(text));
  if (id == 0) {
    if (t == "0" || t == "audio") return 0.0;
    if (t == "1" || t == "midi") return 1.0;
    return std::nullopt;
  }
  if (id == 5) {
    std::string_view n = t;
    while (!n.empty() && n.back() == '%') n.remove_suffix(1);
    n = base::trim_ascii_space(n);
    double number = 0.0;
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), number);
    // The whole text must be a number: "50 %" gives 0.5 and "150" is clamped to 1.0, but "50x" and
    // "inf" are refused.
    if (n.empty() || ec != std::errc{} || end != n.data() + n.size() || !std::isfinite(number))
      return std::nullopt;
    return std::clamp(number / 100.0, 0.0, 1.0);
  }
  if (t == "0" || t == "off" || t == "false" || t == "idle") return 0.0;
  if (t == "1" || t == "on" || t == "true" || t == "capturing") return 1.0;
  return std::nullopt;
}

}  // namespace vst3
