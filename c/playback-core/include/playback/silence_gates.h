#pragma once
// Frame ranges in which a track is known to be silent and is not read at all;
// entering one (or landing in one after a jump back) asks for a stage reset.

#include <cstdint>
#include <utility>
#include <vector>

namespace playback {

struct GateAnswer {
  bool gated = false;
  bool reset_stage = false;
};

class SilenceGates {
 public:
  SilenceGates() = default;
  // Ranges sorted by start, end exclusive.
  explicit SilenceGates(std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges)
      : ranges_(std::move(ranges)) {}

  // Updates the tracker's memory. [audio thread]
  GateAnswer check(double position) noexcept;
  // Exchanges the range table (the renderer swaps tables with a new source set)
  // and clears the memory. [audio thread]
  void swap_ranges(std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) noexcept;
  void clear_memory() noexcept { valid_ = false; }

  const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges() const noexcept {
    return ranges_;
  }

 private:
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;
  bool valid_ = false;
  double last_position_ = 0.0;
  std::uint64_t last_count_ = 0;
};

}  // namespace playback
