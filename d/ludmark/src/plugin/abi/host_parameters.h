#pragma once
// The pitch editor's four host parameters as the host shows them: 0 Capture,
// 1 Compare Original, 2 Bypass, 3 Output Level (percent), their value texts and
// the reading of a typed text. [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ludmark::plugin {

inline constexpr std::uint16_t kParameterCount = 4;

struct ParameterRow {
  const char* title;
  const char* short_title;
  const char* units;
  std::int32_t steps;
  double default_normalized;
  std::int32_t flags;
};
extern const ParameterRow kParameterRows[kParameterCount];

// "Idle"/"Capturing", "Edited"/"Original", "Active"/"Bypassed" by value below or
// from 0.5; id 3 the value clamped to 0..1 as a whole percent ("50%"). The value
// is narrowed to single precision first.
std::string param_value_text(std::uint16_t id, double value);

// Trimmed and lower-cased: id 3 a number with any trailing "%" signs, divided
// by 100 and clamped to 0..1; ids 0..2 one shared word list. Nothing for
// anything else.
std::optional<float> param_value_from_text(std::uint16_t id, std::string_view text);

}  // namespace ludmark::plugin
