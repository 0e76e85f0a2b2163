// Every wide function carries its own target attribute, so nothing wide is inlined into
// baseline code. Products and sums are separate instructions (-ffp-contract=off, and no
// FMA in the targets): the lanes repeat the portable arithmetic.

#include <cmath>

#include "dsp/invariant.h"
#include "synth/phase_reconstruction/oscillator_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace synth {
namespace {

// The channel indexes straight into a frame, so the interpolation routines run this test before
// they read any frame.
void check_channel(std::size_t channel) noexcept {
  if (channel > 2) dsp::invariant_failure("interpolation channel index out of range");
}

}  // namespace

// Output j is the sum over k of frames[k][channel] * weights[k][j], added in ascending k from
// +0.0. That order fixes the rounding, so the vector versions must keep it.
void interpolate_portable(const LagrangeSubstepKernel& basis, const SubstepFrames& frames,
                          std::size_t channel, std::array<double, 32>& out) noexcept {
  check_channel(channel);
  out.fill(0.0);
  for (std::size_t k = 0; k < 20; ++k) {
    const double w = frames[k][channel];
    for (std::size_t j = 0; j < 32; ++j) out[j] = out[j] + w * basis.weights[k][j];
  }
}

#if defined(__x86_64__)

// Swaps the loops of the portable version: four outputs stay in one register while k runs from 0
// to 19. Within a lane the products and their order are unchanged, so the rounding is too. The CPU
// is not tested here; the caller must know that AVX is available.
__attribute__((target("avx"))) void interpolate_avx(const LagrangeSubstepKernel& basis,
                                                    const SubstepFrames& frames,
                                                    std::size_t channel,
                                                    std::array<double, 32>& out) noexcept {
  check_channel(channel);
  for (std::size_t j = 0; j < 32; j += 4) {
    __m256d acc = _mm256_setzero_pd();
    for (std::size_t k = 0; k < 20; ++k) {
      const __m256d w = _mm256_set1_pd(frames[k][channel]);
      // The unaligned load matters because std::array<double> promises no 32-byte alignment.
      acc = _mm256_add_pd(acc, _mm256_mul_pd(w, _mm256_loadu_pd(basis.weights[k].data() + j)));
    }
    _mm256_storeu_pd(out.data() + j, acc);
  }
}

// Same scheme with eight outputs a block, so four blocks cover the 32. The caller must know that
// AVX-512F is available.
__attribute__((target("avx512f"))) void interpolate_avx512(const LagrangeSubstepKernel& basis,
                                                           const SubstepFrames& frames,
                                                           std::size_t channel,
                                                           std::array<double, 32>& out) noexcept {
  check_channel(channel);
  for (std::size_t j = 0; j < 32; j += 8) {
    __m512d acc = _mm512_setzero_pd();
    for (std::size_t k = 0; k < 20; ++k) {
      const __m512d w = _mm512_set1_pd(frames[k][channel]);
      acc = _mm512_add_pd(acc, _mm512_mul_pd(w, _mm512_loadu_pd(basis.weights[k].data() + j)));
    }
    _mm512_storeu_pd(out.data() + j, acc);
  }
}

