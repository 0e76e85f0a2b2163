#pragma once
// Putting transcribed notes into a project: the tempo nudged so the
// eighth-note grid fits the onsets (and the first bar moved onto a first note
// that starts the sound), then the notes placed on the clock and split between
// the hands. [worker]

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "dovrel/domain/project.h"
#include "pitch/transcription/transcribed_note.h"

namespace dovrel {

struct PeriodFit {
  double period_s = 0.0;  // an eighth note
  double score = 0.0;     // length of the onsets' mean unit phasor, 0..1
  double phase_s = 0.0;   // grid offset
};

// The best of the periods centre + k x step, k = -K..K, over every w-th onset;
// equal scores go to the longer period.
PeriodFit search_period(std::span<const double> onsets, std::size_t stride, double centre,
                        double step, int steps);

// The onsets (seconds) rhythm refinement fits: note starts at least 0.045 s
// after the last one kept.
std::vector<double> rhythm_onsets(std::span<const pitch::TranscribedNote> notes);

// Changes the clock, `end_tick` and `score_origin`, or nothing; never fails.
void refine_rhythm(Project& project, std::span<const pitch::TranscribedNote> notes,
                   std::span<const float> signal, std::uint32_t sample_rate);

// Adds at most the first 120,001 notes, normalises and validates; the
// validation's text on failure.
std::expected<void, std::string> place_notes(Project& project,
                                             std::span<const pitch::TranscribedNote> notes);

}  // namespace dovrel
