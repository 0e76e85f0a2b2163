#pragma once
// One channel of true-peak measurement: four interpolated points per sample from
// a 25-tap Hann-windowed sinc, so that peaks between samples are seen. Each
// push completes the points around the sample 12 pushes earlier; pushing 24
// zeros flushes the end of a signal.

#include <array>

namespace fx::loudness {

class TruePeakMeter {
 public:
  static constexpr unsigned kTaps = 25;
  static constexpr unsigned kPhases = 4;
  // Flushes every sample still inside the interpolator.
  static constexpr unsigned kFlushSamples = kTaps - 1;

  TruePeakMeter() noexcept;  // [any thread]

  // The largest magnitude (at least 0) of the four points the new sample
  // completes. [audio thread]
  float push(float x) noexcept;
  // Empty ring. [audio thread]
  void reset() noexcept {
    ring_.fill(0.0f);
    position_ = 0;
  }

 private:
  std::array<float, 2 * kTaps> ring_{};  // each sample twice: any 25 in a row are contiguous
  unsigned position_ = 0;
};

// Tap j (oldest sample first) of phase i: phase i evaluates the signal i / 4 of a
// sample before the centre tap; each phase sums to 1. [any thread]
const std::array<std::array<float, TruePeakMeter::kTaps>, TruePeakMeter::kPhases>&
true_peak_coefficients() noexcept;

}  // namespace fx::loudness