// A non-finite phase reads cell 0 at t = 0, whose c0 is exactly 0.
__attribute__((target("avx"))) void sine_lookup_avx(const std::array<double, 32>& cycles,
                                                    const SineTable& table,
                                                    std::array<double, 32>& out) noexcept {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d size = _mm256_set1_pd(1024.0);
  for (std::size_t j = 0; j < 32; j += 4) {
    __m256d x = _mm256_loadu_pd(cycles.data() + j);
    // x - x is 0 for a finite x and NaN for an infinity or NaN. The ordered compare fails on NaN,
    // so the mask below turns those lanes into +0.0 before any index is formed.
    const __m256d finite = _mm256_cmp_pd(_mm256_sub_pd(x, x), zero, _CMP_EQ_OQ);
    x = _mm256_and_pd(x, finite);
    // Keeps the fraction of a cycle and scales it to a table position: 2.25 gives 0.25 and
    // position 256, while -0.25 has floor -1 and gives 0.75, position 768.
    __m256d p = _mm256_mul_pd(_mm256_sub_pd(x, _mm256_floor_pd(x)), size);
    // The fraction can round up to 1.0. For x = -1e-20 the floor is -1 and x + 1 rounds to 1, so p
    // = 1024, one past the last cell used. Such a lane is sent to position 0, which is the same
    // phase one cycle on.
    const __m256d inside =
        _mm256_and_pd(_mm256_cmp_pd(p, zero, _CMP_GE_OQ), _mm256_cmp_pd(p, size, _CMP_LT_OQ));
    p = _mm256_and_pd(p, inside);
    // p is not negative here, so truncation equals floor. Position 256.75 splits into cell 256 and
    // t = 0.75, with t staying in [0, 1).
    const __m128i index = _mm256_cvttpd_epi32(p);
    const __m256d t = _mm256_sub_pd(p, _mm256_cvtepi32_pd(index));
    // AVX has no gather instruction, so the four indices go through memory. The cells are then
    // transposed, giving one vector for each coefficient with a lane for each phase.
    alignas(16) int i[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i), index);
    const auto& e0 = table.entries[static_cast<std::size_t>(i[0])];
    const auto& e1 = table.entries[static_cast<std::size_t>(i[1])];
    const auto& e2 = table.entries[static_cast<std::size_t>(i[2])];
    const auto& e3 = table.entries[static_cast<std::size_t>(i[3])];
    const __m256d c0 = _mm256_setr_pd(e0[0], e1[0], e2[0], e3[0]);
    const __m256d c1 = _mm256_setr_pd(e0[1], e1[1], e2[1], e3[1]);
    const __m256d c2 = _mm256_setr_pd(e0[2], e1[2], e2[2], e3[2]);
    const __m256d c3 = _mm256_setr_pd(e0[3], e1[3], e2[3], e3[3]);
    // Horner form of c0 + c1 t + c2 t^2 + c3 t^3, evaluated from c3 inward. The AVX-512 version
    // uses the same nesting; regrouping one of them would change its rounding.
    const __m256d r = _mm256_add_pd(
        c0, _mm256_mul_pd(
                t, _mm256_add_pd(c1, _mm256_mul_pd(t, _mm256_add_pd(c2, _mm256_mul_pd(t, c3))))));
    _mm256_storeu_pd(out.data() + j, r);
  }
}

// Follows the steps of the AVX version on eight lanes, with mask registers in place of bitwise
// masks. The avx2 target is needed for the 256-bit integer shift and adds that form the gather
// indices.
__attribute__((target("avx2,avx512f"))) void sine_lookup_avx512(
    const std::array<double, 32>& cycles, const SineTable& table,
    std::array<double, 32>& out) noexcept {
  // Masked forms throughout: the plain ones start from an undefined register.
  const __m512d zero = _mm512_setzero_pd();
  const __m512d size = _mm512_set1_pd(1024.0);
  // The gathers treat the table as one flat run of doubles, so this relies on cells of exactly
  // four doubles lying back to back.
  const double* base = table.entries[0].data();
  for (std::size_t j = 0; j < 32; j += 8) {
    __m512d x = _mm512_loadu_pd(cycles.data() + j);
    const __mmask8 finite = _mm512_cmp_pd_mask(_mm512_sub_pd(x, x), zero, _CMP_EQ_OQ);
    // Lanes whose mask bit is clear become 0, so a non-finite phase ends at cell 0 with t = 0.
    x = _mm512_maskz_mov_pd(finite, x);
    __m512d p = _mm512_mul_pd(
        _mm512_sub_pd(x, _mm512_maskz_roundscale_pd(0xff, x, _MM_FROUND_TO_NEG_INF)), size);
    // As in the AVX version, a fraction that rounded up to 1.0 gives p = 1024 and is moved to 0,
    // which keeps the largest gather index at 4 * 1023 + 3 = 4095.
    const __mmask8 inside =
        _mm512_cmp_pd_mask(p, zero, _CMP_GE_OQ) & _mm512_cmp_pd_mask(p, size, _CMP_LT_OQ);
    p = _mm512_maskz_mov_pd(inside, p);
    const __m256i index = _mm512_maskz_cvttpd_epi32(0xff, p);
    const __m512d t = _mm512_sub_pd(p, _mm512_maskz_cvtepi32_pd(0xff, index));
    const __m256i cell = _mm256_slli_epi32(index, 2);  // four coefficients a cell
    // The scale of 8 turns an index in doubles into bytes. For cell 256 the index is 1024, and the
    // next three gathers read doubles 1025, 1026 and 1027.
    const __m512d c0 = _mm512_mask_i32gather_pd(zero, 0xff, cell, base, 8);
    const __m512d c1 =
        _mm512_mask_i32gather_pd(zero, 0xff, _mm256_add_epi32(cell, _mm256_set1_epi32(1)), base, 8);
    const __m512d c2 =
        _mm512_mask_i32gather_pd(zero, 0xff, _mm256_add_epi32(cell, _mm256_set1_epi32(2)), base, 8);
    const __m512d c3 =
        _mm512_mask_i32gather_pd(zero, 0xff, _mm256_add_epi32(cell, _mm256_set1_epi32(3)), base, 8);
    const __m512d r = _mm512_add_pd(
        c0, _mm512_mul_pd(
                t, _mm512_add_pd(c1, _mm512_mul_pd(t, _mm512_add_pd(c2, _mm512_mul_pd(t, c3))))));
    _mm512_storeu_pd(out.data() + j, r);
  }
}

