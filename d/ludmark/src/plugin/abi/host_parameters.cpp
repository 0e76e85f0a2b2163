#include "plugin/abi/host_parameters.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "vst3/abi/block_road.h"
#include "vst3/abi/edit_controller.h"

namespace ludmark::plugin {

std::string param_value_text(std::uint16_t id, double value) {
  const float v = vst3::abi::narrow_to_float(value);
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
      return std::to_string(static_cast<int>(std::lround(unit * 100.0f))) + "%";
    }
  }
}

namespace {

bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<float> param_value_from_text(std::uint16_t id, std::string_view text) {
  std::string t(trim(text));
  for (char& c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (id == 3) {
    std::string_view n = t;
    while (!n.empty() && n.back() == '%') n.remove_suffix(1);
    n = trim(n);
    float number = 0.0f;
    const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), number);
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
