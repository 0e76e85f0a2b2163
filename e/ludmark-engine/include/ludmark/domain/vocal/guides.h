#pragma once
// The rules that decide whether a clip's identity records still describe it: its
// saved reference evidence and its harmony voices, and the note edits a saved
// reference alignment adds to the stored ones. The asset, analysis and reference
// track rules are the records' own (AudioAsset::validate,
// AnalysisResult::validate_for, ReferenceTrack::validate); a voice's timing warp is
// pitch::harmony_timing_map. Pure functions; every failure is ProjectError
// Invalid. [any thread]

#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ludmark/domain/audio_asset.h"
#include "ludmark/domain/note_json.h"
#include "ludmark/domain/project_error.h"
#include "ludmark/domain/reference_track.h"
#include "pitch/correction/correction_edits.h"
#include "pitch/notes/sequence/note_sequence.h"
#include "pitch/voices/reference_alignment.h"
#include "pitch/voices/voice_plan.h"
#include "pitch/voices/voice_spec.h"

namespace ludmark {

// Neither present, or a valid reference with no evidence or with evidence made
// with its exact settings on the notes' clock; else the reference's own failure,
// or "saved reference evidence does not describe this clip".
std::expected<void, ProjectError> validate_saved_alignment(
    const std::optional<ReferenceTrack>& reference,
    const std::optional<pitch::SavedAlignment>& saved, const pitch::NoteSequence& notes);

// Walks the voices in order: the clip's asset and an unused id, then the voice's
// own limits, then guides ending within the asset; the first failing voice wins.
std::expected<void, ProjectError> validate_harmony_voices(std::span<const pitch::VoiceSpec> voices,
                                                          const AudioAsset& asset);

// The stored edits, then a fixed-frequency target for every note the saved
// alignment still describes exactly and pulls towards a reference: an edit without
// a target gets it (and a full centre pull unless it overrides one), a note
// without an edit gets a new one after the stored edits.
std::vector<pitch::NoteEdit> effective_note_edits(const std::optional<pitch::SavedAlignment>& saved,
                                                  const std::optional<pitch::NoteSequence>& notes,
                                                  std::span<const pitch::NoteEdit> edits);

using pitch::harmony_timing_map;

}  // namespace ludmark
