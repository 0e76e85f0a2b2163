#pragma once
// One located peak of a magnitude spectrum.

namespace spectrum {

struct SpectralPeak {
  float frequency = 0.0f;  // Hz, refined between bins
  float weight = 0.0f;     // strength the peak counts with
  float salience = 0.0f;   // what is left of it after overtone removal
  bool operator==(const SpectralPeak&) const = default;
};

}  // namespace spectrum
