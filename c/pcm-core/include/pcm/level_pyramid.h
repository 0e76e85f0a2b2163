#pragma once
// Waveform level pyramid: interleaved samples are accumulated into a fixed number
// of equal frame bins (level 0); each further level merges neighbouring pairs of
// the level below until one point covers everything. Peak and RMS ignore
// non-finite samples, whose frames still count.

#include <cstdint>
#include <span>
#include <vector>

namespace pcm {

struct LevelPoint {
  std::uint64_t start = 0;  // first frame covered
  std::uint64_t end = 0;    // frame after the last covered
  float peak = 0.0f;        // largest finite magnitude
  float rms = 0.0f;         // sqrt(sum of squares / max(count, 1))

  friend bool operator==(const LevelPoint&, const LevelPoint&) = default;
};

// Level 0 first; the last level holds one point. Empty when no frame arrived.
using LevelPyramid = std::vector<std::vector<LevelPoint>>;

class LevelAccumulator {
 public:
  // Bins are laid out for `total_frames` (at least 1); bins = min(requested, total).
  // `requested_bins` must be at least 1 and `channels` at least 1 (callers check).
  LevelAccumulator(std::uint64_t total_frames, std::uint64_t requested_bins,
                   std::uint64_t channels);

  // Adds whole interleaved frames in order; frames beyond the total land in the
  // last bin. A slice that is not a whole number of frames is a caller fault and
  // stops the program ("incomplete channel frame").
  void push_interleaved(std::span<const float> samples);

  LevelPyramid finish() &&;

  std::uint64_t bin_count() const noexcept { return bins_.size(); }

 private:
  struct Bin {
    double sum_squares = 0.0;
    std::uint64_t count = 0;
    std::uint64_t frames = 0;
    float peak = 0.0f;
  };
  std::uint64_t bin_end(std::uint64_t k) const noexcept;  // ceil((k + 1) * T / B)

  std::vector<Bin> bins_;
  std::uint64_t channels_;
  std::uint64_t total_frames_;
  std::uint64_t consumed_ = 0;
  std::uint64_t current_ = 0;
  std::uint64_t current_end_ = 0;
};

}  // namespace pcm
