#pragma once
// The editable note layer of one analysed vocal: non-overlapping notes over the
// recording's source sample positions, each with a stable id, and the counter new
// ids come from. Every edit that creates note content rebuilds the notes from
// the recording's pitch track, and every edit is all or nothing: on an error the
// sequence is exactly as it was.

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pcm/sample_span.h"
#include "pitch/contour/pitch_hz.h"
#include "pitch/contour/pitch_track.h"
#include "pitch/contour/source_pitch_curve.h"
#include "pitch/notes/sequence/note_analysis_error.h"
#include "pitch/notes/sequence/note_expression.h"

namespace pitch {

struct NoteId {
  std::uint64_t value = 0;

  friend constexpr auto operator<=>(NoteId, NoteId) = default;
};

// "NoteId(17)", the form error texts print. [any thread]
std::string debug_text(NoteId id);
std::ostream& operator<<(std::ostream& os, NoteId id);

// Half-open range of source sample positions; end is never below start.
using pcm::SampleSpan;

struct Note {
  NoteId id;
  SampleSpan range;                      // non-empty, within the source
  PitchHz center;                        // Hz
  float confidence = 0.0f;               // 0..=1
  std::vector<PitchPoint> source_curve;  // one point per frame of the range, in order
  NoteExpression expression;

  friend bool operator==(const Note&, const Note&) = default;
};

struct NoteSequence {
  std::uint32_t rate = 0;           // Hz of every sample position below
  std::uint64_t source_frames = 0;  // length of the recording
  std::vector<Note> notes;          // by range.start, pairwise non-overlapping
  std::uint64_t next_id = 1;        // above every id in use; 0 is never valid

  // Ranges, confidences, expression, ids, curves, then order; an empty sequence
  // with next_id 0 is Exhausted. [any thread]
  std::expected<void, NoteAnalysisError> validate() const;

  // 104 bytes per allocated note slot plus 16 per allocated curve point slot,
  // saturating. [any thread]
  std::uint64_t retained_bytes() const noexcept;

  // The selection widened to whole notes: from the earliest start to the latest
  // end of the selection and every note it intersects. [any thread]
  std::expected<SampleSpan, NoteAnalysisError> expand_selection(SampleSpan selection) const;

  // Puts the notes of `replacement` (an analysis of `region`) in place of every
  // note intersecting the region. A new note takes over the id of an old note it
  // overlaps by at least half the shorter of the two, else gets a fresh id. [worker]
  std::expected<void, NoteAnalysisError> replace_region(SampleSpan region,
                                                        const NoteSequence& replacement);

  // A note built over [start, end) from `track`, with `center` when chosen. [worker]
  std::expected<NoteId, NoteAnalysisError> insert_note(const PitchTrack& track, std::uint64_t start,
                                                       std::uint64_t end,
                                                       std::optional<PitchHz> center);
  // Missing when no note has the id. [any thread]
  std::expected<void, NoteAnalysisError> remove_note(NoteId id);
  // Rebuilds [start, at) under the old id and [at, end) under a new one, which
  // is returned. [worker]
  std::expected<NoteId, NoteAnalysisError> split_note(const PitchTrack& track, NoteId id,
                                                      std::uint64_t at);
  // One note from the first's start to the second's end under the first's id;
  // the second must directly follow the first. [worker]
  std::expected<void, NoteAnalysisError> merge_notes(const PitchTrack& track, NoteId first,
                                                     NoteId second);
  // Rebuilds the note over [start, end) under its own id. [worker]
  std::expected<void, NoteAnalysisError> resize_note(const PitchTrack& track, NoteId id,
                                                     std::uint64_t start, std::uint64_t end);

  friend bool operator==(const NoteSequence&, const NoteSequence&) = default;
};

}  // namespace pitch
