/*
 * Gathers peak and RMS figures from a stream of interleaved samples and folds them into ever
 * coarser levels. The constructor lays out the bins, push_interleaved fills them in order over one
 * or more calls, and finish turns the filled ones into points and merges pairs until one is left.
 * Bins keep sums of squares and counts instead of RMS values, so merging weights them by their
 * samples.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/invariant.h"
#include "base/muldiv.h"
#include "pcm/level_pyramid.h"

namespace pcm {

LevelAccumulator::LevelAccumulator(std::uint64_t total_frames, std::uint64_t requested_bins,
                                   std::uint64_t channels)
    : channels_(channels), total_frames_(total_frames < 1 ? 1 : total_frames) {
  // Both values are divisors later: the bin count in bin_end, the channel count in
  // push_interleaved.
  if (requested_bins < 1 || channels_ < 1) {
    base::fail_invariant("level accumulator needs at least one bin and one channel");
  }
  // With no more bins than frames, a bin spans at least one frame.
  const std::uint64_t bins = requested_bins < total_frames_ ? requested_bins : total_frames_;
  bins_.assign(bins, Bin{});
  current_end_ = bin_end(0);
}

// Multiplying before dividing spreads the remainder: 10 frames in 4 bins end at 3, 5, 8 and 10.
std::uint64_t LevelAccumulator::bin_end(std::uint64_t k) const noexcept {
  return base::mul_div_ceil(k + 1, total_frames_, bins_.size()).value_or(UINT64_MAX);
}

void LevelAccumulator::push_interleaved(std::span<const float> samples) {
  if (samples.size() % channels_ != 0) {
    base::fail_invariant("incomplete channel frame");
  }
  std::uint64_t remaining = samples.size() / channels_;
  const float* p = samples.data();
  const std::uint64_t last = bins_.size() - 1;
  while (remaining > 0) {
    if (consumed_ == current_end_ && current_ < last) {
      ++current_;
      current_end_ = bin_end(current_);
    }
    std::uint64_t take = remaining;
    // Stops at the bin's end, except in the last bin, which also takes frames beyond the total.
    if (current_ < last && current_end_ - consumed_ < take) take = current_end_ - consumed_;
    Bin& bin = bins_[current_];
    const std::uint64_t n = take * channels_;
    for (std::uint64_t i = 0; i < n; ++i) {
      const float x = p[i];
      // Skipped samples are not counted either, so they do not lower the RMS.
      if (!std::isfinite(x)) continue;
      const float m = std::fabs(x);
      if (m > bin.peak || std::isnan(bin.peak)) bin.peak = m;
      bin.sum_squares += static_cast<double>(x) * static_cast<double>(x);
      ++bin.count;
    }
    p += n;
    consumed_ += take;
    bin.frames += take;
    remaining -= take;
  }
}

LevelPyramid LevelAccumulator::finish() && {
  std::vector<Bin> level;
  level.reserve(bins_.size());
  // Bins that a short stream never reached are left out.
  for (const Bin& b : bins_)
    if (b.frames != 0) level.push_back(b);
  LevelPyramid pyramid;
  if (level.empty()) return pyramid;

  auto make_points = [](const std::vector<Bin>& bins) {
    std::vector<LevelPoint> points(bins.size());
    // Positions are rebuilt by adding up frame counts, which works because bins stay in stream
    // order.
    std::uint64_t start = 0;
    for (std::size_t i = 0; i < bins.size(); ++i) {
      const Bin& b = bins[i];
      const double denom = static_cast<double>(b.count > 0 ? b.count : 1);
      points[i] = LevelPoint{start, start + b.frames, b.peak,
                             static_cast<float>(std::sqrt(b.sum_squares / denom))};
      start += b.frames;
    }
    return points;
  };

  pyramid.push_back(make_points(level));
  while (level.size() > 1) {
    std::vector<Bin> next((level.size() + 1) / 2);
    for (std::size_t i = 0; i < next.size(); ++i) {
      Bin merged = level[2 * i];
      // An odd bin at the end moves up unmerged: 5 bins become 3, then 2, then 1.
      if (2 * i + 1 < level.size()) {
        const Bin& b = level[2 * i + 1];
        merged.sum_squares += b.sum_squares;
        merged.count += b.count;
        merged.frames += b.frames;
        if (b.peak > merged.peak || std::isnan(merged.peak)) merged.peak = b.peak;
      }
      next[i] = merged;
    }
    level = std::move(next);
    pyramid.push_back(make_points(level));
  }
  return pyramid;
}

}  // namespace pcm
