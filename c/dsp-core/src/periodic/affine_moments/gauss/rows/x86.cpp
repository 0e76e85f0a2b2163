// The AVX2 Gauss row kernel. Built with -mavx2 only; it calls no header function with
// external linkage except the scalar block routine, so no AVX2 copy of an inline function
// can reach baseline callers.

#include <immintrin.h>

#include <cstddef>

#include "dsp/enclosure/packed.h"

namespace dsp {

namespace {

// Four enclosures held as one vector of lower bounds and one of upper bounds.
struct Bounds {
  __m256d lo;
  __m256d hi;
};

// Lanes first .. first + 3, or mirrored (7 - first .. 4 - first) for y.
Bounds gather(const std::array<Enclosure, 8>& v, std::size_t first, bool mirrored) noexcept {
  // Reads an enclosure as two adjacent doubles, lower then upper, so lane j starts at d[2 j].
  // Mirrored with first = 4, the offsets are 6, 4, 2, 0.
  const double* d = reinterpret_cast<const double*>(v.data());
  auto at = [&](std::size_t j) {
    const std::size_t lane = mirrored ? 7 - (first + j) : first + j;
    return lane * 2;
  };
  return {_mm256_setr_pd(d[at(0)], d[at(1)], d[at(2)], d[at(3)]),
          _mm256_setr_pd(d[at(0) + 1], d[at(1) + 1], d[at(2) + 1], d[at(3) + 1])};
}

// Finite bounds with lower <= upper in every lane.
__m256d sound(Bounds b) noexcept {
  // The ordered compares are false on NaN, so a NaN or infinite bound clears its lane.
  const __m256d z = _mm256_setzero_pd();
  const __m256d lo_ok = _mm256_cmp_pd(_mm256_sub_pd(b.lo, b.lo), z, _CMP_EQ_OQ);
  const __m256d hi_ok = _mm256_cmp_pd(_mm256_sub_pd(b.hi, b.hi), z, _CMP_EQ_OQ);
  return _mm256_and_pd(_mm256_and_pd(lo_ok, hi_ok), _mm256_cmp_pd(b.lo, b.hi, _CMP_LE_OQ));
}

__m256d exact_zero(Bounds b) noexcept {
  const __m256d z = _mm256_setzero_pd();
  return _mm256_and_pd(_mm256_cmp_pd(b.lo, z, _CMP_EQ_OQ), _mm256_cmp_pd(b.hi, z, _CMP_EQ_OQ));
}

__m256d step(__m256d v, bool up) noexcept {
  const __m256d z = _mm256_setzero_pd();
  const __m256i toward = _mm256_castpd_si256(_mm256_cmp_pd(v, z, up ? _CMP_GT_OQ : _CMP_LT_OQ));
  // Adding 1 to the bit pattern enlarges the magnitude and subtracting 1 shrinks it; the mask
  // gives 2 - 1 = 1 or 0 - 1 = -1. Stepping up, 1.0 gains one and -1.0 loses one.
  const __m256i delta =
      _mm256_sub_epi64(_mm256_and_si256(toward, _mm256_set1_epi64x(2)), _mm256_set1_epi64x(1));
  const __m256d stepped = _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(v), delta));
  // Zero needs its own value, since subtracting 1 from the bits of either zero gives a NaN
  // pattern.
  const __m256d tiny = _mm256_castsi256_pd(
      _mm256_set1_epi64x(up ? 1 : static_cast<long long>(0x8000000000000001ull)));
  return _mm256_blendv_pd(stepped, tiny, _mm256_cmp_pd(v, z, _CMP_EQ_OQ));
}

// A product of intervals has its extremes at the corners, and one step outward covers the rounding
// to nearest. [-1, 2] x [3, 4] has corners -3, -4, 6 and 8, giving -4 and 8, each moved one step
// out.
Bounds hull(__m256d p0, __m256d p1, __m256d p2, __m256d p3) noexcept {
  const __m256d mn = _mm256_min_pd(_mm256_min_pd(p0, p1), _mm256_min_pd(p2, p3));
  const __m256d mx = _mm256_max_pd(_mm256_max_pd(p0, p1), _mm256_max_pd(p2, p3));
  return {step(mn, false), step(mx, true)};
}

// Clears the masked lanes to +0; otherwise the outward steps would turn an exact zero into a tiny
// interval around it.
Bounds select_zero(Bounds v, __m256d mask) noexcept {
  return {_mm256_andnot_pd(mask, v.lo), _mm256_andnot_pd(mask, v.hi)};
}

