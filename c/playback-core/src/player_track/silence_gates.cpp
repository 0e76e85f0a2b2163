/*
 * Tells whether a position lies in a silent range and whether playback state should reset there.
 * It remembers the previous position and range count, so successive checks must follow the
 * playhead.
 */
#include "playback/silence_gates.h"

#include <algorithm>

namespace playback {

// Ranges must be sorted by start and not overlap, because only the last one starting at or before
// p is examined. The end is exclusive.
GateAnswer SilenceGates::check(double p) noexcept {
  if (ranges_.empty()) return {};
  // Number of ranges whose start <= p.
  const auto it = std::upper_bound(ranges_.begin(), ranges_.end(), p,
                                   [](double pos, const auto& r) { return pos < static_cast<double>(r.first); });
  const std::uint64_t l = static_cast<std::uint64_t>(it - ranges_.begin());
  const bool gated = l > 0 && p < static_cast<double>(ranges_[l - 1].second);
  // Moving forward, any newly passed start triggers a reset, even if the whole range was skipped:
  // with a range 100 to 200, going from 50 to 250 resets without being gated. After a backward
  // move or new ranges, only landing inside one does.
  const bool reset = valid_ && p >= last_position_ ? l > last_count_ : gated;
  valid_ = true;
  last_position_ = p;
  last_count_ = l;
  return {gated, reset};
}

// The caller gets the old ranges back in its vector, and the next check starts without history.
void SilenceGates::swap_ranges(std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) noexcept {
  ranges_.swap(ranges);
  valid_ = false;
}

}  // namespace playback
