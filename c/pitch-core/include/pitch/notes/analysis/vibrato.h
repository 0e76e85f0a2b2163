#pragma once
// Vibrato tests on pitch curves: whether the curve around one frame of a voiced
// run is a vibrato (so that segmentation does not split it), and the phase and
// amplitude of a note's vibrato for the correction curves.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pitch/notes/sequence/note_sequence.h"

namespace pitch {

// The local vibrato search: decimation step in frames and the period range in
// steps (segmentation derives it from the frame period).
struct VibratoSearch {
  std::uint64_t step = 1;
  std::uint64_t min_period = 0;
  std::uint64_t max_period = 0;

  friend bool operator==(const VibratoSearch&, const VibratoSearch&) = default;
};

struct VibratoAtFrame {
  bool found = false;
  std::uint64_t period = 0;  // frames; meaningful only when found
};

// Whether cents[i] lies in a vibrato of the run's cents curve: a swing of at
// least 125 cents, smooth, level on both sides, periodic at some period of the
// search and anti-periodic at half of it. [any thread]
VibratoAtFrame vibrato_at_frame(const VibratoSearch& search, std::span<const float> cents,
                                std::size_t i, float change_cents);

// Least-squares sine and cosine amplitudes (cents) of a note's vibrato at its
// rate, on the drift-corrected cents curve; all zeros without a vibrato.
struct VibratoPhase {
  double sin_amplitude = 0.0;
  double cos_amplitude = 0.0;
  double rate_hz = 0.0;

  friend bool operator==(const VibratoPhase&, const VibratoPhase&) = default;
};

// `sample_rate` is the rate of the note's positions. [any thread]
VibratoPhase fit_vibrato_phase(const Note& note, std::uint32_t sample_rate);
std::vector<VibratoPhase> fit_vibrato_phases(std::span<const Note> notes,
                                             std::uint32_t sample_rate);

}  // namespace pitch
