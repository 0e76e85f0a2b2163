#pragma once
// A per-frame binary64 oscillator of the four basic waveforms on a double-double phase:
// positions within the period are reduced in double-double so long runs keep their
// edges exact; steps get the two-sample polynomial correction (polyBLEP) and the
// triangle is the leaky, compensated integral of a corrected square.

#include "synth/compensated_phase.h"
#include "synth/waveform.h"

namespace synth {

struct CompensatedOscillator {
  double sample_rate = 48000.0;  // Hz
  CompensatedPhase phase = CompensatedPhase::at_sample_rate(48000.0);
  double rate = 0.0;          // phase advance per frame, in the period's units
  double blep_width = 0.0;    // step correction width, fraction of the period; <= 0 off
  double pulse_width = 0.5;   // fraction of the period the pulse is high
  double integrator = 0.0;    // triangle state, held within [-2, 2]
  double compensation = 0.0;  // running (Kahan) compensation of the integrator's sum
  double leak = 0.0;          // fraction of the integrator removed per frame
  Waveform waveform = Waveform::Sine;

  // [audio thread] The frequency in Hz: not finite plays 440, limited to 0 .. 0.45 x rate
  // (the limit a binary32 product); `rate` holds it, `blep_width` = rate / sample rate and
  // `leak` = max(0.25 x rate / sample rate, 1 / (0.15 x sample rate)). A negative or NaN
  // limit is a broken invariant and aborts. The binary32 form widens its argument.
  void set_frequency(double hz) noexcept;
  void set_frequency_binary32(float hz) noexcept { set_frequency(static_cast<double>(hz)); }

  // [audio thread] The sample at the current phase, clamped to [-1, 1] (NaN passes),
  // then the phase advances by one frame.
  double next_sample() noexcept;
  // [audio thread] next_sample of four distinct oscillators, bit for bit as each alone;
  // four saws clear of their edges and not wrapping step side by side in one vector.
  static void next_samples(CompensatedOscillator* const oscillators[4], double samples[4]) noexcept;

  // [audio thread] The corrected pulse of width w at the phase: the rising edge at 0 adds
  // its correction, the falling edge at w subtracts it.
  static double pulse_value(const CompensatedPhase& phase, double width,
                            double blep_width) noexcept;

  // (hi + lo - k P) / P in double-double, rounded once. [audio thread]
  static double position(const CompensatedPhase& phase, double k) noexcept;
  // position(k), moved by one period into [-0.5, 0.5]. [audio thread]
  static double reduced_position(const CompensatedPhase& phase, double k) noexcept;

 private:
  // set_frequency's two divisions for the limited rate and sample rate they were made
  // with (bit for bit; NaN, never a limited rate, before the first): a held pitch does
  // not divide again.
  struct Divisions {
    double rate = __builtin_nan("");
    double sample_rate = __builtin_nan("");
    double step = 0.0;   // rate / sample rate
    double floor = 0.0;  // 1 / (0.15 x sample rate)
  };
  Divisions divided_;
  // The argument and sample rate (bits) of the last set_frequency and the leak it set, with
  // its rate and step in divided_: the same two again only store the three. Not seen before
  // the first.
  struct LastFrequency {
    bool seen = false;
    double hz = 0.0;
    double sample_rate = 0.0;
    double leak = 0.0;
  };
  LastFrequency last_;
};

}  // namespace synth
