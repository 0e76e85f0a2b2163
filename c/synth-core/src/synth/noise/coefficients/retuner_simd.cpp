// The four- and eight-lane noise retuners: the portable retuner's formulas, operation for
// operation, on whole lanes (square roots and divisions are correctly rounded in every
// form, and nothing is fused), so every form gives the portable bits. A remainder below
// one block goes to the portable routine. Each wide body carries its own target.

#include <cstring>
#include <numbers>

#include "base/cpu_features.h"
#include "synth/noise.h"
#include "synth/numeric.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace synth {
namespace {

// These repeat the portable retuner's constants and must match them digit for digit. One bank can
// mix wide blocks with a portable remainder, so a difference would make neighbouring sections
// disagree.
constexpr double kAlpha = 0.16827744039039283;
constexpr double kBeta = 0.07598850481752528;
constexpr double kGamma = 0.26062022079755076;
constexpr double kDelta = 0.8317225596096072;
constexpr double kEpsilon = 1.1846317159800255;

// Checks the whole section range before any block runs, because the blocks index the spans without
// checks of their own. The portable routine instead tests each index as it reaches it.
void check_sections(const NoiseRetuneRequest& r, std::span<NoiseRetunerCache> cache,
                    std::span<NoiseCoefficients> coefficients) noexcept {
  const std::size_t n = r.n;
  if (n > 32 || n > cache.size() || n > coefficients.size() || n > r.freqs.size())
    invariant_failure("noise retuner: section index past the bank");
}

// Lane-wise equal design scales take the identity numerator, as the portable form does.
template <std::size_t Lanes>
void store_block(const NoiseRetuneRequest& r, std::span<NoiseRetunerCache> cache,
                 std::span<NoiseCoefficients> coefficients, std::size_t first,
                 const double (&g)[Lanes], const double (&m)[Lanes], const double (&q)[Lanes],
                 const double (&h)[Lanes], const double (&v)[Lanes], const double (&k0)[Lanes],
                 const double (&k1)[Lanes], const double (&k4)[Lanes], const double (&k5)[Lanes],
                 const double (&k6)[Lanes]) noexcept {
  // Writes one finished block back lane by lane from plain arrays. The cache order g, m, q, h must
  // match the c[0] to c[3] that both the block loader and the portable routine read.
  for (std::size_t i = 0; i < Lanes; ++i) {
    // The cache is written only when preparing, so later retunes keep measuring against the same
    // design values instead of drifting with b.
    if (r.prepare) cache[first + i] = {g[i], m[i], q[i], h[i]};
    NoiseCoefficients& k = coefficients[first + i];
    // These two depend on h alone, so changing b leaves them as they were. For h = 1, g is about
    // 0.792, m 0.253 and q -0.045, which gives k[0] of about 0.319 and k[1] of about -0.057.
    k[0] = k0[i];
    k[1] = k1[i];
    // The block computes the general numerator for every lane, and the choice is made here per
    // lane, so one block can hold both kinds. The test has to stay an exact comparison to pick the
    // same sections as the portable form.
    if (v[i] == h[i]) {
      k[4] = 1.0;
      k[5] = k0[i];
      k[6] = k1[i];
    } else {
      k[4] = k4[i];
      k[5] = k5[i];
      k[6] = k6[i];
    }
  }
}

#if defined(__x86_64__)

// The zero-masked 512-bit square root: the plain one starts from an undefined register.
#define SQRT__mm256(x) _mm256_sqrt_pd(x)
// The mask 0xff keeps all eight lanes, so the result is the full root. The double underscore in
// the name comes from pasting SQRT_ onto a prefix that itself starts with an underscore; renaming
// either side breaks the block macro.
#define SQRT__mm512(x) _mm512_maskz_sqrt_pd(0xff, x)

// One block of lanes, written once for both widths: V the vector type, P the intrinsic
// prefix.
#define NOISE_RETUNE_BLOCK(LANES, V, P)                                                           \
  alignas(64) double f_[LANES], g_[LANES], m_[LANES], q_[LANES], h_[LANES];                       \
  for (std::size_t i = 0; i < LANES; ++i) {                                                       \
    f_[i] = r.freqs[first + i];                                                                   \
    const NoiseRetunerCache& c = cache[first + i];                                                \
    g_[i] = c[0], m_[i] = c[1], q_[i] = c[2], h_[i] = c[3];                                       \
  }                                                                                               \
  const V one = P##_set1_pd(1.0), half = P##_set1_pd(0.5), quarter = P##_set1_pd(0.25),           \
          four = P##_set1_pd(4.0), pi = P##_set1_pd(std::numbers::pi), a = P##_set1_pd(r.a),      \
          alpha = P##_set1_pd(kAlpha), beta = P##_set1_pd(kBeta), gamma = P##_set1_pd(kGamma),    \
          delta = P##_set1_pd(kDelta), epsilon = P##_set1_pd(kEpsilon), x = P##_set1_pd(r.x);     \
  const V freq = P##_load_pd(f_);                                                                 \
  V g, m, q, h;                                                                                   \
  if (r.prepare) {                                                                                \
    const V ratio = P##_div_pd(a, P##_mul_pd(freq, pi));                                          \
    h = P##_mul_pd(ratio, ratio);                                                                 \
  } else {                                                                                        \
    g = P##_load_pd(g_), m = P##_load_pd(m_), q = P##_load_pd(q_), h = P##_load_pd(h_);           \
  }                                                                                               \
  const V th = P##_sub_pd(gamma, P##_mul_pd(delta, h));                                           \
  if (r.prepare) {                                                                                \
    const V mh = SQRT_##P(P##_add_pd(P##_mul_pd(alpha, h), beta));                                \
    const V sh = P##_mul_pd(P##_add_pd(mh, one), half);                                           \
    g = P##_mul_pd(                                                                               \
        P##_add_pd(SQRT_##P(P##_sub_pd(P##_mul_pd(sh, sh), P##_mul_pd(quarter, th))), sh), half); \
    m = P##_mul_pd(P##_sub_pd(one, mh), half);                                                    \
    q = P##_div_pd(P##_mul_pd(quarter, th), P##_mul_pd(four, g));                                 \
  }                                                                                               \
  const V vr = P##_div_pd(a, P##_mul_pd(P##_mul_pd(freq, P##_set1_pd(r.b)), pi));                 \
  const V v = P##_mul_pd(vr, vr);                                                                 \
  const V tv = P##_sub_pd(gamma, P##_mul_pd(delta, v));                                           \
  const V mv = SQRT_##P(P##_add_pd(P##_mul_pd(alpha, v), beta));                                  \
  const V sv = P##_mul_pd(P##_add_pd(mv, one), half);                                             \
  const V big_v = P##_mul_pd(                                                                     \
      P##_add_pd(SQRT_##P(P##_sub_pd(P##_mul_pd(sv, sv), P##_mul_pd(quarter, tv))), sv), half);   \
  const V small_v = P##_div_pd(P##_mul_pd(quarter, tv), P##_mul_pd(four, big_v));                 \
  const V nh = P##_add_pd(P##_mul_pd(P##_mul_pd(th, x), x),                                       \
                          P##_add_pd(P##_mul_pd(P##_sub_pd(h, epsilon), x), one));                \
  const V nv = P##_add_pd(P##_mul_pd(P##_mul_pd(tv, x), x),                                       \
                          P##_add_pd(P##_mul_pd(P##_sub_pd(v, epsilon), x), one));                \
  const V inv_p = P##_div_pd(one, g);                                                             \
  const V d = SQRT_##P(P##_div_pd(nh, nv));                                                       \
  alignas(64) double o_[10][LANES];                                                               \
  P##_store_pd(o_[0], g), P##_store_pd(o_[1], m), P##_store_pd(o_[2], q);                         \
  P##_store_pd(o_[3], h), P##_store_pd(o_[4], v);                                                 \
  P##_store_pd(o_[5], P##_mul_pd(m, inv_p));                                                      \
  P##_store_pd(o_[6], P##_mul_pd(q, inv_p));                                                      \
  P##_store_pd(o_[7], P##_mul_pd(inv_p, P##_mul_pd(d, big_v)));                                   \
  P##_store_pd(o_[8], P##_mul_pd(inv_p, P##_mul_pd(d, P##_mul_pd(P##_sub_pd(one, mv), half))));   \
  P##_store_pd(o_[9], P##_mul_pd(P##_mul_pd(small_v, d), inv_p));                                 \
  store_block<LANES>(r, cache, coefficients, first, o_[0], o_[1], o_[2], o_[3], o_[4], o_[5],     \
                     o_[6], o_[7], o_[8], o_[9]);

// The target attribute enables AVX for this body alone, so the file needs no AVX build flag. The
// processor must have AVX before this is called, and first + 3 must be a valid section.
__attribute__((target("avx"))) void block4(const NoiseRetuneRequest& r,
                                           std::span<NoiseRetunerCache> cache,
                                           std::span<NoiseCoefficients> coefficients,
                                           std::size_t first) noexcept {
  // The block copies its inputs into 64-byte aligned arrays because the aligned loads and stores
  // require it. With prepare set, the loaded cache values are ignored and g, m, q and h are
  // computed afresh; otherwise they come straight from the cache. The term th is needed either
  // way, since the gain d compares the polynomial at h with the one at v. Results return through
  // o_, whose row order must follow the parameter order of store_block.
  NOISE_RETUNE_BLOCK(4, __m256d, _mm256)
}

// The same body at eight lanes; it needs AVX-512F on the running processor and first + 7 within
// the checked range.
__attribute__((target("avx512f"))) void block8(const NoiseRetuneRequest& r,
                                               std::span<NoiseRetunerCache> cache,
                                               std::span<NoiseCoefficients> coefficients,
                                               std::size_t first) noexcept {
  NOISE_RETUNE_BLOCK(8, __m512d, _mm512)
}

#undef NOISE_RETUNE_BLOCK
#undef SQRT__mm256
#undef SQRT__mm512

#endif

}  // namespace

