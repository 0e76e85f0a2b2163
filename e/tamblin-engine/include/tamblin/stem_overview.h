#pragma once
// StemOverview: the level overview of one loaded stem for its timeline lane.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tamblin {

struct StemOverview {
  std::vector<float> peaks;  // largest absolute sample per bucket
  std::vector<float> rms;    // root mean square per bucket
  std::uint64_t durationMs = 0;
};

// Six overviews indexed by StemKind; shared and read-only once built.
using StemOverviews = std::shared_ptr<const std::array<StemOverview, 6>>;

}  // namespace tamblin
