// The AVX2 lane kernels, four lanes a group. Built with -mavx2 only: no header function
// with external linkage is called here except the baseline kernels, so no inline copy
// compiled for AVX2 can be picked by the linker for baseline callers.

#include <immintrin.h>

#include <cstddef>

#include "dsp/enclosure/packed.h"
#include "enclosure/avx2_lanes.h"

namespace dsp {

namespace {

struct Bounds {
  __m256d lo;
  __m256d hi;
};

// Lanes in the order 0, 2, 1, 3 (the same for every row, undone by store4).
Bounds load4(const Enclosure* p) noexcept {
  const double* d = reinterpret_cast<const double*>(p);
  const __m256d a = _mm256_loadu_pd(d);
  const __m256d b = _mm256_loadu_pd(d + 4);
  return {_mm256_unpacklo_pd(a, b), _mm256_unpackhi_pd(a, b)};
}

void store4(Enclosure* p, Bounds v) noexcept {
  double* d = reinterpret_cast<double*>(p);
  _mm256_storeu_pd(d, _mm256_unpacklo_pd(v.lo, v.hi));
  _mm256_storeu_pd(d + 4, _mm256_unpackhi_pd(v.lo, v.hi));
}

using avx2::finite;
using avx2::step;

__m256d finite(Bounds b) noexcept {
  return _mm256_and_pd(finite(b.lo), finite(b.hi));
}

__m256d exact_zero(Bounds b) noexcept {
  const __m256d z = _mm256_setzero_pd();
  return _mm256_and_pd(_mm256_cmp_pd(b.lo, z, _CMP_EQ_OQ), _mm256_cmp_pd(b.hi, z, _CMP_EQ_OQ));
}

// The hull of the four bound products, stepped outward (finite inputs: no NaN).
Bounds product(Bounds a, Bounds b) noexcept {
  const __m256d p0 = _mm256_mul_pd(a.lo, b.lo);
  const __m256d p1 = _mm256_mul_pd(a.lo, b.hi);
  const __m256d p2 = _mm256_mul_pd(a.hi, b.lo);
  const __m256d p3 = _mm256_mul_pd(a.hi, b.hi);
  const __m256d mn = _mm256_min_pd(_mm256_min_pd(p0, p1), _mm256_min_pd(p2, p3));
  const __m256d mx = _mm256_max_pd(_mm256_max_pd(p0, p1), _mm256_max_pd(p2, p3));
  return {step(mn, false), step(mx, true)};
}

// addend + p stepped outward; `ordered` collects whether the unstepped sums were ordered,
// since a crossed sum is the whole line however close its bounds are.
Bounds sum(Bounds addend, Bounds p, __m256d& ordered) noexcept {
  const __m256d lo = _mm256_add_pd(addend.lo, p.lo);
  const __m256d hi = _mm256_add_pd(addend.hi, p.hi);
  ordered = _mm256_and_pd(ordered, _mm256_cmp_pd(hi, lo, _CMP_GE_OQ));
  return {step(lo, false), step(hi, true)};
}

Bounds select(Bounds otherwise, Bounds chosen, __m256d mask) noexcept {
  return {_mm256_blendv_pd(otherwise.lo, chosen.lo, mask),
          _mm256_blendv_pd(otherwise.hi, chosen.hi, mask)};
}

bool all(__m256d mask) noexcept {
  return _mm256_movemask_pd(mask) == 0xF;
}

// A result the baseline rules would give too: finite and ordered in every lane.
bool storable(Bounds r, __m256d ordered) noexcept {
  return all(
      _mm256_and_pd(_mm256_and_pd(finite(r), ordered), _mm256_cmp_pd(r.lo, r.hi, _CMP_LE_OQ)));
}

bool finite_point(Enclosure x) noexcept {
  return x.lower - x.lower == 0.0 && x.upper - x.upper == 0.0;
}

bool zero_point(Enclosure x) noexcept {
  return x.lower == 0.0 && x.upper == 0.0;
}

// source + x * destination for one group; false when the baseline rules must decide.
bool horner_group(Bounds x, const Enclosure* source, Enclosure* destination) noexcept {
  const Bounds s = load4(source);
  const Bounds d = load4(destination);
  if (!all(_mm256_and_pd(_mm256_and_pd(finite(s), finite(d)), finite(x)))) return false;
  __m256d ordered = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const Bounds p = product(x, d);
  Bounds r = sum(s, p, ordered);
  r = select(r, p, exact_zero(s));
  r = select(r, s, _mm256_or_pd(exact_zero(d), exact_zero(x)));
  if (!storable(r, ordered)) return false;
  store4(destination, r);
  return true;
}

__m256d ordered_bounds(Bounds b) noexcept {
  return _mm256_cmp_pd(b.lo, b.hi, _CMP_LE_OQ);
}

// out + x * (a + b) for one group and a finite x; false when the baseline rules must decide.
bool symmetric_group(double x, const Enclosure* a, const Enclosure* b, Enclosure* out) noexcept {
  const Bounds va = load4(a);
  const Bounds vb = load4(b);
  const Bounds vd = load4(out);
  const __m256d usable = _mm256_and_pd(
      _mm256_and_pd(_mm256_and_pd(finite(va), finite(vb)), finite(vd)),
      _mm256_and_pd(_mm256_and_pd(ordered_bounds(va), ordered_bounds(vb)), ordered_bounds(vd)));
  if (!all(usable)) return false;
  __m256d ordered = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  // a + b: an exactly zero b gives a, else an exactly zero a gives b.
  Bounds s = sum(va, vb, ordered);
  s = select(s, vb, exact_zero(va));
  s = select(s, va, exact_zero(vb));
  // x * s for the point x: the hull of the two bound products, stepped outward.
  const __m256d xv = _mm256_set1_pd(x);
  const __m256d p0 = _mm256_mul_pd(s.lo, xv);
  const __m256d p1 = _mm256_mul_pd(s.hi, xv);
  const __m256d z = _mm256_setzero_pd();
  const __m256d s_zero = exact_zero(s);
  Bounds p{step(_mm256_min_pd(p0, p1), false), step(_mm256_max_pd(p0, p1), true)};
  p = select(p, Bounds{z, z}, s_zero);
  // out + p: an exactly zero p leaves out, else an exactly zero out takes p.
  Bounds r = sum(vd, p, ordered);
  r = select(r, p, exact_zero(vd));
  r = select(r, vd, exact_zero(p));
  if (!all(_mm256_or_pd(finite(s), s_zero)) || !storable(r, ordered)) return false;
  store4(out, r);
  return true;
}

}  // namespace

void packed_enclosure_eval_symmetric_avx2(double s, std::span<const Enclosure> first,
                                          std::span<const Enclosure> second,
                                          std::span<Enclosure> destination) noexcept {
  if (s - s != 0.0) {
    packed_enclosure_eval_symmetric(s, first, second, destination);
    return;
  }
  std::size_t n = first.size() < second.size() ? first.size() : second.size();
  if (destination.size() < n) n = destination.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    if (!symmetric_group(s, first.data() + i, second.data() + i, destination.data() + i)) {
      packed_enclosure_eval_symmetric(s, first.subspan(i, 4), second.subspan(i, 4),
                                      destination.subspan(i, 4));
    }
  }
  packed_enclosure_eval_symmetric(s, first.subspan(i, n - i), second.subspan(i, n - i),
                                  destination.subspan(i, n - i));
}