// Runs as many four-lane blocks as fit, then gives the rest to the portable routine. With n = 10,
// blocks start at 0 and 4, done ends at 8, and sections 8 and 9 are done one by one.
void retune_noise_sections_avx(const NoiseRetuneRequest& request,
                               std::span<NoiseRetunerCache> cache,
                               std::span<NoiseCoefficients> coefficients) noexcept {
  // Must come before the loop; it also bounds n at 32, so done + 4 cannot wrap.
  check_sections(request, cache, coefficients);
  std::uint32_t done = 0;
#if defined(__x86_64__)
  if (request.n >= 4)
    for (; done + 4 <= request.n; done += 4) block4(request, cache, coefficients, done);
#endif
  // done is the first section still to do. It equals n when the blocks covered everything, and
  // stays 0 on other architectures, where this call does all the work.
  NoiseRetuner::retune(request, cache, coefficients, done);
}

// Eight lanes at a time, with no four-lane step for the remainder: n = 15 takes one block and
// leaves seven sections to the portable routine.
void retune_noise_sections_avx512(const NoiseRetuneRequest& request,
                                  std::span<NoiseRetunerCache> cache,
                                  std::span<NoiseCoefficients> coefficients) noexcept {
  check_sections(request, cache, coefficients);
  std::uint32_t done = 0;
#if defined(__x86_64__)
  if (request.n >= 8)
    for (; done + 8 <= request.n; done += 8) block8(request, cache, coefficients, done);
#endif
  NoiseRetuner::retune(request, cache, coefficients, done);
}

