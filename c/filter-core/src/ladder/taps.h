#pragma once
// The ten multimode taps of a ladder sample from the feedback-corrected input u and the
// stage outputs y1..y4, before the output rule. One formula for the single step (double)
// and the lockstep kernel (four lanes a vector): the grouping fixes the roundings, so both
// must take it from here. Internal linkage, so no AVX2 copy can stand in for a baseline one.

#include <array>

namespace filter {
namespace {

template <typename T>
inline std::array<T, 10> ladder_tap_values(T u, T y1, T y2, T y3, T y4) noexcept {
  return {y1,
          y2,
          y3,
          y4,
          u - y1,
          (u - 2.0 * y1) + y2,
          (3.0 * y2 + (u - 3.0 * y1)) - y3,
          ((6.0 * y2 + (u - 4.0 * y1)) - 4.0 * y3) + y4,
          2.0 * (y1 - y2),
          4.0 * (y4 + (y2 - 2.0 * y3))};
}

}  // namespace
}  // namespace filter