void packed_enclosure_horner_avx2(Enclosure x, std::span<const Enclosure> source,
                                  std::span<Enclosure> destination) noexcept {
  if (!finite_point(x) || zero_point(x)) {
    packed_enclosure_horner_sse2(x, source, destination);
    return;
  }
  const std::size_t n = source.size() < destination.size() ? source.size() : destination.size();
  const Bounds xv{_mm256_set1_pd(x.lower), _mm256_set1_pd(x.upper)};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    if (!horner_group(xv, source.data() + i, destination.data() + i)) {
      packed_enclosure_horner_sse2(x, source.subspan(i, 4), destination.subspan(i, 4));
    }
  }
  packed_enclosure_horner_sse2(x, source.subspan(i, n - i), destination.subspan(i, n - i));
}

void packed_enclosure_horner_lanes_avx2(std::span<const Enclosure> xs,
                                        std::span<const Enclosure> source,
                                        std::span<Enclosure> destination) noexcept {
  std::size_t n = source.size() < destination.size() ? source.size() : destination.size();
  if (xs.size() < n) n = xs.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    if (!horner_group(load4(xs.data() + i), source.data() + i, destination.data() + i)) {
      for (std::size_t k = i; k < i + 4; ++k) {
        packed_enclosure_horner_sse2(xs[k], source.subspan(k, 1), destination.subspan(k, 1));
      }
    }
  }
  for (; i < n; ++i) {
    packed_enclosure_horner_sse2(xs[i], source.subspan(i, 1), destination.subspan(i, 1));
  }
}

