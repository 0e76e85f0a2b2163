#pragma once
// The placement of one grain, shared by the block search and the seam alignment.

#include <cstdint>
#include <vector>

#include "resample/stretch_plan.h"
#include "resample/stretch_source.h"
#include "resample/wsola_profile.h"

namespace resample {

// The N frames a grain is matched against, as doubles; `right` is empty for mono.
struct GrainReference {
  std::vector<double> left, right;
  // Frames start .. start + n (mirrored at the window's source end).
  void copy_from(const StretchSourceView& view, const StretchWindow& window, std::uint64_t start,
                 std::uint64_t n);
};

// The candidate in [lo, hi] whose N frames best continue `reference`: a coarse
// pass at the profile's stride, then a pass at step 1 around the winner; the
// nominal position wins ties and stands when no candidate scores 0.2. [worker]
std::uint64_t search_grain_position(const WsolaProfile& profile, const StretchSourceView& view,
                                    const StretchWindow& window, const GrainReference& reference,
                                    std::uint64_t nominal, std::uint64_t lo,
                                    std::uint64_t hi) noexcept;

// Like search_grain_position, but of the candidates scoring within `tolerance`
// of the best it takes the one nearest `nominal`. [worker]
std::uint64_t search_nearest_match(const WsolaProfile& profile, const StretchSourceView& view,
                                   const StretchWindow& window, const GrainReference& reference,
                                   std::uint64_t nominal, std::uint64_t lo, std::uint64_t hi,
                                   double tolerance);

}  // namespace resample
