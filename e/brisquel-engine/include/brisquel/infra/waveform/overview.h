#pragma once
// The level strip drawn under the piano roll: a take reduced once to 64-frame
// block peaks and a max pyramid over them, from which any span of frames is drawn
// into at most 720 bucket levels in 0..1. [worker] to build, [any thread] to read.

#include <cstdint>
#include <vector>

#include "pcm/audio_buffer.h"

namespace brisquel {

inline constexpr std::uint64_t kOverviewMaxBuckets = 720;

// A take prepared for drawing: its samples with non-finite values set to 0, the
// block peaks and the pyramid levels (level 0 is the block peaks, each next level
// the pairwise maxima of the one below, down to one value).
class WaveformSource {
 public:
  explicit WaveformSource(const pcm::AudioBuffer& take);

  std::uint64_t frames() const noexcept { return frames_; }
  // Peak downmix level over the frames [first, end): partial blocks from the
  // samples, whole blocks from the pyramid. 0 when empty.
  float range_peak(std::uint64_t first, std::uint64_t end) const;
  const std::vector<std::vector<float>>& pyramid() const noexcept { return levels_; }

 private:
  pcm::AudioBuffer audio_;
  std::uint64_t frames_ = 0;
  std::vector<std::vector<float>> levels_;
};

// Buckets [first_bucket, end_bucket) of a span of `frame_count` frames from
// `first_frame` shown in `bucket_count` buckets: bucket i covers frames
// [a + floor(i n / m), a + floor((i + 1) n / m)); its level is the source's peak
// there times `gain`, limited to 1.
struct BucketRange {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  std::uint64_t count = 0;
};
std::vector<float> bucket_levels(const WaveformSource& source, std::uint64_t first_frame,
                                 std::uint64_t frame_count, BucketRange buckets, float gain);

// The whole take in min(frames, 720) buckets, scaled to its overall peak when that
// exceeds 0.01 (a near-silent take is drawn unscaled).
std::vector<float> waveform_overview(const WaveformSource& source);

}  // namespace brisquel
