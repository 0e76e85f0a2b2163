/*
 * Works out how much sample history a comb resonator needs for a given sample rate and lowest
 * frequency. comb_layouts walks the leading nodes of a program and calls layout for the comb nodes
 * among them. Input out of range is reported as an invariant failure, not as an error value.
 */
#include <cmath>
#include <string>

#include "base/invariant.h"
#include "synth/comb_memory.h"
#include "synth/numeric.h"
#include "synth/program.h"
#include "synth/shape_limits.h"

namespace synth::comb_memory {
CombLayout layout(float internal_rate, std::int32_t minimum_frequency_hz) {
  const double rate = static_cast<double>(internal_rate);
  if (!(std::isfinite(rate) && rate >= 8000.0 && rate <= 1536000.0))
    base::fail_invariant(
        "prepared comb construction and bounded internal sample rate: InvalidSampleRate");
  if (minimum_frequency_hz < 20 || minimum_frequency_hz > 1000)
    base::fail_invariant(
        "prepared comb construction and bounded internal sample rate: InvalidMinimumFrequency");
  // One period of the lowest frequency, rounded up: 48000 Hz over 20 Hz gives 2400 samples, so
  // 2404 slots and 19232 bytes. The ranges above hold this to 76800 at most.
  const double m = std::ceil(rate / static_cast<double>(minimum_frequency_hz));
  if (m > 0x1p64)
    base::fail_invariant(
        "prepared comb construction and bounded internal sample rate: HistoryCapacityOverflow");
  const std::uint64_t samples = m >= 0x1p64 ? UINT64_MAX : static_cast<std::uint64_t>(m);
  // From this bound on, samples + 4 reaches 2^61 and eight times that wraps 64 bits.
  if (samples >= 0x1FFFFFFFFFFFFFFCULL)
    base::fail_invariant(
        "prepared comb construction and bounded internal sample rate: HistoryCapacityOverflow");
  CombLayout out;
  out.sample_rate = rate;
  out.minimum_frequency_hz = static_cast<std::int16_t>(minimum_frequency_hz);
  out.capacity = samples + 4;
  out.bytes = 8 * (samples + 4);
  return out;
}

// Entry i belongs to node i; a node of another kind gets an empty optional, which keeps the
// indices aligned.
std::vector<std::optional<CombLayout>> comb_layouts(const Program& program, std::size_t node_count,
                                                    float internal_rate) {
  if (node_count > program.layout.nodes.size())
    invariant_failure("comb layouts: more nodes than the program holds");
  std::vector<std::optional<CombLayout>> layouts;
  layouts.reserve(node_count);
  for (std::size_t i = 0; i < node_count; ++i) {
    const NodeKind& kind = program.layout.nodes[i].kind;
    if (kind.code != NodeKindCode::CombResonator) {
      layouts.emplace_back();
      continue;
    }
    layouts.emplace_back(layout(internal_rate, comb_minimum_frequency(kind)));
  }
  return layouts;
}

}  // namespace synth::comb_memory
