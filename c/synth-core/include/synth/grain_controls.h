#pragma once
// The grain cloud's control record: sixteen values in four groups of four, then two words
// passed through unchanged.

#include <array>
#include <cstdint>

namespace synth {

struct GrainControls {
  std::array<std::array<float, 4>, 4> groups{};
  std::array<std::uint32_t, 2> words{};

  // Each value: its default when not finite, then clamped into its range (scan position
  // 0..1, density 0..1000 (40), duration 1..2000 ms (100), window peak 0.05..0.95 (0.5)
  // and the rest as tabled in the source). [any thread]
  GrainControls sanitized() const noexcept;

  friend bool operator==(const GrainControls&, const GrainControls&) = default;
};

}  // namespace synth
