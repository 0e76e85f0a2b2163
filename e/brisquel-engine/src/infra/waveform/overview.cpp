/*
 * Reduces a take to peak levels for drawing. WaveformSource keeps a cleaned copy of the audio and
 * builds a pyramid of block maxima once, so that range_peak can answer for a long frame range
 * without scanning it. bucket_levels cuts a span into buckets and asks for one peak per bucket,
 * and waveform_overview does this for the whole take with a gain taken from its overall peak.
 */
#include "brisquel/infra/waveform/overview.h"

#include <algorithm>
#include <cmath>

#include "brisquel/infra/audio/levels.h"

namespace brisquel {

WaveformSource::WaveformSource(const pcm::AudioBuffer& take) : audio_(take) {
  // Cleaned before the pyramid is built, so the stored maxima and the later edge scans work from
  // the same finite samples.
  for (float& x : audio_.samples)
    if (!std::isfinite(x)) x = 0.0f;
  frames_ = audio_.frames();
  levels_.push_back(block_peaks(audio_));
  while (levels_.back().size() > 1) levels_.push_back(chunk_maxima(levels_.back(), 2));
}

float WaveformSource::range_peak(std::uint64_t first, std::uint64_t end) const {
  end = std::min(end, frames_);
  if (first >= end) return 0.0f;
  // The start rounds up and the end rounds down, so [b0, b1) holds only blocks lying wholly in the
  // range. The partial edges are scanned sample by sample.
  const std::uint64_t b0 = (first + kPeakBlockFrames - 1) / kPeakBlockFrames;
  const std::uint64_t b1 = end / kPeakBlockFrames;
  if (b0 >= b1) return downmix_peak(audio_, first, end);
  float peak = std::max(downmix_peak(audio_, first, b0 * kPeakBlockFrames),
                        downmix_peak(audio_, b1 * kPeakBlockFrames, end));
  // Whole blocks [b0, b1): climb the pyramid taking only nodes inside the range.
  std::uint64_t lo = b0, hi = b1;
  // For blocks [3, 8), level 0 takes block 3 and leaves [4, 8). Halving gives [2, 4), then [1, 2),
  // where node 1 of level 2 covers blocks 4 to 7 at once.
  for (std::size_t level = 0; lo < hi && level < levels_.size(); ++level) {
    const std::vector<float>& v = levels_[level];
    if (lo & 1) peak = std::max(peak, v[lo++]);
    if (hi & 1) peak = std::max(peak, v[--hi]);
    lo /= 2;
    hi /= 2;
  }
  return peak;
}

std::vector<float> bucket_levels(const WaveformSource& source, std::uint64_t first_frame,
                                 std::uint64_t frame_count, BucketRange buckets, float gain) {
  std::vector<float> out;
  if (buckets.count == 0) return out;
  const std::uint64_t end = std::min(buckets.end, buckets.count);
  const unsigned __int128 n = frame_count;
  for (std::uint64_t i = buckets.first; i < end; ++i) {
    // Neighbouring buckets share a bound, so no frame is lost or counted twice: 10 frames in 4
    // buckets cut at 0, 2, 5, 7 and 10. The 128-bit product cannot overflow.
    const auto lo = static_cast<std::uint64_t>(i * n / buckets.count);
    const auto hi = static_cast<std::uint64_t>((i + 1) * n / buckets.count);
    const float level = source.range_peak(first_frame + lo, first_frame + hi) * gain;
    out.push_back(std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f);
  }
  return out;
}

std::vector<float> waveform_overview(const WaveformSource& source) {
  const std::uint64_t frames = source.frames();
  const std::uint64_t m = std::min(frames, kOverviewMaxBuckets);
  const float overall = source.range_peak(0, frames);
  // A take peaking at 0.01 or less keeps gain 1, so that near-silence is not stretched to full
  // height. A peak of 0.5 gives gain 2.
  const float gain = overall > 0.01f ? 1.0f / overall : 1.0f;
  return bucket_levels(source, 0, frames, {0, m, m}, gain);
}

}  // namespace brisquel
