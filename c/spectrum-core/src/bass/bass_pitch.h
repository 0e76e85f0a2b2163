#pragma once
// The bass-note test of one spectral peak.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace spectrum {

struct BassPeakInput {
  std::span<const float> magnitudes;
  std::span<const float> harmonic;
  std::size_t bin = 0;     // a local maximum, 1 .. n-2
  float frequency = 0.0f;  // its refined frequency, Hz
  float midi = 0.0f;       // fractional MIDI pitch of the frequency, tuning applied
  float bin_hz = 0.0f;
  float max_magnitude = 0.0f;  // largest value of magnitudes
};

// The pitch class (0 .. 11) when the peak is a clear bass note at most 350 Hz:
// loud enough, surviving harmonic persistence, on the tuned grid, standing out of
// its neighbourhood, strongest within half an octave of harmonic energy and not
// a faint tail under a far stronger peak within its own octave.
std::optional<int> bass_pitch_class(const BassPeakInput& in);

}  // namespace spectrum
