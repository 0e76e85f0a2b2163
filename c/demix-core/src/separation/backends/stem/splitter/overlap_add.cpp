/*
 * Feeds the model with fixed-length stereo planes and blends its overlapping outputs back
 * together. Each chunk is multiplied by the window and added to the stem sums, while the window
 * itself is added to the weight sums that later serve as divisor. Between chunks, advance() slides
 * all sums forward by one hop, so the frames before the hop must have been taken out by then.
 */
#include "demix/overlap_add.h"

#include <algorithm>

namespace demix {

namespace {
bool poll_cancelled(const std::optional<pcm::CancelToken>& token, std::uint64_t index) {
  return token && index % kCancelPollFrames == 0 && token->is_cancelled();
}
}  // namespace

std::vector<float> crossfade_window(std::uint64_t length) {
  std::vector<float> window(length, 1.0f);
  if (length >= 8) {
    const std::uint64_t ramp = length / 4;
    // From length 8 on the ramp has at least two values, so this never divides by zero. Length 8
    // gives 0, 1, 1, 1, 1, 1, 1, 0.
    const float denominator = static_cast<float>(ramp - 1);
    for (std::uint64_t j = 0; j < ramp; ++j) {
      const float value = static_cast<float>(j) / denominator;
      window[j] = value;
      window[length - 1 - j] = value;
    }
  }
  return window;
}

OverlapAddState OverlapAddState::create(std::size_t stems, std::uint64_t segment,
                                        std::uint64_t hop) {
  OverlapAddState state;
  state.accumulators.assign(stems, std::vector<float>(2 * segment, 0.0f));
  state.weight_sums.assign(segment, 0.0f);
  state.window = crossfade_window(segment);
  state.segment = segment;
  state.hop = hop;
  return state;
}

void OverlapAddState::advance() {
  // The test keeps the unsigned subtraction from wrapping when the hop exceeds the segment. For a
  // segment of 343,980 and a hop of 257,985, 85,995 frames are kept.
  const std::uint64_t keep = segment > hop ? segment - hop : 0;
  const auto shift = [&](std::vector<float>& values, std::uint64_t width) {
    // The ranges may overlap; copying front to back is correct because the destination lies before
    // the source.
    std::copy(values.begin() + static_cast<std::ptrdiff_t>(hop * width), values.end(),
              values.begin());
    std::fill(values.begin() + static_cast<std::ptrdiff_t>(keep * width), values.end(), 0.0f);
  };
  // Without overlap nothing carries over, and the shift could start beyond the end of the vector.
  if (keep == 0) {
    for (auto& a : accumulators) std::fill(a.begin(), a.end(), 0.0f);
    std::fill(weight_sums.begin(), weight_sums.end(), 0.0f);
    return;
  }
  // Stem sums hold two interleaved values per frame, weight sums one.
  for (auto& a : accumulators) shift(a, 2);
  shift(weight_sums, 1);
}

std::expected<void, SeparationError> accumulate_chunk(
    OverlapAddState& state, const StemOutputView& output, std::size_t stems, std::uint64_t frames,
    const std::optional<pcm::CancelToken>& token) {
  frames = std::min<std::uint64_t>({frames, state.segment, output.samples});
  for (std::uint64_t j = 0; j < frames; ++j) {
    if (poll_cancelled(token, j)) return std::unexpected(SeparationError::cancelled());
    // The weights are added once per chunk because all stems share the window. A cancellation
    // after this point leaves weights without their samples, so the state must not be used further
    // after an error.
    state.weight_sums[j] += state.window[j];
  }
  const std::uint64_t p = output.samples;
  stems = std::min(stems, state.accumulators.size());
  // Never read past the view, whatever the caller passed.
  if (p > 0) stems = std::min<std::uint64_t>(stems, output.values.size() / (2 * p));

  for (std::size_t k = 0; k < stems; ++k) {
    // With P = 4, stem 1 has its left plane at offset 8 and its right plane at 12.
    const float* left = output.values.data() + (2 * k) * p;
    const float* right = output.values.data() + (2 * k + 1) * p;
    float* acc = state.accumulators[k].data();
    for (std::uint64_t j = 0; j < frames; ++j) {
      if (poll_cancelled(token, j)) return std::unexpected(SeparationError::cancelled());
      acc[2 * j] += left[j] * state.window[j];
      acc[2 * j + 1] += right[j] * state.window[j];
    }
  }
  return {};
}

std::expected<void, SeparationError> fill_chunk_planes(
    ChunkPlanes& planes, const pcm::AudioBuffer& input, std::uint64_t first,
    const std::optional<pcm::CancelToken>& token) {
  const std::uint64_t n = input.frames();
  // The left plane's size sets the length, so the caller must size both planes equally beforehand.
  const std::uint64_t length = planes.left.size();
  for (std::uint64_t i = 0; i < length; ++i) {
    if (poll_cancelled(token, i)) return std::unexpected(SeparationError::cancelled());
    const std::uint64_t f = first + i;
    // Frames past the end become silence, so the planes are filled completely. With first =
    // 257,985 and n = 300,000, 42,015 frames are copied and the rest are zero.
    if (f < n) {
      planes.left[i] = input.planar ? input.samples[f] : input.samples[2 * f];
      planes.right[i] = input.planar ? input.samples[n + f] : input.samples[2 * f + 1];
    } else {
      planes.left[i] = 0.0f;
      planes.right[i] = 0.0f;
    }
  }
  return {};
}

}  // namespace demix
