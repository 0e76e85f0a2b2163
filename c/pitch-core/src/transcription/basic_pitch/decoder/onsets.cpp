// The onset grid and its peaks.

#include <algorithm>

#include "pitch/transcription/basic_pitch_decode.h"

namespace pitch {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23
constexpr std::size_t kPollFrames = 256;

// Polls on frame 0 and then every 256 frames; a null token never stops the work.
bool stopped(const pcm::CancelToken* cancel, std::size_t frame) {
  return cancel && frame % kPollFrames == 0 && cancel->is_cancelled();
}

// Cells past the end of the grid read as silence.
float at(std::span<const float> grid, std::size_t frame, std::size_t key) {
  const std::size_t i = frame * kPianoKeys + key;
  return i < grid.size() ? grid[i] : 0.0f;
}

}  // namespace

// Raises each onset to at least the scaled rise in note activation at that cell, so a jump the
// onset grid missed can still become a peak. Keys outside the range keep their raw onsets.
std::expected<std::vector<float>, ModelStageError> infer_onsets(std::span<const float> notes,
                                                                std::span<const float> onsets,
                                                                std::size_t frames, KeyRange keys,
                                                                bool infer,
                                                                const pcm::CancelToken* cancel) {
  const std::size_t cells = frames * kPianoKeys;
  std::vector<float> result(cells, 0.0f);
  std::copy_n(onsets.begin(), std::min(cells, onsets.size()), result.begin());
  if (!infer) return result;

  float onset_peak = 0.0f;
  for (std::size_t f = 0; f < frames; ++f) {
    if (stopped(cancel, f)) return std::unexpected(ModelStageError::cancelled());
    for (std::size_t k = keys.lo; k <= keys.hi; ++k)
      onset_peak = std::max(onset_peak, at(onsets, f, k));
  }
  std::vector<float> rises(cells, 0.0f);
  float rise_peak = 0.0f;
  // A rise compares with two earlier frames, so frames 0 and 1 keep a rise of zero.
  for (std::size_t f = 2; f < frames; ++f) {
    if (stopped(cancel, f)) return std::unexpected(ModelStageError::cancelled());
    for (std::size_t k = keys.lo; k <= keys.hi; ++k) {
      const float n = at(notes, f, k);
      // Takes the smaller gain over the two previous frames: 0.2, 0.5, 0.9 gives min(0.4, 0.7) =
      // 0.4. A value that falls gives 0.
      const float d = std::max(std::min(n - at(notes, f - 1, k), n - at(notes, f - 2, k)), 0.0f);
      rises[f * kPianoKeys + k] = d;
      rise_peak = std::max(rise_peak, d);
    }
  }
  // Without a real peak in both grids the scaling would divide by almost nothing or flatten to
  // zero, so the onsets stay as copied.
  if (rise_peak > kEpsilon && onset_peak > kEpsilon) {
    for (std::size_t f = 0; f < frames; ++f) {
      if (stopped(cancel, f)) return std::unexpected(ModelStageError::cancelled());
      for (std::size_t k = keys.lo; k <= keys.hi; ++k) {
        float& p = result[f * kPianoKeys + k];
        // Scales rises to the onsets' own range: a rise of 0.4 with rise_peak 0.8 and onset_peak
        // 0.6 becomes 0.3.
        p = std::max(p, rises[f * kPianoKeys + k] / rise_peak * onset_peak);
      }
    }
  }
  return result;
}

std::expected<std::vector<std::pair<std::size_t, std::size_t>>, ModelStageError> find_onset_peaks(
    std::span<const float> onsets, std::size_t frames, KeyRange keys, float threshold,
    const pcm::CancelToken* cancel) {
  std::vector<std::pair<std::size_t, std::size_t>> peaks;
  // The first and last frames lack a neighbour and can't be peaks. Writing f + 1 < frames avoids
  // wrapping when frames is 0.
  for (std::size_t f = 1; f + 1 < frames; ++f) {
    if (stopped(cancel, f)) return std::unexpected(ModelStageError::cancelled());
    for (std::size_t k = keys.lo; k <= keys.hi; ++k) {
      const float v = at(onsets, f, k);
      // Must beat both neighbours strictly, so two equal frames side by side give no peak.
      if (v >= threshold && v > at(onsets, f - 1, k) && v > at(onsets, f + 1, k)) {
        peaks.emplace_back(f, k);
      }
    }
  }
  // Latest frame first, then highest key; the decoder's onset pass relies on this order.
  std::sort(peaks.begin(), peaks.end(), [](const auto& a, const auto& b) { return a > b; });
  return peaks;
}

}  // namespace pitch
