#pragma once
// The delay history of each comb resonator node, sized when the prepared node resources
// are built so that voices never allocate: one period of the node's lowest frequency at
// the internal rate, plus four samples for the interpolating read. [worker]

#include <cstdint>
#include <optional>
#include <vector>

namespace synth {

struct Program;

namespace comb_memory {

struct CombLayout {
  double sample_rate = 0.0;  // the internal rate, widened
  std::int16_t minimum_frequency_hz = 0;
  std::uint64_t capacity = 0;  // samples
  std::uint64_t bytes = 0;     // 8 per sample
  friend bool operator==(const CombLayout&, const CombLayout&) = default;
};

// One history's layout. The compiler bounds both inputs before a resource plan exists:
// a rate outside 8000..1536000 Hz, a frequency outside 20..1000 Hz or a history beyond
// addressable memory abort ("prepared comb construction and bounded internal sample rate"
// and the error's name).
CombLayout layout(float internal_rate, std::int32_t minimum_frequency_hz);

// One layout per node of the program in node order (none for nodes other than comb
// resonators), `node_count` entries of exact capacity.
std::vector<std::optional<CombLayout>> comb_layouts(const Program& program, std::size_t node_count,
                                                    float internal_rate);

}  // namespace comb_memory
}  // namespace synth
