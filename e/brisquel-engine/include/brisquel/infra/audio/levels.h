#pragma once
// Small level measures over a take: the downmix peak behind the waveform overview,
// per-channel reads of interleaved audio for the capture checks, and the short hex
// text of a digest. Levels are linear amplitudes; a frame is one sample per
// channel. Samples that are not finite count as 0. [any thread]

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pcm/audio_buffer.h"

namespace brisquel {

// Largest |downmix| over the frames [first, end), each limited to 1; 0 when empty.
float downmix_peak(const pcm::AudioBuffer& buffer, std::uint64_t first, std::uint64_t end);

// Frames per block of `block_peaks`.
inline constexpr std::uint64_t kPeakBlockFrames = 64;

// The downmix peak of every 64-frame block (the last may be shorter).
std::vector<float> block_peaks(const pcm::AudioBuffer& buffer);

// The largest value of each consecutive chunk of `chunk` values (the last may be
// shorter); a NaN gives way to any later number. A chunk of 0 counts as 1.
std::vector<float> chunk_maxima(std::span<const float> values, std::size_t chunk);

// Sum of the `channels` samples of interleaved frame `frame`; 0 past the end.
float frame_channel_sum(std::span<const float> interleaved, std::uint64_t frame,
                        std::uint64_t channels);

// The samples of one channel over frames [first, end) of interleaved audio;
// frames past the end of the samples are left out.
std::vector<float> channel_samples(std::span<const float> interleaved, std::uint64_t channel,
                                   std::uint64_t channels, std::uint64_t first, std::uint64_t end);

// The largest population standard deviation across the channels of one frame,
// over the frames [first, end); 0 for mono. Tells real stereo from one signal on
// two channels.
float channel_spread(const pcm::AudioBuffer& buffer, std::uint64_t first, std::uint64_t end);

// The first `count` bytes as lowercase hexadecimal, two digits each.
std::string hex_prefix(std::span<const std::uint8_t> bytes, std::size_t count);

}  // namespace brisquel
