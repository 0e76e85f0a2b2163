#pragma once
// The four-lane saw step, included by each build of the kernel (lanes.h). Everything here
// has internal linkage, so each build keeps its own copy. Each lane runs the single
// oscillator's binary64 operations in its order (compensated.cpp and compensated_phase.cpp):
// the edge test, the position past half a period, the phase step. Its branches are one
// decision for the four lanes: the vector result is taken only when every lane goes the
// common way, else nothing is written.

#include "lanes.h"

// The helpers pass vectors by value; they are always inlined, so no call crosses an ABI
// boundary, and the baseline build's warning about that ABI says nothing here.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace synth::oscillator_lanes {
namespace {

using V4 = double __attribute__((vector_size(32)));
using M4 = long long __attribute__((vector_size(32)));
using V2 = double __attribute__((vector_size(16)));
using UnalignedV4 = double __attribute__((vector_size(32), aligned(8)));

// One value a lane, from where each lane keeps it.
[[gnu::always_inline]] inline V4 gather(const double* const p[4]) noexcept {
  return V4{*p[0], *p[1], *p[2], *p[3]};
}

[[gnu::always_inline]] inline void store(double* p, V4 v) noexcept {
  *reinterpret_cast<UnalignedV4*>(p) = v;
}

[[gnu::always_inline]] inline V4 splat(double v) noexcept {
  return V4{v, v, v, v};
}

// True when every lane of the mask is set.
[[gnu::always_inline]] inline bool all(M4 mask) noexcept {
#ifdef __AVX__
  return __builtin_ia32_movmskpd256(__builtin_bit_cast(V4, mask)) == 0xF;
#else
  struct Halves {
    V2 low;
    V2 high;
  };
  const Halves h = __builtin_bit_cast(Halves, mask);
  return (__builtin_ia32_movmskpd(h.low) & __builtin_ia32_movmskpd(h.high)) == 3;
#endif
}

// The exactly rounded a x b + c. The baseline build makes one libm call a lane, as the
// single oscillator does. The AVX2 build (taken only where the processor has FMA) writes out
// the one instruction: exactly rounded too, so the same bits; the compiler itself fuses
// nothing there (no -mfma). The 132 form with these operand roles passes on the NaN libm's fma
// passes on (the lockstep ladder's kernel measured it); here no NaN reaches it, as a lane with
// one is never clear of its edge.
[[gnu::always_inline]] inline V4 fused(V4 a, V4 b, V4 c) noexcept {
#ifdef __AVX2__
  asm("vfmadd132pd %1, %2, %0" : "+x"(a) : "xm"(b), "x"(c));
  return a;
#else
  return V4{__builtin_fma(a[0], b[0], c[0]), __builtin_fma(a[1], b[1], c[1]),
            __builtin_fma(a[2], b[2], c[2]), __builtin_fma(a[3], b[3], c[3])};
#endif
}

struct Sum {
  V4 sum;
  V4 error;
};

// two_sum of numeric.h per lane.
[[gnu::always_inline]] inline Sum two_sum(V4 a, V4 b) noexcept {
  const V4 s = a + b;
  const V4 bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

[[gnu::always_inline]] inline V4 magnitude(V4 v) noexcept {
  const M4 bits = __builtin_bit_cast(M4, v) & 0x7FFFFFFFFFFFFFFFLL;
  return __builtin_bit_cast(V4, bits);
}

[[gnu::always_inline]] inline bool saw_lanes(const SawLanes& in, SawSteps& out) noexcept {
  const V4 hi = gather(in.phase_hi);
  const V4 lo = gather(in.phase_lo);
  const V4 P = gather(in.period);
  const V4 b = gather(in.width);
  const V4 rate = gather(in.rate);

  // Clear of the edge at 0, with the period and width the margins hold for, and a period
  // whose half is exact (the position's product error is then +0, as the single oscillator
  // takes it without its fused multiply-add).
  const V4 s = magnitude(hi + lo - 0.0 * P);
  const V4 lower = P * b * (1.0 + 1e-6) + P * 1e-9;
  M4 common = (P > 0.0) & (P <= 0x1p1000) & (P >= 0x1p-1000) & (b > 0.0) & (b < 0.5) & (s > lower) &
              (s < P - lower);
  // A positive finite rate: the frame's product error is +0.
  common &= (rate > 0.0) & (rate <= 0x1.fffffffffffffp1023);

  // The ramp: twice the position relative to half a period.
  const V4 p = 0.5 * P;
  const Sum a = two_sum(hi, -p);
  const Sum c = two_sum(a.sum, (a.error + lo) - 0.0);
  const V4 q = c.sum / P;
  const V4 position = q + (fused(-q, P, c.sum) + c.error) / P;
  const V4 sample = 2.0 * position;

  // The phase step: (hi, lo) + (rate, +0) renormalised, all partial errors kept.
  const Sum s1 = two_sum(hi, rate);
  const Sum s2 = two_sum(splat(0.0), lo);
  const Sum s3 = two_sum(s2.sum, s1.error);
  const Sum s4 = two_sum(s1.sum, s3.sum);
  const V4 t = s4.error + s3.error + s2.error;
  const Sum next = two_sum(s4.sum, t);
  // No wrap past the period, and not below 0.
  common &= ~((next.sum > P) | ((next.sum == P) & (next.error >= 0.0)));
  common &= ~((next.sum < 0.0) | ((next.sum == 0.0) & (next.error < 0.0)));
  if (!all(common)) return false;

  // std::min(std::max(sample, -1), 1): a NaN lane stays NaN.
  const V4 raised = sample < -1.0 ? splat(-1.0) : sample;
  store(out.sample, 1.0 < raised ? splat(1.0) : raised);
  store(out.phase_hi, next.sum);
  store(out.phase_lo, next.error);
  return true;
}

}  // namespace
}  // namespace synth::oscillator_lanes
