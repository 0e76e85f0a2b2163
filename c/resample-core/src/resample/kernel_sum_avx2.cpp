/*
 * Computes the 256-tap dot product in two 8-wide accumulators, sixteen taps per pass, then folds
 * the sixteen lanes into one float.
 */
#include <immintrin.h>

#include "kernel_sum.h"

namespace resample::detail {

__attribute__((target("avx2"))) float kernel_sum_avx2(const float* x, const float* row) noexcept {
  __m256 lanes_0_7 = _mm256_setzero_ps();
  __m256 lanes_8_15 = _mm256_setzero_ps();
  for (int i = 0; i < 256; i += 16) {
    lanes_0_7 =
        _mm256_add_ps(lanes_0_7, _mm256_mul_ps(_mm256_loadu_ps(x + i), _mm256_loadu_ps(row + i)));
    lanes_8_15 = _mm256_add_ps(
        lanes_8_15, _mm256_mul_ps(_mm256_loadu_ps(x + i + 8), _mm256_loadu_ps(row + i + 8)));
  }
  // Lane j is added to lane j + 4 within each register. Float addition is not associative, so
  // regrouping these sums could change the result's bits.
  const __m128 s01 =
      _mm_add_ps(_mm256_castps256_ps128(lanes_0_7), _mm256_extractf128_ps(lanes_0_7, 1));
  const __m128 s23 =
      _mm_add_ps(_mm256_castps256_ps128(lanes_8_15), _mm256_extractf128_ps(lanes_8_15, 1));
  float s[4];
  _mm_storeu_ps(s, _mm_add_ps(s01, s23));
  return (s[0] + s[1]) + (s[2] + s[3]);
}

}  // namespace resample::detail
