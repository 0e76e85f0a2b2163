// The master bus through the mix-bus plug-in, delayed by exactly its latency.

#include <algorithm>

#include "vst3host/master_insert.h"

namespace vst3host {

MasterInsertProcessor::MasterInsertProcessor(SharedPlugin plugin, std::uint32_t latency)
    : plugin_(std::move(plugin)),
      latency_(latency),
      ring_left_(latency, 0.0f),
      ring_right_(latency, 0.0f),
      scratch_left_(kMasterChunkFrames, 0.0f),
      scratch_right_(kMasterChunkFrames, 0.0f) {}

void MasterInsertProcessor::process(std::span<float> left, std::span<float> right,
                                    playback::InsertTransport) noexcept {
  const std::size_t frames = std::min(left.size(), right.size());
  for (std::size_t start = 0; start < frames; start += kMasterChunkFrames) {
    const std::size_t n = std::min(kMasterChunkFrames, frames - start);
    process_chunk(left.subspan(start, n), right.subspan(start, n));
  }
}

void MasterInsertProcessor::process_chunk(std::span<float> left, std::span<float> right) noexcept {
  const std::size_t n = left.size();
  // The input from `latency` frames ago, kept for every frame the plug-in does not
  // deliver.
  for (std::size_t j = 0; j < n; ++j) {
    float l = left[j], r = right[j];
    if (latency_ != 0) {
      std::swap(l, ring_left_[position_]);
      std::swap(r, ring_right_[position_]);
      if (++position_ == latency_) position_ = 0;
    }
    scratch_left_[j] = l;
    scratch_right_[j] = r;
  }
  const auto outcome = plugin_.process_block(left, right, {}, {}, std::nullopt);
  std::size_t m = n;
  if (outcome && *outcome == ProcessOutcome::Processed) {
    // After a gap the plug-in's first `latency` frames are its own pre-roll.
    m = static_cast<std::size_t>(std::min<std::uint64_t>(n, replace_));
    replace_ -= m;
  } else {
    replace_ = latency_;
  }
  std::copy_n(scratch_left_.begin(), m, left.begin());
  std::copy_n(scratch_right_.begin(), m, right.begin());
}

void MasterInsertProcessor::reset() noexcept {
  plugin_.reset();
  std::fill(ring_left_.begin(), ring_left_.end(), 0.0f);
  std::fill(ring_right_.begin(), ring_right_.end(), 0.0f);
  position_ = 0;
  replace_ = 0;
}

}  // namespace vst3host
