// The vector builds of the tap sums: AVX2 (single and grouped) and AVX-512 (the
// grouped sums of the frame loop), each reached only through select_kernel_sums.
#include <immintrin.h>

#include "kernel_sum.h"

namespace resample::detail {

namespace {

// One sum's sixteen lanes: taps 0..7 and 8..15 of every block of sixteen.
struct Lanes16 {
  __m256 low, high;
};

__attribute__((target("avx2"), always_inline)) inline Lanes16 zero() noexcept {
  return {_mm256_setzero_ps(), _mm256_setzero_ps()};
}

__attribute__((target("avx2"), always_inline)) inline void add_block(Lanes16& l, const float* x,
                                                                     const float* row) noexcept {
  l.low = _mm256_add_ps(l.low, _mm256_mul_ps(_mm256_loadu_ps(x), _mm256_loadu_ps(row)));
  l.high = _mm256_add_ps(l.high, _mm256_mul_ps(_mm256_loadu_ps(x + 8), _mm256_loadu_ps(row + 8)));
}

// A loaded value the compiler must keep in its register: left to itself it loads
// it again for its second product, and the loads, not the arithmetic, then set
// the pace (two per cycle).
__attribute__((target("avx2"), always_inline)) inline __m256 held_load(const float* p) noexcept {
  __m256 v = _mm256_loadu_ps(p);
  asm("" : "+x"(v));
  return v;
}

// Eight taps of the four sums of two channels at two rows: pa += p·u, pb += p·v,
// pc += q·u, pd += q·v, each vector loaded once.
__attribute__((target("avx2"), always_inline)) inline void add_half_pair(
    __m256& pa, __m256& pb, __m256& pc, __m256& pd, const float* x0, const float* x1,
    const float* ra, const float* rb) noexcept {
  const __m256 u = held_load(ra), v = held_load(rb);
  const __m256 p = held_load(x0), q = held_load(x1);
  pa = _mm256_add_ps(pa, _mm256_mul_ps(p, u));
  pb = _mm256_add_ps(pb, _mm256_mul_ps(p, v));
  pc = _mm256_add_ps(pc, _mm256_mul_ps(q, u));
  pd = _mm256_add_ps(pd, _mm256_mul_ps(q, v));
}

// a += x·ra and b += x·rb over one block, loading x once.
__attribute__((target("avx2"), always_inline)) inline void add_block_shared(
    Lanes16& a, Lanes16& b, const float* x, const float* ra, const float* rb) noexcept {
  const __m256 x_low = held_load(x), x_high = held_load(x + 8);
  a.low = _mm256_add_ps(a.low, _mm256_mul_ps(x_low, _mm256_loadu_ps(ra)));
  a.high = _mm256_add_ps(a.high, _mm256_mul_ps(x_high, _mm256_loadu_ps(ra + 8)));
  b.low = _mm256_add_ps(b.low, _mm256_mul_ps(x_low, _mm256_loadu_ps(rb)));
  b.high = _mm256_add_ps(b.high, _mm256_mul_ps(x_high, _mm256_loadu_ps(rb + 8)));
}

__attribute__((target("avx2"), always_inline)) inline float join(const Lanes16& l) noexcept {
  const __m128 s01 = _mm_add_ps(_mm256_castps256_ps128(l.low), _mm256_extractf128_ps(l.low, 1));
  const __m128 s23 = _mm_add_ps(_mm256_castps256_ps128(l.high), _mm256_extractf128_ps(l.high, 1));
  float s[4];
  _mm_storeu_ps(s, _mm_add_ps(s01, s23));
  return (s[0] + s[1]) + (s[2] + s[3]);
}

}  // namespace

__attribute__((target("avx2"))) float kernel_sum_avx2(const float* x, const float* row) noexcept {
  Lanes16 a = zero();
  for (int i = 0; i < 256; i += 16) add_block(a, x + i, row + i);
  return join(a);
}

__attribute__((target("avx2"))) void kernel_sums2_avx2(const float* const* x,
                                                       const float* const* row,
                                                       float* out) noexcept {
  const float *x0 = x[0], *x1 = x[1], *r0 = row[0], *r1 = row[1];
  Lanes16 a = zero(), b = zero();
  for (int i = 0; i < 256; i += 16) {
    add_block(a, x0 + i, r0 + i);
    add_block(b, x1 + i, r1 + i);
  }
  out[0] = join(a);
  out[1] = join(b);
}

__attribute__((target("avx2"))) void kernel_sums4_avx2(const float* const* x,
                                                       const float* const* row,
                                                       float* out) noexcept {
  const float *x0 = x[0], *x1 = x[1], *x2 = x[2], *x3 = x[3];
  const float *r0 = row[0], *r1 = row[1], *r2 = row[2], *r3 = row[3];
  Lanes16 a = zero(), b = zero(), c = zero(), d = zero();
  for (int i = 0; i < 256; i += 16) {
    add_block(a, x0 + i, r0 + i);
    add_block(b, x1 + i, r1 + i);
    add_block(c, x2 + i, r2 + i);
    add_block(d, x3 + i, r3 + i);
  }
  out[0] = join(a);
  out[1] = join(b);
  out[2] = join(c);
  out[3] = join(d);
}

__attribute__((target("avx2"))) void kernel_sums_rows_avx2(const float* x, const float* ra,
                                                           const float* rb, float* out) noexcept {
  Lanes16 a = zero(), b = zero();
  for (int i = 0; i < 256; i += 16) add_block_shared(a, b, x + i, ra + i, rb + i);
  out[0] = join(a);
  out[1] = join(b);
}

__attribute__((target("avx2"))) void kernel_sums_rows2_avx2(const float* x0, const float* x1,
                                                            const float* ra, const float* rb,
                                                            float* out) noexcept {
  Lanes16 a = zero(), b = zero(), c = zero(), d = zero();
  for (int i = 0; i < 256; i += 16) {
    add_half_pair(a.low, b.low, c.low, d.low, x0 + i, x1 + i, ra + i, rb + i);
    add_half_pair(a.high, b.high, c.high, d.high, x0 + i + 8, x1 + i + 8, ra + i + 8, rb + i + 8);
  }
  out[0] = join(a);
  out[1] = join(b);
  out[2] = join(c);
  out[3] = join(d);
}

}  // namespace resample::detail

