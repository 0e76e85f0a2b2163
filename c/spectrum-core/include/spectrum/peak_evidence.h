#pragma once
// The pitch evidence of one analysis frame: a chroma built from tuned,
// harmonically supported peaks with their overtones removed, the lowest clear bass
// note, and whether the peaks form a single harmonic series.

#include <cstddef>
#include <cstdint>
#include <span>

#include "spectrum/pitch_profile.h"

namespace spectrum {

struct PeakEvidence {
  PitchProfile chroma{};  // unit sum, or all 0
  PitchProfile bass{};    // 1.0 at the bass pitch class, or all 0 when none was found
  bool single_note = false;
  // The part of each pitch class's chroma that sits on the 3rd, 5th, 6th or 7th
  // harmonic of a lower contributing peak, on the chroma's scale (never above it):
  // what a tone's own partials could have put there. A seventh or ninth that is
  // only a fifth's or third's overtone is all overtone.
  PitchProfile overtone{};
};

// harmonic: the frame after harmonic persistence (peak strengths are read here);
// magnitudes: its plain STFT magnitudes (peaks are found here); both n = N/2 + 1 bins.
// tuning_cents: the song's tuning offset. Never fails: degenerate input gives all
// zeros. Peaks are searched between 40 and 5500 Hz, bass notes up to 350 Hz.
// [any thread]
PeakEvidence peak_evidence(std::span<const float> harmonic, std::span<const float> magnitudes,
                           std::uint32_t sample_rate, std::size_t fft_size, float tuning_cents);

}  // namespace spectrum
