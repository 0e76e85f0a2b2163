/*
 * Runs one oscillator voice on one of two engines, chosen by the phase law given at construction:
 * the compact wave for the ordinary law, the compensated kernel for the others. The law decides
 * which engine is tuned, sampled and restarted, so it has to stay fixed for the life of the state.
 * Each frame tunes the engine, sets the pulse width and then takes one sample scaled by the gain.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "synth/node_conventions.h"
#include "synth/numeric.h"
#include "synth/oscillator_node.h"

namespace synth {
namespace {

// The remainder after division by 1, plus 1 when negative; non-finite and 1 give 0.
double start_of(double x) noexcept {
  if (!std::isfinite(x)) return 0.0;
  double r = std::fmod(x, 1.0);
  if (r < 0.0) r += 1.0;
  // A tiny negative remainder plus 1 rounds to exactly 1, which has to become 0 to stay inside [0,
  // 1).
  return r < 1.0 ? r : 0.0;
}

Waveform waveform_of(std::uint8_t b) noexcept {
  return b <= 3 ? static_cast<Waveform>(b) : Waveform::Saw;
}

// The kernel's phase at `start`; the triangle's integrator is set to the triangle's value
// there, so that the first frame continues the wave instead of ramping from 0.
void place_kernel(OscillatorState& s, double start) noexcept {
  // Reads s.law and the kernel's waveform, so both must be set before the call.
  if (s.law == ClockLaw::WideOscillator) {
    s.kernel.phase.reset_to(start);
  } else {
    s.kernel.phase.reset_to_binary32(static_cast<float>(start));
  }
  s.kernel.compensation = 0.0;
  s.kernel.integrator = 0.0;
  if (s.kernel.waveform == Waveform::Triangle) {
    // The position is read back from the stored phase, so the integrator agrees with any rounding
    // done above. Position 0 gives -1, 0.25 gives 0 and 0.5 gives 1.
    const double at = CompensatedOscillator::position(s.kernel.phase, 0.0);
    s.kernel.integrator = 1.0 - 4.0 * std::fabs(at - 0.5);
  }
}

void place_compact(BandLimitedWave& w, double start) noexcept {
  w.phase = static_cast<float>(start);
  if (!(w.phase < 1.0f)) w.phase = 0.0f;  // a value just below 1 rounded up
  w.triangle_state = 1.0f - 4.0f * std::fabs(w.phase - 0.5f);
}

}  // namespace

OscillatorState OscillatorState::make(float sample_rate, std::uint8_t waveform, double start,
                                      ClockLaw law) noexcept {
  if (std::to_underlying(law) > std::to_underlying(ClockLaw::WideOscillator))
    invariant_failure("oscillator node: phase law");
  OscillatorState s;
  s.law = law;
  const float rate = sanitize_node_rate(sample_rate);
  const double phase = start_of(start);
  if (law == ClockLaw::Ordinary) {
    s.compact.sample_rate = rate;
    s.compact.waveform = waveform_of(waveform);
    s.compact.pulse_width = 0.5f;
    s.compact.set_frequency(440.0f);
    place_compact(s.compact, phase);
    return s;
  }
  s.kernel.sample_rate = rate;
  s.kernel.phase = CompensatedPhase::at_sample_rate(rate);
  s.kernel.waveform = waveform_of(waveform);
  s.kernel.phase.set_waveform(s.kernel.waveform);
  s.kernel.pulse_width = 0.5;
  s.kernel.set_frequency(440.0);
  // Placed last because it needs the law, the phase object and the waveform set above.
  place_kernel(s, phase);
  return s;
}

float OscillatorState::process_frame(std::span<const float> in, std::span<const float> p) noexcept {
  if (in.size() < kOscillatorInputs || p.size() < kOscillatorParameters) {
    invariant_failure("oscillator node: index out of range");
  }
  float width = p[4] + in[3];
  // Finiteness is tested first since clamp would pass a NaN through. A width of 0.5 plus an input
  // of 0.6 is held to 0.95.
  width = std::isfinite(width) ? std::clamp(width, 0.05f, 0.95f) : 0.5f;
  if (law == ClockLaw::Ordinary) {
    compact.set_frequency(TuningLaw::frequency(tuning, in.first(3), p.first(3)));
    compact.pulse_width = width;
    return compact.sample() * p[3];
  }
  // Both branches take the same three tuning inputs and parameters; the law picks the tuning cache
  // and the precision in which the kernel takes the frequency.
  if (!tunes_in_binary64(law)) {
    kernel.set_frequency_binary32(TuningLaw::frequency(tuning, in.first(3), p.first(3)));
  } else {
    kernel.set_frequency(tuning64.frequency_binary32(in.first(3), p.first(3)));
  }
  kernel.pulse_width = width;
  return static_cast<float>(kernel.next_sample() * static_cast<double>(p[3]));
}

// Moves the phase and the state tied to it; tuning and pulse width stay as they were until the
// next frame sets them.
void OscillatorState::restart(double start) noexcept {
  const double phase = start_of(start);
  if (law == ClockLaw::Ordinary) {
    place_compact(compact, phase);
  } else {
    place_kernel(*this, phase);
  }
}

void OscillatorState::copy_from_checkpoint(const OscillatorState& other) noexcept {
  // The law selects the live engine, so a checkpoint of another law would not fit how this state
  // was built.
  if (law != other.law) {
    invariant_failure("internal error: entered unreachable code: checkpoint oscillator phase law");
  }
  *this = other;
}

}  // namespace synth