// a x b with the exact zero for an exactly zero factor.
Bounds product(Bounds a, Bounds b) noexcept {
  const Bounds p = hull(_mm256_mul_pd(a.lo, b.lo), _mm256_mul_pd(a.lo, b.hi),
                        _mm256_mul_pd(a.hi, b.lo), _mm256_mul_pd(a.hi, b.hi));
  return select_zero(p, _mm256_or_pd(exact_zero(a), exact_zero(b)));
}

bool all(__m256d mask) noexcept {
  return _mm256_movemask_pd(mask) == 0xF;
}

// Adds t w[j] x[j] y[7 - j] to four lanes of out. False means that some lane was not finite and
// ordered; out is then untouched, so the caller can redo the block from the same accumulators.
bool block(Bounds t, const std::array<Enclosure, 8>& x, const std::array<Enclosure, 8>& y,
           const std::array<double, 8>& w, std::array<Enclosure, 8>& out,
           std::size_t first) noexcept {
  const Bounds a = gather(x, first, false);
  const Bounds b = gather(y, first, true);
  const Bounds acc = gather(out, first, false);
  __m256d ok = _mm256_and_pd(_mm256_and_pd(sound(a), sound(b)), sound(acc));
  if (!all(ok)) return false;
  const Bounds p1 = product(a, b);
  if (!all(sound(p1))) return false;
  const __m256d wv = _mm256_loadu_pd(w.data() + first);
  const __m256d w_lo = _mm256_mul_pd(wv, p1.lo);
  const __m256d w_hi = _mm256_mul_pd(wv, p1.hi);
  // The weight is a single number, so two corners suffice and are passed twice.
  const Bounds p2 =
      select_zero(hull(w_lo, w_hi, w_lo, w_hi),
                  _mm256_or_pd(_mm256_cmp_pd(wv, _mm256_setzero_pd(), _CMP_EQ_OQ), exact_zero(p1)));
  if (!all(sound(p2))) return false;
  const Bounds p3 = product(t, p2);
  if (!all(sound(p3))) return false;
  Bounds sum{step(_mm256_add_pd(acc.lo, p3.lo), false), step(_mm256_add_pd(acc.hi, p3.hi), true)};
  // A zero P3 keeps the accumulator; a zero accumulator (checked last) takes P3.
  const __m256d p3_zero = exact_zero(p3);
  sum = {_mm256_blendv_pd(sum.lo, acc.lo, p3_zero), _mm256_blendv_pd(sum.hi, acc.hi, p3_zero)};
  const __m256d acc_zero = exact_zero(acc);
  sum = {_mm256_blendv_pd(sum.lo, p3.lo, acc_zero), _mm256_blendv_pd(sum.hi, p3.hi, acc_zero)};
  if (!all(sound(sum))) return false;
  // Back to lower, upper pairs: 0xD8 orders the lanes 0, 2, 1, 3, after which unpacklo yields
  // enclosures 0 and 1 and unpackhi yields 2 and 3.
  double* d = reinterpret_cast<double*>(out.data() + first);
  _mm256_storeu_pd(d, _mm256_unpacklo_pd(_mm256_permute4x64_pd(sum.lo, 0xD8),
                                         _mm256_permute4x64_pd(sum.hi, 0xD8)));
  _mm256_storeu_pd(d + 4, _mm256_unpackhi_pd(_mm256_permute4x64_pd(sum.lo, 0xD8),
                                             _mm256_permute4x64_pd(sum.hi, 0xD8)));
  return true;
}

}  // namespace

// The two halves cover separate lanes of out, so one may fall back to the scalar routine while the
// other stays vectorised. The processor must support AVX2; gauss() tests for it before the call.
void gauss_row_accumulate_avx2(Enclosure t, const std::array<Enclosure, 8>& x,
                               const std::array<Enclosure, 8>& y, const std::array<double, 8>& w,
                               std::array<Enclosure, 8>& out) noexcept {
  const Bounds tv{_mm256_set1_pd(t.lower), _mm256_set1_pd(t.upper)};
  const bool t_sound = t.lower - t.lower == 0.0 && t.upper - t.upper == 0.0 && t.lower <= t.upper;
  for (std::size_t first = 0; first <= 4; first += 4) {
    if (!t_sound || !block(tv, x, y, w, out, first)) {
      reflected_product_accumulate4(t, x, y, w, out, first);
    }
  }
}

}  // namespace dsp
