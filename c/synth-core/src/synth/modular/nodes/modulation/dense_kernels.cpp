// The 4- and 8-lane dense modulation kernels. Each wide function carries its own target
// attribute, so nothing wide is inlined into baseline code; callers pick them only from
// the cached processor feature word. Lane arithmetic is the scalar rule's: widen, add in
// binary64, replace below lo / above hi (a NaN sum fails both tests and stays NaN), narrow,
// and keep the base where the cached value compares equal to zero.

#include <cstring>

#include "synth/modulation_overlay.h"
#include "synth/numeric.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace synth {
namespace {

void check_dense_run(const DenseRun& run, std::size_t at, std::size_t bases, std::size_t bounds,
                     std::size_t value_count) {
  const std::size_t n = run.expressions.size();
  if (n > bases - at || n > bounds - at) invariant_failure("slice length mismatch");
  if (run.first_slot > value_count || n > value_count - run.first_slot)
    invariant_failure("modulation parameter slot index out of range");
}

void scalar_slot(float& slot, double v, const ModulationBound& b) {
  if (v == 0.0) return;
  const double lo = b.minimum;
  const double hi = b.maximum;
  if (!(lo <= hi)) invariant_failure("modulation clamp bounds");
  slot = static_cast<float>(clamp_keep_nan(static_cast<double>(slot) + v, lo, hi));
}

double cached(std::span<const double> cache, std::uint64_t e) {
  if (e >= cache.size()) invariant_failure("modulation expression number");
  return cache[e];
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void group4(float* slots, const std::uint64_t* numbers,
                                            const ModulationBound* bounds,
                                            std::span<const double> cache) {
  const __m256d v = _mm256_set_pd(cached(cache, numbers[3]), cached(cache, numbers[2]),
                                  cached(cache, numbers[1]), cached(cache, numbers[0]));
  const __m256d lo =
      _mm256_set_pd(bounds[3].minimum, bounds[2].minimum, bounds[1].minimum, bounds[0].minimum);
  const __m256d hi =
      _mm256_set_pd(bounds[3].maximum, bounds[2].maximum, bounds[1].maximum, bounds[0].maximum);
  const __m128 base = _mm_loadu_ps(slots);
  __m256d x = _mm256_add_pd(_mm256_cvtps_pd(base), v);
  x = _mm256_blendv_pd(x, lo, _mm256_cmp_pd(x, lo, _CMP_LT_OQ));
  x = _mm256_blendv_pd(x, hi, _mm256_cmp_pd(x, hi, _CMP_GT_OQ));
  const __m128 narrow = _mm256_cvtpd_ps(x);
  // The keep mask in 32-bit lanes, from the comparison's 64-bit lanes.
  const __m256i wide_mask = _mm256_castpd_si256(_mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_EQ_OQ));
  const __m128i mask32 = _mm256_castsi256_si128(
      _mm256_permutevar8x32_epi32(wide_mask, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
  _mm_storeu_ps(slots, _mm_blendv_ps(narrow, base, _mm_castsi128_ps(mask32)));
}

__attribute__((target("avx2,avx512f"))) void group8(float* slots, const std::uint64_t* numbers,
                                                    const ModulationBound* bounds,
                                                    std::span<const double> cache) {
  alignas(64) double v_lanes[8], lo_lanes[8], hi_lanes[8];
  for (int i = 0; i < 8; ++i) {
    v_lanes[i] = cached(cache, numbers[i]);
    lo_lanes[i] = bounds[i].minimum;
    hi_lanes[i] = bounds[i].maximum;
  }
  const __m512d v = _mm512_load_pd(v_lanes);
  const __m512d lo = _mm512_load_pd(lo_lanes);
  const __m512d hi = _mm512_load_pd(hi_lanes);
  const __m256 base = _mm256_loadu_ps(slots);
  __m512d x = _mm512_add_pd(_mm512_maskz_cvtps_pd(0xff, base), v);
  x = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(x, lo, _CMP_LT_OQ), x, lo);
  x = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(x, hi, _CMP_GT_OQ), x, hi);
  // The zero-masked forms: the plain ones start from an undefined register.
  const __m256 narrow = _mm512_maskz_cvtpd_ps(0xff, x);
  const __mmask8 keep = _mm512_cmp_pd_mask(v, _mm512_setzero_pd(), _CMP_EQ_OQ);
  alignas(32) float out[8];
  alignas(32) float base_lanes[8];
  _mm256_store_ps(out, narrow);
  _mm256_store_ps(base_lanes, base);
  for (int i = 0; i < 8; ++i)
    if (keep & (1u << i)) out[i] = base_lanes[i];
  std::memcpy(slots, out, sizeof(out));
}
#endif

// Bounds of one wide group must be valid like the scalar path's; the vector arithmetic
// would otherwise quietly pick one side.
void check_bounds(const ModulationBound* bounds, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!(static_cast<double>(bounds[i].minimum) <= static_cast<double>(bounds[i].maximum)))
      invariant_failure("modulation clamp bounds");
}

template <int Widest>
void apply_dense_wide(std::span<float> bases, std::span<const ModulationBound> bounds,
                      const PlannedModulation& binding, std::span<float> values,
                      std::span<const double> cache) {
  if (binding.dense.empty()) invariant_failure("cold-selected dense targets");
  std::size_t at = 0;
  for (const DenseRun& r : binding.dense) {
    check_dense_run(r, at, bases.size(), bounds.size(), values.size());
    const std::size_t n = r.expressions.size();
    float* slots = values.data() + r.first_slot;
    std::memcpy(bases.data() + at, slots, n * sizeof(float));
    const ModulationBound* b = bounds.data() + at;
    std::size_t i = 0;
#if defined(__x86_64__)
    if constexpr (Widest == 8) {
      for (; i + 8 <= n; i += 8) {
        check_bounds(b + i, 8);
        group8(slots + i, r.expressions.data() + i, b + i, cache);
      }
      if (i + 4 <= n) {
        check_bounds(b + i, 4);
        group4(slots + i, r.expressions.data() + i, b + i, cache);
        i += 4;
      }
    } else {
      for (; i + 4 <= n; i += 4) {
        check_bounds(b + i, 4);
        group4(slots + i, r.expressions.data() + i, b + i, cache);
      }
    }
#endif
    for (; i < n; ++i) scalar_slot(slots[i], cached(cache, r.expressions[i]), b[i]);
    at += n;
  }
}

}  // namespace

void apply_dense_avx2(std::span<float> bases, std::span<const ModulationBound> bounds,
                      const PlannedModulation& binding, std::span<float> values,
                      std::span<const double> cache) {
  apply_dense_wide<4>(bases, bounds, binding, values, cache);
}

void apply_dense_avx512(std::span<float> bases, std::span<const ModulationBound> bounds,
                        const PlannedModulation& binding, std::span<float> values,
                        std::span<const double> cache) {
  apply_dense_wide<8>(bases, bounds, binding, values, cache);
}

}  // namespace synth