namespace {

// Symmetric filter of 32 taps folded into 16 products: c[k] weights window[j + k] + window[j + 31
// - k], and half of centre[j] is added last. n must be a multiple of 4, because a pass writes four
// outputs. The window must hold n + 31 values: for n = 16 the last load ends at index 12 + 31 + 3
// = 46.
__attribute__((target("avx"))) void halfband_avx(const std::array<double, 16>& c,
                                                 const double* window, const double* centre,
                                                 double* out, std::size_t n) noexcept {
  for (std::size_t j = 0; j < n; j += 4) {
    __m256d partial[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                          _mm256_setzero_pd()};
    for (std::size_t k = 0; k < 16; ++k) {
      const __m256d pair =
          _mm256_add_pd(_mm256_loadu_pd(window + j + k), _mm256_loadu_pd(window + j + 31 - k));
      // Products are dealt to four partial sums by k mod 4 and joined as (0 + 1) + (2 + 3). This
      // grouping decides the rounding and is shared with the AVX-512 version, so change both
      // together or neither.
      partial[k % 4] = _mm256_add_pd(partial[k % 4], _mm256_mul_pd(_mm256_set1_pd(c[k]), pair));
    }
    const __m256d sum =
        _mm256_add_pd(_mm256_add_pd(partial[0], partial[1]), _mm256_add_pd(partial[2], partial[3]));
    _mm256_storeu_pd(out + j, _mm256_add_pd(sum, _mm256_mul_pd(_mm256_set1_pd(0.5),
                                                               _mm256_loadu_pd(centre + j))));
  }
}

// Eight outputs a pass with the same pairing and grouping as the AVX version. n must be a multiple
// of 8: with n = 4 the single pass would still load and store eight values.
__attribute__((target("avx512f"))) void halfband_avx512(const std::array<double, 16>& c,
                                                        const double* window, const double* centre,
                                                        double* out, std::size_t n) noexcept {
  for (std::size_t j = 0; j < n; j += 8) {
    __m512d partial[4] = {_mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_pd(),
                          _mm512_setzero_pd()};
    for (std::size_t k = 0; k < 16; ++k) {
      const __m512d pair =
          _mm512_add_pd(_mm512_loadu_pd(window + j + k), _mm512_loadu_pd(window + j + 31 - k));
      partial[k % 4] = _mm512_add_pd(partial[k % 4], _mm512_mul_pd(_mm512_set1_pd(c[k]), pair));
    }
    const __m512d sum =
        _mm512_add_pd(_mm512_add_pd(partial[0], partial[1]), _mm512_add_pd(partial[2], partial[3]));
    _mm512_storeu_pd(out + j, _mm512_add_pd(sum, _mm512_mul_pd(_mm512_set1_pd(0.5),
                                                               _mm512_loadu_pd(centre + j))));
  }
}

}  // namespace

// The span extents carry the size rule of the shared loop: 16 outputs need 16 + 31 = 47 window
// values.
void halfband32_avx(const std::array<double, 16>& c, std::span<const double, 47> window,
                    std::span<const double, 16> centre, std::span<double, 16> out) noexcept {
  halfband_avx(c, window.data(), centre.data(), out.data(), 16);
}
void halfband32_avx512(const std::array<double, 16>& c, std::span<const double, 47> window,
                       std::span<const double, 16> centre, std::span<double, 16> out) noexcept {
  halfband_avx512(c, window.data(), centre.data(), out.data(), 16);
}
// Eight outputs need 8 + 31 = 39 window values and take two AVX passes.
void halfband16_avx(const std::array<double, 16>& c, std::span<const double, 39> window,
                    std::span<const double, 8> centre, std::span<double, 8> out) noexcept {
  halfband_avx(c, window.data(), centre.data(), out.data(), 8);
}
// One AVX-512 pass produces all eight outputs.
void halfband16_avx512(const std::array<double, 16>& c, std::span<const double, 39> window,
                       std::span<const double, 8> centre, std::span<double, 8> out) noexcept {
  halfband_avx512(c, window.data(), centre.data(), out.data(), 8);
}
// Four outputs need 4 + 31 = 35 window values and fill one AVX pass. An eight-lane pass would
// overrun both centre and out.
void halfband8_avx(const std::array<double, 16>& c, std::span<const double, 35> window,
                   std::span<const double, 4> centre, std::span<double, 4> out) noexcept {
  halfband_avx(c, window.data(), centre.data(), out.data(), 4);
}

