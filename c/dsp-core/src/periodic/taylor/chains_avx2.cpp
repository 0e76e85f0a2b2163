// The AVX2 lane step of the Taylor preparation. Built with -mavx2 only: no function with
// external linkage from a header is called here (the row and sums are read through plain
// pointers), so no inline copy compiled for AVX2 can be picked by the linker for baseline
// callers.

#include <immintrin.h>

#include "chains.h"
#include "enclosure/avx2_lanes.h"

namespace dsp::detail {

namespace {

using avx2::finite;
using avx2::is_zero;
using avx2::step;

__m256d negate(__m256d v) noexcept {
  return _mm256_xor_pd(v, _mm256_set1_pd(-0.0));
}

struct Lanes {
  __m256d lo;
  __m256d hi;
};

__m256d zero_pair(Lanes v) noexcept {
  return _mm256_and_pd(is_zero(v.lo), is_zero(v.hi));
}

// [+0, +0] in the lanes of `mask`.
Lanes clear(Lanes v, __m256d mask) noexcept {
  return {_mm256_andnot_pd(mask, v.lo), _mm256_andnot_pd(mask, v.hi)};
}

Lanes choose(Lanes otherwise, Lanes chosen, __m256d mask) noexcept {
  return {_mm256_blendv_pd(otherwise.lo, chosen.lo, mask),
          _mm256_blendv_pd(otherwise.hi, chosen.hi, mask)};
}

// The hull of two products stepped outward; `good` collects their finiteness.
Lanes hull_of_two(__m256d a, __m256d b, __m256d& good) noexcept {
  good = _mm256_and_pd(good, _mm256_and_pd(finite(a), finite(b)));
  return {step(_mm256_min_pd(a, b), false), step(_mm256_max_pd(a, b), true)};
}

// detail::point_times(p, [lo, hi]) for a point p per lane and a shared enclosure.
Lanes point_times(__m256d p, double lo, double hi, __m256d& good) noexcept {
  const Lanes r =
      hull_of_two(_mm256_mul_pd(p, _mm256_set1_pd(lo)), _mm256_mul_pd(p, _mm256_set1_pd(hi)), good);
  const bool shared_zero = lo == 0.0 && hi == 0.0;
  const __m256d zero = shared_zero ? _mm256_castsi256_pd(_mm256_set1_epi64x(-1)) : is_zero(p);
  return clear(r, zero);
}

// The sum bounds stepped outward; `good` collects their order and finiteness.
Lanes outward_sum(__m256d lo, __m256d hi, __m256d& good) noexcept {
  good = _mm256_and_pd(good, _mm256_cmp_pd(hi, lo, _CMP_GE_OQ));
  const Lanes r{step(lo, false), step(hi, true)};
  good = _mm256_and_pd(good, _mm256_and_pd(finite(r.lo), finite(r.hi)));
  return r;
}

// Enclosure::sparse_scale(v, 2.0).
Lanes twice(Lanes v, __m256d& good) noexcept {
  const __m256d two = _mm256_set1_pd(2.0);
  return clear(hull_of_two(_mm256_mul_pd(v.lo, two), _mm256_mul_pd(v.hi, two), good), zero_pair(v));
}

// The first two terms of one lane's chain: 2 Re(p) and 2 Im(p) for p = (x + i y) z with
// z the shared box (re lo, re hi, im lo, im hi).
struct FirstTerms {
  Lanes v0;
  Lanes w;
};

FirstTerms first_terms(__m256d x, __m256d y, const double box[4], __m256d& good) noexcept {
  const Lanes p1 = point_times(x, box[0], box[1], good);
  const Lanes p2 = point_times(y, box[2], box[3], good);
  const Lanes p3 = point_times(x, box[2], box[3], good);
  const Lanes p4 = point_times(y, box[0], box[1], good);
  // Re: p1 for a zero p2, else -p2 for a zero p1, else p1 - p2.
  const __m256d p1_zero = zero_pair(p1);
  const __m256d p2_zero = zero_pair(p2);
  __m256d sub_good = good;
  Lanes re = outward_sum(_mm256_sub_pd(p1.lo, p2.hi), _mm256_sub_pd(p1.hi, p2.lo), sub_good);
  re = choose(re, Lanes{negate(p2.hi), negate(p2.lo)}, p1_zero);
  re = choose(re, p1, p2_zero);
  good = _mm256_blendv_pd(sub_good, good, _mm256_or_pd(p1_zero, p2_zero));
  // Im: p4 for a zero p3, else p3 for a zero p4, else p3 + p4.
  const __m256d p3_zero = zero_pair(p3);
  const __m256d p4_zero = zero_pair(p4);
  __m256d add_good = good;
  Lanes im = outward_sum(_mm256_add_pd(p3.lo, p4.lo), _mm256_add_pd(p3.hi, p4.hi), add_good);
  im = choose(im, p3, p4_zero);
  im = choose(im, p4, p3_zero);
  good = _mm256_blendv_pd(add_good, good, _mm256_or_pd(p3_zero, p4_zero));
  const Lanes v0 = twice(re, good);
  const Lanes w = twice(im, good);
  return {v0, w};
}

// -(v x r) for the positive ratio r = [ratio[0], ratio[1]]: the lower bound of v x r takes
// r's lower end when v's lower bound is not negative, else its upper end; the upper bound
// the other way round. An exactly zero v gives the product [+0, +0], not stepped, and the
// negation of a finite ordered enclosure is exact.
Lanes negated_ratio_product(Lanes v, const double* ratio, __m256d& good) noexcept {
  const __m256d z = _mm256_setzero_pd();
  const __m256d r_lo = _mm256_set1_pd(ratio[0]);
  const __m256d r_hi = _mm256_set1_pd(ratio[1]);
  const __m256d p_lo =
      _mm256_mul_pd(v.lo, _mm256_blendv_pd(r_hi, r_lo, _mm256_cmp_pd(v.lo, z, _CMP_GE_OQ)));
  const __m256d p_hi =
      _mm256_mul_pd(v.hi, _mm256_blendv_pd(r_lo, r_hi, _mm256_cmp_pd(v.hi, z, _CMP_GE_OQ)));
  const __m256d zero = zero_pair(v);
  const __m256d q_lo = _mm256_andnot_pd(zero, step(p_lo, false));
  const __m256d q_hi = _mm256_andnot_pd(zero, step(p_hi, true));
  good = _mm256_and_pd(good, _mm256_and_pd(finite(q_lo), finite(q_hi)));
  return {negate(q_hi), negate(q_lo)};
}

// The sums with the terms added: a zero term leaves the sum, a zero sum takes the term,
// else the outward sum; unused lanes keep their sums.
void add_terms(const __m256d lo[], const __m256d hi[], __m256d lanes, const TaylorLaneSums& sums,
               __m256d out_lo[], __m256d out_hi[], __m256d& good) noexcept {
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
}

}  // namespace

bool taylor_lane_step_avx2(const HarmonicRow& row, const double box[4],
                           const TaylorLaneCoefficients& c, unsigned used,
                           TaylorLaneSums& sums) noexcept {
  const double* ratios = reinterpret_cast<const double*>(&row);
  const __m256i bits =
      _mm256_set_epi64x(used & 8 ? -1 : 0, used & 4 ? -1 : 0, used & 2 ? -1 : 0, used & 1 ? -1 : 0);
  const __m256d lanes = _mm256_castsi256_pd(bits);
  __m256d good = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  // The first two terms: p = c z as a box, then 2 Re(p) and -(2 Im(p) x omega). Unused
  // lanes hold zero coefficients, run on exact zeros and are never stored.
  const __m256d x = _mm256_and_pd(_mm256_load_pd(c.re), lanes);
  const __m256d y = _mm256_and_pd(_mm256_load_pd(c.im), lanes);
  const FirstTerms first = first_terms(x, y, box, good);
  __m256d lo[kTaylorOrders];
  __m256d hi[kTaylorOrders];
  lo[0] = first.v0.lo;
  hi[0] = first.v0.hi;
  // -(w x omega) for the positive omega, as in the chain below.
  const Lanes t1 = negated_ratio_product(first.w, ratios, good);
  lo[1] = t1.lo;
  hi[1] = t1.hi;
  good = _mm256_and_pd(good, _mm256_and_pd(_mm256_cmp_pd(lo[0], hi[0], _CMP_LE_OQ),
                                           _mm256_cmp_pd(lo[1], hi[1], _CMP_LE_OQ)));
  for (std::size_t m = 0; m + 2 < kTaylorOrders; ++m) {
    const Lanes t = negated_ratio_product(Lanes{lo[m], hi[m]}, ratios + 2 * (m + 1), good);
    lo[m + 2] = t.lo;
    hi[m + 2] = t.hi;
  }
  __m256d out_lo[kTaylorOrders];
  __m256d out_hi[kTaylorOrders];
  add_terms(lo, hi, lanes, sums, out_lo, out_hi, good);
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
