/*
 * Turns normalized parameter values into display text and typed text back into values, with words
 * for the two-state parameters and a percentage for the level.
 */
#include "plugin/abi/host_parameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/ascii.h"

#include "vst3/abi/block_road.h"
#include "vst3/abi/edit_controller.h"

namespace ludmark::plugin {

std::string param_value_text(std::uint16_t id, double value) {
  const float v = vst3::abi::narrow_to_float(value);
  // NaN compares false here, so ids 0 to 2 show their low word for it.
  const bool high = v >= 0.5f;
  switch (id) {
    case 0:
      return high ? "Capturing" : "Idle";
    case 1:
      return high ? "Original" : "Edited";
    case 2:
      return high ? "Bypassed" : "Active";
    default: {
      const float unit = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
      // Rounded to the nearest percent: 0.756 becomes 75.6 and reads "76%".
      return std::to_string(static_cast<int>(std::lround(unit * 100.0f))) + "%";
    }
  }
}

std::optional<float> param_value_from_text(std::uint16_t id, std::string_view text) {
  const std::string t = base::ascii_lower(base::trim_ascii_space(text));
  if (id == 3) {
    std::string_view n = t;
    while (!n.empty() && n.back() == '%') n.remove_suffix(1);
    n = base::trim_ascii_space(n);
    float number = 0.0f;
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), number);
    // The number must use up the whole text, so "50 x" is refused. "inf" does parse, and the clamp
    // below makes it 1.
    if (n.empty() || ec != std::errc{} || end != n.data() + n.size() || std::isnan(number))
      return std::nullopt;
    return std::clamp(number / 100.0f, 0.0f, 1.0f);
  }
  for (const char* word : {"1", "on", "true", "capturing", "original", "bypassed"})
    if (t == word) return 1.0f;
  for (const char* word : {"0", "off", "false", "idle", "edited", "active"})
    if (t == word) return 0.0f;
  return std::nullopt;
}

}  // namespace ludmark::plugin
