#pragma once
// Whole-buffer sample-rate conversion with the shared sinc kernel: the complete
// source is converted in one run, with zeros before its first frame and after its
// last, and the result holds round(frames × target / source) frames (halves up).

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "pcm/audio_buffer.h"
#include "resample/resample_error.h"

namespace resample {

// Converts `source` to `target_rate` (Hz). Equal rates give a copy of any layout;
// otherwise mono, stereo, Multi(1) or Multi(2) only. The result keeps the layout and
// is interleaved. The input is never modified. Beyond a few seconds of output the
// frames are rendered in segments on the thread pool, with the bits of one run.
// [worker]
std::expected<pcm::AudioBuffer, ResampleError> resample_to_rate(const pcm::AudioBuffer& source,
                                                                std::uint32_t target_rate);

// The buffer-level entry of the analysis, render and export code: hands both
// arguments to resample_to_rate and returns its result unchanged. [worker]
inline std::expected<pcm::AudioBuffer, ResampleError> convert_rate(const pcm::AudioBuffer& buffer,
                                                                   std::uint32_t target_rate) {
  return resample_to_rate(buffer, target_rate);
}

// Frame-major samples from per-channel resampler output: frame f, channel c is
// channels[c][f] for f < frame_count and c < min(channel_count, channels.size()).
// `Processing` when a channel holds fewer than `frame_count` frames. [any thread]
std::expected<std::vector<float>, ResampleError> interleave_resampled_channels(
    std::span<const std::vector<float>> channels, std::uint64_t frame_count,
    std::uint64_t channel_count);

// Output frames of a conversion of `frames` source frames: floor((frames × target +
// floor(source / 2)) / source) with 128-bit intermediates; nothing when it exceeds
// 64 bits or the source rate is 0. [any thread]
std::optional<std::uint64_t> converted_frame_count(std::uint64_t frames, std::uint32_t source_rate,
                                                   std::uint32_t target_rate) noexcept;

}  // namespace resample
