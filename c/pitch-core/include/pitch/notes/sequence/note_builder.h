#pragma once
// The note builder: one complete Note from a source range of a pitch track (its
// frames, centre, confidence, source curve and expression). Segmentation and
// every note edit build notes through it, so note content always comes from
// analysis.

#include <cstdint>
#include <expected>
#include <optional>

#include "pitch/contour/pitch_hz.h"
#include "pitch/contour/pitch_track.h"
#include "pitch/notes/sequence/note_analysis_error.h"
#include "pitch/notes/sequence/note_sequence.h"

namespace pitch {

// The note over the frames whose source positions lie in [start, end) (start <=
// end is the caller's duty). Without `center` the centre is the upper median of
// the voiced pitches, and a range without voiced frames is Invalid "note range
// needs voiced analysis or a manually chosen center". [any thread]
std::expected<Note, NoteAnalysisError> build_note(const PitchTrack& track, NoteId id,
                                                  std::uint64_t start, std::uint64_t end,
                                                  std::optional<PitchHz> center);

}  // namespace pitch
