#pragma once
// The stages that split one voiced run: extrema and vibrato-cycle marks, boundary
// scores, candidate picking and the optimal partition. Each works on flat arrays
// sized from the run and polls the cancel token every 128 items.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "pcm/cancel_token.h"
#include "pitch/notes/analysis/note_segmentation.h"
#include "pitch/notes/analysis/vibrato.h"
#include "pitch/notes/sequence/note_analysis_error.h"

namespace pitch::run_stages {

inline constexpr std::size_t kCancelStride = 128;

// Polls on every kCancelStride-th item, starting with the first.
inline bool cancelled_at(std::size_t item, const pcm::CancelToken& cancel) {
  return item % kCancelStride == 0 && cancel.is_cancelled();
}

struct BoundaryScore {
  float pitch = 0.0f;   // pitch step or glide
  float attack = 0.0f;  // re-attack: level dip and onset flux
};

struct BoundaryCandidate {
  std::uint64_t position = 0;  // frame index in the run
  float strength = 0.0f;
};

// The local vibrato search for a frame period of `frame_seconds`. [any thread]
VibratoSearch vibrato_search(float frame_seconds);

// Alternating peaks and troughs of the cents curve, each at least 49.5 cents from
// the extremum before it. [worker]
std::expected<std::vector<std::size_t>, NoteAnalysisError> find_extrema(
    std::span<const float> cents, const pcm::CancelToken& cancel);

// Per frame: 0, or the period in frames of the clean vibrato cycle it lies in.
// [worker]
std::expected<std::vector<std::uint64_t>, NoteAnalysisError> mark_vibrato_cycles(
    std::span<const float> cents, std::span<const std::size_t> extrema, float frame_seconds,
    float change_cents, const pcm::CancelToken& cancel);

struct RunCurves {
  std::span<const float> cents;
  std::span<const float> levels;  // level_dbfs per frame
  std::span<const float> flux;
  std::span<const std::uint64_t> marks;
};

// Scores of the frames min_note_frames ..= n - min_note_frames (n >= 2 x the
// minimum), vibrato vetoed. [worker]
std::expected<std::vector<BoundaryScore>, NoteAnalysisError> score_boundaries(
    const RunCurves& run, const VibratoSearch& search, const NoteSplitSettings& settings,
    const pcm::CancelToken& cancel);

// (0, 0), every frame where either score channel peaks, then (n, 0). [worker]
std::vector<BoundaryCandidate> pick_candidates(std::span<const BoundaryScore> scores,
                                               std::uint64_t min_note_frames, std::uint64_t n);

// The boundaries of the strongest partition whose pieces are at least
// min_note_frames long: candidate positions from 0 to n. [worker]
std::expected<std::vector<std::uint64_t>, NoteAnalysisError> optimal_partition(
    std::span<const BoundaryCandidate> candidates, std::span<const float> cents,
    std::uint64_t min_note_frames, float change_cents, const pcm::CancelToken& cancel);

}  // namespace pitch::run_stages
