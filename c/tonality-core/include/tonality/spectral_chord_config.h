#pragma once
// Tuning of the spectral chord path, fields in the order the engine fills them.

#include <cstdint>

namespace tonality {

struct SpectralChordConfig {
  std::uint64_t max_alternatives = 12;  // alternatives kept per event (at most 8 are)
  float smoothing_seconds = 1.0f;       // evidence smoothing window, seconds
  float candidate_margin = 0.12f;       // margin that makes a best chord confident
  float min_rms = 0.005f;               // quieter frames carry no chord (linear RMS)
  float min_chord_seconds = 0.25f;      // shorter chords become no chord
  float extension_penalty = 0.012f;     // cost of every tone beyond a triad
};

}  // namespace tonality
