// The AVX2 lane step of the Taylor preparation. Built with -mavx2 only: no function with
// external linkage from a header is called here (the row and sums are read through plain
// pointers), so no inline copy compiled for AVX2 can be picked by the linker for baseline
// callers.

#include <immintrin.h>

#include "chains.h"

namespace dsp::detail {

namespace {

__m256d finite(__m256d v) noexcept {
  return _mm256_cmp_pd(_mm256_sub_pd(v, v), _mm256_setzero_pd(), _CMP_EQ_OQ);
}

__m256d is_zero(__m256d v) noexcept {
  return _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_EQ_OQ);
}

// One binary64 step toward -inf (toward +inf when up) of finite values, on the bit
// pattern; a zero of either sign becomes the smallest subnormal of the step's sign. An
// infinite result of a finite value is caught by the caller's finiteness test.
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

__m256d negate(__m256d v) noexcept {
  return _mm256_xor_pd(v, _mm256_set1_pd(-0.0));
}

}  // namespace

bool taylor_lane_step_avx2(const HarmonicRow& row, const TaylorLaneStart& start, unsigned used,
                           TaylorLaneSums& sums) noexcept {
  const double* ratios = reinterpret_cast<const double*>(&row);
  const __m256i bits =
      _mm256_set_epi64x(used & 8 ? -1 : 0, used & 4 ? -1 : 0, used & 2 ? -1 : 0, used & 1 ? -1 : 0);
  const __m256d lanes = _mm256_castsi256_pd(bits);
  const __m256d z = _mm256_setzero_pd();
  // Unused lanes run on exact zeros and are never stored.
  __m256d lo[kTaylorOrders];
  __m256d hi[kTaylorOrders];
  lo[0] = _mm256_and_pd(_mm256_load_pd(start.lower[0]), lanes);
  hi[0] = _mm256_and_pd(_mm256_load_pd(start.upper[0]), lanes);
  lo[1] = _mm256_and_pd(_mm256_load_pd(start.lower[1]), lanes);
  hi[1] = _mm256_and_pd(_mm256_load_pd(start.upper[1]), lanes);
  __m256d good = _mm256_and_pd(_mm256_and_pd(finite(lo[0]), finite(hi[0])),
                               _mm256_and_pd(finite(lo[1]), finite(hi[1])));
  good = _mm256_and_pd(good, _mm256_and_pd(_mm256_cmp_pd(lo[0], hi[0], _CMP_LE_OQ),
                                           _mm256_cmp_pd(lo[1], hi[1], _CMP_LE_OQ)));
  for (std::size_t m = 0; m + 2 < kTaylorOrders; ++m) {
    // v x r for a positive r: the lower bound takes r's lower end when v's lower bound is
    // not negative, else its upper end; the upper bound the other way round.
    const __m256d r_lo = _mm256_set1_pd(ratios[2 * (m + 1)]);
    const __m256d r_hi = _mm256_set1_pd(ratios[2 * (m + 1) + 1]);
    const __m256d l = lo[m];
    const __m256d h = hi[m];
    const __m256d p_lo =
        _mm256_mul_pd(l, _mm256_blendv_pd(r_hi, r_lo, _mm256_cmp_pd(l, z, _CMP_GE_OQ)));
    const __m256d p_hi =
        _mm256_mul_pd(h, _mm256_blendv_pd(r_lo, r_hi, _mm256_cmp_pd(h, z, _CMP_GE_OQ)));
    const __m256d zero = _mm256_and_pd(is_zero(l), is_zero(h));
    // An exactly zero term gives the product [+0, +0], not stepped.
    const __m256d q_lo = _mm256_andnot_pd(zero, step(p_lo, false));
    const __m256d q_hi = _mm256_andnot_pd(zero, step(p_hi, true));
    good = _mm256_and_pd(good, _mm256_and_pd(finite(q_lo), finite(q_hi)));
    // The negation of a finite ordered enclosure is exact.
    lo[m + 2] = negate(q_hi);
    hi[m + 2] = negate(q_lo);
  }
  // Sums: a zero term leaves the sum, a zero sum takes the term, else the outward sum.
  __m256d out_lo[kTaylorOrders];
  __m256d out_hi[kTaylorOrders];
  for (std::size_t m = 0; m < kTaylorOrders; ++m) {
    const __m256d s_lo = _mm256_load_pd(sums.lower[m]);
    const __m256d s_hi = _mm256_load_pd(sums.upper[m]);
    const __m256d a_lo = _mm256_add_pd(s_lo, lo[m]);
    const __m256d a_hi = _mm256_add_pd(s_hi, hi[m]);
    const __m256d t_lo = step(a_lo, false);
    const __m256d t_hi = step(a_hi, true);
    good = _mm256_and_pd(good, _mm256_and_pd(_mm256_and_pd(finite(s_lo), finite(s_hi)),
                                             _mm256_and_pd(finite(t_lo), finite(t_hi))));
    const __m256d term_zero = _mm256_and_pd(is_zero(lo[m]), is_zero(hi[m]));
    const __m256d sum_zero = _mm256_and_pd(is_zero(s_lo), is_zero(s_hi));
    __m256d r_lo = _mm256_blendv_pd(t_lo, lo[m], sum_zero);
    __m256d r_hi = _mm256_blendv_pd(t_hi, hi[m], sum_zero);
    const __m256d keep =
        _mm256_or_pd(term_zero, _mm256_xor_pd(lanes, _mm256_castsi256_pd(_mm256_set1_epi64x(-1))));
    out_lo[m] = _mm256_blendv_pd(r_lo, s_lo, keep);
    out_hi[m] = _mm256_blendv_pd(r_hi, s_hi, keep);
  }
  // Only the used lanes must be finite; the others hold zeros.
  const __m256d failed = _mm256_andnot_pd(good, lanes);
  if (_mm256_movemask_pd(failed) != 0) return false;
  for (std::size_t m = 0; m < kTaylorOrders; ++m) {
    _mm256_store_pd(sums.lower[m], out_lo[m]);
    _mm256_store_pd(sums.upper[m], out_hi[m]);
  }
  return true;
}

}  // namespace dsp::detail
