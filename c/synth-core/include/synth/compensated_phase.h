#pragma once
// The phase core of the modular oscillators: a phase held as an unevaluated sum of
// two binary64 numbers (hi + lo) in [0, period), so that long runs and resets stay
// exact far below one binary64 ulp. With the period equal to the sample rate and
// rates in Hz, the phase counts hertz-frames exactly.

#include <cstdint>

#include "synth/waveform.h"

namespace synth {

// The result of one phase step.
struct PhaseAdvance {
  bool wrapped = false;
  // The part of the step (caller's time unit) elapsed at the wrap; the whole step
  // when it did not wrap.
  double time = 0.0;
  // +1 upward through the period, -1 downward through 0; meaningful when wrapped.
  std::int8_t direction = 0;
  // Phase before and after the step over the period, in [0, 0.9999999999999999].
  double start_fraction = 0.0;
  double end_fraction = 0.0;
};

struct CompensatedPhase {
  double sample_rate = 48000.0;  // Hz
  double phase_hi = 0.0;
  double phase_lo = 0.0;
  double period = 48000.0;  // phase units per cycle
  double frequency = 0.0;   // Hz, after limiting
  double increment = 0.0;   // cycles per sample
  double triangle_state = -1.0;
  double triangle_auxiliary = 0.0;
  double quarter_rate = 1.0 / (0.15 * 48000.0);
  Waveform waveform = Waveform::Sine;

  // A phase at 0 whose period is the sample rate (Hz); frequency 0.
  static CompensatedPhase at_sample_rate(double sample_rate) noexcept;

  // [audio thread] Advances by rate x time (time 1 = one frame, rate in Hz) and
  // wraps once into [0, period). A negative or NaN time on a wrap is a broken
  // invariant and aborts.
  PhaseAdvance advance(double rate, double time) noexcept;
  // [audio thread] advance without the two fractions (left at 0), for the callers that
  // only need the wrap: each fraction costs two divisions a sample.
  PhaseAdvance step(double rate, double time) noexcept;

  // [audio thread] Sets the phase to the fractional part of `cycles` (whole cycles;
  // non-finite counts as 0) and re-initialises the triangle state.
  void reset_to(double cycles) noexcept;
  void reset_to_binary32(float cycles) noexcept;

  // [audio thread] Re-initialises the triangle state when switching to Triangle.
  void set_waveform(Waveform next) noexcept;

  // [audio thread] Limits the frequency to 0 .. 0.45 x sample rate (non-finite ->
  // 440 Hz) and derives increment and quarter rate. The binary32 form compares in
  // binary32 before widening.
  void set_frequency(double hz) noexcept;
  void set_frequency_binary32(float hz) noexcept;

 private:
  void initialise_triangle() noexcept;
  void store_frequency(double limited) noexcept;
};

}  // namespace synth