void packed_enclosure_eval_terms_avx2(std::span<const Enclosure> coef,
                                      std::span<const std::span<const Enclosure>> rows,
                                      std::span<Enclosure> out) noexcept {
  const std::size_t n = out.size();
  std::size_t i = 0;
  // Groups in pairs: the two groups' chains of dependent steps are independent and overlap.
  for (; i + 4 <= n; i += 8) {
    const std::size_t groups = i + 8 <= n ? 2 : 1;
    Bounds d[2];
    for (std::size_t g = 0; g < groups; ++g) d[g] = load4(out.data() + i + 4 * g);
    // One term's lanes of group g by the baseline rules, through memory.
    auto baseline = [&](Enclosure x, std::size_t t, std::size_t g) {
      Enclosure* group = out.data() + i + 4 * g;
      store4(group, d[g]);
      packed_enclosure_eval_sse2(x, rows[t].subspan(i + 4 * g, 4), out.subspan(i + 4 * g, 4));
      d[g] = load4(group);
    };
    for (std::size_t t = 0; t < coef.size(); ++t) {
      const Enclosure x = coef[t];
      if (zero_point(x)) continue;
      if (!finite_point(x)) {
        for (std::size_t g = 0; g < groups; ++g) baseline(x, t, g);
        continue;
      }
      const Bounds xv{_mm256_set1_pd(x.lower), _mm256_set1_pd(x.upper)};
      for (std::size_t g = 0; g < groups; ++g) {
        const Bounds s = load4(rows[t].data() + i + 4 * g);
        const __m256d s_zero = exact_zero(s);
        if (all(s_zero)) continue;
        if (all(_mm256_and_pd(finite(s), finite(d[g])))) {
          __m256d ordered = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
          const Bounds p = product(xv, s);
          Bounds r = sum(d[g], p, ordered);
          r = select(r, p, exact_zero(d[g]));
          r = select(r, d[g], s_zero);
          if (storable(r, ordered)) {
            d[g] = r;
            continue;
          }
        }
        baseline(x, t, g);
      }
    }
    for (std::size_t g = 0; g < groups; ++g) store4(out.data() + i + 4 * g, d[g]);
    if (groups == 1) {
      i += 4;
      break;
    }
  }
  for (std::size_t t = 0; t < coef.size(); ++t) {
    if (zero_point(coef[t])) continue;
    packed_enclosure_eval_sse2(coef[t], rows[t].subspan(i, n - i), out.subspan(i, n - i));
  }
}

void packed_enclosure_eval_avx2(Enclosure x, std::span<const Enclosure> source,
                                std::span<Enclosure> destination) noexcept {
  if (!finite_point(x) || zero_point(x)) {
    packed_enclosure_eval_sse2(x, source, destination);
    return;
  }
  const std::size_t n = source.size() < destination.size() ? source.size() : destination.size();
  const Bounds xv{_mm256_set1_pd(x.lower), _mm256_set1_pd(x.upper)};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const Bounds s = load4(source.data() + i);
    const __m256d s_zero = exact_zero(s);
    if (all(s_zero)) continue;
    const Bounds d = load4(destination.data() + i);
    bool done = false;
    if (all(_mm256_and_pd(finite(s), finite(d)))) {
      __m256d ordered = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
      const Bounds p = product(xv, s);
      Bounds r = sum(d, p, ordered);
      r = select(r, p, exact_zero(d));
      r = select(r, d, s_zero);
      if (storable(r, ordered)) {
        store4(destination.data() + i, r);
        done = true;
      }
    }
    if (!done) packed_enclosure_eval_sse2(x, source.subspan(i, 4), destination.subspan(i, 4));
  }
  packed_enclosure_eval_sse2(x, source.subspan(i, n - i), destination.subspan(i, n - i));
}

}  // namespace dsp