namespace {
// Lanes 3, 2, 1, 0.
__attribute__((target("avx"))) inline __m256d reversed(__m256d v) noexcept {
  // The first permute swaps the 128-bit halves, (a, b, c, d) to (c, d, a, b); the second swaps the
  // neighbours within each half, giving (d, c, b, a).
  return _mm256_permute_pd(_mm256_permute2f128_pd(v, v, 1), 0b0101);
}
}  // namespace

// Filter of 129 taps, symmetric about x[64], folded into 64 products of final_side[i] and x[i] +
// x[128 - i] plus the centre product. Two registers of four lanes act as eight partial sums, with
// tap i going to sum i mod 8.
__attribute__((target("avx"))) double final_fir_avx(const DecimatorKernel& kernel,
                                                    std::span<const double, 129> x) noexcept {
  __m256d first = _mm256_setzero_pd();   // taps 0-3, 8-11, ...
  __m256d second = _mm256_setzero_pd();  // taps 4-7, 12-15, ...
  for (std::size_t i = 0; i < 64; i += 8) {
    // Taps i..i+3 pair with x[128 - i - 3 .. 128 - i] read backwards.
    const __m256d a =
        _mm256_add_pd(_mm256_loadu_pd(x.data() + i), reversed(_mm256_loadu_pd(x.data() + 125 - i)));
    first = _mm256_add_pd(first, _mm256_mul_pd(_mm256_loadu_pd(kernel.final_side.data() + i), a));
    // The second half pairs taps i + 4 to i + 7. At i = 0, x[121..124] reversed lines x[124] up
    // with x[4].
    const __m256d b = _mm256_add_pd(_mm256_loadu_pd(x.data() + i + 4),
                                    reversed(_mm256_loadu_pd(x.data() + 121 - i)));
    second =
        _mm256_add_pd(second, _mm256_mul_pd(_mm256_loadu_pd(kernel.final_side.data() + i + 4), b));
  }
  alignas(32) double lanes[8];
  _mm256_store_pd(lanes, first);
  _mm256_store_pd(lanes + 4, second);
  // The eight sums are added one after another, lane 0 first, and the centre term comes last. The
  // AVX-512 version ends the same way, so the two round alike.
  double y = lanes[0];
  for (int k = 1; k < 8; ++k) y = y + lanes[k];
  return y + kernel.final_centre * x[64];
}

// One eight-lane register replaces the two registers of the AVX version, again with tap i in lane
// i mod 8.
__attribute__((target("avx512f"))) double final_fir_avx512(
    const DecimatorKernel& kernel, std::span<const double, 129> x) noexcept {
  __m512d acc = _mm512_setzero_pd();
  const __m512i backwards = _mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0);
  for (std::size_t i = 0; i < 64; i += 8) {
    // Loads x[121 - i .. 128 - i] and reverses it. The last pass, i = 56, loads x[65..72], so
    // x[64] is left to the centre term.
    const __m512d mirrored =
        _mm512_maskz_permutexvar_pd(0xff, backwards, _mm512_loadu_pd(x.data() + 121 - i));
    const __m512d pair = _mm512_add_pd(_mm512_loadu_pd(x.data() + i), mirrored);
    acc = _mm512_add_pd(acc, _mm512_mul_pd(_mm512_loadu_pd(kernel.final_side.data() + i), pair));
  }
  alignas(64) double lanes[8];
  _mm512_store_pd(lanes, acc);
  double y = lanes[0];
  for (int k = 1; k < 8; ++k) y = y + lanes[k];
  return y + kernel.final_centre * x[64];
}

#else

// On targets other than x86-64 the wide names forward to portable code, so callers can use the
// same names on every platform.
void interpolate_avx(const LagrangeSubstepKernel& b, const SubstepFrames& f, std::size_t c,
                     std::array<double, 32>& o) noexcept {
  interpolate_portable(b, f, c, o);
}
void interpolate_avx512(const LagrangeSubstepKernel& b, const SubstepFrames& f, std::size_t c,
                        std::array<double, 32>& o) noexcept {
  interpolate_portable(b, f, c, o);
}
// Both sine variants fall back to the same routine here, so choosing between them makes no
// difference on these targets.
void sine_lookup_avx(const std::array<double, 32>& x, const SineTable& t,
                     std::array<double, 32>& o) noexcept {
  packed_sine(x, t, o);
}
void sine_lookup_avx512(const std::array<double, 32>& x, const SineTable& t,
                        std::array<double, 32>& o) noexcept {
  packed_sine(x, t, o);
}

#endif

}  // namespace synth
