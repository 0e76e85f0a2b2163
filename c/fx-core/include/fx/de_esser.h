#pragma once
// A wideband de-esser for one mono channel: a high-passed detector measures the
// sibilant level in dB and a smoothed gain computer turns the whole signal down
// above the threshold.

#include "fx/biquad.h"

namespace fx {

class DeEsser {
 public:
  // Rate clamped to 1000 .. 768000 Hz (NaN or infinite -> 48000); detector
  // corner clamped to 20 Hz .. 0.45 x rate (NaN -> min(0.45 x rate, 6000)). [any thread]
  DeEsser(float sample_rate, float frequency_hz) noexcept;

  // A non-finite value changes nothing; otherwise clamped as in the constructor,
  // redesigned and the detector memory cleared. [audio thread]
  void set_frequency(float frequency_hz) noexcept;
  // One sample; a non-finite one counts as 0. [audio thread]
  float process(float x) noexcept;
  // Detector memory and gain reduction cleared; settings stay. [audio thread]
  void reset() noexcept;

  float threshold_db = -30.0f;  // set by the owner
  float gain_reduction_db = 0.0f;

  float ratio() const noexcept { return ratio_; }
  float sample_rate() const noexcept { return rate_; }
  const Biquad& detector() const noexcept { return detector_; }

 private:
  float clamp_frequency(float frequency_hz) const noexcept;

  float rate_;
  Biquad detector_;
  float ratio_ = 3.0f;
  float attack_;   // exp(-1 / (2 ms x rate))
  float release_;  // exp(-1 / (20 ms x rate))
};

}  // namespace fx
