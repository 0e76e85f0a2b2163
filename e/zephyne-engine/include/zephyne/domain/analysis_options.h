#pragma once
// The user's analysis settings as the plug-in state stores them, and the quantize
// grid read from their text. Plain values. [any thread]

#include <cstdint>
#include <string>
#include <string_view>

namespace zephyne {

// The six quantize grids, in menu order.
enum class QuantizeGrid : std::uint8_t {
  quarter,
  eighth,
  eighth_triplet,
  sixteenth,
  sixteenth_triplet,
  thirty_second
};

// "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32".
std::string_view grid_label(QuantizeGrid grid) noexcept;
// Grid steps per quarter-note beat: 1, 2, 3, 4, 6, 8.
std::uint8_t steps_per_beat(QuantizeGrid grid) noexcept;

// The onset detection sensitivity of new options and of a restored one that is NaN.
inline constexpr float kDefaultSensitivity = 0.62f;

struct AnalysisOptions {
  bool autoSeparate = true;                 // kept in the record; the analysis never separates
  float sensitivity = kDefaultSensitivity;  // onset detection sensitivity, 0..1
  std::string quantization = "1/16";        // a grid label; any other text counts as 1/16
  float quantizeStrength = 0.85f;           // 0..1

  // The grid of the quantization text (trimmed; the final T in either case).
  QuantizeGrid quantize_grid() const;
  void set_grid(QuantizeGrid grid);

  friend bool operator==(const AnalysisOptions&, const AnalysisOptions&) = default;
};

}  // namespace zephyne
