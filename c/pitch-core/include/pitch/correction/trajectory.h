#pragma once
// The corrected pitch curve of a clip: the source curve reshaped note by note from
// the correction settings, the user's edits and, for the lead voice, one
// automatic target per note. Sampled at every source point, every drawn point
// and the boundaries of edited ranges, at the source's rate and length.

#include <expected>
#include <span>

#include "pcm/cancel_token.h"
#include "pitch/contour/source_pitch_curve.h"
#include "pitch/correction/correction_edits.h"
#include "pitch/notes/sequence/note_sequence.h"

namespace pitch {

// The target a note gets from the scale rules when the user sets none.
struct AutomaticTarget {
  NoteId note;
  NoteTarget target;

  friend bool operator==(const AutomaticTarget&, const AutomaticTarget&) = default;
};

// With automatic targets (the lead voice): at most one per note of `notes`.
// Returns a copy of `curve` when no voiced point changes. The token is checked
// once per output point. [worker]
std::expected<SourcePitchCurve, CorrectionError> build_trajectory_with_targets(
    const SourcePitchCurve& curve, const NoteSequence& notes,
    std::span<const AutomaticTarget> targets, const CorrectionEdits& edits,
    const pcm::CancelToken& cancel);

// Without automatic targets (harmony voices): notes without a target keep their
// centre. [worker]
std::expected<SourcePitchCurve, CorrectionError> build_trajectory_without_targets(
    const SourcePitchCurve& curve, const NoteSequence& notes, const CorrectionEdits& edits,
    const pcm::CancelToken& cancel);

}  // namespace pitch
