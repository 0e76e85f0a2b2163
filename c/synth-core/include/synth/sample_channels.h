#pragma once
// The two playback channels of an interleaved sample (frame k of channel c at index
// k x channels + c) as planar lists of exactly `frame_count` values; a mono sample feeds
// both. An index beyond the data is a broken invariant of the admission. [worker]

#include <cstdint>
#include <span>
#include <vector>

namespace synth {

std::vector<float> left_channel(std::span<const float> data, std::size_t frame_count,
                                std::uint8_t channels);
std::vector<float> right_channel(std::span<const float> data, std::size_t frame_count,
                                 std::uint8_t channels);

}  // namespace synth
