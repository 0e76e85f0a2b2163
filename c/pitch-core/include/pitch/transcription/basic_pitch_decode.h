#pragma once
// Turning the note model's activations into notes: onset peaks traced forward
// through the note activations, onsets inferred from rising note activations,
// and a search that builds notes around the strongest remaining activations.
// Frames are 256 samples at 22,050 Hz; frame time corrects for the overlap of
// the model's windows. [worker]

#include <cstdint>
#include <expected>
#include <span>
#include <utility>
#include <vector>

#include "pcm/cancel_token.h"
#include "pitch/transcription/basic_pitch.h"
#include "pitch/transcription/model_stage.h"
#include "pitch/transcription/transcribed_note.h"

namespace pitch {

struct BasicPitchDecodeParams {
  std::uint64_t min_search_frames = 11;  // a note found without an onset must be longer
  std::uint64_t min_onset_frames = 6;    // a note started by an onset must be longer
  float onset_threshold = 0.5f;
  float frame_threshold = 0.3f;  // note activations below it are low energy
  std::uint8_t min_pitch = 21;
  std::uint8_t max_pitch = 108;
  bool infer_onsets = true;
  bool energy_search = true;
};

// Decoded columns lo..hi of a pitch range.
struct KeyRange {
  std::size_t lo = 0;
  std::size_t hi = 0;
};

// Notes sorted by start, then pitch (equal ones in the order found); only a
// cancel (the token polled every 256 frames of every pass) fails. Too small
// grids or an empty pitch range give no notes.
std::expected<std::vector<TranscribedNote>, ModelStageError> decode_basic_pitch_notes(
    const BasicPitchOutput& output, const BasicPitchDecodeParams& params,
    const pcm::CancelToken* cancel = nullptr);

// The onset grid searched: the first `frames` rows of `onsets`, raised in the
// key range by the scaled rises of `notes` when `infer` is on.
std::expected<std::vector<float>, ModelStageError> infer_onsets(std::span<const float> notes,
                                                                std::span<const float> onsets,
                                                                std::size_t frames, KeyRange keys,
                                                                bool infer,
                                                                const pcm::CancelToken* cancel);

// (frame, column) of every onset peak at or above `threshold`, latest frame
// first, then highest column first. Frames 0 and frames - 1 never peak.
std::expected<std::vector<std::pair<std::size_t, std::size_t>>, ModelStageError> find_onset_peaks(
    std::span<const float> onsets, std::size_t frames, KeyRange keys, float threshold,
    const pcm::CancelToken* cancel);

// Milliseconds of frame f: round(max(0, f x 256 / 22050 - floor(f / 172) x
// 0.010326076) x 1000) in 32-bit floats, halves away from zero.
std::uint64_t basic_pitch_frame_ms(std::uint64_t frame) noexcept;

}  // namespace pitch