namespace resample::detail {

namespace {

// All sixteen lanes of one sum in one register, joined in the tree of the
// narrower builds: ((l0 + l4) + (l8 + l12)) and so on for lanes 1..3, then
// (s0 + s1) + (s2 + s3).
__attribute__((target("avx512f"), always_inline)) inline float join16(__m512 lanes) noexcept {
  float l[16];
  _mm512_storeu_ps(l, lanes);
  float s[4];
  for (int j = 0; j < 4; ++j) s[j] = (l[j] + l[j + 4]) + (l[j + 8] + l[j + 12]);
  return (s[0] + s[1]) + (s[2] + s[3]);
}

}  // namespace

__attribute__((target("avx512f"))) void kernel_sums_rows2_avx512(const float* x0, const float* x1,
                                                                 const float* ra, const float* rb,
                                                                 float* out) noexcept {
  __m512 a = _mm512_setzero_ps(), b = _mm512_setzero_ps(), c = _mm512_setzero_ps(),
         d = _mm512_setzero_ps();
  for (int i = 0; i < 256; i += 16) {
    const __m512 p = _mm512_loadu_ps(x0 + i), q = _mm512_loadu_ps(x1 + i);
    const __m512 u = _mm512_loadu_ps(ra + i), v = _mm512_loadu_ps(rb + i);
    a = _mm512_add_ps(a, _mm512_mul_ps(p, u));
    b = _mm512_add_ps(b, _mm512_mul_ps(p, v));
    c = _mm512_add_ps(c, _mm512_mul_ps(q, u));
    d = _mm512_add_ps(d, _mm512_mul_ps(q, v));
  }
  out[0] = join16(a);
  out[1] = join16(b);
  out[2] = join16(c);
  out[3] = join16(d);
}

__attribute__((target("avx512f"))) void kernel_sums_rows_avx512(const float* x, const float* ra,
                                                                const float* rb,
                                                                float* out) noexcept {
  __m512 a = _mm512_setzero_ps(), b = _mm512_setzero_ps();
  for (int i = 0; i < 256; i += 16) {
    const __m512 p = _mm512_loadu_ps(x + i);
    a = _mm512_add_ps(a, _mm512_mul_ps(p, _mm512_loadu_ps(ra + i)));
    b = _mm512_add_ps(b, _mm512_mul_ps(p, _mm512_loadu_ps(rb + i)));
  }
  out[0] = join16(a);
  out[1] = join16(b);
}

}  // namespace resample::detail
