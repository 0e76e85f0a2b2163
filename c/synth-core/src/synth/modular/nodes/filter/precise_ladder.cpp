/*
 * Runs the ladder filter node in binary64, either for one adapter or for many in lockstep. Both
 * routes take the same three steps: apply turns controls, inputs and note into filter parameters,
 * the filter yields its taps, and publish blends and scales them into eight outputs. The adapter
 * keeps its last pitch factor, gain and slope blend under the bit patterns of their operands, so
 * held controls skip exp2, pow and the blend.
 */
#include <algorithm>
#include <bit>
#include <cmath>

#include "synth/ladder_node.h"
#include "synth/modular/nodes/state/native_frames.h"
#include "synth/numeric.h"

namespace synth {

// Inlined into both frame forms: the lanes' loop keeps its registers across lanes.
[[gnu::always_inline]] inline void PreciseLadderAdapter::apply(std::span<const double> c,
                                                               std::span<const double> in,
                                                               double note) noexcept {
  if (c.size() < kLadderNodeParameters || in.size() < kLadderNodeInputs) {
    invariant_failure("ladder filter node: fewer parameters, inputs or outputs than its catalog");
  }
  const double pitch = clamp_keep_nan((note - 60.0) * c[2] + in[1], -192.0, 192.0);
  // Bits are compared, not values: a held NaN pitch is not recomputed each frame, while a change
  // between +0 and -0 merely costs one more exp2.
  if (std::bit_cast<std::uint64_t>(pitch) != pitch_bits) {
    pitch_bits = std::bit_cast<std::uint64_t>(pitch);
    factor = std::exp2(pitch / 12.0);
  }
  filter.apply_parameters_precise({c[0] * factor, c[1] + in[2], c[3] + in[3], c[4], c[5]});
}

template <bool Disciplined>
[[gnu::always_inline]] inline void PreciseLadderAdapter::publish(
    const filter::LadderOutputsPrecise& taps, std::span<const double> c,
    std::span<double> out) noexcept {
  if (std::bit_cast<std::uint64_t>(c[7]) != gain_bits) {
    gain_bits = std::bit_cast<std::uint64_t>(c[7]);
    // The catalog's range, -36..12 dB, 0 dB when not finite.
    gain = std::pow(10.0, sanitize_control(c[7], 0.0, -36.0, 12.0) / 20.0);
  }
  const std::uint64_t slope = std::bit_cast<std::uint64_t>(c[6]);
  // A slope can have whatever bit pattern slope_bits starts with, so a flag marks the first use.
  // The blend depends on the tap set as well, hence both are compared.
  if (!blend_seen || slope != slope_bits || tap_set != blend_tap_set) {
    blend = filter::ladder_slope_blend(tap_set, c[6]);
    blend_seen = true;
    slope_bits = slope;
    blend_tap_set = tap_set;
  }
  const double blended = filter::ladder_blended_response(taps, blend);
  if constexpr (Disciplined) {
    // The same products two at a time, disciplined in registers: the outputs are stored
    // once, not stored one at a time and read back.
    double* const o = out.data();
    const __m128d g = _mm_set1_pd(gain);
    const auto store = [&](std::size_t i, __m128d pair) {
      _mm_storeu_pd(o + i, disciplined(_mm_mul_pd(pair, g)));
    };
    // _mm_set_pd takes the high lane first: blended goes to out[0] and taps[0] to out[1]. The four
    // stores must keep the same order as the scalar assignments below.
    store(0, _mm_set_pd(taps[0], blended));
    store(2, _mm_loadu_pd(&taps[1]));
    // Taps 3 and 7 are not neighbours, so this pair is put together by hand; taps 1, 2 and 8, 9
    // are loaded as they lie.
    store(4, _mm_set_pd(taps[7], taps[3]));
    store(6, _mm_loadu_pd(&taps[8]));
    return;
  }
  out[0] = blended * gain;
  // Low-pass 1..4 poles, high-pass 4 poles, band-pass 2 and 4 poles (written out: the
  // caller has checked the outputs' count).
  double* const o = out.data();
  o[1] = taps[0] * gain;
  o[2] = taps[1] * gain;
  o[3] = taps[2] * gain;
  o[4] = taps[3] * gain;
  o[5] = taps[7] * gain;
  o[6] = taps[8] * gain;
  o[7] = taps[9] * gain;
}

void PreciseLadderAdapter::process_frame(std::span<const double> c, std::span<const double> in,
                                         double note, std::span<double> out) noexcept {
  if (out.size() < kLadderNodeOutputs) {
    invariant_failure("ladder filter node: fewer parameters, inputs or outputs than its catalog");
  }
  // The filter step in the next statement runs with the parameters set here, so the order matters.
  apply(c, in, note);
  publish<false>(filter.process_precise(in[0]), c, out);
}

template <bool Disciplined>
void PreciseLadderAdapter::frames(PreciseLadderAdapter* const adapters[],
                                  const std::span<const double> controls[],
                                  const std::span<const double> inputs[], const double notes[],
                                  const std::span<double> outputs[], std::size_t count) noexcept {
  // Two four-lane groups at a time, which the ladder's lockstep steps side by side.
  constexpr std::size_t kLanes = 8;
  for (std::size_t first = 0; first < count; first += kLanes) {
    // The last group may be short: 19 adapters run as 8, 8 and 3, and just the first lanes of the
    // arrays are filled.
    const std::size_t lanes = std::min(kLanes, count - first);
    filter::LadderFilter* filters[kLanes];
    double x[kLanes];
    for (std::size_t j = 0; j < lanes; ++j) {
      PreciseLadderAdapter& a = *adapters[first + j];
      if (outputs[first + j].size() < kLadderNodeOutputs) {
        invariant_failure(
            "ladder filter node: fewer parameters, inputs or outputs than its catalog");
      }
      // The parameters of the whole group are set before its filters step. An adapter must
      // therefore appear once in a group, or its second apply would replace the parameters of its
      // first frame.
      a.apply(controls[first + j], inputs[first + j], notes[first + j]);
      filters[j] = &a.filter;
      x[j] = inputs[first + j][0];
    }
    filter::LadderOutputsPrecise taps[kLanes];
    filter::process_precise_lanes(filters, x, taps, lanes);
    // Outputs are written after the whole group has stepped, from taps held in lane order.
    for (std::size_t j = 0; j < lanes; ++j)
      adapters[first + j]->publish<Disciplined>(taps[j], controls[first + j], outputs[first + j]);
  }
}

void PreciseLadderAdapter::process_frames(PreciseLadderAdapter* const adapters[],
                                          const std::span<const double> controls[],
                                          const std::span<const double> inputs[],
                                          const double notes[], const std::span<double> outputs[],
                                          std::size_t count) noexcept {
  frames<false>(adapters, controls, inputs, notes, outputs, count);
}

void PreciseLadderAdapter::process_frames_disciplined(PreciseLadderAdapter* const adapters[],
                                                      const std::span<const double> controls[],
                                                      const std::span<const double> inputs[],
                                                      const double notes[],
                                                      const std::span<double> outputs[],
                                                      std::size_t count) noexcept {
  frames<true>(adapters, controls, inputs, notes, outputs, count);
}

}  // namespace synth
