/*
 * Reduces one, two or four sub-samples to one output, as mode selects. Four pass through the
 * half-band twice, and the resulting pair feeds the lowpass. Both filters keep their history in
 * the state, so calls must follow the signal's order.
 */
#include "synth/generator_return.h"

namespace synth {

namespace {

double halfband_step(ReturnDecimatorState& s, const double* g, double xa, double xb) noexcept {
  const std::uint32_t p = s.halfband_position;
  s.halfband_ring[(p + 1) & 63] = xa;
  s.halfband_ring[(p + 2) & 63] = xb;
  const std::uint32_t n = (p + 2) & 63;
  s.halfband_position = n;
  // The centre tap lies 23 slots back. Unsigned wrap and the mask keep indices in the ring: n = 1
  // reads slot 42.
  double y = 0.5 * s.halfband_ring[(n - 23) & 63];
  for (std::uint32_t j = 0; j < kHalfbandTaps; ++j) y = g[j] * s.halfband_ring[(n - 2 * j) & 63] + y;
  return y;
}

double lowpass_step(ReturnDecimatorState& s, const double* q, double ua, double ub) noexcept {
  const std::uint32_t r = s.lowpass_position;
  s.lowpass_ring[(r + 1) & 127] = ua;
  s.lowpass_ring[(r + 2) & 127] = ub;
  const std::uint32_t n = (r + 2) & 127;
  s.lowpass_position = n;
  // Starting from -0.0 keeps the sign of a zero sum, which +0.0 would lose.
  double z = -0.0;
  for (std::uint32_t j = 0; j < kReturnLowpassTaps; ++j) z = q[j] * s.lowpass_ring[(n - j) & 127] + z;
  return z;
}

}  // namespace

double return_decimate(ReturnDecimatorState& state, const GeneratorReturnPlan& plan,
                       std::uint8_t mode, const double* inputs) noexcept {
  if (mode == 0) return inputs[0];
  if (mode == 1) return lowpass_step(state, plan.lowpass(), inputs[0], inputs[1]);
  const double a = halfband_step(state, plan.halfband(), inputs[0], inputs[1]);
  const double b = halfband_step(state, plan.halfband(), inputs[2], inputs[3]);
  return lowpass_step(state, plan.lowpass(), a, b);
}

}  // namespace synth
