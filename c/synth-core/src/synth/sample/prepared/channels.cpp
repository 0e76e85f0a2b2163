/*
 * Splits interleaved sample data into separate left and right vectors by stepping through it one
 * frame at a time.
 */
#include "synth/numeric.h"
#include "synth/sample_channels.h"

namespace synth {
namespace {

std::vector<float> channel(std::span<const float> data, std::size_t frame_count,
                           std::size_t channels, std::size_t offset) {
  std::vector<float> out;
  out.reserve(frame_count);
  for (std::size_t k = 0; k < frame_count; ++k) {
    // In stereo, frame 3 of the right channel is at index 3 * 2 + 1 = 7.
    const std::size_t index = k * channels + offset;
    if (index >= data.size()) invariant_failure("sample channels: index beyond the data");
    out.push_back(data[index]);
  }
  return out;
}

}  // namespace

std::vector<float> left_channel(std::span<const float> data, std::size_t frame_count,
                                std::uint8_t channels) {
  return channel(data, frame_count, channels, 0);
}

std::vector<float> right_channel(std::span<const float> data, std::size_t frame_count,
                                 std::uint8_t channels) {
  // Mono data has no second channel, so the right side becomes a copy of the left.
  return channel(data, frame_count, channels, channels == 2 ? 1 : 0);
}

}  // namespace synth
