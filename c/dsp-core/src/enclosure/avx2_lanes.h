#pragma once
// Lane tests and the outward step of binary64 bounds, four at a time. Only files built
// for AVX2 include this header (they alone may hold wide registers), and each keeps its own
// internal copies, so the linker can never hand one to code built for another instruction set.

#include <immintrin.h>

namespace dsp::avx2 {
namespace {

// All ones in every lane whose value is finite.
__m256d finite(__m256d v) noexcept {
  return _mm256_cmp_pd(_mm256_sub_pd(v, v), _mm256_setzero_pd(), _CMP_EQ_OQ);
}

// All ones in every lane holding a zero of either sign.
__m256d is_zero(__m256d v) noexcept {
  return _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_EQ_OQ);
}

// One binary64 step toward -inf (toward +inf when up), on the bit pattern; a zero of either
// sign becomes the smallest subnormal of the step's sign. An infinite result of a finite
// value is left to the caller's finiteness test.
__m256d step(__m256d v, bool up) noexcept {
  const __m256d z = _mm256_setzero_pd();
  const __m256i toward = _mm256_castpd_si256(_mm256_cmp_pd(v, z, up ? _CMP_GT_OQ : _CMP_LT_OQ));
  const __m256i one = _mm256_set1_epi64x(1);
  const __m256i delta = _mm256_sub_epi64(_mm256_and_si256(toward, _mm256_set1_epi64x(2)), one);
  const __m256d stepped = _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(v), delta));
  const __m256d tiny = _mm256_castsi256_pd(
      _mm256_set1_epi64x(up ? 1 : static_cast<long long>(0x8000000000000001ull)));
  return _mm256_blendv_pd(stepped, tiny, is_zero(v));
}

}  // namespace
}  // namespace dsp::avx2
