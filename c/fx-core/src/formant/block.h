#pragma once
// The signal work of one batch of a formant selection: the mono path through the
// STFT's frame hook, and the stereo-linked path whose gains come from the combined
// magnitude of both channels.

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "fx/formant/plan.h"

namespace fx {

// One sample list per channel (one or two), covering a batch's slice.
struct BlockChannels {
  std::vector<std::vector<float>> channels;
};

// A zero-filled buffer of `frames` frames with the layout, rate and planar flag of
// `like`; Capacity when frames x channels overflows or cannot be allocated.
std::expected<pcm::AudioBuffer, FormantError> silent_buffer_like(const pcm::AudioBuffer& like,
                                                                 std::uint64_t frames);

// The slice s0 .. s1 (buffer frames) of `source`, with the shifted difference added
// over the output range o0 .. o1 (relative to the slice); `shifts` holds one net
// shift per frame of the slice.
std::expected<BlockChannels, FormantError> process_block(
    const pcm::AudioBuffer& source, std::size_t s0, std::size_t s1, std::size_t o0, std::size_t o1,
    std::span<const float> shifts, const FormantPlan& plan, const pcm::CancelToken& cancel);

// The mono path: the STFT difference signal of `channel` over o0 .. o1.
std::expected<std::vector<float>, fft::stft::StftError> process_mono_range(
    std::span<const float> channel, std::size_t o0, std::size_t o1, std::span<const float> shifts,
    const FormantPlan& plan, std::span<float> magnitudes, EnvelopeScratch& scratch,
    const pcm::CancelToken& cancel);

// The magnitude list of every frame of the left channel.
std::expected<std::vector<std::vector<float>>, fft::stft::StftError> stereo_frame_magnitudes(
    std::span<const float> left, const FormantPlan& plan);

// Turns the left magnitude lists into every frame's gains minus one, estimated from
// the combined magnitude of both channels (zeros for a frame whose shift is 0).
std::expected<void, fft::stft::StftError> stereo_frame_gains(std::span<const float> right,
                                                             std::vector<std::vector<float>>& lists,
                                                             std::span<const float> shifts,
                                                             const FormantPlan& plan,
                                                             EnvelopeScratch& scratch);

// The difference signal of a whole channel with every frame's bins multiplied by
// its gain list.
std::expected<std::vector<float>, fft::stft::StftError> apply_frame_gains(
    std::span<const float> channel, const std::vector<std::vector<float>>& gains,
    const FormantPlan& plan);

// Copies the batch's finished slice positions (out_start - slice_start) ..
// (out_end - slice_start) into output frames (out_start - start) .. (out_end - start).
void write_block_channels(pcm::AudioBuffer& output, const BlockChannels& block, std::uint64_t start,
                          std::uint64_t end, std::uint64_t out_start, std::uint64_t out_end,
                          std::uint64_t slice_start);

}  // namespace fx
