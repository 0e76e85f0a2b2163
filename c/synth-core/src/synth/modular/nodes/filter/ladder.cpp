/*
 * Runs one frame of the ladder filter node with binary32 controls and outputs around a binary64
 * filter step. Controls and inputs are combined in float, widened for the filter, and the taps are
 * narrowed again before the gain. The pitch factor and linear gain are cached in the node state,
 * so exp2 and pow run when their operand changes.
 */
#include <bit>
#include <cmath>

#include "synth/ladder_node.h"
#include "synth/numeric.h"

namespace synth {

void LadderFilterNode::process_frame(LadderNodeState& state, std::span<const float> parameters,
                                     std::span<const float> inputs, float note,
                                     std::span<float> outputs) noexcept {
  if (parameters.size() < kLadderNodeParameters || inputs.size() < kLadderNodeInputs ||
      outputs.size() < kLadderNodeOutputs) {
    invariant_failure("ladder filter node: fewer parameters, inputs or outputs than its catalog");
  }
  const float pitch = clamp_keep_nan((note - 60.0f) * parameters[2] + inputs[1], -192.0f, 192.0f);
  // Comparing bits lets a held NaN pitch count as unchanged. Note 72 with parameters[2] = 1 and no
  // pitch input gives pitch 12 and a factor of 2.
  if (std::bit_cast<std::uint32_t>(pitch) != std::bit_cast<std::uint32_t>(state.cached_pitch)) {
    state.cached_pitch = pitch;
    state.cached_factor = std::exp2(pitch / 12.0f);
  }
  // The node runs the filter's binary64 form with its accurate solver.
  state.filter.apply_parameters_precise({
      static_cast<double>(parameters[0] * state.cached_factor),
      static_cast<double>(parameters[1] + inputs[2]),
      static_cast<double>(parameters[3] + inputs[3]),
      static_cast<double>(parameters[4]),
      static_cast<double>(parameters[5]),
  });
  const filter::LadderOutputsPrecise precise =
      state.filter.process_precise(static_cast<double>(inputs[0]));
  filter::LadderOutputs taps{};
  for (std::size_t i = 0; i < taps.size(); ++i) taps[i] = static_cast<float>(precise[i]);

  const float gain_db = parameters[7];
  // The negated test sends a NaN gain through the conversion on each frame, where it becomes 0 dB,
  // a factor of 1. -20 dB gives 0.1.
  if (!(gain_db == state.cached_gain_db)) {
    state.cached_gain_db = gain_db;
    // The catalog's range, -36..12 dB, 0 dB when not finite.
    state.cached_gain = std::pow(10.0f, sanitize_control(gain_db, 0.0f, -36.0f, 12.0f) / 20.0f);
  }
  const float gain = state.cached_gain;
  outputs[0] = filter::ladder_slope_response(taps, state.tap_set, parameters[6]) * gain;
  // Low-pass 1..4 poles, high-pass 4 poles, band-pass 2 and 4 poles.
  constexpr std::size_t kTap[7] = {0, 1, 2, 3, 7, 8, 9};
  for (std::size_t i = 0; i < 7; ++i) outputs[1 + i] = taps[kTap[i]] * gain;
}

}  // namespace synth
