// Frame windows and frame lookup by time.

#include <algorithm>
#include <cstdint>

#include "pitch/transcription/crepe.h"

namespace pitch {

// Frames are centred on samples 0, 160, 320 and so on, hence the extra one: 16000 samples give 101
// frames.
std::size_t crepe_frame_count(std::size_t samples) noexcept {
  return samples / kCrepeHop + 1;
}

namespace detail {

// Fills the first kCrepeFrame elements of out, which must be at least that long. Positions are
// signed because the window of an early frame starts before sample 0; positions outside the audio
// become zeros.
void crepe_frame_window(std::span<const float> samples, std::size_t frame, std::span<float> out) {
  const std::int64_t centre = static_cast<std::int64_t>(frame * kCrepeHop);
  const std::int64_t first = centre - static_cast<std::int64_t>(kCrepeFrame / 2);
  const std::int64_t n = static_cast<std::int64_t>(samples.size());
  for (std::size_t i = 0; i < kCrepeFrame; ++i) {
    const std::int64_t at = first + static_cast<std::int64_t>(i);
    out[i] = at >= 0 && at < n ? samples[static_cast<std::size_t>(at)] : 0.0f;
  }
}

}  // namespace detail

// Gives a half-open range of frames whose times lie from start_ms to end_ms, both included. For 25
// to 50 ms it returns {3, 6}, the frames at 30, 40 and 50 ms.
std::pair<std::size_t, std::size_t> crepe_frames_between(std::span<const float> matrix,
                                                         std::uint64_t start_ms,
                                                         std::uint64_t end_ms) noexcept {
  const std::size_t frames = matrix.size() / kCrepeBins;
  // Frame f lies at round(f x 160 / 16000 x 1000) ms = 10 f ms.
  const auto time = [](std::size_t f) { return static_cast<std::uint64_t>(f) * 10; };
  std::size_t lo = 0, hi = frames;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (time(mid) >= start_ms)
      hi = mid;
    else
      lo = mid + 1;
  }
  const std::size_t first = lo;
  lo = 0;
  hi = frames;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (time(mid) > end_ms)
      hi = mid;
    else
      lo = mid + 1;
  }
  const std::size_t last = lo;
  // A reversed time range can put last before first; it becomes an empty range.
  if (first >= last) return {first, first};
  return {first, last};
}

}  // namespace pitch
