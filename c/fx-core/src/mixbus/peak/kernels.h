#pragma once
// The true-peak predictor's two wide loops, defined once per instruction set
// from one body: the eight interpolation phases are eight independent lanes, and
// every lane adds its products in the same order at every level, so each level
// gives the same bits. [audio thread]

namespace fx::mixbus::peak {

inline constexpr unsigned kWindow = 129;  // frames the predictor looks at
inline constexpr unsigned kPhases = 8;    // interpolation phases, one lane each

// The window's entries from its oldest frame on, each kWindow entries long.
struct WindowView {
  const float* left;
  const float* late_left;
  const float* right;
  const float* late_right;
  const float* variation;
};

// Per phase, the interpolated point's share of each block boundary: previous,
// current and next.
struct BoundaryShares {
  float previous_left[kPhases], current_left[kPhases], next_left[kPhases];
  float previous_right[kPhases], current_right[kPhases], next_right[kPhases];
};

using Taps = float[kPhases];

// Per phase, the sum over j of bound[j] * variation[j + 1] (j = 0..127).
using VariationTermsFn = void (*)(const float* bound, const float* variation,
                                  float* terms) noexcept;
// Frames 0..f-1 share in the previous and current boundaries, f..128 in the
// current and next ones (A = x - late with the earlier, late with the later).
using BoundarySharesFn = void (*)(const Taps* taps, const WindowView& window, unsigned f,
                                  BoundaryShares& out) noexcept;

struct Kernels {
  VariationTermsFn variation_terms;
  BoundarySharesFn boundary_shares;
  const char* name;
};

// Baseline x86-64: two SSE quads per step.
Kernels baseline_kernels() noexcept;
// One 256-bit register per step; only where the processor has AVX.
Kernels avx_kernels() noexcept;
// AVX when the processor and system support it, else the baseline; chosen once.
// [any thread]
const Kernels& chosen_kernels() noexcept;

}  // namespace fx::mixbus::peak
