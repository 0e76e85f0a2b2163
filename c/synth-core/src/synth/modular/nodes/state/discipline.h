#pragma once
// The binary32 and binary64 discipline every node's outputs pass, in vector registers:
// shared by the node evaluation and the epoch loop's Output step, which inlines it.
// Internal to the runtime.

#include <emmintrin.h>

#include <limits>

namespace synth {
// Internal linkage, as in one file: each includer inlines its own copy.
namespace {

constexpr float kOutputLimit = 1000000.0f;

// Finite values clamped to the limit, the others 0 (the same values as isfinite and
// std::clamp, signed zeros kept). Every node's frame ends here, and the compiler leaves a
// loop of unknown length scalar, so it goes by hand in vector registers: max then min
// gives the clamp for every finite value (-0 stays -0, as neither bound is zero), and the
// finite mask turns NaN and the infinities into +0. The tail takes the same operations on
// one lane at a time (most nodes have a single output), without the scalar form's branches.
[[gnu::always_inline]] inline __m128 disciplined(__m128 v) noexcept {
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 finite =
      _mm_cmple_ps(_mm_and_ps(v, magnitude), _mm_set1_ps(std::numeric_limits<float>::max()));
  const __m128 clamped =
      _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-kOutputLimit)), _mm_set1_ps(kOutputLimit));
  return _mm_and_ps(finite, clamped);
}

[[gnu::always_inline]] inline __m128d disciplined(__m128d v) noexcept {
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m128d finite =
      _mm_cmple_pd(_mm_and_pd(v, magnitude), _mm_set1_pd(std::numeric_limits<double>::max()));
  const __m128d clamped = _mm_min_pd(_mm_max_pd(v, _mm_set1_pd(-double{kOutputLimit})),
                                     _mm_set1_pd(double{kOutputLimit}));
  return _mm_and_pd(finite, clamped);
}

}  // namespace
}  // namespace synth