// Runs the requested form, or the widest lesser one the processor has. The return value is the
// number of sections that full blocks account for, not the number retuned, which is all of them in
// every case.
std::uint32_t retune_noise_sections(NoiseRetunerForm form, const NoiseRetuneRequest& request,
                                    std::span<NoiseRetunerCache> cache,
                                    std::span<NoiseCoefficients> coefficients) noexcept {
  // A form chosen from an injected feature word still runs only what this processor has.
  const std::uint32_t have = base::cpu_features();
  // The order of these two tests matters: a refused AVX-512 request becomes AVX first, and the
  // next test can then lower it again to the baseline.
  if (form == NoiseRetunerForm::Avx512 && !(have & base::kCpuAvx512f)) form = NoiseRetunerForm::Avx;
  if (form == NoiseRetunerForm::Avx && !(have & base::kCpuAvx)) form = NoiseRetunerForm::Baseline;
  switch (form) {
    case NoiseRetunerForm::Avx512:
      retune_noise_sections_avx512(request, cache, coefficients);
      // Integer division drops the partial block: n = 20 gives 20 / 8 * 8 = 16, with four sections
      // left to the portable routine.
      return request.n >= 8 ? request.n / 8 * 8 : 0;
    case NoiseRetunerForm::Avx:
      retune_noise_sections_avx(request, cache, coefficients);
      return request.n >= 4 ? request.n / 4 * 4 : 0;
    case NoiseRetunerForm::Baseline:
      break;
  }
  // No check_sections call is needed on this path, because the portable routine checks each index
  // itself. Zero means that no wide block was used.
  NoiseRetuner::retune(request, cache, coefficients, 0);
  return 0;
}

}  // namespace synth
