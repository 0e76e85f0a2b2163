#pragma once
// What the window planner asks of one granular node: the number of window values, the
// grain length in points, the width, the skew and the shape. [worker]

#include <cstdint>
#include <optional>
#include <span>

namespace synth {

struct GrainWindowSpec {
  std::uint64_t requested = 0;  // values
  std::uint64_t points = 2;
  float width = 0.5f;
  float skew = 0.5f;
  std::uint8_t shape = 0;
  friend bool operator==(const GrainWindowSpec&, const GrainWindowSpec&) = default;
};

// The grain window a node's 27 current parameter values ask for at the internal rate, or
// none when the node asks for no window.
std::optional<GrainWindowSpec> window_spec_for(double internal_rate, std::size_t grain_count,
                                               std::span<const float> values) noexcept;

}  // namespace synth
