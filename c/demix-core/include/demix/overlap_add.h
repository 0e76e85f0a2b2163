#pragma once
// Cross-fading of overlapping model segments: every segment's output is
// weighted by a trapezoid window and summed; dividing by the summed weights
// gives the stem signal. Memory is one segment per stem.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "demix/separation_error.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"

namespace demix {

// Loops given a token poll it at every multiple of this many frames.
inline constexpr std::uint64_t kCancelPollFrames = 16'384;

// `length` ones; from 8 on, with R = length / 4, ramps j / (R - 1) up over the
// first R values and down over the last R. [any thread]
std::vector<float> crossfade_window(std::uint64_t length);

struct OverlapAddState {
  std::vector<std::vector<float>> accumulators;  // per stem: segment × (left, right)
  std::vector<float> weight_sums;                // segment values
  std::vector<float> window;                     // segment values
  std::uint64_t segment = 0;
  std::uint64_t hop = 0;

  // Zero sums and the crossfade window of `segment` values. [worker]
  static OverlapAddState create(std::size_t stems, std::uint64_t segment, std::uint64_t hop);
  // Moves entries hop.. to the front and zeroes the freed tail. [worker]
  void advance();
};

// A model output [1, S, 2, P] as flat floats: (stem k, channel c, sample j) at
// (2k + c) × P + j.
struct StemOutputView {
  std::span<const float> values;
  std::uint64_t samples = 0;  // P
};

// Adds the first `frames` samples of the first `stems` stems, windowed, and
// the window into the weight sums. [worker]
std::expected<void, SeparationError> accumulate_chunk(OverlapAddState& state,
                                                      const StemOutputView& output,
                                                      std::size_t stems, std::uint64_t frames,
                                                      const std::optional<pcm::CancelToken>& token);

// Two planes (left, right) of one segment each: the input frames from `first`
// on, zero past the end. The input is stereo (or two channels), interleaved
// or planar. [worker]
struct ChunkPlanes {
  std::vector<float> left;
  std::vector<float> right;
};
std::expected<void, SeparationError> fill_chunk_planes(
    ChunkPlanes& planes, const pcm::AudioBuffer& input, std::uint64_t first,
    const std::optional<pcm::CancelToken>& token);

}  // namespace demix
