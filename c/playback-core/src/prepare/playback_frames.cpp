/*
 * Turns an audio buffer into left and right sample vectors at the target rate, copying frame by
 * frame when the rates match and resampling when they differ. Failed reservations come back as
 * error values rather than exceptions.
 */
#include "playback/playback_frames.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>

#include "resample/prepared_source.h"

namespace playback {

using resample::ResampleError;

std::expected<PlaybackFrames, ResampleError> prepare_playback_frames(const pcm::AudioBuffer& source,
                                                                     std::uint32_t target_rate) {
  const std::uint32_t s = source.sample_rate;
  // A zero target rate is treated as 1, while a zero source rate is rejected because it is the
  // divisor below.
  const std::uint32_t t = std::max<std::uint32_t>(target_rate, 1);
  if (s == 0) return std::unexpected(ResampleError::unsupported_sample_rate(0));
  const std::uint64_t channels = source.layout.channels();
  if (channels == 0)
    return std::unexpected(
        ResampleError::unsupported_channel_layout("playback needs at least one source channel"));
  const std::uint64_t frames = source.samples.size() / channels;

  using u128 = unsigned __int128;
  // Rounds up so a partial last frame keeps its place: 3 frames from 44100 to 48000 give (144000 +
  // 44099) / 44100 = 4. The 128-bit type keeps the product from wrapping.
  const u128 out = (static_cast<u128>(frames) * t + (s - 1)) / s;
  const u128 out_bytes = out * 8;
  if (out_bytes > std::numeric_limits<std::uint64_t>::max())
    return std::unexpected(ResampleError::allocation_failed("prepared playback frames", out_bytes));
  const auto count = static_cast<std::uint64_t>(out);

  PlaybackFrames result;
  try {
    result.left.reserve(count);
  } catch (const std::exception&) {
    return std::unexpected(ResampleError::allocation_failed("left playback channel", out * 4));
  }
  try {
    result.right.reserve(count);
  } catch (const std::exception&) {
    return std::unexpected(ResampleError::allocation_failed("right playback channel", out * 4));
  }

  if (s != t) {
    auto converted = resample::resample_to_stereo(source, t, count, result.left, result.right);
    if (!converted) return std::unexpected(converted.error());
  } else {
    // With equal rates count equals frames, so these appends stay within the reserved capacity.
    for (std::uint64_t f = 0; f < frames; ++f) {
      const resample::StereoFrame frame = resample::stereo_frame(source, f);
      result.left.push_back(frame.left);
      result.right.push_back(frame.right);
    }
  }
  return result;
}

}  // namespace playback
