/*
 * Turns a transport position into a repeating phase and derives a pulse, a tempo and an optional
 * sine and cosine from it. The phase is worked out afresh from position and sample offset, not
 * accumulated, so rounding does not build up from frame to frame. The state keeps the phase of the
 * last position and rate, so frames that share both skip that part.
 */
#include <bit>
#include <cmath>
#include <numbers>

#include "synth/musical_clock.h"
#include "synth/numeric.h"

namespace synth {
namespace {

// The remainder by 1, taken into [0, 1].
double frac(double x) noexcept {
  const double r = std::fmod(x, 1.0);
  // A tiny negative r such as -1e-20 gives exactly 1.0 here, so musical_clock_phase still has to
  // map 1.0 to 0.0.
  return r < 0.0 ? r + 1.0 : r;
}

}  // namespace

double musical_clock_phase(MusicalClockState& state, const MusicalClockTransport& transport,
                           float cycles_per_quarter, float phase_offset) noexcept {
  const float c = sanitize_control(cycles_per_quarter, 1.0f, 0.015625f, 64.0f);
  const double cycles = static_cast<double>(c);
  // Bits are compared, not values, so a NaN position matches itself and the cache still holds.
  if (!(state.cache_valid &&
        std::bit_cast<std::uint64_t>(state.cached_position) ==
            std::bit_cast<std::uint64_t>(transport.position_quarters) &&
        std::bit_cast<std::uint32_t>(state.cached_cycles) == std::bit_cast<std::uint32_t>(c))) {
    const double p = transport.position_quarters * cycles;
    // Recovers the rounding error of p. Added after the whole cycles are gone, it keeps fraction
    // bits that a large position would lose; it can be negative, hence the outer frac.
    const double e = std::fma(transport.position_quarters, cycles, -p);
    state.base_phase = frac(frac(p) + e);
    state.cached_position = transport.position_quarters;
    state.cached_cycles = c;
    state.cache_valid = true;
  }
  // Left out of the cache because it follows sample_offset. At 1 cycle per quarter, 120 bpm and
  // 48000 Hz, 12000 samples give 0.5.
  const double advance =
      frac(cycles * (static_cast<double>(transport.sample_offset) * transport.tempo_bpm) /
           (60.0 * transport.sample_rate));
  const double offset = static_cast<double>(sanitize_control(phase_offset, 0.0f, 0.0f, 1.0f));
  const double phase = frac(state.base_phase + advance + offset);
  return phase == 1.0 ? 0.0 : phase;
}

void MusicalClockNode::process_frame(MusicalClockState& state,
                                     const MusicalClockTransport& transport,
                                     std::span<const float> parameters,
                                     std::span<float> outputs) noexcept {
  if (parameters.size() < kMusicalClockParameters || outputs.size() < kMusicalClockOutputs) {
    invariant_failure("musical clock: fewer parameters or outputs than its catalog");
  }
  const double phase = musical_clock_phase(state, transport, parameters[0], parameters[1]);
  state.last_phase = phase;
  float pulse = 0.0f;
  float playing = 0.0f;
  if (transport.playing) {
    const double duty = static_cast<double>(sanitize_control(parameters[2], 0.5f, 0.0f, 1.0f));
    // A finite phase stays below 1, so duty 1 holds the pulse high and duty 0 holds it low.
    pulse = duty > phase ? 1.0f : 0.0f;
    playing = 1.0f;
  }
  outputs[0] = static_cast<float>(phase);
  outputs[1] = pulse;
  outputs[4] = static_cast<float>(transport.tempo_bpm / 60.0);
  outputs[5] = playing;
  // When quadrature is unused, outputs 2 and 3 are not written and keep what the caller had there.
  if (state.quadrature_used) {
    const double angle = 2.0 * std::numbers::pi * phase;
    outputs[2] = static_cast<float>(std::sin(angle));
    outputs[3] = static_cast<float>(std::cos(angle));
  }
}

}  // namespace synth
