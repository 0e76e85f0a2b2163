#pragma once
// Note segmentation: a pitch track becomes a NoteSequence. Each voiced run is split
// at pitch steps, glides and re-attacks (onset flux, level dips) while vibrato is
// kept whole, and every segment becomes a note through the note builder.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/contour/pitch_track.h"
#include "pitch/notes/analysis/note_spectrum.h"
#include "pitch/notes/sequence/note_analysis_error.h"
#include "pitch/notes/sequence/note_sequence.h"

namespace pitch {

struct NoteSplitSettings {
  std::uint32_t min_note_frames = 3;  // pitch frames, 2..=32
  float change_cents = 75.0f;         // cents, 30..=400
  float reattack_db = 7.0f;           // dB, 2..=30

  friend bool operator==(const NoteSplitSettings&, const NoteSplitSettings&) = default;
};

// The notes of `selection` (the whole source when absent), numbered from 1. Flux
// comes from `spectrum` when given, else from `audio` when given, else is 0
// (re-attacks then show only as level dips). [worker]
std::expected<NoteSequence, NoteAnalysisError> analyze_notes(const PitchTrack& track,
                                                             const pcm::AudioBuffer* audio,
                                                             const NoteSpectrum* spectrum,
                                                             std::optional<SampleSpan> selection,
                                                             NoteSplitSettings settings,
                                                             const pcm::CancelToken& cancel);

// [worker]
std::expected<NoteSequence, NoteAnalysisError> analyze_notes_with_audio(
    const PitchTrack& track, const pcm::AudioBuffer& audio, std::optional<SampleSpan> selection,
    NoteSplitSettings settings, const pcm::CancelToken& cancel);
// [worker]
std::expected<NoteSequence, NoteAnalysisError> analyze_notes_with_spectrum(
    const PitchTrack& track, const NoteSpectrum& spectrum, std::optional<SampleSpan> selection,
    NoteSplitSettings settings, const pcm::CancelToken& cancel);

// Boundaries of one voiced run (frame indices into `frames`, ascending, from 0 to
// frames.size(), at least min_note_frames apart). `flux` holds one value per frame;
// `frame_seconds` is the frame period. [worker]
std::expected<std::vector<std::uint64_t>, NoteAnalysisError> segment_voiced_run(
    std::span<const PitchFrame> frames, std::span<const float> flux, float frame_seconds,
    NoteSplitSettings settings, const pcm::CancelToken& cancel);

}  // namespace pitch
