#pragma once
// Four single-precision lanes and two double-precision lanes (GCC vector
// extensions). Lane operations are the
// element-wise IEEE operations, so a loop that runs four independent scalar
// computations side by side keeps their bits exactly. The helpers have internal
// linkage: a translation unit built with wider vector flags keeps its own copies
// and can never lend them to baseline code.

#include <cstddef>
#include <cstring>

namespace base {

using FloatLanes = float __attribute__((vector_size(16)));
inline constexpr std::size_t kFloatLanes = 4;

// Unaligned load and store of four consecutive floats. [any thread]
[[maybe_unused]] static inline FloatLanes load_lanes(const float* p) noexcept {
  FloatLanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[maybe_unused]] static inline void store_lanes(float* p, FloatLanes v) noexcept {
  std::memcpy(p, &v, sizeof v);
}

using DoubleLanes = double __attribute__((vector_size(16)));
inline constexpr std::size_t kDoubleLanes = 2;

// Unaligned load and store of two consecutive doubles. [any thread]
[[maybe_unused]] static inline DoubleLanes load_lanes(const double* p) noexcept {
  DoubleLanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[maybe_unused]] static inline void store_lanes(double* p, DoubleLanes v) noexcept {
  std::memcpy(p, &v, sizeof v);
}

}  // namespace base
