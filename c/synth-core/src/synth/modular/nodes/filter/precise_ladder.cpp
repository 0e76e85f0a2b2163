#include <bit>
#include <cmath>

#include "synth/ladder_node.h"
#include "synth/numeric.h"

namespace synth {

void PreciseLadderAdapter::process_frame(std::span<const double> c, std::span<const double> in,
                                         double note, std::span<double> out) noexcept {
  if (c.size() < kLadderNodeParameters || in.size() < kLadderNodeInputs ||
      out.size() < kLadderNodeOutputs) {
    invariant_failure("ladder filter node: fewer parameters, inputs or outputs than its catalog");
  }
  const double pitch = clamp_keep_nan((note - 60.0) * c[2] + in[1], -192.0, 192.0);
  if (std::bit_cast<std::uint64_t>(pitch) != pitch_bits) {
    pitch_bits = std::bit_cast<std::uint64_t>(pitch);
    factor = std::exp2(pitch / 12.0);
  }
  filter.apply_parameters_precise({c[0] * factor, c[1] + in[2], c[3] + in[3], c[4], c[5]});
  const filter::LadderOutputsPrecise taps = filter.process_precise(in[0]);
  if (std::bit_cast<std::uint64_t>(c[7]) != gain_bits) {
    gain_bits = std::bit_cast<std::uint64_t>(c[7]);
    // The catalog's range, -36..12 dB, 0 dB when not finite.
    gain = std::pow(10.0, sanitize_control(c[7], 0.0, -36.0, 12.0) / 20.0);
  }
  out[0] = filter::ladder_slope_response(taps, tap_set, c[6]) * gain;
  // Low-pass 1..4 poles, high-pass 4 poles, band-pass 2 and 4 poles.
  constexpr std::size_t kTap[7] = {0, 1, 2, 3, 7, 8, 9};
  for (std::size_t i = 0; i < 7; ++i) out[1 + i] = taps[kTap[i]] * gain;
}

}  // namespace synth
