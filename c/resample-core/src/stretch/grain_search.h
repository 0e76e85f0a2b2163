#pragma once
// The placement of grains, shared by the block search and the renderer.

#include <cstdint>
#include <vector>

#include "resample/stretch_plan.h"
#include "resample/stretch_source.h"
#include "resample/wsola_profile.h"
#include "resample/wsola_render.h"

namespace resample {

// The N frames a grain is matched against, as doubles; `right` is empty for mono.
struct GrainReference {
  std::vector<double> left, right;
  // Frames start + fraction .. start + fraction + N (mirrored at the window's
  // source end).
  void copy_from(const WsolaProfile& profile, const StretchSourceView& view,
                 const StretchWindow& window, std::uint64_t start, double fraction);
};

// A grain's source position: a frame and a fraction of a frame (-0.5 .. 0.5).
struct GrainPosition {
  std::uint64_t frame;
  double fraction;
};

// The frame at pos + fraction of a stretched window: positions at or past the
// source end mirrored, taps before the source start held at it; fractions
// through the 32-tap sinc interpolator. [any thread]
StereoFrame frame_between(const StretchSourceView& view, const StretchWindow& window,
                          std::uint64_t pos, double fraction) noexcept;

// The candidate in [lo, hi] whose N frames best continue `reference`: a coarse
// pass at the profile's stride, then a pass at step 1 around the winner, then
// the peak between the winner's neighbours; the nominal position wins ties and
// stands (fraction 0) when no candidate scores 0.2. [worker]
GrainPosition search_grain_position(const WsolaProfile& profile, const StretchSourceView& view,
                                    const StretchWindow& window, const GrainReference& reference,
                                    std::uint64_t nominal, std::uint64_t lo,
                                    std::uint64_t hi) noexcept;

// Block `block` of a stretched window given block - 1's grains: the grain chain
// continued by one block. [worker]
StretchResult<GrainBlock> next_grain_block(const WsolaProfile& profile,
                                           const StretchSourceView& view,
                                           const StretchWindow& window, std::uint64_t block,
                                           const GrainBlock& previous, StretchCancel cancel);

}  // namespace resample
